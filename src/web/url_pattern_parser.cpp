/*
 * Turns a URL pattern string into a list of parts, and renders a part list back out either as an
 * anchored regular expression with its group names or as a normalised pattern string.
 * parse_pattern_string tokenizes strictly, then PatternParser walks the tokens once. Plain text
 * collects in a pending buffer, which is encoded and flushed as a FixedText part whenever a group
 * starts or the input ends. Each group becomes a part with a prefix, a name, a regexp or wildcard,
 * a suffix and a modifier, and unnamed groups are numbered 0, 1, 2 in order. The two generators
 * read the same Options as the parser, so a wildcard part turns back into the delimiter-based
 * regexp it was recognised from.
 */
#include "web/url_pattern_parser.h"

#include <algorithm>

#include "web/url_pattern_tokenizer.h"

namespace lindevaart::web::url_pattern {

// Puts a backslash before every byte with meaning in a regular expression, and before '/', so
// fixed text matches literally. Bytes of multibyte UTF-8 sequences are 0x80 or above and pass
// through unchanged. Example: "a.b/" becomes "a\.b\/".
std::string escape_regexp_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

// Puts a backslash before the characters the tokenizer treats as syntax, so the generated pattern
// string re-tokenizes them as EscapedChar tokens. '/' and '.' stay bare because the tokenizer
// already reads them as plain Char tokens.
std::string escape_pattern_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  for (char c : input) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

// None maps to the empty string, so callers can append the result without checking.
std::string_view modifier_to_string(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::ZeroOrMore: return "*";
    case PartModifier::Optional: return "?";
    case PartModifier::OneOrMore: return "+";
    case PartModifier::None: break;
  }
  return "";
}

