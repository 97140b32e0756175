/*
 * Runs the context factory on a dedicated pthread with a set stack size and name, waits for it,
 * and returns the context it made. A Job carries the factory in and the result out. If the factory
 * returns an error or throws, the context stays empty. That, or a failure to start the thread,
 * ends the process through exit_fatally.
 */
#include "shell/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <optional>
#include <string>

#include "shell/process_exit.h"

namespace lindevaart::shell {
namespace {

// Lives on the caller's stack for the thread's whole run, because create_context_on_thread joins
// the thread before reading it.
struct Job {
  const ContextFactory* factory;
  std::optional<config::ShellContext> context;
};

void* create(void* argument) {
  auto* job = static_cast<Job*>(argument);
  pthread_setname_np(pthread_self(), ContextThreadShortName);
  try {
    // Only a successful result is stored; an error value leaves the context empty.
    if (auto made = (*job->factory)()) job->context.emplace(std::move(*made));
  } catch (...) {
    // Reported below like an error value: the thread never lets it escape.
  }
  return nullptr;
}

}  // namespace

config::ShellContext create_context_on_thread(const ContextFactory& factory) {
  Job job{&factory, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // If setting the stack size fails, the thread is not started, and status carries that error to
  // the fatal exit.
  int status = pthread_attr_setstacksize(&attributes, ContextThreadStackSize);
  pthread_t thread{};
  if (status == 0) status = pthread_create(&thread, &attributes, &create, &job);
  pthread_attr_destroy(&attributes);
  // The pthread functions return an error number rather than setting errno, so status is what
  // strerror describes.
  if (status != 0)
    exit_fatally(std::string(ContextThreadFailed) + ": " + std::strerror(status) +
                 " (os error " + std::to_string(status) + ")");
  // Blocks until the factory has finished, so the job can then be read.
  pthread_join(thread, nullptr);
  if (!job.context) exit_fatally(ContextCreationFailed);
  return std::move(*job.context);
}

}  // namespace lindevaart::shell
