/*
 * Turns POSTs on the private scheme into page calls, and page-call answers into scheme responses.
 * decode_scheme_request reads the command from the URL path. It then checks the content type,
 * invoke key, origin, callback id and error id headers in that order, stops at the first failure,
 * and reads the body last as raw bytes or JSON. Every response built here passes through
 * add_cors_headers.
 */
#include "bridge/scheme_transport.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "web/percent.h"
#include "web/url.h"

namespace lindevaart::bridge {
namespace {

constexpr std::string_view OctetStream = "application/octet-stream";
constexpr std::string_view JsonType = "application/json";

void add_cors_headers(platform::SchemeResponse& response) {
  response.headers.set("Access-Control-Allow-Origin", "*");
  // Exposing Zelto-Response lets page scripts read, across origins, whether an answer is ok or an
  // error.
  response.headers.set("Access-Control-Expose-Headers", "Zelto-Response");
}

platform::Bytes to_bytes(std::string_view text) {
  return platform::Bytes(text.begin(), text.end());
}

// The path of a URL without its leading "/", up to the query or fragment.
std::string_view url_path(std::string_view url) {
  const auto scheme_end = url.find("://");
  std::size_t start = 0;
  if (scheme_end != std::string_view::npos) {
    start = url.find('/', scheme_end + 3);
    if (start == std::string_view::npos) return {};
  } else {
    start = url.find('/');
    if (start == std::string_view::npos) return {};
  }
  std::string_view path = url.substr(start + 1);
  return path.substr(0, path.find_first_of("?#"));
}

bool is_token_char(unsigned char c) {
  if (std::isalnum(c)) return true;
  // This is the HTTP token set: ASCII letters and digits plus these fifteen symbols.
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_token_char(static_cast<unsigned char>(c));
  });
}

std::string_view trim_http_whitespace(std::string_view text) {
  constexpr std::string_view Whitespace = " \t\r\n";
  const auto first = text.find_first_not_of(Whitespace);
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot miss here, because a non-whitespace character was already found.
  return text.substr(first, text.find_last_not_of(Whitespace) - first + 1);
}

// One header that must be present and visible ASCII.
Result<std::string_view> text_header(const platform::Headers& headers, std::string_view name,
                                     std::string_view missing, std::string_view not_text) {
  const std::string* value = headers.find(name);
  if (value == nullptr) return fail(std::string(missing));
  if (!is_visible_ascii(*value)) return fail(std::string(not_text));
  return std::string_view(*value);
}

Result<std::uint32_t> id_header(const platform::Headers& headers, std::string_view name,
                                std::string_view missing, std::string_view not_text,
                                std::string_view not_number) {
  auto text = text_header(headers, name, missing, not_text);
  // The text header's error is passed on unchanged; only a value that is not a number gets the
  // not_number message.
  if (!text) return std::unexpected(text.error());
  auto id = parse_u32(*text);
  if (!id) return fail(std::string(not_number));
  return *id;
}

platform::SchemeResponse text_response(int status, std::string_view text) {
  platform::SchemeResponse response;
  response.status = status;
  response.headers.set("Content-Type", "text/plain");
  response.body = to_bytes(text);
  add_cors_headers(response);
  return response;
}

}  // namespace

bool is_visible_ascii(std::string_view value) noexcept {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // Tab is allowed alongside the printable range. Any other control byte, or any byte above
    // 0x7E, fails.
    return b == '\t' || (b >= 0x20 && b <= 0x7e);
  });
}

