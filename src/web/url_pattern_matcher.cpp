/*
 * Compiles and runs ComponentMatcher. compile picks one of four forms: a plain string comparison,
 * a lone full wildcard, a backtracking Program built from the parts, or std::regex for custom
 * groups or when StdRegex is requested. ProgramBuilder turns parts into instructions. Program::run
 * executes them with an explicit backtrack stack and a step budget, recording group boundaries in
 * slots. Custom regexp parts are first checked against the stricter v-flag grammar, and the
 * compiled std::regex must report exactly one capture per non-fixed part.
 */
#include "web/url_pattern_matcher.h"

#include <unicode/uchar.h>

#include <regex>

#include "web/url_pattern_tokenizer.h"

namespace lindevaart::web::url_pattern {

namespace {

// Marks a slot or register that was never written. A group whose slots stay Unset is reported as
// nullopt.
constexpr std::size_t Unset = static_cast<std::size_t>(-1);
// Above every valid code point, so AnyExceptDelimiter accepts any character when the options give
// no delimiter.
constexpr char32_t NoDelimiter = static_cast<char32_t>(-1);

// Backtracking stops after this many steps and answers "no match": a
// pattern with many adjacent wildcards could otherwise take exponential
// time. Every pattern the parser makes matches in far fewer steps per input
// character when it does not backtrack across wildcards.
constexpr std::size_t StepBudgetBase = 1'000'000;
// For a 1,000-byte input, the budget is 1,000,000 + 64 × 1,000 = 1,064,000 steps.
constexpr std::size_t StepBudgetPerByte = 64;

bool is_line_terminator(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029';
}

// ECMAScript's Canonicalize for the "vi" flags: simple case folding.
char32_t fold(char32_t c) { return static_cast<char32_t>(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT)); }

// Searches the raw bytes for line breaks, so the full-wildcard path needs no per-character
// decoding.
bool has_line_terminator(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos ||
         s.find("\xE2\x80\xA8") != std::string_view::npos ||
         s.find("\xE2\x80\xA9") != std::string_view::npos;
}

// Custom groups are compiled with the "v" flag, whose grammar is stricter
// than std::regex's: an escape must have a meaning (no "\\m"). What
// std::regex would read differently is refused rather than matched wrongly:
// "\\p{...}" and "\\u{...}" escapes, nested classes and the set operations
// "--" and "&&".
Result<void> check_v_flag_syntax(std::string_view regexp) {
  // Scans the pattern once and tracks class depth. An escaped character is consumed by ++i, so
  // "\\[" never changes the depth.
  int class_depth = 0;
  for (std::size_t i = 0; i < regexp.size(); ++i) {
    const char c = regexp[i];
    // A "[" inside a class, as in "[a[b]]", is a nested class.
    if (c == '[') {
      if (++class_depth > 1)
        return fail("invalid pattern: unsupported nested class in regular expression");
    } else if (c == ']' && class_depth > 0) {
      --class_depth;
    } else if (class_depth > 0 && (c == '-' || c == '&') && i + 1 < regexp.size() &&
               regexp[i + 1] == c) {
      return fail("invalid pattern: unsupported class set operation in regular expression");
    }
    if (c != '\\') continue;
    // A backslash as the last character has nothing to escape.
    if (++i == regexp.size()) return fail("invalid pattern: regular expression ends with \"\\\"");
    const char e = regexp[i];
    const std::string_view syntax = "^$\\.*+?()[]{}|/";
    const std::string_view class_punctuators = "&-!#%,:;<=>@`~";
    const std::string_view classes_and_controls = "dDwWsSfnrtvbBcx0123456789k";
    if (syntax.find(e) != std::string_view::npos ||
        classes_and_controls.find(e) != std::string_view::npos ||
        (class_depth > 0 && class_punctuators.find(e) != std::string_view::npos))
      continue;
    if (e == 'u' && (i + 1 >= regexp.size() || regexp[i + 1] != '{')) continue;
    if (e == 'p' || e == 'P' || e == 'u')
      return fail("invalid pattern: unsupported escape \"\\" + std::string(1, e) + "\" in regular expression");
    return fail("invalid pattern: invalid escape \"\\" + std::string(1, e) + "\" in regular expression");
  }
  return {};
}

}  // namespace

