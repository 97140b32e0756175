/*
 * Splits a constructor string into URLPatternInit members. It tokenizes leniently, then walks the
 * tokens with a state machine. Each state owns the input text from the token at m_component_start
 * up to the token that ends it. change_state copies that text into the state's member and fills
 * empty defaults for members the string skipped over. Tokens inside "{...}" groups are passed
 * over, so delimiters within them never split components. Whether the protocol leads to authority
 * parsing depends on compiling the protocol text and testing it against the special schemes, which
 * happens once, at the ":" that ends the protocol.
 */
#include "web/url_pattern_constructor_string.h"

#include <vector>

#include "web/url_pattern_component.h"
#include "web/url_pattern_tokenizer.h"

namespace lindevaart::web::url_pattern {

namespace {

// Init means no protocol ":" has been seen yet. Authority is a look-ahead state that stores no
// text. Done is entered when the End token is reached.
enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname,
                   Search, Hash, Done };

// https://urlpattern.spec.whatwg.org/#constructor-string-parser
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : m_input(input), m_tokens(std::move(tokens)) {}

  // m_token_increment is reset to 1 on each pass. change_state and rewind set it to 0, so after
  // them the index moves only by the skip they applied.
  Result<UrlPatternInit> run() {
    while (m_token_index < m_tokens.size()) {
      m_token_increment = 1;
      if (m_tokens[m_token_index].type == TokenType::End) {
        // The string reached its end without a protocol ":" outside groups, so the whole string is
        // relative.
        if (m_state == State::Init) {
          // No protocol: the whole string is a relative pathname, search or hash.
          rewind();
          // rewind puts the index back on the first token. For "#top", the hash state starts after
          // the "#" (skip 1). For "/a?b", the first token is "/", so the text starts as a pathname
          // and is split at the "?" on later passes.
          if (is_hash_prefix()) change_state(State::Hash, 1);
          else if (is_search_prefix()) change_state(State::Search, 1);
          else change_state(State::Pathname, 0);
          m_token_index += m_token_increment;
          continue;
        }
        if (m_state == State::Authority) {
          rewind_and_set_state(State::Hostname);
          m_token_index += m_token_increment;
          continue;
        }
        // Stores the text of the current state before stopping.
        change_state(State::Done, 0);
        break;
      }
      // An opening brace raises the depth. While the depth is above zero, no state change can
      // happen.
      if (is_group_open()) {
        ++m_group_depth;
        m_token_index += m_token_increment;
        continue;
      }
      // Inside a group, only the closing token is handed to the state switch below, after the
      // depth is lowered.
      if (m_group_depth > 0) {
        if (is_group_close()) {
          --m_group_depth;
        } else {
          m_token_index += m_token_increment;
          continue;
        }
      }
      switch (m_state) {
        case State::Init:
          // At the first ":" the parser rewinds to the start and reparses the same tokens as the
          // protocol. The next pass meets this ":" again in Protocol state.
          if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
          break;
        case State::Protocol:
          if (is_protocol_suffix()) {
            if (auto ok = compute_protocol_matches_special_scheme(); !ok)
              return std::unexpected(ok.error());
            State next = State::Pathname;
            std::size_t skip = 1;
            // When "//" follows the ":", skip is 3, covering ":" "/" "/". A special scheme without
            // slashes, such as "http:example.com", still enters authority with skip 1. Otherwise
            // the rest of the string is a pathname.
            if (next_is_authority_slashes()) {
              next = State::Authority;
              skip = 3;
            } else if (m_protocol_matches_special_scheme) {
              next = State::Authority;
            }
            change_state(next, skip);
          }
          break;
        case State::Authority:
          // An "@" means the text so far is an identity, so it is reread as the username. A path,
          // search or hash start means there is no identity, so the text is reread as the
          // hostname.
          if (is_identity_terminator()) rewind_and_set_state(State::Username);
          else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
            rewind_and_set_state(State::Hostname);
          break;
        case State::Username:
          if (is_password_prefix()) change_state(State::Password, 1);
          else if (is_identity_terminator()) change_state(State::Hostname, 1);
          break;
        case State::Password:
          if (is_identity_terminator()) change_state(State::Hostname, 1);
          break;
        case State::Hostname:
          // A ":" inside "[...]" belongs to an IPv6 address, not to a port. In "[::1]:8080", only
          // the last ":" starts the port.
          if (is_ipv6_open()) ++m_ipv6_bracket_depth;
          else if (is_ipv6_close()) --m_ipv6_bracket_depth;
          else if (is_port_prefix() && m_ipv6_bracket_depth == 0) change_state(State::Port, 1);
          else if (is_pathname_start()) change_state(State::Pathname, 0);
          else if (is_search_prefix()) change_state(State::Search, 1);
          else if (is_hash_prefix()) change_state(State::Hash, 1);
          break;
        case State::Port:
          // The pathname is entered with skip 0 because its leading "/" is part of the pathname
          // text.
          if (is_pathname_start()) change_state(State::Pathname, 0);
          else if (is_search_prefix()) change_state(State::Search, 1);
          else if (is_hash_prefix()) change_state(State::Hash, 1);
          break;
        case State::Pathname:
          if (is_search_prefix()) change_state(State::Search, 1);
          else if (is_hash_prefix()) change_state(State::Hash, 1);
          break;
        case State::Search:
          if (is_hash_prefix()) change_state(State::Hash, 1);
          break;
        case State::Hash:
        case State::Done:
          break;
      }
      m_token_index += m_token_increment;
    }
    // A host name without a port means the default port.
    if (m_result.hostname && !m_result.port) m_result.port = std::string();
    return std::move(m_result);
  }

