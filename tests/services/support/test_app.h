/*
 * TestApp stands in for the shell. It implements shell::App for the services and
 * platform::EventSink for a HeadlessPlatform whose loop runs on m_loop from construction until
 * destruction. Services join through add, which initialises them with their settings from the
 * config. call runs a service's handle on a spawned thread and blocks on a promise until the reply
 * arrives. Spawned tasks, emitted events and resource tables share one mutex, and emit wakes
 * wait_for_emits through the condition variable.
 */
#pragma once
// A small application for service tests: the headless platform with its loop
// on a thread of its own (that thread is "the main thread"), a state
// registry, tasks on threads that are joined at the end, and a record of the
// events emitted to the page.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/resource_table.h"
#include "bridge/service.h"
#include "config/shell_config.h"
#include "platform/headless/headless_platform.h"
#include "shell/app.h"

namespace lindevaart::testing {

using namespace std::chrono_literals;
using bridge::Json;

struct EmittedEvent {
  std::string name;
  Json payload;
};

class TestApp final : public shell::App, public platform::EventSink {
 public:
  explicit TestApp(std::string identifier = "nl.lindevaart.app",
                   std::string home = "/tmp/lindevaart-services-test-home")
      : m_platform(std::move(home)) {
    m_context.config.identifier = std::move(identifier);
    m_context.config.product_name = "Lindevaart";
    std::promise<void> ready;
    auto started = ready.get_future();
    // m_ready refers to a promise local to the constructor. The wait below keeps that promise
    // alive until the loop calls on_ready.
    m_ready = [&ready] { ready.set_value(); };
    // The loop gets its own thread, treated by the tests as the main thread. The constructor
    // returns only after on_ready, so later posts reach a running loop.
    m_loop = std::thread([this] { m_platform.run(*this); });
    started.wait();
  }

  ~TestApp() override {
    // The loop is stopped and joined first. The task threads are then moved out under the lock and
    // joined outside it, so tasks still running can take the mutex in emit, spawn or resources.
    m_platform.exit(0);
    m_loop.join();
    std::vector<std::thread> tasks;
    {
      std::lock_guard lock(m_mutex);
      tasks.swap(m_tasks);
    }
    for (auto& task : tasks) task.join();
  }

  // ---- the services under test

  // Adds and initialises a service (on the calling thread, as the build does).
  bridge::Service& add(std::unique_ptr<bridge::Service> service) {
    // A refused initialise is recorded as a test failure, but the service is still kept. The
    // returned reference stays valid because the vector holds unique_ptrs.
    EXPECT_TRUE(service->initialise(*this, m_context.config.service_settings(service->name())));
    m_services.push_back(std::move(service));
    return *m_services.back();
  }

  void set_service_settings(std::string name, Json settings) {
    m_context.config.services[std::move(name)] = std::move(settings);
  }

  // Calls `service` the way the bridge does (on a task) and waits for the reply.
  bridge::CallReply call(bridge::Service& service, bridge::CommandCall call,
                         std::chrono::milliseconds timeout = 10s) {
    // The promise is shared between the task and the Reply callback, so it lives as long as either
    // does. service is captured by reference and must outlive the call.
    auto promise = std::make_shared<std::promise<bridge::CallReply>>();
    auto answer = promise->get_future();
    spawn([this, &service, call = std::move(call), promise]() mutable {
      service.handle(*this, std::move(call), bridge::Reply([promise](bridge::CallReply reply) {
                       promise->set_value(std::move(reply));
                     }));
    });
    // On timeout the failure is recorded and an error reply returned, so error_text and ok_value
    // still have something to read.
    if (answer.wait_for(timeout) != std::future_status::ready) {
      ADD_FAILURE() << "no reply in time";
      return bridge::CallReply::error("<no reply>");
    }
    return answer.get();
  }

  // Makes the window "main" (with its webview "main").
  platform::headless::HeadlessWindow& make_main_window() {
    // post_and_wait blocks until the window exists, so the lookup below finds it.
    m_platform.post_and_wait([this] {
      platform::WindowOptions window;
      window.label = "main";
      platform::WebViewOptions webview;
      webview.label = "main";
      (void)m_platform.create_window(window, std::move(webview));
    });
    return *m_platform.headless_window("main");
  }

  // The run events as the shell hands them to every service.
  void deliver(const bridge::RunEvent& event) {
    // Capturing event by reference holds because post_and_wait blocks until every service has seen
    // it on the loop thread.
    m_platform.post_and_wait([&] {
      for (auto& service : m_services) service->on_run_event(*this, event);
    });
  }