// The literals and folded_literals vectors share one index per literal. Each group owns two slots,
// open and close. Each quantifier owns one register.
struct ComponentMatcher::Program {
  enum class Op : std::uint8_t {
    Literal,            // a: index into literals
    AnyExceptNewline,   // "."
    AnyExceptDelimiter, // "[^delimiter]"
    Split,              // try a, then b
    Jump,               // a
    Save,               // slot a := position
    Mark,               // register a := position (start of a quantifier iteration)
    Progress,           // fail when register a == position (empty iteration)
    Match,              // succeed at the end of the input
  };
  struct Instruction {
    Op op;
    std::uint32_t a = 0, b = 0;
  };
  std::vector<Instruction> code;
  std::vector<std::string> literals;          // as written (case-sensitive)
  std::vector<std::u32string> folded_literals;  // case-insensitive
  char32_t delimiter = NoDelimiter;
  bool ignore_case = false;
  std::size_t slots = 0;
  std::size_t registers = 0;

  bool run(std::string_view input, std::vector<std::size_t>& saved) const noexcept;
  bool literal_at(std::uint32_t index, std::string_view input, std::size_t& sp) const noexcept;
};

struct ComponentMatcher::Regex {
  std::regex regex;
};

namespace {

using Program = ComponentMatcher::Program;
using Op = Program::Op;

// Appends instructions, literals and counts to the Program it was given.
class ProgramBuilder {
 public:
  explicit ProgramBuilder(Program& program) : m_p(program) {}

  // Each non-fixed part, in order, gets slots 2g and 2g+1, so captures line up with the name list.
  // Fixed text captures nothing.
  void parts(const std::vector<Part>& parts) {
    std::uint32_t group = 0;
    for (const Part& part : parts) {
      if (part.type == PartType::FixedText) {
        quantified(part.modifier, [&] { literal(part.value); });
        continue;
      }
      const std::uint32_t open = 2 * group, close = 2 * group + 1;
      ++group;
      auto value = [&] { this->value(part.type); };
      // None and Optional capture a single value. ZeroOrMore and OneOrMore repeat it.
      const bool single =
          part.modifier == PartModifier::None || part.modifier == PartModifier::Optional;
      if (part.prefix.empty() && part.suffix.empty()) {
        if (single) {
          // "(value)" or "(value)?"
          quantified(part.modifier, [&] {
            save(open);
            value();
            save(close);
          });
        } else {
          // "((?:value)*)" or "((?:value)+)"
          save(open);
          quantified(part.modifier, value);
          save(close);
        }
        continue;
      }
      if (single) {
        // "(?:prefix(value)suffix)" with the part's modifier
        quantified(part.modifier, [&] {
          literal(part.prefix);
          save(open);
          value();
          save(close);
          literal(part.suffix);
        });
        continue;
      }
      // "(?:prefix((?:value)(?:suffix prefix(?:value))*)suffix)" and "?" for "*"
      const PartModifier outer =
          part.modifier == PartModifier::ZeroOrMore ? PartModifier::Optional : PartModifier::None;
      quantified(outer, [&] {
        literal(part.prefix);
        save(open);
        value();
        quantified(PartModifier::ZeroOrMore, [&] {
          literal(part.suffix);
          literal(part.prefix);
          value();
        });
        save(close);
        literal(part.suffix);
      });
    }
    emit(Op::Match);
    m_p.slots = 2 * group;
  }

 private:
  std::uint32_t here() const { return static_cast<std::uint32_t>(m_p.code.size()); }
  // Returns the new instruction's index, so split and jump targets can be patched once the body is
  // emitted.
  std::uint32_t emit(Op op, std::uint32_t a = 0, std::uint32_t b = 0) {
    m_p.code.push_back({op, a, b});
    return here() - 1;
  }
  void save(std::uint32_t slot) { emit(Op::Save, slot); }

