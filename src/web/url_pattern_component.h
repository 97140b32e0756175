#pragma once
// One compiled component of a URL pattern
// (https://urlpattern.spec.whatwg.org/#compile-a-component).
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "web/url_pattern_matcher.h"
#include "web/url_pattern_parser.h"

namespace lindevaart::web::url_pattern {

struct Component {
  std::string pattern_string;      // the normalised pattern
  std::string regexp;              // the generated regular expression
  std::vector<std::string> names;  // group names, in order
  bool has_regexp_groups = false;
  ComponentMatcher matcher;
};

[[nodiscard]] Result<Component> compile_component(std::string_view input,
                                                  const EncodingCallback& encode,
                                                  const Options& options);

// "protocol component matches a special scheme"
[[nodiscard]] bool matches_special_scheme(const ComponentMatcher& protocol) noexcept;

}  // namespace lindevaart::web::url_pattern
