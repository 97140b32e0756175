/*
 * Provides one lazily made asio thread pool for the whole process, and a spawn that posts work to
 * it with exceptions caught and logged.
 */
#include "shell/runtime.h"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "support/log.h"

namespace lindevaart::shell {
namespace {

std::size_t worker_count() {
  // hardware_concurrency returns 0 when the core count is unknown. The floor gives at least two
  // workers, so 0 or 1 core yields 2.
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace

asio::thread_pool& runtime() {
  // Deliberately leaked (see runtime.h): a blocked worker could not be joined.
  static asio::thread_pool* pool = new asio::thread_pool(worker_count());
  return *pool;
}

std::size_t runtime_worker_count() { return worker_count(); }

void spawn(std::function<void()> task) {
  asio::post(runtime(), [task = std::move(task)]() noexcept {
    try {
      task();
    } catch (const std::exception& e) {
      log::error(log::AppSource, std::string("a background task failed: ") + e.what());
    } catch (...) {
      log::error(log::AppSource, "a background task failed");
    }
  });
}

}  // namespace lindevaart::shell
