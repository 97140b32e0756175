// The component matcher's quick engines against std::regex running the
// generated regular expression, over many generated patterns and inputs.
#include "web/url_pattern_matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "web/url_pattern_parser.h"

namespace lindevaart::web::url_pattern {
namespace {

// Encoding callback that returns the text unchanged, so the parsed parts hold the pattern as
// written.
Result<std::string> identity(std::string_view value) { return std::string(value); }

std::string regexp_of(std::string_view pattern, const Options& options) {
  // Dereferences the parse result unchecked; it is only called for patterns compile_both has
  // already parsed.
  return generate_regexp_and_names(*parse_pattern_string(pattern, options, identity), options).regexp;
}

struct Compiled {
  ComponentMatcher fastest, regex;
};

// Builds both engines from the same parts and the same generated regexp. A pattern that does not
// parse returns nullopt with no failure, while either engine refusing a parsed pattern fails the
// test.
std::optional<Compiled> compile_both(std::string_view pattern, const Options& options) {
  auto parts = parse_pattern_string(pattern, options, identity);
  if (!parts) return std::nullopt;
  const auto regexp = generate_regexp_and_names(*parts, options).regexp;
  auto fastest = ComponentMatcher::compile(*parts, options, regexp, MatchEngine::Fastest);
  auto regex = ComponentMatcher::compile(*parts, options, regexp, MatchEngine::StdRegex);
  EXPECT_TRUE(fastest.has_value()) << pattern;
  EXPECT_TRUE(regex.has_value()) << pattern << " -> " << regexp;
  if (!fastest || !regex) return std::nullopt;
  return Compiled{std::move(*fastest), std::move(*regex)};
}

std::string show(const std::optional<Groups>& groups) {
  if (!groups) return "no match";
  std::string out = "[";
  // An undefined group prints as "undefined" and an empty one as "", so the two stay distinct in
  // failure messages.
  for (const auto& g : *groups) out += g ? "\"" + *g + "\" " : "undefined ";
  return out + "]";
}

// libstdc++ lets an optional group match the empty string where ECMAScript
// rejects an empty iteration (RepeatMatcher) and leaves the group undefined.
std::optional<Groups> as_ecmascript(std::optional<Groups> groups, const std::string& regexp) {
  // Applies only when the regexp contains "(.*)?", and then clears every empty group, not just
  // that optional one.
  if (groups && regexp.find("(.*)?") != std::string::npos)
    for (auto& g : *groups)
      if (g && g->empty()) g.reset();
  return groups;
}

TEST(UrlPatternMatcher, QuickEnginesAgreeWithTheRegularExpression) {
  const std::string_view pieces[] = {"a", "b", "/", ".", "-", ":x", ":y", "*", "?",
                                     "+", "{", "}", "\\*", "ab", "/a"};
  const char input_chars[] = "aAbB/.-";
  const Options option_sets[] = {DefaultOptions, HostnameOptions, PathnameOptions,
                                 {"/", "/", CaseSensitivity::Insensitive}};
  // A fixed seed makes the same patterns and inputs repeat on every run.
  std::mt19937 random(20240601);
  int compared = 0;
  for (int p = 0; p < 3000; ++p) {
    std::string pattern;
    const int length = 1 + int(random() % 7);
    for (int i = 0; i < length; ++i) pattern += pieces[random() % std::size(pieces)];
    const Options& options = option_sets[random() % std::size(option_sets)];
    auto compiled = compile_both(pattern, options);
    // Most random sequences of pieces fail to parse and are skipped.
    if (!compiled) continue;
    for (int k = 0; k < 40; ++k) {
      std::string input;
      const int n = int(random() % 9);
      // Inputs are 0 to 8 characters long and mix letter cases, so the case-insensitive option set
      // is exercised.
      for (int i = 0; i < n; ++i) input += input_chars[random() % (sizeof input_chars - 1)];
      const auto expected = as_ecmascript(compiled->regex.exec(input), regexp_of(pattern, options));
      const auto actual = compiled->fastest.exec(input);
      ASSERT_EQ(show(actual), show(expected))
          << "pattern \"" << pattern << "\" input \"" << input << "\"";
      ASSERT_EQ(compiled->fastest.test(input), expected.has_value());
      ++compared;
    }
  }
  // Requires at least 1001 compiled patterns out of 3000 (40 inputs each), so the test fails if
  // too few random patterns parse.
  EXPECT_GT(compared, 40000);
}

TEST(UrlPatternMatcher, EmptyIterationLeavesTheGroupUndefined) {
  // ECMAScript: /^(.*)?$/.exec("") is ["", undefined].
  auto compiled = compile_both("*?", DefaultOptions);
  ASSERT_TRUE(compiled);
  EXPECT_EQ(show(compiled->fastest.exec("")), "[undefined ]");
  EXPECT_EQ(show(compiled->fastest.exec("ab")), "[\"ab\" ]");
}

TEST(UrlPatternMatcher, FullWildcardStopsAtLineTerminators) {
  // "." matches no line terminator: LF, CR, U+2028, U+2029.
  for (std::string_view pattern : {"*", "/*", "/**"}) {
    auto compiled = compile_both(pattern, PathnameOptions);
    ASSERT_TRUE(compiled);
    for (std::string_view input : {"/a\nb", "/a\rb", "/a\xE2\x80\xA8", "/\xE2\x80\xA9"}) {
      EXPECT_FALSE(compiled->fastest.test(input)) << pattern << " " << input;
    }
    EXPECT_TRUE(compiled->fastest.test("/a/b\xE2\x80\xA6")) << pattern;
  }
  auto segment = compile_both("/:x", PathnameOptions);
  ASSERT_TRUE(segment);
  EXPECT_TRUE(segment->fastest.test("/a\nb"));  // "[^/]" does match them
}

TEST(UrlPatternMatcher, BacktrackingHasABudget) {
  // Many adjacent segment wildcards against a long non-matching input: the
  // machine gives up (no match) instead of running for a very long time.
  auto parts = parse_pattern_string(":a:b:c:d:e:f:g:h:i:j:k:l!", DefaultOptions, identity);
  ASSERT_TRUE(parts);
  const auto regexp = generate_regexp_and_names(*parts, DefaultOptions).regexp;
  auto matcher = ComponentMatcher::compile(*parts, DefaultOptions, regexp);
  ASSERT_TRUE(matcher);
  // Twelve adjacent groups with no "!" in the input; the result must be a prompt "no match".
  EXPECT_FALSE(matcher->test(std::string(200, 'x')));
  // The same pattern still matches when the "!" is present.
  EXPECT_TRUE(matcher->test(std::string(20, 'x') + "!"));
}

}  // namespace
}  // namespace lindevaart::web::url_pattern
