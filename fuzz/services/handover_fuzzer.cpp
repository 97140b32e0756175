// Hand-over messages from any local process: parsing never fails, keeps the
// message's bytes and round-trips through the encoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "instance/handover.h"
#include "web/percent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const auto handover = lindevaart::instance::parse_handover(message);
  if (handover.arguments.empty()) std::abort();
  if (message.find(std::string_view("\0\0", 2)) != std::string_view::npos &&
      lindevaart::web::is_valid_utf8(message) &&
      lindevaart::instance::encode_handover(handover.working_directory, handover.arguments) !=
          message)
    std::abort();
  return 0;
}
