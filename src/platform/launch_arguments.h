#pragma once
// Where the desktop hands scheme links to an application as command-line
// arguments (Linux), the backends pick them out of the arguments with this.
#include <string>
#include <string_view>
#include <vector>

namespace lindevaart::platform {

// The arguments whose URL scheme (RFC 3986 §3.1: ALPHA *( ALPHA / DIGIT /
// "+" / "-" / "." ) before the first ":") is one of `schemes`, compared
// without regard to ASCII case, in argument order. The core parses them.
[[nodiscard]] std::vector<std::string> scheme_links(const std::vector<std::string>& arguments,
                                                    const std::vector<std::string>& schemes);

}  // namespace lindevaart::platform
