/*
 * Ends the process through _Exit after flushing stdout and stderr by hand, because _Exit skips
 * atexit handlers and stream flushing.
 */
#include "shell/process_exit.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace lindevaart::shell {

void exit_fatally(std::string_view message) noexcept {
  std::fflush(stdout);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(FatalExitStatus);
}

void end_process(int status) noexcept {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace lindevaart::shell
