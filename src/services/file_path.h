#pragma once
// Path arguments of the file commands: an absolute path or a "file:" URL,
// or a path relative to one of the numbered base directories.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "support/error.h"

namespace lindevaart::services {

// The directory kind of a `baseDir` number (1 audio ... 23 templates).
[[nodiscard]] std::optional<platform::StandardDirectory> base_directory(std::int64_t number);

// The file-system path a path argument names: a "file:" URL's path
// (percent-decoded), or the text itself.
[[nodiscard]] Result<std::string> path_from_argument(std::string_view text);

// The absolute, lexically normal path of a path argument. With `base`, a
// relative path lies in that directory (the per-application ones named
// after `identifier`); without, in the working directory.
[[nodiscard]] Result<std::string> resolve_path(const platform::Platform& platform,
                                               std::string_view identifier,
                                               std::string_view text,
                                               std::optional<platform::StandardDirectory> base);

}  // namespace lindevaart::services
