#pragma once
// Which page may call which command: the authorization table, built once from
// the capability definitions and read-only afterwards.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"
#include "bridge/remote_pattern.h"
#include "bridge/service.h"
#include "support/error.h"
#include "web/glob.h"

namespace lindevaart::bridge {

// One entry of a scope: a JSON object such as {"path": "**"} (file service)
// or {"url": "https://*"} (opener service).
using ScopeEntry = Json;

struct CommandGrant {
  // Nothing: the local origin; else the remote origins the pattern accepts.
  std::optional<RemotePattern> remote;
  std::vector<web::Glob> windows;   // label globs of the calling window
  std::vector<web::Glob> webviews;  // label globs of the calling webview
  std::optional<std::uint64_t> scope_id;

  [[nodiscard]] bool is_local() const { return !remote.has_value(); }
};

// ---------------------------------------------------------------- definitions

// Commands of one service granted together, optionally with entries of a
// command scope (for exactly these grants) and of the service's global scope.
struct PermissionDefinition {
  std::string service;
  std::vector<std::string> commands;  // names inside the service
  std::vector<ScopeEntry> command_scope_allow;
  std::vector<ScopeEntry> global_scope_allow;
};

// A capability: the windows and webviews it applies to (label globs), the
// origins (local, and remote URL pattern texts) and its permissions.
struct CapabilityDefinition {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = false;
  std::vector<std::string> remote_urls;
  std::vector<PermissionDefinition> permissions;
};

// ---------------------------------------------------------------- the table

class CapabilityTable {
 public:
  // Resolves the definitions in order: one grant per command and per origin
  // context (local first, then the remote patterns in order). Command scopes
  // get ids from 1 in order of appearance. Fails when a pattern or glob text
  // does not parse.
  [[nodiscard]] static Result<CapabilityTable> resolve(
      const std::vector<CapabilityDefinition>& definitions);

  CapabilityTable() = default;
  CapabilityTable(CapabilityTable&&) noexcept = default;
  CapabilityTable& operator=(CapabilityTable&&) = delete;

  // The grants of `command` that match the origin and the window or webview
  // label, in table order; empty when none does.
  [[nodiscard]] std::vector<const CommandGrant*> authorize(std::string_view command,
                                                           std::string_view window_label,
                                                           std::string_view webview_label,
                                                           const Origin& origin) const;

  // The union of the command scopes the grants refer to.
  [[nodiscard]] Scope command_scope(const std::vector<const CommandGrant*>& grants) const;
  // The global scope of a service (empty when it has none).
  [[nodiscard]] Scope global_scope(std::string_view service) const;

  [[nodiscard]] const std::map<std::string, std::vector<CommandGrant>, std::less<>>& allowed()
      const {
    return m_allowed;
  }
  [[nodiscard]] const std::map<std::string, std::vector<CommandGrant>, std::less<>>& denied()
      const {
    return m_denied;
  }
  [[nodiscard]] const std::map<std::uint64_t, Scope>& command_scopes() const {
    return m_command_scopes;
  }
  [[nodiscard]] const std::map<std::string, Scope, std::less<>>& global_scopes() const {
    return m_global_scopes;
  }

 private:
  // Never changed after creation: calls on any thread read it without a lock.
  std::map<std::string, std::vector<CommandGrant>, std::less<>> m_allowed;
  // Nothing is denied in this application; kept so the table has its full shape.
  std::map<std::string, std::vector<CommandGrant>, std::less<>> m_denied;
  std::map<std::uint64_t, Scope> m_command_scopes;
  std::map<std::string, Scope, std::less<>> m_global_scopes;
};

}  // namespace lindevaart::bridge
