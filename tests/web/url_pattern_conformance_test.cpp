// web-platform-tests urlpattern/resources/urlpatterntestdata.json, read
// unmodified and run the way the upstream harness (urlpatterntests.js) runs
// it: construct, compare the normalised component patterns, then test() and
// exec() with the given inputs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "web/url.h"
#include "web/url_pattern.h"

namespace lindevaart::web {
namespace {

using nlohmann::json;

// The eight component names, in the order both the expected objects and the result fields are
// checked; pattern_string and component_result turn each name into an accessor and fall through to
// hash for any other name.
constexpr const char* Components[] = {"protocol", "username", "password", "hostname",
                                      "port",     "pathname", "search",   "hash"};

// Cases this implementation does not pass, each with the reason. The key is
// the case's "pattern" and "inputs" members as compact JSON.
const std::map<std::string, std::string>& skipped() {
  static const std::string set_operations =
      "class set operations of the \"v\" flag (nested classes, \"--\", \"&&\"): std::regex "
      "has none, so such patterns are refused";
  // Each key must equal key_of's output byte for byte: the pattern's compact dump, one space, then
  // the inputs' dump. A listed case that passes fails the test, and a key that matches no failing
  // case leaves skipped_count short of the list's size.
  static const std::map<std::string, std::string> list = {
      {R"x([{"pathname":"/([[a-z]--a])"}] [{"pathname":"/a"}])x", set_operations},
      {R"x([{"pathname":"/([[a-z]--a])"}] [{"pathname":"/z"}])x", set_operations},
      {R"x([{"pathname":"/([\\d&&[0-1]])"}] [{"pathname":"/0"}])x", set_operations},
      {R"x([{"pathname":"/([\\d&&[0-1]])"}] [{"pathname":"/3"}])x", set_operations},
  };
  return list;
}

// The data holds lone UTF-16 surrogates ("\\uD83D "), which JSON readers
// refuse. The pattern API takes USVStrings, where a lone surrogate becomes
// U+FFFD; this does the same to the escapes before the text is parsed.
std::string with_lone_surrogates_replaced(const std::string& raw) {
  auto hex4 = [&](std::size_t at) -> int {
    if (at + 6 > raw.size() || raw[at] != '\\' || raw[at + 1] != 'u') return -1;
    return std::stoi(raw.substr(at + 2, 4), nullptr, 16);
  };
  std::string out;
  out.reserve(raw.size());
  // Walks escape by escape rather than byte by byte. An escaped backslash is copied as one
  // two-character unit, so a "u" after it is never read as the start of a surrogate escape.
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] != '\\') {
      out += raw[i++];
      continue;
    }
    const int unit = hex4(i);
    if (unit < 0) {  // another escape: copy it whole
      out.append(raw, i, 2);
      i += 2;
      continue;
    }
    // A high surrogate escape followed directly by a low surrogate escape is a valid pair; all
    // twelve characters are kept.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int low = hex4(i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.append(raw, i, 12);
        i += 12;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) out += "\\uFFFD";
    else out.append(raw, i, 6);
    i += 6;
  }
  return out;
}

std::string key_of(const json& entry) {
  // A case without "inputs" is keyed with "[]", so its key ends in " []".
  return entry.at("pattern").dump() + " " + entry.value("inputs", json::array()).dump();
}

// Only members present in the object are set, so an absent member stays nullopt rather than
// becoming an empty string; every present member is read as a string.
UrlPatternInit init_from(const json& object) {
  UrlPatternInit init;
  auto member = [&](const char* name, std::optional<std::string>& out) {
    if (object.contains(name)) out = object.at(name).get<std::string>();
  };
  member("protocol", init.protocol);
  member("username", init.username);
  member("password", init.password);
  member("hostname", init.hostname);
  member("port", init.port);
  member("pathname", init.pathname);
  member("search", init.search);
  member("hash", init.hash);
  member("baseURL", init.base_url);
  return init;
}