std::optional<std::string> media_type_essence(std::string_view value) {
  value = trim_http_whitespace(value);
  const auto slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view type = value.substr(0, slash);
  std::string_view subtype = value.substr(slash + 1);
  // Parameters after ";" are dropped before trimming, so " Application/JSON ; charset=utf-8" gives
  // "application/json". Whitespace before the slash is not trimmed, so it makes the type fail.
  subtype = trim_http_whitespace(subtype.substr(0, subtype.find(';')));
  if (!is_token(type) || !is_token(subtype)) return std::nullopt;
  std::string essence;
  essence.reserve(type.size() + subtype.size() + 1);
  for (char c : type) essence.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  essence.push_back('/');
  for (char c : subtype) essence.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return essence;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit stops well before the 64-bit value could overflow. "4294967296"
    // fails at its last digit, and leading zeros are accepted.
    if (value > 0xffffffffULL) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

Result<PageCall> decode_scheme_request(platform::SchemeRequest&& request) {
  PageCall call;
  const platform::Headers& headers = request.headers;

  // No check fails at this step, so a URL without a path yields the command decoded from an empty
  // path.
  call.command = web::utf8_lossy(web::percent_decode(url_path(request.url)));

  // A request without Content-Type counts as raw bytes. A Content-Type that is present but
  // unreadable fails instead of falling back.
  std::string content_type(OctetStream);
  if (const std::string* value = headers.find("Content-Type")) {
    auto essence = is_visible_ascii(*value) ? media_type_essence(*value) : std::nullopt;
    if (!essence) return fail("unknown content type");
    content_type = std::move(*essence);
  }

  auto key = text_header(headers, "Zelto-Invoke-Key", "missing Zelto-Invoke-Key header",
                         "Zelto invoke key header value must be a string");
  if (!key) return std::unexpected(key.error());
  call.invoke_key = std::string(*key);

  auto origin = text_header(headers, "Origin", "missing Origin header",
                            "Origin header value must be a string");
  if (!origin) return std::unexpected(origin.error());
  // The origin only has to parse as a URL. It is kept as sent and not compared with anything here.
  if (!web::Url::parse(*origin)) return fail("Origin header is not a valid URL");
  call.origin = std::string(*origin);

  auto callback = id_header(headers, "Zelto-Callback", "missing Zelto-Callback header",
                            "Zelto callback header value must be a string",
                            "Zelto callback header value must be a numeric string");
  if (!callback) return std::unexpected(callback.error());
  call.callback = *callback;

  auto error = id_header(headers, "Zelto-Error", "missing Zelto-Error header",
                         "Zelto error header value must be a string",
                         "Zelto error header value must be a numeric string");
  if (!error) return std::unexpected(error.error());
  call.error = *error;

  // Only these two essences are accepted; for example, "text/plain" fails with "content type
  // text/plain is not implemented".
  if (content_type == OctetStream) {
    call.body = std::move(request.body);
  } else if (content_type == JsonType) {
    // An empty JSON body reads as an empty object, so commands whose arguments are all optional
    // still have an object to look in.
    if (request.body.empty()) {
      call.body = Json::object();
    } else {
      auto body = parse_page_json(
          std::string_view(reinterpret_cast<const char*>(request.body.data()), request.body.size()));
      if (!body) return std::unexpected(body.error());
      call.body = std::move(*body);
    }
  } else {
    return fail("content type " + content_type + " is not implemented");
  }

  // The headers are moved last, after every read through the headers reference, which points into
  // this same request.
  call.headers = std::move(request.headers);
  return call;
}

platform::SchemeResponse reply_response(CallReply reply) {
  platform::SchemeResponse response;
  response.status = 200;
  // Ok JSON goes out as its text and raw bytes as octet-stream. A failure goes out as the JSON
  // text of its value. All three use status 200, so the page tells them apart by Zelto-Response.
  struct Visitor {
    platform::SchemeResponse& response;
    void operator()(const CallReply::OkJson& ok) const {
      response.headers.set("Zelto-Response", "ok");
      response.headers.set("Content-Type", std::string(JsonType));
      response.body = to_bytes(ok.json);
    }
    void operator()(CallReply::OkBytes& ok) const {
      response.headers.set("Zelto-Response", "ok");
      response.headers.set("Content-Type", std::string(OctetStream));
      response.body = std::move(ok.bytes);
    }
    void operator()(const CallReply::Failure& failure) const {
      response.headers.set("Zelto-Response", "error");
      response.headers.set("Content-Type", std::string(JsonType));
      response.body = to_bytes(to_json_text(failure.value));
    }
  };
  std::visit(Visitor{response}, reply.result);
  add_cors_headers(response);
  return response;
}

platform::SchemeResponse failure_response(std::string_view message) {
  return text_response(500, message);
}

platform::SchemeResponse preflight_response() {
  platform::SchemeResponse response;
  response.status = 200;
  // Allowing every request header lets the page's custom Zelto headers pass the preflight.
  response.headers.set("Access-Control-Allow-Headers", "*");
  add_cors_headers(response);
  return response;
}

platform::SchemeResponse method_not_allowed_response() {
  return text_response(405, "only POST and OPTIONS are allowed");
}

}  // namespace lindevaart::bridge
