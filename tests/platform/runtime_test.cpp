#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "shell/runtime.h"

using namespace std::chrono_literals;
namespace shell = lindevaart::shell;

TEST(Runtime, RunsTasksConcurrentlyAndSurvivesFailingTasks) {
  ASSERT_GE(shell::runtime_worker_count(), 2u);
  ASSERT_GE(shell::runtime_worker_count(), std::size_t(std::thread::hardware_concurrency()));

  // A task that throws must not take a worker down.
  shell::spawn([] { throw std::runtime_error("boom"); });

  // Two tasks that each wait for the other can only finish on two workers.
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 2; ++i)
    shell::spawn([&] {
      std::unique_lock lock(mutex);
      ++arrived;
      threads.insert(std::this_thread::get_id());
      changed.notify_all();
      changed.wait_for(lock, 10s, [&] { return arrived >= 2; });
      ++arrived;
      changed.notify_all();
    });
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return arrived == 4; }));
  EXPECT_EQ(threads.size(), 2u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}
