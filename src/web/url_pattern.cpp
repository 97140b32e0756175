/*
 * Compiles a URL pattern and matches URLs against it. Each creation path turns its input into a
 * dictionary, replaces bytes that are not UTF-8, resolves it through process_init as a pattern,
 * fills absent components with "*" and compiles each component with its canonicalising callback.
 * Matching has three input kinds: a parsed Url is tested directly, a text (with an optional base)
 * is parsed first, and a dictionary is canonicalised as URL parts. Every public entry catches
 * exceptions, so create answers an Error and test or exec answers no match.
 */
#include "web/url_pattern.h"

#include "web/percent.h"
#include "web/url_pattern_constructor_string.h"

namespace lindevaart::web {

using namespace url_pattern;

namespace {

// Patterns and inputs are USVStrings: bytes that are not UTF-8 become U+FFFD.
std::string as_text(std::string_view bytes) {
  return is_valid_utf8(bytes) ? std::string(bytes) : utf8_lossy(bytes);
}

// An absent member stays absent; only a present value that is not UTF-8 is replaced.
void sanitize(std::optional<std::string>& member) {
  if (member && !is_valid_utf8(*member)) member = utf8_lossy(*member);
}

// Works on a copy so the caller's dictionary is untouched; base_url is sanitized along with the
// eight components.
UrlPatternInit sanitized(const UrlPatternInit& init) {
  UrlPatternInit copy = init;
  for (auto* member : {&copy.protocol, &copy.username, &copy.password, &copy.hostname, &copy.port,
                       &copy.pathname, &copy.search, &copy.hash, &copy.base_url})
    sanitize(*member);
  return copy;
}

// "hostname pattern is an IPv6 address"
bool is_ipv6_hostname_pattern(std::string_view input) {
  // A lone character never counts, not even "[". "[::1]", "{[" and "\[" all count.
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

}  // namespace

struct UrlPattern::Values {
  std::string_view protocol, username, password, hostname, port, pathname, search, hash;
};

Result<UrlPattern> UrlPattern::create(std::string_view input, UrlPatternOptions options) {
  try {
    auto init = parse_constructor_string(as_text(input));
    if (!init) return std::unexpected(init.error());
    // Without a base, a constructor string that yields no protocol, such as "/foo", cannot form an
    // absolute pattern.
    if (!init->protocol) return fail("invalid pattern: a relative pattern needs a base URL");
    return create(*init, options);
  } catch (const std::exception& e) {
    return fail(std::string("invalid pattern: ") + e.what());
  }
}

Result<UrlPattern> UrlPattern::create(std::string_view input, std::string_view base_url,
                                      UrlPatternOptions options) {
  try {
    auto init = parse_constructor_string(as_text(input));
    if (!init) return std::unexpected(init.error());
    // The base is stored as a member, so process_init fills the components the string left absent
    // from it.
    init->base_url = as_text(base_url);
    return create(*init, options);
  } catch (const std::exception& e) {
    return fail(std::string("invalid pattern: ") + e.what());
  }
}

// https://urlpattern.spec.whatwg.org/#url-pattern-create
Result<UrlPattern> UrlPattern::create(const UrlPatternInit& input, UrlPatternOptions options) {
  try {
    auto processed = process_init(sanitized(input), InitType::Pattern);
    if (!processed) return std::unexpected(processed.error());
    UrlPatternInit& init = *processed;
    for (auto* member : {&init.protocol, &init.username, &init.password, &init.hostname,
                         &init.port, &init.pathname, &init.search, &init.hash})
      if (!*member) *member = "*";
    // The port is present here because of the fill above. The comparison is on pattern text:
    // protocol "https" with port "443" gives port "", while protocol "http*" is not special and
    // keeps its port.
    if (is_special_scheme(*init.protocol) && *init.port == default_port(*init.protocol))
      init.port = "";

    UrlPattern pattern;
    auto compile = [](Component& out, const std::string& value, const EncodingCallback& encode,
                      const Options& opts) -> Result<void> {
      auto component = compile_component(value, encode, opts);
      if (!component) return std::unexpected(component.error());
      out = std::move(*component);
      return {};
    };
    // ignore_case reaches only the pathname, search and hash. The first five components always
    // compile with their fixed options.
    Options case_options = DefaultOptions;
    Options path_options = PathnameOptions;
    if (options.ignore_case) {
      case_options.case_sensitivity = CaseSensitivity::Insensitive;
      path_options.case_sensitivity = CaseSensitivity::Insensitive;
    }
    // Passing no protocol makes canonicalize_port use a scheme without a default port, so no port
    // value is dropped as a default.
    const EncodingCallback port_encoding = [](std::string_view v) {
      return canonicalize_port(v, std::nullopt);
    };
    Result<void> ok;
    // The chain stops at the first failure, and ok then holds that component's error.
    if (!(ok = compile(pattern.m_protocol, *init.protocol, canonicalize_protocol, DefaultOptions)) ||
        !(ok = compile(pattern.m_username, *init.username, canonicalize_username, DefaultOptions)) ||
        !(ok = compile(pattern.m_password, *init.password, canonicalize_password, DefaultOptions)) ||
        !(ok = compile(pattern.m_hostname, *init.hostname,
                       is_ipv6_hostname_pattern(*init.hostname) ? canonicalize_ipv6_hostname
                                                                : canonicalize_hostname,
                       HostnameOptions)) ||
        !(ok = compile(pattern.m_port, *init.port, port_encoding, DefaultOptions)))
      return std::unexpected(ok.error());
    // This must follow the protocol compile. The pathname is canonicalised as a special path only
    // when the compiled protocol matcher accepts a special scheme; otherwise it is treated as an
    // opaque path.
    if (matches_special_scheme(pattern.m_protocol.matcher))
      ok = compile(pattern.m_pathname, *init.pathname, canonicalize_pathname, path_options);
    else
      ok = compile(pattern.m_pathname, *init.pathname, canonicalize_opaque_pathname, case_options);
    // The first test checks the pathname result from just above.
    if (!ok ||
        !(ok = compile(pattern.m_search, *init.search, canonicalize_search, case_options)) ||
        !(ok = compile(pattern.m_hash, *init.hash, canonicalize_hash, case_options)))
      return std::unexpected(ok.error());
    return pattern;
  } catch (const std::exception& e) {
    return fail(std::string("invalid pattern: ") + e.what());
  }
}

bool UrlPattern::has_regexp_groups() const {
  for (const Component* c : {&m_protocol, &m_username, &m_password, &m_hostname, &m_port,
                             &m_pathname, &m_search, &m_hash})
    if (c->has_regexp_groups) return true;
  return false;
}

// Short-circuits, so a match needs all eight components to match. Unlike test(const Url&), it
// never skips a wildcard.
bool UrlPattern::test_values(const Values& v) const noexcept {
  // Cheap, selective components first: a typical miss is a different host.
  return m_hostname.matcher.test(v.hostname) && m_protocol.matcher.test(v.protocol) &&
         m_port.matcher.test(v.port) && m_pathname.matcher.test(v.pathname) &&
         m_username.matcher.test(v.username) && m_password.matcher.test(v.password) &&
         m_search.matcher.test(v.search) && m_hash.matcher.test(v.hash);
}

std::optional<UrlPatternResult> UrlPattern::exec_values(const Values& v,
                                                        std::vector<UrlPatternInput> inputs) const {
  UrlPatternResult result;
  result.inputs = std::move(inputs);
  // Binds each component to its value and to its slot in result by reference, so one loop fills
  // all eight.
  struct Row {
    const Component& component;
    std::string_view value;
    UrlPatternComponentResult& out;
  };
  const Row rows[] = {
      {m_protocol, v.protocol, result.protocol}, {m_username, v.username, result.username},
      {m_password, v.password, result.password}, {m_hostname, v.hostname, result.hostname},
      {m_port, v.port, result.port},             {m_pathname, v.pathname, result.pathname},
      {m_search, v.search, result.search},       {m_hash, v.hash, result.hash},
  };
  for (const Row& row : rows) {
    auto groups = row.component.matcher.exec(row.value);
    // One failing component discards the whole partly filled result.
    if (!groups) return std::nullopt;
    row.out.input = std::string(row.value);
    // Names and captured groups are paired up to the shorter of the two lists; extras on either
    // side are dropped.
    for (std::size_t i = 0; i < row.component.names.size() && i < groups->size(); ++i)
      row.out.groups.emplace_back(row.component.names[i], std::move((*groups)[i]));
  }
  return result;
}

bool UrlPattern::test(const Url& url) const noexcept {
  // Most origins fail on the host, so it goes first. Components that are a
  // lone "*" need no look at the URL: a parsed URL's components hold no line
  // terminators (the parser drops tabs and newlines and percent-encodes
  // other controls and non-ASCII characters).
  try {
    if (!m_hostname.matcher.test(url.hostname_view())) return false;
    if (!m_protocol.matcher.test(url.scheme())) return false;
    // Skipping a full wildcard also avoids building the port string. The hostname and protocol are
    // always tested.
    if (!m_port.matcher.is_full_wildcard() && !m_port.matcher.test(url.port())) return false;
    if (!m_pathname.matcher.is_full_wildcard() && !m_pathname.matcher.test(url.pathname_view()))
      return false;
    if (!m_username.matcher.is_full_wildcard() && !m_username.matcher.test(url.username()))
      return false;
    if (!m_password.matcher.is_full_wildcard() && !m_password.matcher.test(url.password()))
      return false;
    // An absent query or fragment is matched as "".
    if (!m_search.matcher.is_full_wildcard() && !m_search.matcher.test(url.query().value_or("")))
      return false;
    return m_hash.matcher.is_full_wildcard() || m_hash.matcher.test(url.fragment().value_or(""));
  } catch (...) {
    return false;
  }
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const noexcept {
  // https://urlpattern.spec.whatwg.org/#url-pattern-match, step 5.
  try {
    // These accessors answer owned strings. They are kept in locals because Values holds only
    // views that must outlive the exec_values call.
    const std::string username = url.username(), password = url.password(), port = url.port();
    return exec_values({url.scheme(), username, password, url.hostname_view(), port,
                        url.pathname_view(), url.query().value_or(""),
                        url.fragment().value_or("")},
                       {url.href()});
  } catch (...) {
    return std::nullopt;  // out of memory
  }
}

namespace {

// An unparsable base or input means no match rather than an error.
std::optional<Url> parse_input(std::string_view input, std::optional<std::string_view> base_url) {
  std::optional<Url> base;
  if (base_url) {
    auto parsed = Url::parse(as_text(*base_url));
    if (!parsed) return std::nullopt;
    base = std::move(*parsed);
  }
  // The base lives in this function's optional, so the pointer stays valid for the whole parse.
  auto url = Url::parse(as_text(input), base ? &*base : nullptr);
  if (!url) return std::nullopt;
  return std::move(*url);
}

// "process a URLPatternInit" of a dictionary to match, every member defaulting to "".
std::optional<UrlPatternInit> processed_input(const UrlPatternInit& input) {
  UrlPatternInit init = sanitized(input);
  // InitType::Url canonicalises each present value; a value that fails to canonicalise makes the
  // input a non-match.
  auto processed = process_init(init, InitType::Url);
  if (!processed) return std::nullopt;
  for (auto* member : {&processed->protocol, &processed->username, &processed->password,
                       &processed->hostname, &processed->port, &processed->pathname,
                       &processed->search, &processed->hash})
    if (!*member) *member = std::string();
  return std::move(*processed);
}

}  // namespace

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const noexcept {
  try {
    auto url = parse_input(input, base_url);
    return url && test(*url);
  } catch (...) {
    return false;
  }
}

std::optional<UrlPatternResult> UrlPattern::exec(
    std::string_view input, std::optional<std::string_view> base_url) const noexcept {
  try {
    auto url = parse_input(input, base_url);
    if (!url) return std::nullopt;
    // Records the caller's texts as given, before sanitizing, plus the base when there is one.
    // These replace the href that exec(const Url&) stored.
    std::vector<UrlPatternInput> inputs{std::string(input)};
    if (base_url) inputs.emplace_back(std::string(*base_url));
    auto result = exec(*url);
    if (result) result->inputs = std::move(inputs);
    return result;
  } catch (...) {
    return std::nullopt;
  }
}

bool UrlPattern::test(const UrlPatternInit& input) const noexcept {
  try {
    auto init = processed_input(input);
    return init && test_values({*init->protocol, *init->username, *init->password, *init->hostname,
                                *init->port, *init->pathname, *init->search, *init->hash});
  } catch (...) {
    return false;
  }
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const noexcept {
  try {
    auto init = processed_input(input);
    if (!init) return std::nullopt;
    return exec_values({*init->protocol, *init->username, *init->password, *init->hostname,
                        *init->port, *init->pathname, *init->search, *init->hash},
                       {input});
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace lindevaart::web
