#pragma once
// URL Pattern Standard (https://urlpattern.spec.whatwg.org/#constructor-string-parsing):
// splits a constructor string such as "https://*.example.com/:id" into the
// members of a URLPatternInit, each still a pattern string.
#include <string_view>

#include "support/error.h"
#include "web/url_pattern_canonical.h"

namespace lindevaart::web::url_pattern {

[[nodiscard]] Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}  // namespace lindevaart::web::url_pattern
