/*
 * Builds the text for a privileged replace. shell_quote turns each path into one literal shell
 * word, privileged_replace_command chains mv and rm over those words, and the AppleScript helpers
 * wrap that command in a string literal that is run with administrator privileges.
 */
#include "update/privileged_command.h"

namespace lindevaart::update {

std::string shell_quote(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  for (const char c : text) {
    if (c == '\'') {
      // A quote cannot appear inside single quotes, so it closes them, adds an escaped quote and
      // reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string privileged_replace_command(const std::filesystem::path& bundle,
                                       const std::filesystem::path& unpacked,
                                       const std::filesystem::path& set_aside) {
  const std::string b = shell_quote(bundle.string());
  const std::string u = shell_quote(unpacked.string());
  const std::string o = shell_quote(set_aside.string());
  // "--" ends the options, so that no path can be read as one.
  return "mv -- " + b + " " + o + " || exit 1; " +
         "if mv -- " + u + " " + b + "; then rm -rf -- " + o + "; exit 0; fi; " +
         "rm -rf -- " + b + "; mv -- " + o + " " + b + "; exit 1";
}

std::string applescript_string_literal(std::string_view text) {
  std::string literal;
  literal.reserve(text.size() + 2);
  literal += '"';
  for (const char c : text) {
    switch (c) {
      case '\\': literal += "\\\\"; break;
      case '"': literal += "\\\""; break;
      case '\n': literal += "\\n"; break;
      case '\r': literal += "\\r"; break;
      case '\t': literal += "\\t"; break;
      default: literal += c;
    }
  }
  literal += '"';
  return literal;
}

std::string administrator_applescript(std::string_view shell_command) {
  return "do shell script " + applescript_string_literal(shell_command) +
         " with administrator privileges";
}

}  // namespace lindevaart::update
