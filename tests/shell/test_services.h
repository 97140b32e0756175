/*
 * Test services that append what the framework does to them to a shared Journal, so a test can
 * compare the order of initialisation and run events across services. The journal is shared
 * through shared_ptr and guarded by a mutex, so lines added from any thread end up in one ordered
 * list. A RecordingService logs its initialisation, including any settings, before failing when
 * asked to.
 */
#pragma once
// Small services that record what the framework does to them.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/service.h"
#include "shell/app.h"

namespace lindevaart::shell::testing {

// A shared, ordered log of "<name> <what>" lines.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  // Returns a copy taken under the lock, so callers can read it while services keep adding lines.
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

class RecordingService : public bridge::Service {
 public:
  RecordingService(std::string name, std::shared_ptr<Journal> journal, bool fail = false)
      : m_name(std::move(name)), m_journal(std::move(journal)), m_fail(fail) {}
  std::string_view name() const override { return m_name; }
  Result<void> initialise(App& app, const bridge::Json* settings) override {
    (void)app;
    m_journal->add(m_name + " init" + (settings ? " " + settings->dump() : ""));
    if (m_fail) return fail("refused");
    return {};
  }
  void on_run_event(App& app, const bridge::RunEvent& event) override {
    (void)app;
    // Indexed by the integer value of the event kind, so this table must follow the order of
    // RunEventKind.
    static const char* kinds[] = {"ready", "open-urls", "exit"};
    std::string line = m_name + " " + kinds[int(event.kind)];
    for (const auto& url : event.urls) line += " " + url;
    m_journal->add(line);
  }

 private:
  std::string m_name;
  std::shared_ptr<Journal> m_journal;
  bool m_fail;
};

}  // namespace lindevaart::shell::testing
