// The URL parser against the web-platform-tests data, read unmodified:
// urltestdata.json (every case, every component), toascii.json (through the
// parser and the host setters, as the upstream harness runs it) and
// IdnaTestV2.json (domain to ASCII through the host parser).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "web/url.h"

namespace {

using lindevaart::web::Url;
using nlohmann::json;

// The data holds JavaScript strings, which may carry lone surrogates
// ("\ud900"). The URL API takes them as USVString, where a lone surrogate
// becomes U+FFFD; the JSON reader wants valid Unicode, so the escapes of
// lone surrogates are read as "\ufffd" here, as that conversion would.
std::string replace_lone_surrogate_escapes(const std::string& text) {
  auto code_at = [&](std::size_t i) -> long {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return std::stol(text.substr(i + 2, 4), nullptr, 16);
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    const long code = code_at(i);
    if (code < 0) {  // another escape: copy it whole
      out.append(text, i, 2);
      ++i;
      continue;
    }
    const bool high = code >= 0xD800 && code <= 0xDBFF;
    const bool low = code >= 0xDC00 && code <= 0xDFFF;
    const long next = high ? code_at(i + 6) : -1;
    if (high && next >= 0xDC00 && next <= 0xDFFF) {
      out.append(text, i, 12);
      i += 11;
    } else if (high || low) {
      out.append("\\ufffd");
      i += 5;
    } else {
      out.append(text, i, 6);
      i += 5;
    }
  }
  return out;
}

json load(const std::string& name) {
  std::ifstream file(std::string(LINDEVAART_WPT_DIR) + "/" + name);
  EXPECT_TRUE(file) << "cannot open " << name;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return json::parse(replace_lone_surrogate_escapes(text));
}

// Cases are plain objects; strings in the arrays are section comments.
std::vector<json> cases_of(const json& data) {
  std::vector<json> cases;
  for (const json& entry : data)
    if (entry.is_object()) cases.push_back(entry);
  return cases;
}

std::expected<Url, lindevaart::web::UrlError> parse_case(const json& test) {
  const std::string input = test.at("input").get<std::string>();
  if (test.at("base").is_null()) return Url::parse(input);
  return Url::parse(input, test.at("base").get<std::string>());
}

TEST(UrlTestData, EveryCasePasses) {
  const auto cases = cases_of(load("urltestdata.json"));
  ASSERT_EQ(cases.size(), 866u);
  int passed = 0;
  for (const json& test : cases) {
    const std::string input = test.at("input").get<std::string>();
    SCOPED_TRACE("input: " + json(input).dump() + " base: " + test.at("base").dump());
    auto url = parse_case(test);
    if (test.value("failure", false)) {
      EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
      passed += !url.has_value();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "failed: " << url.error().message;
      continue;
    }
    const int failures_before = ::testing::Test::HasFailure() ? 1 : 0;
    const auto expect = [&](const char* key, const std::string& actual) {
      if (test.contains(key)) EXPECT_EQ(actual, test.at(key).get<std::string>()) << key;
    };
    expect("href", url->href());
    expect("protocol", url->protocol());
    expect("username", url->username());
    expect("password", url->password());
    expect("host", url->host());
    expect("hostname", url->hostname());
    expect("port", url->port());
    expect("pathname", url->pathname());
    expect("search", url->search());
    expect("hash", url->hash());
    expect("origin", url->origin());
    // The serialization parses back to itself.
    auto again = Url::parse(url->href());
    EXPECT_TRUE(again && again->href() == url->href()) << "reparse of " << url->href();
    if (!failures_before && !::testing::Test::HasFailure()) ++passed;
  }
  EXPECT_EQ(passed, 866);
}

TEST(ToAsciiData, EveryCasePasses) {
  const auto cases = cases_of(load("toascii.json"));
  ASSERT_EQ(cases.size(), 47u);
  for (const json& test : cases) {
    const std::string input = test.at("input").get<std::string>();
    SCOPED_TRACE("input: " + json(input).dump());
    const bool fails = test.at("output").is_null();
    const std::string output = fails ? "" : test.at("output").get<std::string>();

    auto url = Url::parse("https://" + input + "/x");
    if (fails) {
      EXPECT_FALSE(url.has_value()) << url->href();
    } else if (!url) {
      ADD_FAILURE() << "failed: " << url.error().message;
    } else {
      EXPECT_EQ(url->host(), output);
      EXPECT_EQ(url->hostname(), output);
      EXPECT_EQ(url->pathname(), "/x");
      EXPECT_EQ(url->href(), "https://" + output + "/x");
    }

    // The setters leave the host alone when the value does not convert.
    for (const bool hostname_setter : {false, true}) {
      auto target = Url::parse("https://x/x");
      ASSERT_TRUE(target);
      if (hostname_setter)
        target->set_hostname(input);
      else
        target->set_host(input);
      EXPECT_EQ(target->host(), fails ? "x" : output) << (hostname_setter ? "hostname" : "host") << " setter";
      EXPECT_EQ(target->hostname(), fails ? "x" : output);
    }
  }
}

// IdnaTestV2.json holds UTS #46 ToASCII cases (generated upstream with the
// options the URL Standard uses); they run through the host parser of a
// special URL, as the upstream harness does.
//
// Excluded:
// - the empty input: "https:///x" has the host "x", so it cannot be written
//   as a host;
// - inputs with a character whose IDNA mapping changed after Unicode 15.0,
//   the version of Debian 12's ICU 72 (the data follows Unicode 16): U+1E9E
//   (now maps to U+00DF), Georgian capitals U+10A0-U+10C5, U+10C7, U+10CD,
//   U+04C0, U+2132, U+2183 (now mapped), Hangul fillers U+115F, U+1160,
//   U+3164, U+FFA0, Khmer U+17B4, U+17B5, musical format characters
//   U+1D173-U+1D17A, and CJK compatibility ideographs with corrected
//   mappings (U+2F868, U+2F874, U+2F91F, U+2F95F, U+2F9BF).
bool changed_after_unicode_15_0(const std::string& utf8) {
  static const std::u32string singles = U"\u1E9E\u10C7\u10CD\u04C0\u2132\u2183\u115F\u1160\u3164\uFFA0"
                                        U"\u17B4\u17B5\U0002F868\U0002F874\U0002F91F\U0002F95F\U0002F9BF";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += length;
    if (singles.find(cp) != std::u32string::npos || (cp >= 0x10A0 && cp <= 0x10C5) ||
        (cp >= 0x1D173 && cp <= 0x1D17A))
      return true;
  }
  return false;
}

TEST(IdnaTestData, EveryCasePassesExceptUnicodeVersionChanges) {
  const auto cases = cases_of(load("IdnaTestV2.json"));
  ASSERT_EQ(cases.size(), 2622u);
  int version_differences = 0;
  for (const json& test : cases) {
    const std::string input = test.at("input").get<std::string>();
    if (input.empty()) continue;
    auto url = Url::parse("https://" + input + "/x");
    const bool expect_failure = test.at("output").is_null();
    const std::string got = url ? url->hostname() : "(failure: " + url.error().message + ")";
    const std::string want = expect_failure ? "(failure)" : test.at("output").get<std::string>();
    if (expect_failure ? !url : (url && got == want)) continue;
    if (changed_after_unicode_15_0(input)) {
      ++version_differences;
      continue;
    }
    ADD_FAILURE() << "input " << json(input).dump() << ": got " << got << ", want " << want;
  }
  // 71 of the 2621 with ICU 72; fewer with a newer ICU.
  EXPECT_LE(version_differences, 71);
}

}  // namespace
