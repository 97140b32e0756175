#include "instance/guard.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "web/percent.h"

namespace lindevaart::instance {
namespace {

using Protocol = asio::local::stream_protocol;

// A process that this one starts (a browser, the relaunched application) must
// not inherit the guard's sockets: holding the listening one, it would keep
// taking hand-overs that nobody serves.
void close_on_exec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

std::string describe(int error) { return std::error_code(error, std::system_category()).message(); }

// Asio reports system errors in a category of its own, which does not
// compare equal to the portable std::errc conditions.
bool is_system_error(const std::error_code& ec, int value) {
  return ec.value() == value &&
         (ec.category() == asio::system_category() || ec.category() == std::system_category());
}

ProbeResult failed(const std::error_code& ec) {
  if (is_system_error(ec, ENOENT) || is_system_error(ec, ECONNREFUSED))
    return {ProbeOutcome::Vacant, ec.message()};
  return {ProbeOutcome::Refused, ec.message()};
}

}  // namespace

std::string socket_path(std::string_view identifier) {
  std::string path = "/tmp/";
  for (char c : identifier) path.push_back(c == '.' || c == '-' ? '_' : c);
  return path + "_si.sock";
}

ProbeResult hand_over(const std::string& path, std::string_view message) noexcept {
  try {
    // A socket file of another user could be anyone's listener; the message
    // (arguments, working directory) is not handed to it.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && status.st_uid != ::geteuid())
      return {ProbeOutcome::Refused, describe(EACCES)};

    asio::io_context io;
    Protocol::socket socket(io);
    std::error_code ec;
    socket.connect(Protocol::endpoint(path), ec);
    if (ec) return failed(ec);
    asio::write(socket, asio::buffer(message.data(), message.size()), ec);
    if (ec) return failed(ec);
    socket.close(ec);
    return {ProbeOutcome::HandedOver, {}};
  } catch (const std::exception& e) {
    // A path the socket address cannot hold, or no resources for a socket.
    return {ProbeOutcome::Refused, e.what()};
  }
}

struct Listener::State {
  asio::io_context io;
  Protocol::acceptor acceptor{io};
  std::chrono::milliseconds read_timeout;
  std::atomic<bool> stopped{false};
};

// One accepted connection while it is read.
struct Connection {
  explicit Connection(asio::io_context& io) : socket(io), timer(io) {}
  Protocol::socket socket;
  asio::steady_timer timer;
  std::string message;
  bool timed_out = false;
};

Listener::Listener(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Listener::~Listener() {
  std::error_code ignored;
  m_state->acceptor.close(ignored);
}

Result<std::shared_ptr<Listener>> Listener::bind(const std::string& path,
                                                 std::chrono::milliseconds read_timeout) {
  auto state = std::make_unique<State>();
  state->read_timeout = read_timeout;
  ::unlink(path.c_str());
  std::error_code ec;
  try {
    const Protocol::endpoint endpoint(path);
    state->acceptor.open(endpoint.protocol(), ec);
    if (!ec) close_on_exec(state->acceptor.native_handle());
    if (!ec) state->acceptor.bind(endpoint, ec);
    if (!ec) state->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (ec) return fail(ec.message());
  return std::shared_ptr<Listener>(new Listener(std::move(state)));
}

void Listener::stop() noexcept {
  m_state->stopped = true;
  // A connect to a shut-down listening socket is refused, so a later launch
  // takes over instead of queueing a message that nobody reads.
  ::shutdown(m_state->acceptor.native_handle(), SHUT_RDWR);
  m_state->io.stop();
}

void Listener::serve(const OnHandover& on_handover, const OnFailure& on_failure) {
  State& state = *m_state;
  std::function<void()> accept_next;

  auto finish = [&](const std::shared_ptr<Connection>& connection, std::error_code ec) {
    connection->timer.cancel();
    if (ec == asio::error::eof) ec = {};
    if (connection->timed_out) ec = std::make_error_code(std::errc::timed_out);
    if (ec)
      on_failure(ec.message());
    else if (!web::is_valid_utf8(connection->message))
      on_failure("stream did not contain valid UTF-8");
    else
      on_handover(parse_handover(connection->message));
    std::error_code ignored;
    connection->socket.close(ignored);
    accept_next();
  };

  auto serve_connection = [&](const std::shared_ptr<Connection>& connection) {
    close_on_exec(connection->socket.native_handle());
    // Only a process of this user may hand over to this instance.
    struct ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(connection->socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer,
                     &length) != 0 ||
        peer.uid != ::geteuid()) {
      on_failure(describe(EACCES));
      accept_next();
      return;
    }
    connection->timer.expires_after(state.read_timeout);
    connection->timer.async_wait([connection](std::error_code ec) {
      if (ec) return;  // cancelled: the read finished first
      connection->timed_out = true;
      std::error_code ignored;
      connection->socket.cancel(ignored);
    });
    asio::async_read(connection->socket, asio::dynamic_buffer(connection->message),
                     [&, connection](std::error_code ec, std::size_t) { finish(connection, ec); });
  };

  accept_next = [&] {
    if (state.stopped) return;
    auto connection = std::make_shared<Connection>(state.io);
    state.acceptor.async_accept(connection->socket, [&, connection](std::error_code ec) {
      if (state.stopped) return;
      if (ec) {
        on_failure(ec.message());
        accept_next();
        return;
      }
      serve_connection(connection);
    });
  };

  accept_next();
  state.io.run();
}

}  // namespace lindevaart::instance