  // Empty text emits nothing. The folded form is built per code point for case-insensitive
  // matching.
  void literal(const std::string& text) {
    if (text.empty()) return;
    const auto index = static_cast<std::uint32_t>(m_p.literals.size());
    m_p.literals.push_back(text);
    std::u32string folded;
    for (std::size_t i = 0; i < text.size();) {
      auto [cp, next] = code_point_at(text, i);
      folded += fold(cp);
      i = next;
    }
    m_p.folded_literals.push_back(std::move(folded));
    emit(Op::Literal, index);
  }

  void value(PartType type) {
    // Layout: ANY, then L: SPLIT(exit, L+1), ANY, JMP L. The split tries the exit first, which
    // makes the loop lazy.
    if (type == PartType::SegmentWildcard) {
      // "[^delimiter]+?": one, then as few more as possible.
      emit(Op::AnyExceptDelimiter);
      const auto loop = emit(Op::Split);
      emit(Op::AnyExceptDelimiter);
      emit(Op::Jump, loop);
      m_p.code[loop].a = here();
      m_p.code[loop].b = loop + 1;
    } else {
      // ".*": as many as possible.
      const auto loop = emit(Op::Split);
      emit(Op::AnyExceptNewline);
      emit(Op::Jump, loop);
      m_p.code[loop].a = loop + 1;
      m_p.code[loop].b = here();
    }
  }

  // A greedy quantifier around `body`. Iterations beyond the minimum that
  // consume nothing fail, as ECMAScript's RepeatMatcher requires.
  template <typename Body>
  void quantified(PartModifier modifier, const Body& body) {
    // Layout: SPLIT(body, exit), MARK r, body, PROGRESS r, then JMP back to the SPLIT except for
    // Optional. OneOrMore emits one mandatory copy of the body before the loop. PROGRESS fails
    // when an iteration consumed nothing, which stops a body that can match empty from looping
    // forever.
    switch (modifier) {
      case PartModifier::None:
        body();
        return;
      case PartModifier::OneOrMore:
        body();
        [[fallthrough]];
      case PartModifier::ZeroOrMore:
      case PartModifier::Optional: {
        const std::uint32_t reg = static_cast<std::uint32_t>(m_p.registers++);
        const auto split = emit(Op::Split);
        emit(Op::Mark, reg);
        body();
        emit(Op::Progress, reg);
        if (modifier != PartModifier::Optional) emit(Op::Jump, split);
        m_p.code[split].a = split + 1;
        m_p.code[split].b = here();
        return;
      }
    }
  }

  Program& m_p;
};

}  // namespace

// sp moves only when the whole literal matches. The case-sensitive path compares bytes. The other
// path folds each input code point and compares it with the pre-folded literal.
bool ComponentMatcher::Program::literal_at(std::uint32_t index, std::string_view input,
                                           std::size_t& sp) const noexcept {
  if (!ignore_case) {
    const std::string& lit = literals[index];
    if (input.compare(sp, lit.size(), lit) != 0) return false;
    sp += lit.size();
    return true;
  }
  std::size_t at = sp;
  for (char32_t want : folded_literals[index]) {
    if (at >= input.size()) return false;
    auto [cp, next] = code_point_at(input, at);
    if (fold(cp) != want) return false;
    at = next;
  }
  sp = at;
  return true;
}

