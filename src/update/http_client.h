#pragma once
// The update path's HTTP client: blocking GET requests through libcurl, run
// on the update task's worker thread. TLS is verified against the system's
// trust store unless the settings relax it; redirects are followed (to http
// and https only); proxies come from the settings or from the standard
// variables HTTP_PROXY, HTTPS_PROXY, ALL_PROXY and NO_PROXY, in upper or
// lower case.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/platform.h"
#include "support/expected.h"

namespace lindevaart::update {

struct HttpClientOptions {
  std::string user_agent;
  std::optional<std::chrono::milliseconds> timeout;
  // One proxy for every scheme; ignored when `no_proxy` is set.
  std::optional<std::string> proxy;
  bool no_proxy = false;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

// Where requests go: straight, or through a proxy per URL scheme.
struct ProxyChoice {
  std::optional<std::string> http;   // for http:// addresses
  std::optional<std::string> https;  // for https:// addresses
  std::string no_proxy;              // hosts that go straight (NO_PROXY syntax)
  // A text for the records: "disabling proxy", "using proxy …", or empty.
  std::string description;
};

// The proxies the environment names (lower-case names first, then upper
// case; ALL_PROXY for a scheme without its own). Each is checked: a proxy
// address that cannot be used is an error.
[[nodiscard]] std::expected<ProxyChoice, std::string> proxies_from_environment();

struct HttpResponseHead {
  long status = 0;
  std::string url;  // after redirects
  platform::Headers headers;
};

enum class BodyAction { Read, Skip };

// A failure while sending (before the final response's head arrived) or
// while reading the body.
struct HttpFailure {
  enum class Phase { Send, Body } phase;
  std::string message;
};

class HttpClient {
 public:
  // Preparing the client reads the proxy settings; an unusable proxy
  // address fails here.
  [[nodiscard]] static std::expected<HttpClient, std::string> make(const HttpClientOptions& options);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  [[nodiscard]] const ProxyChoice& proxies() const;

  // GET `url` with `headers`. `on_head` sees the final response's status
  // and headers and says whether its body is wanted; `on_chunk` then gets
  // the body piece by piece and answers false to stop (out of memory).
  [[nodiscard]] std::expected<HttpResponseHead, HttpFailure> get(
      const std::string& url, const platform::Headers& headers,
      const std::function<BodyAction(const HttpResponseHead&)>& on_head,
      const std::function<bool(std::span<const std::uint8_t>)>& on_chunk);

 private:
  struct State;
  explicit HttpClient(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

// The standard reason phrase of a status code ("Not Found"), or
// "<unknown status code>".
[[nodiscard]] std::string_view reason_phrase(long status);

}  // namespace lindevaart::update
