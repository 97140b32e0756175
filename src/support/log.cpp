#include "support/log.h"

#include <mutex>

namespace lindevaart::log {
namespace {
std::mutex sink_mutex;
Sink& installed_sink() {
  static Sink sink;
  return sink;
}
}  // namespace

void set_sink(Sink sink) {
  std::lock_guard lock(sink_mutex);
  installed_sink() = std::move(sink);
}

void write(Level level, std::string_view source, std::string_view message) noexcept {
  std::lock_guard lock(sink_mutex);
  auto& sink = installed_sink();
  if (!sink) return;
  try {
    sink(Record{level, source, message});
  } catch (...) {
    // A sink that throws loses its record; logging never fails the caller.
  }
}

}  // namespace lindevaart::log
