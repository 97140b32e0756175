#pragma once
// The asynchronous runtime: one multi-threaded pool shared by every service,
// with one worker per processor core (at least two), made on first use. It
// runs background tasks (the start-up update check, the single-instance
// listener, page command handlers, local content requests).
//
// The pool is never torn down: a task may occupy a worker for the life of the
// process (the single-instance listener does), so the process ends without
// joining the workers.
#include <cstddef>
#include <functional>

namespace asio { class thread_pool; }

namespace lindevaart::shell {

// The shared pool, made on first call. Any thread.
[[nodiscard]] asio::thread_pool& runtime();

// The number of workers of the shared pool.
[[nodiscard]] std::size_t runtime_worker_count();

// Starts `task` on a worker. An exception leaving the task is caught and
// logged; it never reaches the worker loop. Any thread.
void spawn(std::function<void()> task);

}  // namespace lindevaart::shell
