#pragma once
// The application's services in registration order. The bridge holds the
// list locked while it enters a service's handler; registration (the build,
// and "updater" from the setup step) takes the same lock. Handlers of
// concurrent calls share the lock; registration waits until none holds it.
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "bridge/service.h"

namespace lindevaart::bridge {

class ServiceRegistry {
 public:
  // False when a service of that name exists already.
  bool add(std::unique_ptr<Service> service) {
    std::unique_lock lock(m_mutex);
    for (const auto& s : m_services)
      if (s->name() == service->name()) return false;
    m_services.push_back(std::move(service));
    return true;
  }

  // Runs `visit` with the named service (or nullptr) while the list is locked.
  template <typename F>
  decltype(auto) with(std::string_view name, F&& visit) const {
    std::shared_lock lock(m_mutex);
    for (const auto& s : m_services)
      if (s->name() == name) return visit(s.get());
    return visit(static_cast<Service*>(nullptr));
  }

  // Runs `visit` for every service in registration order, list locked.
  template <typename F>
  void each(F&& visit) const {
    std::shared_lock lock(m_mutex);
    for (const auto& s : m_services) visit(*s);
  }

 private:
  mutable std::shared_mutex m_mutex;
  std::vector<std::unique_ptr<Service>> m_services;
};

}  // namespace lindevaart::bridge
