/*
 * Judges a value against scope entries, compiling each glob at the moment it is checked.
 * entry_matches takes the glob from the member named by `key`, or from the entry itself when the
 * entry is a string. scopes_deny walks every deny entry of the scopes. scopes_allow applies that
 * deny check first and then walks the allow entries.
 */
#include "services/scope.h"

namespace lindevaart::services {

// An object without `key`, a non-string glob, or a glob that fails to compile matches nothing, so
// such an entry neither allows nor denies.
bool entry_matches(const bridge::Json& entry, std::string_view key, std::string_view value,
                   web::GlobMode mode) {
  const bridge::Json* pattern = &entry;
  if (entry.is_object()) {
    const auto member = entry.find(key);
    if (member == entry.end()) return false;
    pattern = &*member;
  }
  if (!pattern->is_string()) return false;
  const auto glob = web::Glob::compile(pattern->get_ref<const std::string&>(), mode);
  return glob && glob->matches(value);
}

bool scopes_deny(const std::vector<const bridge::Scope*>& scopes, std::string_view key,
                 std::string_view value, web::GlobMode mode) {
  for (const bridge::Scope* scope : scopes)
    for (const auto& entry : scope->deny)
      if (entry_matches(entry, key, value, mode)) return true;
  return false;
}

// A deny entry in any scope overrides an allow entry in any other, so a value the global scope
// denies stays denied even if the command scope allows it. An empty list of scopes allows nothing.
bool scopes_allow(const std::vector<const bridge::Scope*>& scopes, std::string_view key,
                  std::string_view value, web::GlobMode mode) {
  if (scopes_deny(scopes, key, value, mode)) return false;
  for (const bridge::Scope* scope : scopes)
    for (const auto& entry : scope->allow)
      if (entry_matches(entry, key, value, mode)) return true;
  return false;
}

}  // namespace lindevaart::services
