/*
 * Streams messages from a command back to a page callback named by a "__CHANNEL__:<id>" argument.
 * from_argument parses that argument and fetches the shared PageDelivery and ChannelQueue from app
 * state. Each send takes the next index from a shared counter and either evaluates a callback
 * script carrying the value inline, or stores the value in the ChannelQueue. In the stored case,
 * the evaluated script invokes the fetch command with the stored id in a header, then runs the
 * same callback with the response. close sends an end marker whose index is the number of messages
 * sent.
 */
#include "bridge/channel.h"

#include "bridge/callback_script.h"
#include "bridge/scheme_transport.h"
#include "bridge/service.h"
#include "shell/app.h"

namespace lindevaart::bridge {

std::uint64_t ChannelQueue::store(ChannelMessage message) {
  // A function-local static shared by every queue in the process, so ids are unique process-wide
  // and the first stored message gets 1; the atomic needs no lock.
  static std::atomic<std::uint64_t> next_id{0};
  const std::uint64_t id = ++next_id;
  std::lock_guard lock(m_mutex);
  m_messages.emplace(id, std::move(message));
  return id;
}

// Moves the message out and erases it, so each stored message can be fetched once; a second take
// of the same id returns nothing.
std::optional<ChannelMessage> ChannelQueue::take(std::uint64_t id) {
  std::lock_guard lock(m_mutex);
  auto it = m_messages.find(id);
  if (it == m_messages.end()) return std::nullopt;
  ChannelMessage message = std::move(it->second);
  m_messages.erase(it);
  return message;
}

std::size_t ChannelQueue::size() const {
  std::lock_guard lock(m_mutex);
  return m_messages.size();
}

// The index counter is held through a shared_ptr, so copies of a Channel share one sequence of
// indexes.
Channel::Channel(std::shared_ptr<PageDelivery> delivery, std::shared_ptr<ChannelQueue> queue,
                 std::string webview_label, std::uint32_t callback)
    : m_delivery(std::move(delivery)),
      m_queue(std::move(queue)),
      m_webview_label(std::move(webview_label)),
      m_callback(callback),
      m_next_index(std::make_shared<std::atomic<std::uint32_t>>(0)) {}

Result<Channel> Channel::from_argument(shell::App& app, const CommandCall& call,
                                       std::string_view key) {
  auto text = call.arg<std::string>(key);
  if (!text) return std::unexpected(text.error());
  std::string_view value = *text;
  std::optional<std::uint32_t> id;
  // The id is parsed only when the text starts with the exact prefix, e.g. "__CHANNEL__:42" gives
  // 42; a bare "42", or anything parse_u32 rejects, leaves id empty.
  if (value.starts_with(ChannelPrefix)) id = parse_u32(value.substr(ChannelPrefix.size()));
  if (!id) {
    return std::unexpected(detail::invalid_arg(
        call.command, key, "invalid channel value `" + *text + "`, expected a string in the `" +
                               std::string(ChannelPrefix) + "ID` format"));
  }
  auto delivery = app.state().get<PageDelivery>();
  auto queue = app.state().get<ChannelQueue>();
  // Both shared objects must be registered in app state; if either is missing, no Channel is
  // built.
  if (!delivery || !queue) return fail("the bridge is not running");
  return Channel(std::move(delivery), std::move(queue), call.webview_label, *id);
}

void Channel::deliver_inline(std::string value, std::uint32_t index) {
  // `value` is spliced into the script as raw JavaScript expression text, so callers pass JSON
  // text or a ready expression.
  m_delivery->evaluate(m_webview_label,
                       run_callback_script(m_callback, "{ message: " + value + ", index: " +
                                                           std::to_string(index) + " }"));
}

void Channel::deliver_stored(ChannelMessage message, std::uint32_t index) {
  const std::uint64_t id = m_queue->store(std::move(message));
  // The id goes as a decimal string in ChannelIdHeader, which the fetch command parses back; the
  // callback then gets the same { message, index } shape as inline delivery.
  m_delivery->evaluate(
      m_webview_label,
      "window.__ZELTO_INTERNALS__.invoke(" + js_single_quoted(ChannelFetchCommand) +
          ", null, { headers: { " + js_single_quoted(ChannelIdHeader) + ": '" +
          std::to_string(id) +
          "' } }).then(function (response) { window.__ZELTO_INTERNALS__.runCallback(" +
          std::to_string(m_callback) + ", { message: response, index: " + std::to_string(index) +
          " }); }).catch(console.error)");
}

void Channel::send(const Json& message) {
  // Post-increment yields the previous value, so the first message has index 0, the next 1.
  const std::uint32_t index = (*m_next_index)++;
  std::string json = to_json_text(message);
  // Strictly below the limit: 8191 bytes of JSON go inline, 8192 or more are stored.
  if (json.size() < InlineJsonLimit) {
    deliver_inline(std::move(json), index);
  } else {
    deliver_stored(std::move(json), index);
  }
}

void Channel::send(Bytes message) {
  const std::uint32_t index = (*m_next_index)++;
  if (message.size() < InlineBytesLimit) {
    // Bytes under 1024 are rebuilt in the page as an ArrayBuffer from a JSON array of their
    // values.
    deliver_inline("new Uint8Array(" + byte_array_json(message) + ").buffer", index);
  } else {
    deliver_stored(std::move(message), index);
  }
}

void Channel::close() {
  // After three sends (indexes 0, 1, 2) the end marker carries index 3.
  m_delivery->evaluate(m_webview_label,
                       run_callback_script(m_callback, "{ end: true, index: " +
                                                           std::to_string(m_next_index->load()) +
                                                           " }"));
}

}  // namespace lindevaart::bridge