// A backtracking machine with an explicit stack: branches to try later and
// the old values of slots and registers to restore on the way back.
bool ComponentMatcher::Program::run(std::string_view input,
                                    std::vector<std::size_t>& saved) const noexcept {
  // A Branch entry holds the pc and input position to resume from. Restore entries hold the
  // previous value of a slot or register.
  struct Entry {
    enum class Kind : std::uint8_t { Branch, RestoreSlot, RestoreRegister } kind;
    std::uint32_t index;  // pc, slot or register
    std::size_t value;    // position
  };
  try {
    std::vector<Entry> stack;
    std::vector<std::size_t> regs(registers, Unset);
    saved.assign(slots, Unset);
    std::uint32_t pc = 0;
    std::size_t sp = 0;
    std::size_t steps = 0;
    // The budget grows with input length; see StepBudgetBase.
    const std::size_t budget = StepBudgetBase + StepBudgetPerByte * input.size();
    while (true) {
      if (++steps > budget) return false;
      bool ok = true;
      const Instruction& in = code[pc];
      switch (in.op) {
        case Op::Literal:
          ok = literal_at(in.a, input, sp);
          ++pc;
          break;
        case Op::AnyExceptNewline:
        case Op::AnyExceptDelimiter: {
          ok = sp < input.size();
          if (!ok) break;
          auto [cp, next] = code_point_at(input, sp);
          // sp may move past a character that fails the test, but backtracking resets sp from the
          // branch entry.
          ok = in.op == Op::AnyExceptNewline ? !is_line_terminator(cp) : cp != delimiter;
          sp = next;
          ++pc;
          break;
        }
        case Op::Split:
          // Tries a now and records b with the current position to resume from later.
          stack.push_back({Entry::Kind::Branch, in.b, sp});
          pc = in.a;
          break;
        case Op::Jump:
          pc = in.a;
          break;
        case Op::Save:
          // The old slot value is pushed so that backtracking past this point undoes the capture.
          stack.push_back({Entry::Kind::RestoreSlot, in.a, saved[in.a]});
          saved[in.a] = sp;
          ++pc;
          break;
        case Op::Mark:
          stack.push_back({Entry::Kind::RestoreRegister, in.a, regs[in.a]});
          regs[in.a] = sp;
          ++pc;
          break;
        case Op::Progress:
          ok = regs[in.a] != sp;
          ++pc;
          break;
        case Op::Match:
          // Matching is anchored. Reaching Match before the end of the input backtracks instead of
          // succeeding.
          if (sp == input.size()) return true;
          ok = false;
          break;
      }
      if (ok) continue;
      // Backtrack to the most recent branch.
      while (true) {
        if (stack.empty()) return false;
        Entry e = stack.back();
        stack.pop_back();
        if (e.kind == Entry::Kind::RestoreSlot) {
          saved[e.index] = e.value;
        } else if (e.kind == Entry::Kind::RestoreRegister) {
          regs[e.index] = e.value;
        } else {
          pc = e.index;
          sp = e.value;
          break;
        }
      }
    }
  } catch (...) {
    return false;  // out of memory for the stack: no match
  }
}

