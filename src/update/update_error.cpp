/*
 * Builds file-system UpdateErrors, either from an errno value with the generic category's text as
 * the message, or from a given code and message.
 */
#include "update/update_error.h"

namespace lindevaart::update {

UpdateError UpdateError::file_system(int error_number) {
  std::error_code code(error_number, std::generic_category());
  return {UpdateErrorKind::FileSystem, code.message(), code};
}

UpdateError UpdateError::file_system(std::error_code code, std::string message) {
  return {UpdateErrorKind::FileSystem, std::move(message), code};
}

}  // namespace lindevaart::update
