#pragma once
// The local stream socket that keeps the application to one running
// instance: a second launch connects and hands its message over; the first
// instance listens and serves one connection after the other.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "instance/handover.h"
#include "support/error.h"

namespace lindevaart::instance {

// "/tmp/" + the identifier with every "." and "-" turned into "_" + "_si.sock".
[[nodiscard]] std::string socket_path(std::string_view identifier);

enum class ProbeOutcome {
  HandedOver,  // a running instance took the message; this process should end
  Vacant,      // nothing there, or nobody listening: this process may take over
  Refused,     // any other failure: run without the guard
};

struct ProbeResult {
  ProbeOutcome outcome;
  std::string error;  // the system's description when not HandedOver
};

// Connects to `path` and writes `message`. A socket file that belongs to
// another user is not connected to at all; that counts as an access error.
[[nodiscard]] ProbeResult hand_over(const std::string& path, std::string_view message) noexcept;

// The first instance's listening socket. Connections are served one after
// the other; one that has not closed its end within the read time-out is
// dropped, and so is one from a process of another user.
class Listener {
 public:
  using OnHandover = std::function<void(Handover)>;
  using OnFailure = std::function<void(const std::string& description)>;

  static constexpr std::chrono::milliseconds DefaultReadTimeout{3000};

  // Removes whatever is at `path` and binds a listening socket there.
  [[nodiscard]] static Result<std::shared_ptr<Listener>> bind(
      const std::string& path, std::chrono::milliseconds read_timeout = DefaultReadTimeout);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Serves connections on the calling thread until `stop`. `on_handover`
  // gets each valid message; `on_failure` each failed accept or read.
  void serve(const OnHandover& on_handover, const OnFailure& on_failure);
  // Ends `serve` and refuses connections from then on (any thread; also
  // before `serve` has started). The socket file stays.
  void stop() noexcept;

 private:
  struct State;
  explicit Listener(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace lindevaart::instance
