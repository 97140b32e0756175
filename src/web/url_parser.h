#pragma once
// Internal: the basic URL parser of https://url.spec.whatwg.org/#concept-basic-url-parser.
//
// The parser writes the serialized URL in one pass into the URL's own
// buffer, component after component, as the state machine finishes them;
// pieces copied from a base URL are copied as text. So a parse makes one
// allocation in the common case.
#include <cstddef>
#include <string>
#include <string_view>

#include "support/expected.h"
#include "web/url.h"
#include "web/url_failure.h"

namespace lindevaart::web {

class UrlParser {
 public:
  using SchemeKind = Url::SchemeKind;

  // Longest input accepted; keeps every offset of the result in 32 bits.
  static constexpr std::size_t MaxInputLength = std::size_t{1} << 29;

  [[nodiscard]] static std::expected<Url, UrlFailure> parse(std::string_view input, const Url* base);

  // Pieces of the state machine that the setters run with a state override.

  // The path state from `p`: appends "/"-prefixed segments to `out`, whose
  // path starts at `path_begin`, resolving dot segments. Without a state
  // override it stops at "?" or "#"; answers where it stopped.
  enum class PathMode : bool { Parse, StateOverride };
  static std::size_t append_path(std::string& out, std::size_t path_begin, std::string_view input,
                                 std::size_t p, SchemeKind scheme, PathMode mode);
  // The port state's number: digits only, at most 65535.
  [[nodiscard]] static std::expected<std::uint16_t, UrlFailure> parse_port(std::string_view digits);

  [[nodiscard]] static SchemeKind scheme_kind(std::string_view scheme);
  [[nodiscard]] static int default_port(SchemeKind scheme);

 private:
  enum class State : std::uint8_t {
    SchemeStart,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
    Done,
    Failed,
  };

  UrlParser(std::string_view input, const Url* base, Url& url);

  // Runs the state machine; false on failure (see m_failure).
  bool run();
  State scheme_start();
  State no_scheme();
  State special_relative_or_authority();
  State path_or_authority();
  State relative();
  State relative_slash();
  State special_authority_slashes();
  State special_authority_ignore_slashes();
  State authority();
  State host_and_port(std::size_t end);
  State file();
  State file_slash();
  State file_host();
  State path_start();
  State path();
  State opaque_path();
  State query();
  State fragment();
  void finish();

  State fail(UrlFailure failure) {
    m_failure = failure;
    return State::Failed;
  }
  [[nodiscard]] bool special() const { return m_url.m_scheme_kind != SchemeKind::NotSpecial; }
  [[nodiscard]] int at(std::size_t i) const {
    return i < m_in.size() ? static_cast<unsigned char>(m_in[i]) : -1;
  }

  void write_base_scheme();
  void no_authority();
  void empty_file_host();
  void copy_base_authority();
  void copy_base_path();
  void copy_base_query();

  std::string_view m_in;
  const Url* m_base;
  Url& m_url;
  std::string& m_out;
  std::size_t m_p = 0;
  UrlFailure m_failure = UrlFailure::MissingSchemeNonRelativeUrl;
};

}  // namespace lindevaart::web
