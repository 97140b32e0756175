#pragma once
// The plain error value used where a failure has only a message to tell.
// Subsystems with several failure kinds define their own error types
// (UpdateError, for example) in the same shape: a kind and the exact text.
#include "support/expected.h"
#include <string>

namespace lindevaart {

struct Error {
  std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace lindevaart