// Matches one or more characters other than the delimiter, lazily. For PathnameOptions the
// delimiter "/" is escaped, giving "[^\/]+?". add_part and the generators compare regexps against
// this exact text.
std::string segment_wildcard_regexp(const Options& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

namespace {

// https://urlpattern.spec.whatwg.org/#pattern-parser
class PatternParser {
 public:
  // Keeps references to options and encode, so both must outlive the parser. parse_pattern_string
  // constructs and runs it in one expression.
  PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
      : m_tokens(std::move(tokens)),
        m_options(options),
        m_encode(encode),
        m_segment_wildcard(segment_wildcard_regexp(options)) {}

  // Each pass of the loop consumes at least one token or returns an error. try_consume only
  // advances on a matching type, and the tokenizer always ends the list with End. So the index can
  // move past End only through the final try_consume(End), and the loop stops there.
  Result<std::vector<Part>> run() {
    while (m_index < m_tokens.size()) {
      // Tries the shape text, then name, then regexp or wildcard. A single Char just before a
      // group may serve as that group's prefix.
      const Token* char_token = try_consume(TokenType::Char);
      const Token* name_token = try_consume(TokenType::Name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        // Only a char equal to the options prefix is kept as the group prefix; any other char is
        // plain text. In pathname, "/:id" gives a part with prefix "/". In "a:id", "a" goes to
        // pending text and the part gets no prefix.
        std::string prefix(char_token ? char_token->value : std::string_view());
        if (!prefix.empty() && prefix != m_options.prefix) {
          m_pending_fixed += prefix;
          prefix.clear();
        }
        // Pending text is flushed first so its FixedText part comes before the group in the part
        // list.
        if (auto ok = maybe_add_part_from_pending(); !ok) return std::unexpected(ok.error());
        const Token* modifier = try_consume_modifier();
        if (auto ok = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !ok)
          return std::unexpected(ok.error());
        continue;
      }
      // A lone Char or escaped char only extends the pending text, so adjacent text ends up in a
      // single FixedText part.
      const Token* fixed = char_token ? char_token : try_consume(TokenType::EscapedChar);
      if (fixed) {
        m_pending_fixed += fixed->value;
        continue;
      }
      // A braced group holds text, an optional name, an optional regexp or "*", more text, then
      // "}". With no name and no regexp, the first consume_text takes all the text, so suffix
      // stays empty.
      if (try_consume(TokenType::Open)) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::Name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        if (!try_consume(TokenType::Close)) return unexpected_token("\"}\"");
        const Token* modifier = try_consume_modifier();
        if (auto ok = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !ok)
          return std::unexpected(ok.error());
        continue;
      }
      // Anything else must be End. A stray "}", a "?" or "+" that follows no group, or any other
      // leftover token ends parsing with an error.
      if (auto ok = maybe_add_part_from_pending(); !ok) return std::unexpected(ok.error());
      if (!try_consume(TokenType::End)) return unexpected_token("the end");
    }
    return std::move(m_parts);
  }

 private:
  // Reports the position of the current token. The index is clamped to the last token, which is
  // End.
  std::unexpected<Error> unexpected_token(const char* wanted) const {
    const Token& t = m_tokens[std::min(m_index, m_tokens.size() - 1)];
    return std::unexpected(Error{"invalid pattern: expected " + std::string(wanted) +
                                 " at position " + std::to_string(t.index)});
  }

  const Token* try_consume(TokenType type) {
    const Token& next = m_tokens[m_index];
    if (next.type != type) return nullptr;
    ++m_index;
    return &next;
  }
  // After a group, "*" counts as a ZeroOrMore modifier, just like "?" or "+".
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::OtherModifier);
    return token ? token : try_consume(TokenType::Asterisk);
  }
  // A bare "*" is a full wildcard only when no name precedes it. After ":name" it is left for
  // try_consume_modifier, so ":path*" is a repeated segment wildcard, not a name followed by ".*".
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::Regexp);
    if (!name_token && !token) token = try_consume(TokenType::Asterisk);
    return token;
  }
  // Joins consecutive Char and EscapedChar values. Escaped characters arrive without their
  // backslash.
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::Char);
      if (!token) token = try_consume(TokenType::EscapedChar);
      if (!token) break;
      result += token->value;
    }
    return result;
  }

  // Encoding goes through the component callback. On failure the pending text is kept and the
  // error is passed up.
  Result<void> maybe_add_part_from_pending() {
    if (m_pending_fixed.empty()) return {};
    auto encoded = m_encode(m_pending_fixed);
    if (!encoded) return std::unexpected(encoded.error());
    m_pending_fixed.clear();
    m_parts.push_back({PartType::FixedText, std::move(*encoded)});
    return {};
  }

  // Builds one part. prefix and suffix are raw text here and are encoded only when stored.
  Result<void> add_part(const std::string& prefix, const Token* name_token,
                        const Token* regexp_or_wildcard, const std::string& suffix,
                        const Token* modifier_token) {
    PartModifier modifier = PartModifier::None;
    if (modifier_token) {
      // Only "?", "*" and "+" reach here, so anything that is not "?" or "*" is "+".
      modifier = modifier_token->value == "?"   ? PartModifier::Optional
                 : modifier_token->value == "*" ? PartModifier::ZeroOrMore
                                                : PartModifier::OneOrMore;
    }
    // A group with no name, no regexp and no modifier is just text: "{abc}" joins the pending text
    // exactly as "abc" would.
    if (!name_token && !regexp_or_wildcard && modifier == PartModifier::None) {
      m_pending_fixed += prefix;
      return {};
    }
    if (auto ok = maybe_add_part_from_pending(); !ok) return ok;
    if (!name_token && !regexp_or_wildcard) {
      // A "{...}" group of fixed text with a modifier.
      if (prefix.empty()) return {};
      auto encoded = m_encode(prefix);
      if (!encoded) return std::unexpected(encoded.error());
      m_parts.push_back({PartType::FixedText, std::move(*encoded), modifier});
      return {};
    }
    std::string regexp_value;
    // A regexp comes from one of three sources: no token means the segment wildcard, "*" means
    // ".*", and otherwise it is the token text.
    if (!regexp_or_wildcard) regexp_value = m_segment_wildcard;
    else if (regexp_or_wildcard->type == TokenType::Asterisk) regexp_value = FullWildcardRegexp;
    else regexp_value = regexp_or_wildcard->value;

    // A regexp spelt the same as a wildcard is folded into that wildcard type with an empty value.
    // So in pathname, ":id([^\/]+?)" parses the same as ":id".
    PartType type = PartType::Regexp;
    if (regexp_value == m_segment_wildcard) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == FullWildcardRegexp) {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    // Unnamed groups are numbered in order of appearance. A name token starts with '$', '_' or an
    // identifier-start code point, never a digit, so numeric names cannot clash with user names.
    // generate_pattern_string tells the two apart by the first character.
    std::string name;
    if (name_token) name = name_token->value;
    else name = std::to_string(m_next_numeric_name++);
    // A linear scan over earlier parts. FixedText parts have an empty name and a name token is
    // never empty, so only group names can collide.
    if (std::any_of(m_parts.begin(), m_parts.end(), [&](const Part& p) { return p.name == name; }))
      return fail("invalid pattern: duplicate group name \"" + name + "\"");
    // Prefix and suffix go through the same encoding as fixed text, even when they are empty.
    auto encoded_prefix = m_encode(prefix);
    if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
    auto encoded_suffix = m_encode(suffix);
    if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
    m_parts.push_back({type, std::move(regexp_value), modifier, std::move(name),
                       std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  // Token values are views into the input string, so the input must live until run returns. Values
  // are copied into std::string before they are stored in parts.
  std::vector<Token> m_tokens;
  const Options& m_options;
  const EncodingCallback& m_encode;
  // Computed once so add_part can compare each group's regexp against it.
  std::string m_segment_wildcard;
  std::vector<Part> m_parts;
  // Text collected since the last part, not yet encoded.
  std::string m_pending_fixed;
  std::size_t m_index = 0;
  // The number the next unnamed group will get.
  std::size_t m_next_numeric_name = 0;
};

// Identifies the numeric names that add_part gives to unnamed groups.
bool starts_with_digit(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

}  // namespace

// Strict tokenizing turns any tokenizer error into a failure of the whole parse.
Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               const EncodingCallback& encode) {
  auto tokens = tokenize(input, TokenizePolicy::Strict);
  if (!tokens) return std::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts, const Options& options) {
  // The regexp is anchored with "^" and "$". names gets one entry per non-fixed part, in the order
  // of their capturing groups.
  RegexpAndNames out;
  std::string& result = out.regexp;
  result = "^";
  for (const Part& part : parts) {
    const std::string_view modifier = modifier_to_string(part.modifier);
    // Fixed text is escaped. With a modifier it is wrapped in a non-capturing group so the
    // modifier applies to the whole text: optional "ab" becomes "(?:ab)?".
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:" + escape_regexp_string(part.value) + ")";
        result += modifier;
      }
      continue;
    }
    out.names.push_back(part.name);
    std::string value = part.value;
    // Wildcard parts store an empty value, so their regexp is rebuilt from the options here.
    if (part.type == PartType::SegmentWildcard) value = segment_wildcard_regexp(options);
    else if (part.type == PartType::FullWildcard) value = FullWildcardRegexp;
    // None and Optional capture one occurrence. ZeroOrMore and OneOrMore capture all repetitions
    // in one group.
    const bool single = part.modifier == PartModifier::None || part.modifier == PartModifier::Optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      // Without prefix or suffix, an optional part becomes "(v)?" and a repeated one "((?:v)+)".
      if (single) result += "(" + value + ")";
      else result += "((?:" + value + ")" + std::string(modifier) + ")";
      if (single) result += modifier;
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    // Prefix and suffix sit outside the capture: pathname "/:id?" becomes "(?:\/([^\/]+?))?".
    if (single) {
      result += "(?:" + prefix + "(" + value + ")" + suffix + ")";
      result += modifier;
      continue;
    }
    // A repeated part with prefix or suffix captures the first value, then further values each
    // preceded by suffix and prefix, all in one capture. Pathname "/:id+" gives
    // "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))". For ZeroOrMore the outer group gets "?", since the
    // inner "*" already covers repeats after the first.
    result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" +
              suffix + ")";
    if (part.modifier == PartModifier::ZeroOrMore) result += "?";
  }
  result += "$";
  return out;
}

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  // Renders each part in its shortest form. It switches to braces, a backslash or an explicit
  // regexp wherever the neighbouring parts would otherwise change how the text re-tokenizes.
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    const std::string_view modifier = modifier_to_string(part.modifier);
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}";
        result += modifier;
      }
      continue;
    }
    // Numeric names come from unnamed groups and are not written out.
    const bool custom_name = !starts_with_digit(part.name);
    // A suffix, or a prefix other than the options prefix, can only be written inside braces.
    bool needs_grouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare ":name" followed directly by more text would absorb it. ":id" followed by fixed "x"
    // would re-read as ":idx". ":id" followed by an unnamed regexp or "*" would take it as its own
    // regexp or modifier. Braces end the name.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == PartModifier::None && next && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        needs_grouping = !next->value.empty() &&
                         is_valid_name_code_point(code_point_at(next->value, 0).code_point, false);
      } else {
        needs_grouping = starts_with_digit(next->name);
      }
    }
    // Fixed text ending in the prefix character, followed by a part without a prefix, would
    // re-read that character as the part's prefix. So pathname "a/" then ":id" is written
    // "a/{:id}". Only the last byte is compared.
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::FixedText && !previous->value.empty() &&
        !options.prefix.empty() && previous->value.back() == options.prefix.back()) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    // An unnamed segment wildcard has no short form, so its regexp is spelt out.
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      result += "(" + segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::FullWildcard) {
      // A bare "*" is used unless it would directly follow an unmodified, ungrouped, non-fixed
      // part with no prefix, where it would read as that part's modifier. In that case "(.*)" is
      // written, as it always is after a custom name.
      if (!custom_name && (!previous || previous->type == PartType::FixedText ||
                           previous->modifier != PartModifier::None || needs_grouping ||
                           !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(";
        result += FullWildcardRegexp;
        result += ")";
      }
    }
    // A suffix starting with a name character gets a backslash so it is not read as more of the
    // name: ":id" with suffix "x" becomes "{:id\x}".
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(code_point_at(part.suffix, 0).code_point, false)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    // The modifier goes after the closing brace, so it applies to the whole group.
    result += modifier;
  }
  return result;
}

}  // namespace lindevaart::web::url_pattern
