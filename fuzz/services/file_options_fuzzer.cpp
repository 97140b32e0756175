// The page's "options" header and path arguments: read or refused, never a
// crash; a path that resolves is absolute and free of "." and "..".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/headless/headless_platform.h"
#include "services/file_path.h"
#include "services/open_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lindevaart::platform::headless::HeadlessPlatform platform;
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)lindevaart::services::write_file_options(&text);
  const auto resolved = lindevaart::services::resolve_path(
      platform, "nl.lindevaart.app", text, lindevaart::services::base_directory(size % 25));
  if (resolved && (resolved->empty() || resolved->front() != '/' ||
                   resolved->find("/../") != std::string::npos ||
                   resolved->find("/./") != std::string::npos))
    std::abort();
  return 0;
}
