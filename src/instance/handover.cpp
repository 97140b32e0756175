/*
 * Builds and splits the message a later launch sends to the running instance, and reads this
 * process's working directory for it. encode_handover writes the directory, the pair 0x00 0x00,
 * then the arguments separated by single 0x00 bytes; parse_handover undoes this by splitting at
 * the first such pair. For example, "/home" with {"app", "x"} encodes to "/home\0\0app\0x", which
 * parses back to the same directory and arguments.
 */
#include "instance/handover.h"

#include <unistd.h>

#include <cerrno>

#include "web/percent.h"

namespace lindevaart::instance {
namespace {

std::string lossy(std::string_view text) { return web::utf8_lossy(text); }

}  // namespace

std::string encode_handover(std::string_view working_directory,
                            const std::vector<std::string>& arguments) {
  std::string message = lossy(working_directory);
  // An empty argument list still ends in this pair; parsing it gives one empty argument.
  message.append("\0\0", 2);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) message.push_back('\0');
    message += lossy(arguments[i]);
  }
  return message;
}

Handover parse_handover(std::string_view message) {
  Handover handover;
  const auto pair = message.find(std::string_view("\0\0", 2));
  std::string_view rest;
  if (pair != std::string_view::npos) {
    handover.working_directory = std::string(message.substr(0, pair));
    rest = message.substr(pair + 2);
  }
  // Every 0x00 starts a new argument; empty pieces stay.
  for (;;) {
    const auto nul = rest.find('\0');
    handover.arguments.emplace_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return handover;
}

std::string current_working_directory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      // getcwd leaves a terminated path inside a larger buffer, so the size is cut back to the
      // text's own length.
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      break;
    }
    // Only ERANGE (buffer too small) is retried, with 256, 512, 1024… bytes; any other failure
    // gives "".
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return web::is_valid_utf8(buffer) ? buffer : std::string();
}

}  // namespace lindevaart::instance
