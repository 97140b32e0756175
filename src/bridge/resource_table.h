#pragma once
// Handles given to one webview's page (open files, for example). Ids are
// unsigned 32-bit numbers; the table lives until the webview is destroyed.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace lindevaart::bridge {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(m_mutex);
    const std::uint32_t id = m_next_id++;
    m_resources.emplace(id, std::move(resource));
    return id;
  }

  // The resource with this id if it is of type T, else nullptr.
  template <typename T>
  [[nodiscard]] std::shared_ptr<T> get(std::uint32_t id) const {
    std::lock_guard lock(m_mutex);
    auto it = m_resources.find(id);
    if (it == m_resources.end()) return nullptr;
    return std::dynamic_pointer_cast<T>(it->second);
  }

  bool close(std::uint32_t id) {
    std::lock_guard lock(m_mutex);
    return m_resources.erase(id) > 0;
  }

 private:
  mutable std::mutex m_mutex;
  std::uint32_t m_next_id = 1;
  std::unordered_map<std::uint32_t, std::shared_ptr<Resource>> m_resources;
};

}  // namespace lindevaart::bridge
