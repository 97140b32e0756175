/*
 * Performs blocking GET requests on one reusable libcurl easy handle, following redirects in its
 * own loop so that each hop picks the proxy for its own scheme. make() resolves the proxies and
 * sets the handle's fixed options once. get() installs the request headers, then points libcurl's
 * header and body callbacks at a fresh Transfer for each hop. Those callbacks rebuild the response
 * head, swallow redirect bodies, and hand the final head to on_head and the body chunks to
 * on_chunk. A failure counts as Send or Body depending on whether that head was already delivered.
 */
#include "update/http_client.h"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace lindevaart::update {
namespace {

// Hops are counted from zero, so ten redirects are followed; a 3xx answer at hop 10 fails with
// "too many redirects".
constexpr int MaxRedirects = 10;
constexpr long ReceiveBufferSize = 256 * 1024;

void global_init() {
  static std::once_flag once;
  // curl_global_init must run once per process before any easy handle is made; call_once makes
  // concurrent first calls to make() wait for that single initialisation.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// The scheme of an absolute URL, lower case, or nothing.
std::optional<std::string> scheme_of(const std::string& url) {
  UrlHandle handle(curl_url());
  // A relative or malformed address does not parse and gives nothing, which get() reports as an
  // unsupported URL scheme.
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  char* scheme = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::nullopt;
  std::string text = scheme;
  curl_free(scheme);
  return text;
}

// A proxy address as a URL curl takes; a bare "host:port" means http.
std::expected<std::string, std::string> checked_proxy(std::string address) {
  if (address.find("://") == std::string::npos) address = "http://" + address;
  UrlHandle handle(curl_url());
  if (!handle) return std::unexpected(std::string("out of memory"));
  const CURLUcode parsed = curl_url_set(handle.get(), CURLUPART_URL, address.c_str(), 0);
  if (parsed != CURLUE_OK)
    return std::unexpected("invalid proxy address `" + address + "`: " + curl_url_strerror(parsed));
  char* host = nullptr;
  // A missing or empty host is rejected; curl_free accepts null, so it is called whichever way the
  // check failed.
  if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr ||
      *host == '\0') {
    curl_free(host);
    return std::unexpected("invalid proxy address `" + address + "`: no host");
  }
  curl_free(host);
  const auto scheme = scheme_of(address).value_or("");
  static constexpr std::array<std::string_view, 6> Supported{"http",   "https",   "socks4",
                                                             "socks4a", "socks5", "socks5h"};
  for (const auto supported : Supported)
    if (scheme == supported) return address;
  return std::unexpected("invalid proxy address `" + address + "`: unsupported scheme");
}

std::optional<std::string> environment(const char* lower, const char* upper) {
  // The lower-case name wins over the upper-case one, and an empty value counts as unset, so
  // http_proxy="" falls through to HTTP_PROXY.
  for (const char* name : {lower, upper}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n'))
    text.remove_suffix(1);
  return std::string(text);
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One transfer's view for the callbacks; nothing may throw through libcurl.
struct Transfer {
  CURL* curl = nullptr;
  // These pointers are valid only for the single curl_easy_perform they are set up for; the
  // callbacks reach the caller's functions through them.
  const std::function<BodyAction(const HttpResponseHead&)>* on_head = nullptr;
  const std::function<bool(std::span<const std::uint8_t>)>* on_chunk = nullptr;
  HttpResponseHead head;
  bool head_delivered = false;
  bool skipped = false;       // the caller did not want the body
  bool failed_chunk = false;  // the caller could not take a chunk
  bool discarding = false;    // the body of a redirect

  bool is_redirect_head() const {
    return head.status >= 300 && head.status < 400 && head.headers.find("Location") != nullptr;
  }

  void deliver_head() {
    head_delivered = true;
    // Skip makes on_body return 0 on the first chunk, which aborts the transfer with
    // CURLE_WRITE_ERROR; get() then treats that error as success.
    if ((*on_head)(head) == BodyAction::Skip) skipped = true;
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Any exception, such as an allocation failure while adding a header, becomes a short return
  // that makes libcurl abort, instead of crossing the C callback.
  try {
    if (line.starts_with("HTTP/")) {
      // A new response (a redirect hop, or the final one) starts here.
      t.head.headers = platform::Headers();
      long status = 0;
      curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
      t.head.status = status;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      t.head.headers.add(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
  } catch (...) {
    return 0;
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  try {
    // The head is settled on the first body chunk; once it is delivered, or the response is marked
    // as a discarded redirect, this check is skipped for the rest of the transfer.
    if (!t.head_delivered && !t.discarding) {
      curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.head.status);
      if (t.is_redirect_head()) {
        t.discarding = true;
      } else {
        t.deliver_head();
      }
    }
    // A redirect's body is swallowed whole so that libcurl finishes that hop normally and get()
    // can follow the Location.
    if (t.discarding) return bytes;
    if (t.skipped) return 0;
    // A false answer sets failed_chunk, so get() reports "out of memory" rather than libcurl's
    // write-error text.
    if (!(*t.on_chunk)(std::span(reinterpret_cast<const std::uint8_t*>(data), bytes))) {
      t.failed_chunk = true;
      return 0;
    }
    return bytes;
  } catch (...) {
    t.failed_chunk = true;
    return 0;
  }
}

}  // namespace

std::expected<ProxyChoice, std::string> proxies_from_environment() {
  // Example: with only HTTPS_PROXY and ALL_PROXY set, https addresses use HTTPS_PROXY and http
  // addresses fall back to ALL_PROXY. The first unusable address aborts the whole choice.
  ProxyChoice choice;
  const auto all = environment("all_proxy", "ALL_PROXY");
  const auto http = environment("http_proxy", "HTTP_PROXY");
  const auto https = environment("https_proxy", "HTTPS_PROXY");
  for (auto [source, target] : {std::pair{&http, &choice.http}, std::pair{&https, &choice.https}}) {
    const auto& chosen = source->has_value() ? *source : all;
    if (!chosen) continue;
    auto checked = checked_proxy(*chosen);
    if (!checked) return std::unexpected(checked.error());
    *target = std::move(*checked);
  }
  choice.no_proxy = environment("no_proxy", "NO_PROXY").value_or("");
  return choice;
}

struct HttpClient::State {
  struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  };
  std::unique_ptr<CURL, EasyDeleter> curl;
  HttpClientOptions options;
  ProxyChoice proxies;
  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  // State lives on the heap behind m_state, so the error buffer address handed to libcurl stays
  // valid when an HttpClient is moved.
  char error[CURL_ERROR_SIZE] = {};
};

HttpClient::HttpClient(std::unique_ptr<State> state) : m_state(std::move(state)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

const ProxyChoice& HttpClient::proxies() const { return m_state->proxies; }

std::expected<HttpClient, std::string> HttpClient::make(const HttpClientOptions& options) {
  global_init();
  auto state = std::make_unique<State>();
  state->curl.reset(curl_easy_init());
  if (!state->curl) return std::unexpected(std::string("could not make an HTTP client"));
  state->options = options;
  if (options.no_proxy) {
    // No proxy fields are filled in, so every hop sets an empty CURLOPT_PROXY and goes straight,
    // whatever the environment says.
    state->proxies.description = "disabling proxy";
  } else if (options.proxy) {
    auto proxy = checked_proxy(*options.proxy);
    if (!proxy) return std::unexpected(proxy.error());
    // An explicit proxy serves both schemes and replaces the environment entirely, NO_PROXY
    // included, which then stays empty.
    state->proxies.http = state->proxies.https = *proxy;
    state->proxies.description = "using proxy " + *options.proxy;
  } else {
    auto found = proxies_from_environment();
    if (!found) return std::unexpected(found.error());
    state->proxies = std::move(*found);
  }

  CURL* curl = state->curl.get();
  // Stops libcurl from using signals for timeouts, which its use from a worker thread requires.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, state->error);
  // Transfers may use only http and https; the scheme check at the start of each hop in get()
  // applies the same rule before each request.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, hop by hop, so that each hop takes the
  // proxy of its own scheme.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, state->options.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, options.accept_invalid_certs ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, options.accept_invalid_hostnames ? 0L : 2L);
  if (options.timeout)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout->count()));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  return HttpClient(std::move(state));
}

std::expected<HttpResponseHead, HttpFailure> HttpClient::get(
    const std::string& url, const platform::Headers& headers,
    const std::function<BodyAction(const HttpResponseHead&)>& on_head,
    const std::function<bool(std::span<const std::uint8_t>)>& on_chunk) {
  CURL* curl = m_state->curl.get();
  auto send_failure = [&](const std::string& address, const std::string& detail) {
    return std::unexpected(
        HttpFailure{HttpFailure::Phase::Send,
                    "error sending request for url (" + address + "): " + detail});
  };

  // Kept by the client: the handle points at the list until the next request.
  auto& header_list = m_state->header_list;
  header_list.reset();
  for (const auto& [name, value] : headers.entries()) {
    // "Name;" is how libcurl sends a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // curl_slist_append adds in place and returns the list's head, so ownership moves to the
    // returned pointer without freeing the old one. On failure, the list built so far stays owned
    // and is freed at the next reset.
    curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
    if (extended == nullptr) return send_failure(url, "out of memory");
    (void)header_list.release();
    header_list.reset(extended);
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());

  std::string address = url;
  // Each pass is one hop: it chooses the proxy by the current address's scheme, performs the
  // request, and either follows a redirect or returns the final head.
  for (int hop = 0;; ++hop) {
    const auto scheme = scheme_of(address);
    if (!scheme || (*scheme != "http" && *scheme != "https"))
      return send_failure(address, "unsupported URL scheme");
    const auto& proxy = *scheme == "https" ? m_state->proxies.https : m_state->proxies.http;
    // An explicit empty proxy also stops libcurl from reading the
    // environment itself.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, m_state->proxies.no_proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());

    Transfer transfer;
    transfer.curl = curl;
    transfer.on_head = &on_head;
    transfer.on_chunk = &on_chunk;
    transfer.head.url = address;
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    m_state->error[0] = '\0';
    const CURLcode code = curl_easy_perform(curl);

    // A write error after the caller chose Skip is the intended abort, so the response is returned
    // normally.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.skipped)) {
      // Example: a connection dropped mid-body after the head was delivered gives Phase::Body with
      // "error reading response body: " plus libcurl's message. The same drop before delivery is a
      // Send failure naming the hop's address.
      std::string detail = transfer.failed_chunk ? std::string("out of memory")
                           : m_state->error[0] != '\0' ? std::string(m_state->error)
                                                       : std::string(curl_easy_strerror(code));
      if (transfer.head_delivered)
        return std::unexpected(
            HttpFailure{HttpFailure::Phase::Body, "error reading response body: " + detail});
      return send_failure(address, detail);
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.head.status);
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    // A redirect with no body never reaches on_body, so the decision is made again here from the
    // finished hop's status and libcurl's resolved redirect target.
    if (transfer.head.status >= 300 && transfer.head.status < 400 && location != nullptr &&
        !transfer.head_delivered) {
      if (hop == MaxRedirects) return send_failure(address, "too many redirects");
      address = location;
      continue;
    }
    // A response with an empty body never called on_body, so its head is delivered here.
    if (!transfer.head_delivered) {
      try {
        transfer.deliver_head();
      } catch (...) {
        return send_failure(address, "out of memory");
      }
    }
    return std::move(transfer.head);
  }
}

// Status codes missing from the table, such as 306 or 999, give the placeholder text.
std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

}  // namespace lindevaart::update