const std::string& pattern_string(const UrlPattern& p, std::string_view component) {
  if (component == "protocol") return p.protocol();
  if (component == "username") return p.username();
  if (component == "password") return p.password();
  if (component == "hostname") return p.hostname();
  if (component == "port") return p.port();
  if (component == "pathname") return p.pathname();
  if (component == "search") return p.search();
  return p.hash();
}

const UrlPatternComponentResult& component_result(const UrlPatternResult& r,
                                                  std::string_view component) {
  if (component == "protocol") return r.protocol;
  if (component == "username") return r.username;
  if (component == "password") return r.password;
  if (component == "hostname") return r.hostname;
  if (component == "port") return r.port;
  if (component == "pathname") return r.pathname;
  if (component == "search") return r.search;
  return r.hash;
}

// "new URLPattern(...entry.pattern)"; nullopt when the arguments have a
// shape our API cannot express, which JavaScript answers with a TypeError.
std::optional<Result<UrlPattern>> construct(const json& args) {
  UrlPatternOptions options;
  auto options_from = [&](const json& o) { options.ignore_case = o.value("ignoreCase", false); };
  // With no arguments, the pattern is built from an empty dictionary.
  if (args.empty()) return UrlPattern::create(UrlPatternInit{});
  const json& input = args[0];
  if (input.is_object()) {
    if (args.size() == 1) return UrlPattern::create(init_from(input));
    if (args.size() == 2 && args[1].is_object()) {
      options_from(args[1]);
      return UrlPattern::create(init_from(input), options);
    }
    return std::nullopt;  // a dictionary with a base URL
  }
  // The first argument is not an object, so it is read as the pattern string.
  const std::string text = input.get<std::string>();
  if (args.size() == 1) return UrlPattern::create(text);
  if (args.size() == 2 && args[1].is_object()) {
    options_from(args[1]);
    return UrlPattern::create(text, options);
  }
  // Handles (string, base URL) and (string, base URL, options). A third argument that is not an
  // object gives nullopt; with only two arguments, the default options are used.
  if (args[1].is_string()) {
    if (args.size() == 3) {
      if (!args[2].is_object()) return std::nullopt;
      options_from(args[2]);
    }
    return UrlPattern::create(text, args[1].get<std::string>(), options);
  }
  return std::nullopt;  // (string, options, base URL): the base URL is not a string
}

struct Outcome {
  bool test = false;
  std::optional<UrlPatternResult> exec;
};

// "pattern.test(...inputs)" and "pattern.exec(...inputs)"; nullopt where
// JavaScript throws (a dictionary with a base URL).
std::optional<Outcome> run(const UrlPattern& pattern, const json& inputs) {
  // With no inputs, both calls get an empty dictionary. exec() then reports one input, which check
  // relies on.
  if (inputs.empty()) return Outcome{pattern.test(UrlPatternInit{}), pattern.exec(UrlPatternInit{})};
  if (inputs[0].is_object()) {
    // A dictionary input followed by anything else has no API form, and JavaScript throws for it.
    if (inputs.size() > 1) return std::nullopt;
    const UrlPatternInit init = init_from(inputs[0]);
    return Outcome{pattern.test(init), pattern.exec(init)};
  }
  const std::string text = inputs[0].get<std::string>();
  std::optional<std::string> base;
  if (inputs.size() > 1) base = inputs[1].get<std::string>();
  // The view points into `base`, which lives until both calls in this function return.
  std::optional<std::string_view> base_view;
  if (base) base_view = *base;
  return Outcome{pattern.test(text, base_view), pattern.exec(text, base_view)};
}

