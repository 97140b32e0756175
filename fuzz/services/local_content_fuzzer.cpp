// Any request URL of the local content scheme is answered: with the page and
// status 200 (every path falls back to it), never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/asset_map.h"
#include "config/local_content.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto assets = lindevaart::config::make_asset_map();
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const auto response = lindevaart::config::answer_local_content(*assets, url, "null");
  if (response.status != 200 || response.body.size() != 137) std::abort();
  return 0;
}