 private:
  // Maps a state to the member that receives its text. Init, Authority and Done have no member, so
  // leaving them stores nothing.
  std::optional<std::string>* member(State state) {
    switch (state) {
      case State::Protocol: return &m_result.protocol;
      case State::Username: return &m_result.username;
      case State::Password: return &m_result.password;
      case State::Hostname: return &m_result.hostname;
      case State::Port: return &m_result.port;
      case State::Pathname: return &m_result.pathname;
      case State::Search: return &m_result.search;
      case State::Hash: return &m_result.hash;
      default: return nullptr;
    }
  }

  // The defaults below fill members that were jumped over, and only when moving between component
  // states. From Protocol to Pathname in "data:text", the hostname becomes "".
  void change_state(State new_state, std::size_t skip) {
    if (auto* slot = member(m_state)) *slot = make_component_string();
    auto in = [](State s, std::initializer_list<State> set) {
      for (State x : set)
        if (x == s) return true;
      return false;
    };
    if (m_state != State::Init && new_state != State::Done) {
      using enum State;
      if (in(m_state, {Protocol, Authority, Username, Password}) &&
          in(new_state, {Port, Pathname, Search, Hash}) && !m_result.hostname)
        m_result.hostname = std::string();
      if (in(m_state, {Protocol, Authority, Username, Password, Hostname, Port}) &&
          in(new_state, {Search, Hash}) && !m_result.pathname)
        m_result.pathname = m_protocol_matches_special_scheme ? "/" : "";
      if (in(m_state, {Protocol, Authority, Username, Password, Hostname, Port, Pathname}) &&
          new_state == Hash && !m_result.search)
        m_result.search = std::string();
    }
    m_state = new_state;
    // Moves past the prefix tokens, for example "?" or "://". The next component's text then
    // starts after them, and increment 0 keeps the loop from advancing again.
    m_token_index += skip;
    m_component_start = m_token_index;
    m_token_increment = 0;
  }

  // Returns to the first token of the current component. Increment 0 makes the next pass
  // re-examine that token under the new state.
  void rewind() {
    m_token_index = m_component_start;
    m_token_increment = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    m_state = state;
  }

  // For indexes past the end, returns the last token, so look-ahead such as m_token_index + 2
  // stays in range.
  const Token& safe_token(std::size_t index) const {
    return index < m_tokens.size() ? m_tokens[index] : m_tokens.back();
  }
  // Only character tokens count, so a name, regexp group or wildcard never acts as a delimiter
  // even when its text is the same.
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }
  bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, ":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(m_token_index + 1, "/") &&
           is_non_special_pattern_char(m_token_index + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(m_token_index, "@"); }
  bool is_password_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
  bool is_port_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
  bool is_pathname_start() const { return is_non_special_pattern_char(m_token_index, "/"); }
  // A "?" token of another type is a modifier when it follows a name, regexp, group close or "*",
  // as in ":id?". Anywhere else, including at index 0, it starts the search.
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(m_token_index, "?")) return true;
    if (m_tokens[m_token_index].value != "?") return false;
    // A "?" modifier after a name, group or wildcard is not a search prefix.
    if (m_token_index == 0) return true;
    const TokenType previous = safe_token(m_token_index - 1).type;
    return !(previous == TokenType::Name || previous == TokenType::Regexp ||
             previous == TokenType::Close || previous == TokenType::Asterisk);
  }
  bool is_hash_prefix() const { return is_non_special_pattern_char(m_token_index, "#"); }
  bool is_group_open() const { return m_tokens[m_token_index].type == TokenType::Open; }
  bool is_group_close() const { return m_tokens[m_token_index].type == TokenType::Close; }
  bool is_ipv6_open() const { return is_non_special_pattern_char(m_token_index, "["); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(m_token_index, "]"); }

  std::string make_component_string() const {
    const Token& token = m_tokens[m_token_index];
    const std::size_t start = safe_token(m_component_start).index;
    return std::string(m_input.substr(start, token.index - start));
  }

  // Compiles the protocol text with default options and tests it against the special schemes. The
  // result steers the authority decision and the default pathname.
  Result<void> compute_protocol_matches_special_scheme() {
    auto protocol = compile_component(make_component_string(), canonicalize_protocol, DefaultOptions);
    if (!protocol) return std::unexpected(protocol.error());
    m_protocol_matches_special_scheme = matches_special_scheme(protocol->matcher);
    return {};
  }

  std::string_view m_input;
  std::vector<Token> m_tokens;
  UrlPatternInit m_result;
  // Token index where the current component's text begins.
  std::size_t m_component_start = 0;
  std::size_t m_token_index = 0;
  // How far the loop advances after a pass. It is 0 after a state change or rewind.
  std::size_t m_token_increment = 1;
  std::size_t m_group_depth = 0;
  // Signed depth of IPv6 brackets in the hostname. A port is recognised only at depth 0.
  std::ptrdiff_t m_ipv6_bracket_depth = 0;
  bool m_protocol_matches_special_scheme = false;
  State m_state = State::Init;
};

}  // namespace

Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
  // Tokenizer failures are returned as they are. Otherwise the tokens are handed to a single
  // parser run.
  auto tokens = tokenize(input, TokenizePolicy::Lenient);
  if (!tokens) return std::unexpected(tokens.error());
  return ConstructorStringParser(input, std::move(*tokens)).run();
}

}  // namespace lindevaart::web::url_pattern
