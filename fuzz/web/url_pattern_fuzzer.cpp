// libFuzzer target: the URL pattern constructor (string and dictionary
// forms) and matching against the rest of the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/url_pattern.h"

using namespace lindevaart::web;
using lindevaart::Result;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // Pattern and input are separated by the first NUL, if any.
  std::string_view pattern_text = rest, input;
  if (auto nul = rest.find('\0'); nul != std::string_view::npos) {
    pattern_text = rest.substr(0, nul);
    input = rest.substr(nul + 1);
  }
  UrlPatternOptions options;
  options.ignore_case = (mode & 1) != 0;

  Result<UrlPattern> pattern = [&]() -> Result<UrlPattern> {
    switch ((mode >> 1) % 4) {
      case 0: return UrlPattern::create(pattern_text, options);
      case 1: return UrlPattern::create(pattern_text, "https://example.com/base/", options);
      case 2: {
        UrlPatternInit init;
        init.pathname = std::string(pattern_text);
        init.hostname = std::string(pattern_text.substr(0, pattern_text.size() / 2));
        return UrlPattern::create(init, options);
      }
      default: {
        UrlPatternInit init;
        init.protocol = std::string(pattern_text.substr(0, 5));
        init.search = std::string(pattern_text);
        init.hash = std::string(pattern_text);
        init.port = std::string(pattern_text.substr(0, 3));
        return UrlPattern::create(init, options);
      }
    }
  }();
  if (!pattern) return 0;
  (void)pattern->test(input);
  (void)pattern->exec(input, "https://example.com/");
  UrlPatternInit match;
  match.pathname = std::string(input);
  match.search = std::string(input);
  (void)pattern->exec(match);
  (void)pattern->has_regexp_groups();
  return 0;
}