  [[nodiscard]] std::vector<EmittedEvent> emitted() const {
    std::lock_guard lock(m_mutex);
    return m_emitted;
  }
  bool wait_for_emits(std::size_t count, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(m_mutex);
    // The predicate is checked under the lock first and again on each notify from emit, so events
    // recorded before the wait began count too. false means fewer than count arrived in time.
    return m_changed.wait_for(lock, timeout, [&] { return m_emitted.size() >= count; });
  }

  [[nodiscard]] platform::headless::HeadlessPlatform& headless() { return m_platform; }

  // ---- shell::App
  const config::ShellContext& context() const override { return m_context; }
  const config::ShellConfig& config() const override { return m_context.config; }
  shell::StateRegistry& state() override { return m_state; }
  platform::Platform& platform() override { return m_platform; }
  // Each task gets its own thread at once, and none is joined before the destructor.
  void spawn(std::function<void()> task) override {
    std::lock_guard lock(m_mutex);
    m_tasks.emplace_back(std::move(task));
  }
  platform::Window* window(std::string_view label) override { return m_platform.window(label); }
  void emit(const std::string& event, const Json& payload,
            std::optional<bridge::ListenTarget>) override {
    std::lock_guard lock(m_mutex);
    m_emitted.push_back({event, payload});
    m_changed.notify_all();
  }
  // Listeners are dropped, and every registration gets the id 0.
  std::uint64_t listen(const std::string&, std::function<void(const Json&)>) override { return 0; }
  std::shared_ptr<bridge::ResourceTable> resources(std::string_view label) override {
    std::lock_guard lock(m_mutex);
    // One table per label, created on first request, so later calls with that label return the
    // same pointer.
    auto& table = m_tables[std::string(label)];
    if (!table) table = std::make_shared<bridge::ResourceTable>();
    return table;
  }
  // Always reports success; a refused initialise shows up only as the failure that add records.
  Result<void> register_service(std::unique_ptr<bridge::Service> service) override {
    add(std::move(service));
    return {};
  }
  void exit(int code) override { m_platform.exit(code); }
  [[noreturn]] void restart() override { std::abort(); }

  // ---- platform::EventSink
  void on_ready() override { m_ready(); }
  // Open-URL requests go to every service directly on the calling thread, without a post.
  void on_open_urls(std::vector<std::string> urls) override {
    bridge::RunEvent event{bridge::RunEventKind::OpenUrls, std::move(urls)};
    for (auto& service : m_services) service->on_run_event(*this, event);
  }
  void on_menu_event(const std::string&) override {}
  void on_window_destroyed(const std::string&) override {}
  bool on_exit_requested(int) override { return false; }
  void on_exit(int) override {}

 private:
  platform::headless::HeadlessPlatform m_platform;
  config::ShellContext m_context;
  shell::StateRegistry m_state;
  std::function<void()> m_ready;
  std::thread m_loop;
  std::vector<std::unique_ptr<bridge::Service>> m_services;
  // Guards m_tasks, m_emitted and m_tables, and is mutable so that the const emitted can lock it.
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::thread> m_tasks;
  std::vector<EmittedEvent> m_emitted;
  std::map<std::string, std::shared_ptr<bridge::ResourceTable>> m_tables;
};

// A granted call of the web application: the file commands' command scope
// allows every path; the opener's global scope the four URL globs.
inline bridge::CommandCall body_call(std::string command, bridge::CallBody body,
                                     platform::Headers headers = {}) {
  bridge::CommandCall call;
  call.command = std::move(command);
  call.body = std::move(body);
  call.headers = std::move(headers);
  // Both labels are main, matching the window and webview that make_main_window creates.
  call.window_label = "main";
  call.webview_label = "main";
  return call;
}

inline bridge::CommandCall page_call(std::string command, Json args = Json::object(),
                                     platform::Headers headers = {}) {
  return body_call(std::move(command), bridge::CallBody(std::move(args)), std::move(headers));
}

inline std::string error_text(const bridge::CallReply& reply) {
  const auto* failure = std::get_if<bridge::CallReply::Failure>(&reply.result);
  if (failure == nullptr) return "<ok>";
  // Success reads as <ok>, so an unexpected success fails any comparison with an error text. A
  // non-string failure value is compared as its JSON dump.
  return failure->value.is_string() ? failure->value.get<std::string>() : failure->value.dump();
}

inline Json ok_value(const bridge::CallReply& reply) {
  const auto* ok = std::get_if<bridge::CallReply::OkJson>(&reply.result);
  if (ok == nullptr) {
    ADD_FAILURE() << "not an ok reply: " << error_text(reply);
    // A non-ok reply records a failure and yields the string <not ok>, which differs from the JSON
    // null the tests expect.
    return Json("<not ok>");
  }
  // The ok reply holds serialised JSON text, parsed here so tests compare values.
  return Json::parse(ok->json);
}

}  // namespace lindevaart::testing
