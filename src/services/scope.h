#pragma once
// Judging a value (a path, a URL) against the allow and deny entries of
// scopes. An entry is an object whose member names the glob ({"path": "**"},
// {"url": "https://*"}); a plain string entry is the glob itself.
#include <string_view>
#include <vector>

#include "bridge/service.h"
#include "web/glob.h"

namespace lindevaart::services {

// Whether `value` matches the glob that `entry` gives under `key`.
[[nodiscard]] bool entry_matches(const bridge::Json& entry, std::string_view key,
                                 std::string_view value, web::GlobMode mode);

// Allowed by at least one allow entry of `scopes` and denied by none.
[[nodiscard]] bool scopes_allow(const std::vector<const bridge::Scope*>& scopes,
                                std::string_view key, std::string_view value, web::GlobMode mode);

// Denied by any deny entry of `scopes`.
[[nodiscard]] bool scopes_deny(const std::vector<const bridge::Scope*>& scopes,
                               std::string_view key, std::string_view value, web::GlobMode mode);

}  // namespace lindevaart::services
