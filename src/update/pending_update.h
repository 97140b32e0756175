#pragma once
// The verified package waiting for the user's click: one application-wide
// slot, filled at most once by the start-up check and emptied by the click.
// The mutex is held only to store or to take, never across an install or a
// network wait.
#include <mutex>
#include <optional>
#include <utility>

#include "update/package_bytes.h"
#include "update/update_service.h"

namespace lindevaart::update {

class PendingUpdate {
 public:
  struct Staged {
    UpdateOffer offer;
    PackageBytes bytes;
  };

  // Stores the offer and its package, dropping whatever was there.
  void put(UpdateOffer offer, PackageBytes bytes) {
    std::optional<Staged> dropped;
    {
      std::lock_guard lock(m_mutex);
      dropped = std::exchange(m_slot, Staged{std::move(offer), std::move(bytes)});
    }
  }

  // The staged update, leaving the slot empty; nothing when none is staged.
  [[nodiscard]] std::optional<Staged> take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_slot, std::nullopt);
  }

 private:
  std::mutex m_mutex;
  std::optional<Staged> m_slot;
};

}  // namespace lindevaart::update