// Each non-fixed part counts as one group. Any Regexp part, or the StdRegex engine, forces the
// std::regex form.
Result<ComponentMatcher> ComponentMatcher::compile(const std::vector<Part>& parts,
                                                   const Options& options,
                                                   const std::string& regexp,
                                                   MatchEngine engine) {
  ComponentMatcher m;
  const bool ignore_case = options.case_sensitivity == CaseSensitivity::Insensitive;
  bool custom = false;
  for (const Part& part : parts) {
    if (part.type != PartType::FixedText) ++m.m_group_count;
    if (part.type == PartType::Regexp) custom = true;
  }
  if (engine == MatchEngine::StdRegex) custom = true;
  // No parts: the empty m_fixed matches only "".
  if (parts.empty() && !custom) {
    m.m_kind = Kind::FixedText;  // "^$"
    return m;
  }
  // Case-insensitive fixed text cannot be a plain comparison, so it goes to the Program.
  if (!custom && parts.size() == 1 && !ignore_case && parts[0].type == PartType::FixedText &&
      parts[0].modifier == PartModifier::None) {
    m.m_kind = Kind::FixedText;
    m.m_fixed = parts[0].value;
    return m;
  }
  if (!custom && parts.size() == 1 && parts[0].type == PartType::FullWildcard &&
      parts[0].modifier == PartModifier::None && parts[0].prefix.empty() &&
      parts[0].suffix.empty()) {
    m.m_kind = Kind::FullWildcard;
    return m;
  }
  if (!custom) {
    auto program = std::make_shared<Program>();
    program->ignore_case = ignore_case;
    // Only the first code point of the delimiter is used. An empty delimiter keeps NoDelimiter.
    if (!options.delimiter.empty()) program->delimiter = code_point_at(options.delimiter, 0).code_point;
    ProgramBuilder(*program).parts(parts);
    m.m_kind = Kind::Program;
    m.m_program = std::move(program);
    return m;
  }
  for (const Part& part : parts)
    if (part.type == PartType::Regexp)
      if (auto ok = check_v_flag_syntax(part.value); !ok) return std::unexpected(ok.error());
  // std::regex has no "[^]" (any character, as an empty delimiter gives).
  std::string translated = regexp;
  // Replaces every "[^]" with "[\\s\\S]", which matches any character including line breaks.
  for (std::size_t at; (at = translated.find("[^]")) != std::string::npos;)
    translated.replace(at, 3, "[\\s\\S]");
  try {
    auto flags = std::regex::ECMAScript;
    if (ignore_case) flags |= std::regex::icase;
    auto regex = std::make_shared<Regex>(Regex{std::regex(translated, flags)});
    // A custom group with inner captures, such as "(a(b))", yields more marks than parts and is
    // refused.
    if (regex->regex.mark_count() != m.m_group_count)
      return fail("invalid pattern: unsupported groups in regular expression " + regexp);
    m.m_kind = Kind::Regex;
    m.m_regex = std::move(regex);
  } catch (const std::exception&) {
    return fail("invalid pattern: bad regular expression " + regexp);
  }
  return m;
}

// Any exception during matching counts as no match.
bool ComponentMatcher::run(std::string_view input, Groups* groups) const noexcept {
  try {
    switch (m_kind) {
      case Kind::FixedText:
        return input == m_fixed;
      case Kind::FullWildcard:
        // "^(.*)$": "." does not match line terminators.
        if (has_line_terminator(input)) return false;
        // The only group is the whole input.
        if (groups) groups->assign(1, std::string(input));
        return true;
      case Kind::Program: {
        std::vector<std::size_t> saved;
        if (!m_program->run(input, saved)) return false;
        if (groups) {
          // Groups start as nullopt. A group stays nullopt when either of its slots was never set,
          // for example an optional part that matched nothing.
          groups->assign(m_group_count, std::nullopt);
          for (std::size_t g = 0; g < m_group_count; ++g)
            if (saved[2 * g] != Unset && saved[2 * g + 1] != Unset)
              (*groups)[g] = std::string(input.substr(saved[2 * g], saved[2 * g + 1] - saved[2 * g]));
        }
        return true;
      }
      case Kind::Regex: {
        // Longer inputs are refused before reaching std::regex; see StdRegexInputLimit.
        if (input.size() > StdRegexInputLimit) return false;
        std::match_results<std::string_view::const_iterator> match;
        if (!std::regex_match(input.begin(), input.end(), match, m_regex->regex)) return false;
        if (groups) {
          groups->assign(m_group_count, std::nullopt);
          // match[0] is the whole match, so group g is read from match[g + 1].
          for (std::size_t g = 0; g < m_group_count && g + 1 < match.size(); ++g)
            if (match[g + 1].matched) (*groups)[g] = match[g + 1].str();
        }
        return true;
      }
    }
  } catch (...) {
  }
  return false;
}

// Matches without collecting groups.
bool ComponentMatcher::test(std::string_view input) const noexcept { return run(input, nullptr); }

std::optional<Groups> ComponentMatcher::exec(std::string_view input) const {
  Groups groups;
  if (!run(input, &groups)) return std::nullopt;
  return groups;
}

}  // namespace lindevaart::web::url_pattern
