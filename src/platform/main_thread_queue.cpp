/*
 * A queue of work for one main thread: any thread adds items with `post` or `post_front`, and the
 * main thread runs them with `run_pending` (everything queued at that moment) or `run_one` (one
 * item, waiting up to a deadline). Each item runs through `run_guarded`, so an item that throws is
 * logged and the others still run. `post_and_wait` runs the work at once on the main thread, else
 * queues it and blocks until it ran or `close` dropped it. After `close`, every push returns
 * false.
 */
#include "platform/main_thread_queue.h"

#include <future>
#include <memory>
#include <string>

#include "support/log.h"

namespace lindevaart::platform {

// Exceptions are logged and swallowed, so callers in the loop never see them.
void run_guarded(std::function<void()>& work) noexcept {
  try {
    work();
  } catch (const std::exception& e) {
    log::error("platform", std::string("posted work failed: ") + e.what());
  } catch (...) {
    log::error("platform", "posted work failed");
  }
}

MainThreadQueue::MainThreadQueue(std::function<void()> wake)
    : m_wake(std::move(wake)), m_main_thread(std::this_thread::get_id()) {}

MainThreadQueue::~MainThreadQueue() { close(); }

void MainThreadQueue::set_main_thread(std::thread::id id) {
  std::lock_guard lock(m_mutex);
  m_main_thread = id;
}

bool MainThreadQueue::is_main_thread() const {
  std::lock_guard lock(m_mutex);
  return std::this_thread::get_id() == m_main_thread;
}

bool MainThreadQueue::push(std::function<void()> work, bool front) {
  bool was_empty;
  {
    std::lock_guard lock(m_mutex);
    // Once closed, the work is refused and the caller gets false.
    if (m_closed) return false;
    was_empty = m_queue.empty();
    if (front)
      m_queue.push_front(std::move(work));
    else
      m_queue.push_back(std::move(work));
  }
  m_ready.notify_all();
  // The wake callback runs only when the queue goes from empty to non-empty, so a burst of posts
  // wakes the loop once. It is called after the lock is released.
  if (was_empty && m_wake) m_wake();
  return true;
}

bool MainThreadQueue::post(std::function<void()> work) { return push(std::move(work), false); }

bool MainThreadQueue::post_front(std::function<void()> work) {
  return push(std::move(work), true);
}

bool MainThreadQueue::post_and_wait(std::function<void()> work) {
  if (is_main_thread()) {
    // On the main thread a closed queue refuses the work, as `post` would elsewhere.
    if (is_closed()) return false;
    run_guarded(work);
    return true;
  }
  // The promise breaks when the queue drops the work unrun.
  auto done = std::make_shared<std::promise<void>>();
  auto ran = done->get_future();
  const bool queued = post([done, work = std::move(work)]() mutable {
    run_guarded(work);
    done->set_value();
  });
  // After this reset the queued lambda holds the only reference. If `close` destroys it unrun, the
  // promise breaks and `get` throws `future_error`, giving false.
  done.reset();
  if (!queued) return false;
  try {
    ran.get();
    return true;
  } catch (const std::future_error&) {
    return false;
  }
}

// The whole queue is taken at once, so work posted by a running item waits for the next call. For
// example, with 3 queued items of which the first posts another, this returns 3 and leaves 1
// queued.
std::size_t MainThreadQueue::run_pending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(m_mutex);
    batch.swap(m_queue);
  }
  for (auto& work : batch) run_guarded(work);
  return batch.size();
}

bool MainThreadQueue::run_one(std::chrono::steady_clock::time_point deadline) {
  std::function<void()> work;
  {
    std::unique_lock lock(m_mutex);
    // Returns false when the deadline passes with the queue still empty.
    if (!m_ready.wait_until(lock, deadline, [&] { return !m_queue.empty(); })) return false;
    work = std::move(m_queue.front());
    m_queue.pop_front();
  }
  run_guarded(work);
  return true;
}

void MainThreadQueue::wait_for_work(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(m_mutex);
  m_ready.wait_until(lock, deadline, [&] { return !m_queue.empty(); });
}

void MainThreadQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(m_mutex);
    // The flag and the swap share one lock, so no push can land after the queue is emptied.
    m_closed = true;
    dropped.swap(m_queue);
  }
  m_ready.notify_all();
  // Destroyed here, outside the lock: a dropped post_and_wait releases its
  // waiter through its broken promise.
}

bool MainThreadQueue::is_closed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

}  // namespace lindevaart::platform
