#pragma once
// Command-argument channels: a command streams several messages back to a
// page callback named by an argument "__CHANNEL__:<callback id>". Small
// messages go inline by script; larger ones are stored and the page fetches
// them with "plugin:__ZELTO_CHANNEL__|fetch".
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/call.h"
#include "bridge/page_delivery.h"
#include "support/error.h"

namespace lindevaart::shell { class App; }

namespace lindevaart::bridge {

struct CommandCall;

inline constexpr std::string_view ChannelPrefix = "__CHANNEL__:";
inline constexpr std::string_view ChannelFetchCommand = "plugin:__ZELTO_CHANNEL__|fetch";
inline constexpr std::string_view ChannelIdHeader = "Zelto-Channel-Id";
// Messages below these sizes go inline; the rest are fetched.
inline constexpr std::size_t InlineJsonLimit = 8192;
inline constexpr std::size_t InlineBytesLimit = 1024;

// A stored channel message: JSON text or raw bytes.
using ChannelMessage = std::variant<std::string, Bytes>;

// Messages waiting to be fetched, by data id (a process-wide counter).
class ChannelQueue {
 public:
  std::uint64_t store(ChannelMessage message);
  // Takes the message out; nothing when no message has that id.
  [[nodiscard]] std::optional<ChannelMessage> take(std::uint64_t id);
  [[nodiscard]] std::size_t size() const;

 private:
  mutable std::mutex m_mutex;
  std::map<std::uint64_t, ChannelMessage> m_messages;
};

class Channel {
 public:
  Channel(std::shared_ptr<PageDelivery> delivery, std::shared_ptr<ChannelQueue> queue,
          std::string webview_label, std::uint32_t callback);

  // The channel an argument names ("__CHANNEL__:" + callback id); errors
  // have the texts of a malformed argument.
  [[nodiscard]] static Result<Channel> from_argument(shell::App& app, const CommandCall& call,
                                                     std::string_view key);

  void send(const Json& message);
  void send(Bytes message);
  // Tells the page the channel has ended after the messages sent so far.
  void close();

 private:
  void deliver_inline(std::string value, std::uint32_t index);
  void deliver_stored(ChannelMessage message, std::uint32_t index);

  std::shared_ptr<PageDelivery> m_delivery;
  std::shared_ptr<ChannelQueue> m_queue;
  std::string m_webview_label;
  std::uint32_t m_callback;
  std::shared_ptr<std::atomic<std::uint32_t>> m_next_index;
};

}  // namespace lindevaart::bridge
