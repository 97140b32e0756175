#pragma once
// The work queue of a backend's main thread: filled from any thread, run on
// the main thread, closed when the event loop ends (queued work is dropped
// then, and whoever waits for it is released).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lindevaart::platform {

class MainThreadQueue {
 public:
  // `wake` is called (without the queue's lock) when work arrives in an empty
  // queue, so that a toolkit loop can schedule a run.
  explicit MainThreadQueue(std::function<void()> wake = {});
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // The main thread is the thread that made the queue until this is called.
  void set_main_thread(std::thread::id id);
  [[nodiscard]] bool is_main_thread() const;

  // Queues work (at the back, or at the front). False, and the work dropped,
  // once the queue is closed.
  bool post(std::function<void()> work);
  bool post_front(std::function<void()> work);
  // Runs `work` on the main thread and returns once it ran (at once when
  // called there). False when the queue closed before it ran.
  bool post_and_wait(std::function<void()> work);

  // Main thread: runs the work queued now (not what it queues in turn) and
  // returns how much ran.
  std::size_t run_pending();
  // Main thread: takes and runs one item, waiting for one until `deadline`.
  // False when none came.
  bool run_one(std::chrono::steady_clock::time_point deadline);
  // Waits until work is queued or `deadline` passes.
  void wait_for_work(std::chrono::steady_clock::time_point deadline);

  // Drops queued work and refuses more; waiters of post_and_wait get false.
  void close();
  [[nodiscard]] bool is_closed() const;

 private:
  bool push(std::function<void()> work, bool front);

  std::function<void()> m_wake;
  mutable std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_queue;
  std::thread::id m_main_thread;
  bool m_closed = false;
};

// Runs posted work, so that an exception of one item cannot end a loop.
void run_guarded(std::function<void()>& work) noexcept;

}  // namespace lindevaart::platform
