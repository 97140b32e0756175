#pragma once
// Application-wide state keyed by type. Each type is put once; lookups give
// the same object for the life of the registry. A state shared between
// threads carries its own mutex; the registry only guards its map.
#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace lindevaart::shell {

class StateRegistry {
 public:
  // Stores `value` under its type; false (and `value` dropped) when a value
  // of that type is already there.
  template <typename T>
  bool put(std::shared_ptr<T> value) {
    std::lock_guard lock(m_mutex);
    return m_states.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  template <typename T, typename... Args>
  bool emplace(Args&&... args) {
    return put(std::make_shared<T>(std::forward<Args>(args)...));
  }

  // The state of type T, or nullptr.
  template <typename T>
  [[nodiscard]] std::shared_ptr<T> get() const {
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(std::type_index(typeid(T)));
    if (it == m_states.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

 private:
  mutable std::mutex m_mutex;
  std::unordered_map<std::type_index, std::any> m_states;
};

}  // namespace lindevaart::shell
