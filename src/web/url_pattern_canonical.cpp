#include "web/url_pattern_canonical.h"

#include "web/url.h"
#include "web/url_pattern_parser.h"

namespace lindevaart::web::url_pattern {

namespace {

// The standard canonicalises through "a new URL record" run through the URL
// parser with a state override; the URL API's setters are that same
// algorithm applied to a URL we choose. Host names and paths are
// canonicalised as a special URL does (WHATWG browsers do so too: "café.com"
// becomes "xn--caf-dma.com" and "\" separates path segments); search and
// hash as the standard's scheme-less record does.
Url dummy_url(std::string_view text) {
  auto url = Url::parse(text);
  return std::move(*url);  // a fixed text that always parses
}

// The basic URL parser drops every tab and newline before it parses, with
// or without a state override; done here so that the setters see the value
// the parser would.
std::string without_tab_or_newline(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

std::unexpected<Error> invalid(std::string_view what, std::string_view value) {
  return std::unexpected(Error{"invalid " + std::string(what) + " \"" + std::string(value) + "\""});
}

}  // namespace

bool is_special_scheme(std::string_view scheme) noexcept {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::string_view default_port(std::string_view scheme) noexcept {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return "";
}

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // The URL parser's own entry point, not the protocol setter's state
  // override, whose extra restrictions only suit the setter.
  auto url = Url::parse(std::string(value) + "://dummy.test");
  if (!url) return invalid("protocol", value);
  return std::string(url->scheme());
}

Result<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url("https://dummy.test/");
  if (!url.set_username(value)) return invalid("username", value);
  return url.username();
}

Result<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url("https://dummy.test/");
  if (!url.set_password(value)) return invalid("password", value);
  return url.password();
}

Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url("https://dummy.test/");
  if (!url.set_hostname(without_tab_or_newline(value))) return invalid("hostname", value);
  return url.hostname();
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
    result += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  }
  return result;
}

Result<std::string> canonicalize_port(std::string_view value,
                                      std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  // The scheme lets the parser drop the scheme's default port.
  std::optional<Url> url;
  if (protocol && !protocol->empty() && *protocol != "file") {
    if (auto parsed = Url::parse(std::string(*protocol) + "://dummy.test/")) url = std::move(*parsed);
  }
  if (!url) url = dummy_url("fake://dummy.test/");
  // The port state fails on a value without leading digits; the port setter
  // merely ignores such a value, so that case is refused here.
  const std::string port = without_tab_or_newline(value);
  if (port.empty() || port[0] < '0' || port[0] > '9') return invalid("port", value);
  if (!url->set_port(port)) return invalid("port", value);
  return url->port();
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // A pattern piece need not start with "/": parse it behind "/-" and take that off again.
  const bool leading_slash = value[0] == '/';
  std::string modified = leading_slash ? std::string() : "/-";
  modified += value;
  Url url = dummy_url("https://dummy.test/");
  if (!url.set_pathname(without_tab_or_newline(modified))) return invalid("pathname", value);
  std::string result = url.pathname();
  if (!leading_slash) result.erase(0, 2);
  return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  auto url = Url::parse("fake:" + std::string(value));
  if (!url) return invalid("pathname", value);
  return url->pathname();
}

Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url("fake://dummy.test/");
  // The setter drops one leading "?"; give it one so that the value stays whole.
  if (!url.set_search("?" + without_tab_or_newline(value))) return invalid("search", value);
  return std::string(url.query().value_or(""));
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url("fake://dummy.test/");
  if (!url.set_hash("#" + without_tab_or_newline(value))) return invalid("hash", value);
  return std::string(url.fragment().value_or(""));
}

namespace {

// "process a base URL string"
std::string base_url_string(std::string_view input, InitType type) {
  if (type != InitType::Pattern) return std::string(input);
  return escape_pattern_string(input);
}

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

using Canonicalize = Result<std::string> (*)(std::string_view);

Result<std::string> process(std::string_view value, InitType type, Canonicalize canonicalize) {
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize(value);
}

}  // namespace

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
  UrlPatternInit result;
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = Url::parse(*init.base_url);
    if (!parsed) return fail("invalid base URL \"" + *init.base_url + "\"");
    base = std::move(*parsed);
    const Url& b = *base;
    if (!init.protocol) result.protocol = base_url_string(b.scheme(), type);
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username)
      result.username = base_url_string(b.username(), type);
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
        !init.username && !init.password)
      result.password = base_url_string(b.password(), type);
    if (!init.protocol && !init.hostname) result.hostname = base_url_string(b.hostname(), type);
    if (!init.protocol && !init.hostname && !init.port) result.port = b.port();
    if (!init.protocol && !init.hostname && !init.port && !init.pathname)
      result.pathname = base_url_string(b.pathname(), type);
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
      result.search = base_url_string(b.query().value_or(""), type);
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
        !init.hash)
      result.hash = base_url_string(b.fragment().value_or(""), type);
  }

  // "process protocol/username/password/hostname/search/hash for init":
  // patterns stay as written, URL parts are canonicalised. The protocol
  // loses one trailing ":", search one leading "?" and hash one leading "#".
  auto apply = [&](const std::optional<std::string>& in, std::optional<std::string>& out,
                   Canonicalize canonicalize, std::string_view strip_prefix,
                   std::string_view strip_suffix) -> Result<void> {
    if (!in) return {};
    std::string_view value = *in;
    if (!strip_prefix.empty() && value.starts_with(strip_prefix)) value.remove_prefix(1);
    if (!strip_suffix.empty() && value.ends_with(strip_suffix)) value.remove_suffix(1);
    auto r = process(value, type, canonicalize);
    if (!r) return std::unexpected(r.error());
    out = std::move(*r);
    return {};
  };
  Result<void> ok;
  if (!(ok = apply(init.protocol, result.protocol, canonicalize_protocol, "", ":")) ||
      !(ok = apply(init.username, result.username, canonicalize_username, "", "")) ||
      !(ok = apply(init.password, result.password, canonicalize_password, "", "")) ||
      !(ok = apply(init.hostname, result.hostname, canonicalize_hostname, "", "")))
    return std::unexpected(ok.error());
  if (init.port) {
    if (type == InitType::Pattern) {
      result.port = *init.port;
    } else {
      std::optional<std::string_view> protocol;
      if (result.protocol) protocol = *result.protocol;
      auto r = canonicalize_port(*init.port, protocol);
      if (!r) return std::unexpected(r.error());
      result.port = std::move(*r);
    }
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      // A relative pathname continues the base URL's directory.
      std::string base_path = base->pathname();
      if (auto slash = base_path.rfind('/'); slash != std::string::npos)
        pathname = base_url_string(std::string_view(base_path).substr(0, slash + 1), type) + pathname;
    }
    if (type == InitType::Pattern) {
      result.pathname = std::move(pathname);
    } else {
      // "process pathname for init": an absent protocol counts as special.
      const std::string protocol = result.protocol.value_or("");
      auto r = protocol.empty() || is_special_scheme(protocol)
                   ? canonicalize_pathname(pathname)
                   : canonicalize_opaque_pathname(pathname);
      if (!r) return std::unexpected(r.error());
      result.pathname = std::move(*r);
    }
  }
  if (!(ok = apply(init.search, result.search, canonicalize_search, "?", "")) ||
      !(ok = apply(init.hash, result.hash, canonicalize_hash, "#", "")))
    return std::unexpected(ok.error());
  return result;
}

}  // namespace lindevaart::web::url_pattern
