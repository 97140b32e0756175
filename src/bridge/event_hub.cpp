/*
 * Keeps page and native event listeners and turns listen, unlisten and emit into scripts evaluated
 * in the page. Page listeners are recorded under the mutex and mirrored into a prototype-less
 * registry object on window. emit collects matching page listener ids per webview, and the native
 * handlers of the event, while holding the lock. It then evaluates one delivery script per webview
 * and calls the native handlers after releasing it. Both kinds of listener take ids from one
 * process-wide counter.
 */
#include "bridge/event_hub.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <atomic>
#include <algorithm>

#include "bridge/call.h"
#include "bridge/callback_script.h"

namespace lindevaart::bridge {

bool is_valid_event_name(std::string_view name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  // U8_NEXT indexes with int32, so longer names are rejected before the loop uses the cast length.
  if (name.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // Advances i past one code point and sets c negative for an ill-formed UTF-8 sequence.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;  // not UTF-8
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    // Letters (general category L) and decimal digits (Nd).
    if (!u_isalnum(c)) return false;
  }
  return true;
}

std::uint32_t next_listener_id() {
  static std::atomic<std::uint32_t> counter{0};
  // Pre-increment, so the first id handed out is 1.
  return ++counter;
}

// Properties made by defineProperty with only a value are read-only and hidden from enumeration.
// The listener entry is also configurable, so it can later be removed.
std::string listen_script(const std::string& event, std::uint32_t id, const ListenTarget& target,
                          std::uint32_t handler) {
  // The registry and its entries have no prototype, so an event named
  // "__proto__" or "constructor" is an entry like any other.
  return "(function () {\n"
         "  const name = '__internal_unstable_listeners_object_id__';\n"
         "  if (!Object.prototype.hasOwnProperty.call(window, name)) {\n"
         "    Object.defineProperty(window, name, { value: Object.create(null) });\n"
         "  }\n"
         "  const registry = window[name];\n"
         "  const event = " + js_single_quoted(event) + ";\n"
         "  if (!Object.prototype.hasOwnProperty.call(registry, event)) {\n"
         "    Object.defineProperty(registry, event, { value: Object.create(null) });\n"
         "  }\n"
         "  Object.defineProperty(registry[event], " + std::to_string(id) + ", {\n"
         "    value: { target: " + to_json_text(to_json(target)) + ", handlerId: " +
         std::to_string(handler) + " },\n"
         "    configurable: true,\n"
         "  });\n"
         "})()";
}

std::string unlisten_script(const std::string& event, std::uint32_t id) {
  return "(function () { const internals = window['__ZELTO_EVENT_PLUGIN_INTERNALS__']; "
         "if (internals) internals.unregisterListener(" + js_single_quoted(event) + ", " +
         std::to_string(id) + "); })()";
}

std::string delivery_script(const std::string& event, const std::string& payload_json,
                            const std::vector<std::uint32_t>& ids) {
  // Kept short: one of these runs in the page for every event delivered.
  std::string script;
  // 11 characters per id covers ten digits plus a comma; 80 covers the fixed text.
  script.reserve(payload_json.size() + event.size() + ids.size() * 11 + 80);
  // Optional call: if the page has not defined the function, for instance before its event script
  // runs, the script does nothing.
  script += "window.__internal_unstable_listeners_function_id__?.({event:";
  script += js_single_quoted(event);
  script += ",payload:";
  script += payload_json;
  script += "},[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) script += ',';
    script += std::to_string(ids[i]);
  }
  // For ids 3 and 7 the script ends with "},[3,7])".
  script += "])";
  return script;
}

std::uint32_t EventHub::listen_page(const std::string& webview_label, const std::string& event,
                                    const ListenTarget& target, std::uint32_t handler) {
  // The id is taken before the lock; the record exists before the page script that registers it is
  // evaluated.
  const std::uint32_t id = next_listener_id();
  {
    std::lock_guard lock(m_mutex);
    m_page_listeners.push_back(PageListener{webview_label, event, target, id});
  }
  m_delivery->evaluate(webview_label, listen_script(event, id, target, handler));
  return id;
}

void EventHub::unlisten_page(const std::string& webview_label, const std::string& event,
                             std::uint32_t id) {
  {
    std::lock_guard lock(m_mutex);
    // Matched by id and event only; ids are unique in the process, so the webview label is not
    // needed.
    std::erase_if(m_page_listeners, [&](const PageListener& listener) {
      return listener.id == id && listener.event == event;
    });
  }
  m_delivery->evaluate(webview_label, unlisten_script(event, id));
}

std::uint64_t EventHub::listen_native(const std::string& event, NativeHandler handler) {
  // The 32-bit counter value widens to 64 bits here, so native and page ids never collide.
  const std::uint64_t id = next_listener_id();
  std::lock_guard lock(m_mutex);
  // Held by shared_ptr, so emit can copy handlers out under the lock and still call them after
  // releasing it.
  m_native_listeners.push_back(
      NativeListener{event, id, std::make_shared<NativeHandler>(std::move(handler))});
  return id;
}

void EventHub::emit(const std::string& event, const nlohmann::json& payload,
                    const std::optional<ListenTarget>& target) {
  // Usually one webview: a short list beats a map.
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> ids_by_webview;
  std::vector<std::shared_ptr<NativeHandler>> natives;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& listener : m_page_listeners) {
      if (listener.event != event || !reaches(target, listener.target)) continue;
      // One entry per webview label in first-seen order; ids keep their registration order inside
      // it.
      auto entry = std::find_if(ids_by_webview.begin(), ids_by_webview.end(),
                                [&](const auto& e) { return e.first == listener.webview_label; });
      if (entry == ids_by_webview.end())
        entry = ids_by_webview.insert(ids_by_webview.end(), {listener.webview_label, {}});
      entry->second.push_back(listener.id);
    }
    for (const auto& listener : m_native_listeners)
      if (listener.event == event) natives.push_back(listener.handler);
  }
  if (!ids_by_webview.empty()) {
    // Serialized once and reused in every webview's script.
    const std::string payload_json = to_json_text(payload);
    for (auto& [label, ids] : ids_by_webview)
      m_delivery->evaluate(label, delivery_script(event, payload_json, ids));
  }
  // Outside the lock: a native handler may listen or emit itself.
  for (const auto& handler : natives) {
    // Any exception from a handler is swallowed, so the remaining handlers still run.
    try {
      (*handler)(payload);
    } catch (...) {
      // A failing listener does not stop the others.
    }
  }
}

}  // namespace lindevaart::bridge