bool earlier_component_given(std::string_view component, const json& init) {
  // For each component, the components before it in URL order. username and password list none, so
  // a given protocol or hostname never makes them "*" here; default_expectation sets them to "*"
  // on its own.
  static const std::map<std::string_view, std::vector<const char*>> earlier = {
      {"protocol", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"username", {}},
      {"password", {}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  for (const char* name : earlier.at(component))
    if (init.contains(name)) return true;
  return false;
}

// The component pattern expected when the data gives none (as the harness computes it).
std::string default_expectation(const json& entry, std::string_view component) {
  const json& args = entry.at("pattern");
  const json empty = json::array();
  // Components the data marks as exactly empty are expected to be "", whatever the other rules
  // would give.
  const json& exactly_empty = entry.contains("exactly_empty_components")
                                  ? entry.at("exactly_empty_components")
                                  : empty;
  for (const auto& c : exactly_empty)
    if (c == component) return "";
  const bool dict = !args.empty() && args[0].is_object();
  // A component given as an empty string falls through to the later rules rather than being
  // expected as "".
  if (dict && args[0].contains(std::string(component)) &&
      !args[0].at(std::string(component)).get<std::string>().empty())
    return args[0].at(std::string(component));
  // A component after a given one is not taken from the base URL, nor are
  // username and password ever.
  if (dict && earlier_component_given(component, args[0])) return "*";
  if (component == "username" || component == "password") return "*";
  std::optional<std::string> base_text;
  if (dict && args[0].contains("baseURL")) base_text = args[0].at("baseURL");
  else if (args.size() > 1 && args[1].is_string()) base_text = args[1];
  if (base_text) {
    auto base = Url::parse(*base_text);
    if (base) {
      if (component == "protocol") return std::string(base->scheme());
      if (component == "hostname") return base->hostname();
      if (component == "port") return base->port();
      if (component == "pathname") return base->pathname();
      // The parser's search and hash carry their leading "?" or "#", which the pattern form does
      // not have.
      if (component == "search") return base->search().empty() ? "" : base->search().substr(1);
      return base->hash().empty() ? "" : base->hash().substr(1);
    }
  }
  // Also reached when the base URL does not parse.
  return "*";
}

// Runs one case; answers the failures (empty when it passes).
std::string check(const json& entry) {
  std::string failures;
  auto failed = [&](const std::string& what) { failures += "  " + what + "\n"; };
  // A missing expected_obj is a null json, which never equals "error", so such cases go on to
  // construction.
  const json& expected_obj = entry.contains("expected_obj") ? entry.at("expected_obj") : json();
  auto constructed = construct(entry.at("pattern"));
  // Either way of refusing counts as the expected error: construct giving nullopt, as JavaScript's
  // TypeError, or create returning an error.
  if (expected_obj == "error") {
    if (constructed && constructed->has_value()) failed("constructed, expected an error");
    return failures;
  }
  if (!constructed) return "  arguments of a shape our API has no form for\n";
  if (!constructed->has_value()) return "  construction failed: " + (*constructed).error().message + "\n";
  const UrlPattern& pattern = **constructed;

  for (const char* component : Components) {
    std::string expected = expected_obj.is_object() && expected_obj.contains(component)
                               ? expected_obj.at(component).get<std::string>()
                               : default_expectation(entry, component);
    if (pattern_string(pattern, component) != expected)
      failed(std::string(component) + " pattern \"" + pattern_string(pattern, component) +
             "\", expected \"" + expected + "\"");
  }
  // Cases without expected_match check only the constructed component patterns.
  if (!entry.contains("expected_match")) return failures;

  const json& inputs = entry.value("inputs", json::array());
  const json& expected_match = entry.at("expected_match");
  auto outcome = run(pattern, inputs);
  // run giving nullopt is how a throwing match shows up here.
  if (expected_match == "error") {
    if (outcome) failed("matched without error, expected an error");
    return failures;
  }
  if (!outcome) return failures + "  inputs of a shape our API has no form for\n";
  // test() must be true exactly when the expected match is not null.
  if (outcome->test != !expected_match.is_null()) failed("test() answered " + std::to_string(outcome->test));
  if (expected_match.is_null()) {
    if (outcome->exec) failed("exec() matched, expected null");
    return failures;
  }
  if (!outcome->exec) return failures + "  exec() gave null\n";
  const UrlPatternResult& result = *outcome->exec;

  // When the expected match omits "inputs", the case's own inputs must come back unchanged.
  const json expected_inputs = expected_match.contains("inputs") ? expected_match.at("inputs") : inputs;
  // Even an empty inputs list yields one reported input, the empty dictionary run passes. Only the
  // shorter length is compared element by element below.
  if (result.inputs.size() != std::max<std::size_t>(expected_inputs.size(), 1)) failed("inputs count");
  for (std::size_t i = 0; i < expected_inputs.size() && i < result.inputs.size(); ++i) {
    if (expected_inputs[i].is_string()) {
      const auto* text = std::get_if<std::string>(&result.inputs[i]);
      if (!text || *text != expected_inputs[i].get<std::string>()) failed("inputs[" + std::to_string(i) + "]");
    } else {
      const auto* init = std::get_if<UrlPatternInit>(&result.inputs[i]);
      if (!init || *init != init_from(expected_inputs[i]))
        failed("inputs[" + std::to_string(i) + "]");
    }
  }

  for (const char* component : Components) {
    json expected = expected_match.contains(component) ? expected_match.at(component) : json();
    // A component the expected match leaves out must have an empty input and a single empty group
    // "0". Exactly-empty components instead expect no groups at all.
    if (expected.is_null()) {
      expected = {{"input", ""}, {"groups", json::object()}};
      bool exactly_empty = false;
      if (entry.contains("exactly_empty_components"))
        for (const auto& c : entry.at("exactly_empty_components"))
          if (c == component) exactly_empty = true;
      if (!exactly_empty) expected["groups"]["0"] = "";
    }
    const UrlPatternComponentResult& actual = component_result(result, component);
    if (actual.input != expected.at("input").get<std::string>())
      failed(std::string(component) + " input \"" + actual.input + "\", expected " + expected.at("input").dump());
    json groups = json::object();
    // A nullopt group is written as JSON null, so the comparison tells it apart from an empty
    // string.
    for (const auto& [name, value] : actual.groups) groups[name] = value ? json(*value) : json();
    if (groups != expected.at("groups"))
      failed(std::string(component) + " groups " + groups.dump() + ", expected " + expected.at("groups").dump());
  }
  return failures;
}

TEST(UrlPatternConformance, UrlPatternTestData) {
  // The data directory comes from the LINDEVAART_WPT_DIR macro, joined to the file name by
  // string-literal concatenation.
  std::ifstream file(LINDEVAART_WPT_DIR "/urlpatterntestdata.json");
  ASSERT_TRUE(file) << "missing " LINDEVAART_WPT_DIR "/urlpatterntestdata.json";
  const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The surrogates are replaced first because json::parse refuses lone surrogate escapes.
  const json cases = json::parse(with_lone_surrogates_replaced(raw));
  std::size_t total = 0, passed = 0, skipped_count = 0;
  for (const json& entry : cases) {
    // Entries that are not objects are neither run nor counted.
    if (!entry.is_object()) continue;
    ++total;
    const std::string key = key_of(entry);
    // Listed cases run too, so one that starts passing can be reported.
    const std::string failures = check(entry);
    const bool skip = skipped().count(key) != 0;
    if (failures.empty()) {
      ++passed;
      EXPECT_FALSE(skip) << "passes now, remove it from the skip list: " << key;
    } else if (skip) {
      ++skipped_count;
    } else {
      ADD_FAILURE() << entry.dump() << "\n" << failures;
    }
  }
  // Pins the number of cases, so any change to the data's size fails the test.
  EXPECT_EQ(total, 353u);
  EXPECT_EQ(skipped_count, skipped().size()) << "a skip-list entry names no case";
  // The skip list stays a small exception.
  EXPECT_GE(passed * 100, total * 95) << passed << " of " << total << " pass";
  std::cout << "urlpatterntestdata.json: " << passed << " of " << total << " cases pass\n";
}

}  // namespace
}  // namespace lindevaart::web
