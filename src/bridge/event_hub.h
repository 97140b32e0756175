#pragma once
// Named events toward the page and native listeners: the page listener
// records, the registry and delivery scripts, and the target filter.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/listen_target.h"
#include "bridge/page_delivery.h"

namespace lindevaart::bridge {

inline constexpr std::string_view InvalidEventName =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Unicode letters and digits, "-", "/", ":" and "_" only.
[[nodiscard]] bool is_valid_event_name(std::string_view name);

// The next id of the process-wide listener counter (page and native).
[[nodiscard]] std::uint32_t next_listener_id();

class EventHub {
 public:
  using NativeHandler = std::function<void(const nlohmann::json& payload)>;

  explicit EventHub(std::shared_ptr<PageDelivery> delivery) : m_delivery(std::move(delivery)) {}

  // Records a page listener and creates its entry in the page's registry.
  // `event` must be a valid name. Answers the listener id.
  std::uint32_t listen_page(const std::string& webview_label, const std::string& event,
                            const ListenTarget& target, std::uint32_t handler);
  // Removes the record and the page's registry entry and callback.
  void unlisten_page(const std::string& webview_label, const std::string& event,
                     std::uint32_t id);

  std::uint64_t listen_native(const std::string& event, NativeHandler handler);

  // Delivers to the page listeners the target selects (nothing: everyone) and
  // to every native listener of the name. Any thread.
  void emit(const std::string& event, const nlohmann::json& payload,
            const std::optional<ListenTarget>& target);

 private:
  struct PageListener {
    std::string webview_label;
    std::string event;
    ListenTarget target;
    std::uint32_t id;
  };
  struct NativeListener {
    std::string event;
    std::uint64_t id;
    std::shared_ptr<NativeHandler> handler;
  };

  std::shared_ptr<PageDelivery> m_delivery;
  std::mutex m_mutex;
  // Records stay after a page reload; a later delivery names their ids, the
  // new page finds no registry entry for them and does nothing.
  std::vector<PageListener> m_page_listeners;
  std::vector<NativeListener> m_native_listeners;
};

// The page-side scripts (exposed for tests).
[[nodiscard]] std::string listen_script(const std::string& event, std::uint32_t id,
                                        const ListenTarget& target, std::uint32_t handler);
[[nodiscard]] std::string unlisten_script(const std::string& event, std::uint32_t id);
[[nodiscard]] std::string delivery_script(const std::string& event, const std::string& payload_json,
                                          const std::vector<std::uint32_t>& ids);

}  // namespace lindevaart::bridge
