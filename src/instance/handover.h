#pragma once
// The message a second launch sends to the running instance: its working
// directory, the two bytes 0x00 0x00, then its arguments joined by 0x00. The
// message has no length and no terminator; it ends where the sender closes
// its end of the connection.
#include <string>
#include <string_view>
#include <vector>

namespace lindevaart::instance {

struct Handover {
  std::vector<std::string> arguments;  // program path first; never empty
  std::string working_directory;
};

// The message for this working directory and these arguments. Texts that are
// not valid UTF-8 are carried in lossy form (U+FFFD for each bad sequence),
// because the receiver accepts UTF-8 only.
[[nodiscard]] std::string encode_handover(std::string_view working_directory,
                                          const std::vector<std::string>& arguments);

// Splits a received message at its first 0x00 0x00 pair. A message without
// one gives an empty working directory and a single empty argument.
[[nodiscard]] Handover parse_handover(std::string_view message);

// This process's working directory, or "" when it cannot be determined or
// is not valid UTF-8.
[[nodiscard]] std::string current_working_directory();

}  // namespace lindevaart::instance
