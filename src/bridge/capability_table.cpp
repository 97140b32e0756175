/*
 * Turns capability definitions into a map from full command name to grants. Each grant pairs one
 * origin context with the capability's window and webview label globs and an optional
 * command-scope id. authorize looks up the command and filters its grants by origin and label. The
 * scope methods then gather the entries that the matching grants and the service point to. Only
 * resolve fills the table.
 */
#include "bridge/capability_table.h"

#include <algorithm>

#include "web/url.h"

namespace lindevaart::bridge {
namespace {

Result<std::vector<web::Glob>> compile_label_globs(const std::vector<std::string>& texts) {
  std::vector<web::Glob> globs;
  globs.reserve(texts.size());
  for (const auto& text : texts) {
    // Patterns compile in path mode; the first failure aborts the whole resolve, with the pattern
    // text in the message.
    auto glob = web::Glob::compile(text, web::GlobMode::Path);
    if (!glob) return fail("label pattern \"" + text + "\": " + glob.error().message);
    globs.push_back(std::move(*glob));
  }
  return globs;
}

bool any_matches(const std::vector<web::Glob>& globs, std::string_view label) {
  return std::any_of(globs.begin(), globs.end(),
                     [&](const web::Glob& glob) { return glob.matches(label); });
}

void append(std::vector<ScopeEntry>& to, const std::vector<ScopeEntry>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

Result<CapabilityTable> CapabilityTable::resolve(
    const std::vector<CapabilityDefinition>& definitions) {
  CapabilityTable table;
  std::uint64_t next_scope_id = 1;

  for (const auto& definition : definitions) {
    auto windows = compile_label_globs(definition.windows);
    if (!windows) return std::unexpected(windows.error());
    auto webviews = compile_label_globs(definition.webviews);
    if (!webviews) return std::unexpected(webviews.error());

    // The origin contexts of this capability, in grant order.
    std::vector<std::optional<RemotePattern>> contexts;
    // A capability with local set and two remote URLs yields three contexts, so each of its
    // commands gets three grants that share the label globs and the scope id.
    if (definition.local) contexts.emplace_back(std::nullopt);
    for (const auto& url : definition.remote_urls) {
      auto pattern = RemotePattern::parse(url);
      if (!pattern) return std::unexpected(pattern.error());
      contexts.emplace_back(std::move(*pattern));
    }

    for (const auto& permission : definition.permissions) {
      std::optional<std::uint64_t> scope_id;
      // One id per permission that has command-scope entries, shared by every grant it creates;
      // permissions without entries get no id.
      if (!permission.command_scope_allow.empty()) {
        scope_id = next_scope_id++;
        table.m_command_scopes[*scope_id].allow = permission.command_scope_allow;
      }
      // Global entries accumulate per service across all permissions and capabilities.
      if (!permission.global_scope_allow.empty())
        append(table.m_global_scopes[permission.service].allow, permission.global_scope_allow);

      for (const auto& command : permission.commands) {
        auto& grants = table.m_allowed["plugin:" + permission.service + "|" + command];
        for (const auto& context : contexts)
          grants.push_back(CommandGrant{context, *windows, *webviews, scope_id});
      }
    }
  }
  return table;
}

std::vector<const CommandGrant*> CapabilityTable::authorize(std::string_view command,
                                                            std::string_view window_label,
                                                            std::string_view webview_label,
                                                            const Origin& origin) const {
  std::vector<const CommandGrant*> matching;
  auto entry = m_allowed.find(command);
  if (entry == m_allowed.end()) return matching;

  // The remote origin is parsed once for all grants; a text that is not a
  // URL matches no remote pattern.
  std::optional<web::Url> remote_url;
  if (origin.kind == Origin::Kind::Remote) {
    if (auto parsed = web::Url::parse(origin.url)) remote_url = std::move(*parsed);
  }

  for (const auto& grant : entry->second) {
    const bool context_matches =
        grant.is_local() ? origin.kind == Origin::Kind::Local
                         : remote_url.has_value() && grant.remote->matches(*remote_url);
    if (!context_matches) continue;
    // The label check passes when the webview label matches a webview glob or the window label
    // matches a window glob, so a capability listing only windows admits every webview in them.
    if (any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label))
      matching.push_back(&grant);
  }
  return matching;
}

Scope CapabilityTable::command_scope(const std::vector<const CommandGrant*>& grants) const {
  Scope scope;
  std::vector<std::uint64_t> seen;
  for (const CommandGrant* grant : grants) {
    // Grants from one permission share an id, and a remote URL matching two patterns of one
    // capability matches two such grants; the seen list adds each scope's entries only once.
    if (!grant->scope_id || std::find(seen.begin(), seen.end(), *grant->scope_id) != seen.end())
      continue;
    seen.push_back(*grant->scope_id);
    auto it = m_command_scopes.find(*grant->scope_id);
    if (it == m_command_scopes.end()) continue;
    append(scope.allow, it->second.allow);
    append(scope.deny, it->second.deny);
  }
  return scope;
}

Scope CapabilityTable::global_scope(std::string_view service) const {
  auto it = m_global_scopes.find(service);
  return it == m_global_scopes.end() ? Scope{} : it->second;
}

}  // namespace lindevaart::bridge
