/*
 * Provides the "opener" service, which answers two commands. One hands an allowed URL, optionally
 * with a named program, to the platform. The other canonicalises file paths and asks the platform
 * to reveal them. handle dispatches on the command name and turns the Result into either an ok
 * reply with a null value or an error reply carrying the message. url_allowed checks the deny
 * entries of both scopes first and only then looks for an allowing entry. The service also
 * supplies the link-click page script unless it was built with Off.
 */
#include "services/opener_service.h"

#include <filesystem>

#include "bridge/page_scripts.h"
#include "services/scope.h"
#include "shell/app.h"

namespace lindevaart::services {
namespace {

using bridge::CommandCall;
using bridge::Json;

class OpenerService final : public bridge::Service {
 public:
  explicit OpenerService(LinkClickScript link_click) : m_link_click(link_click) {}

  std::string_view name() const override { return "opener"; }

  std::optional<std::string> page_script() const override {
    if (m_link_click == LinkClickScript::Off) return std::nullopt;
    return bridge::link_click_script();
  }

  bool has_command(std::string_view command) const override {
    return command == "open_url" || command == "reveal_item_in_dir";
  }

  // Any command other than open_url is treated as reveal_item_in_dir; has_command answers true
  // only for these two names.
  void handle(shell::App& app, CommandCall call, bridge::Reply reply) override {
    Result<void> done = call.command == "open_url" ? open_url(app, call) : reveal(app, call);
    if (done) reply.ok(Json());
    else reply.error(std::move(done.error().message));
  }

 private:
  // Argument errors come back unchanged. `program` is an optional inside a Result, so *program
  // tests whether it is present and **program is the name.
  static Result<void> open_url(shell::App& app, const CommandCall& call) {
    auto url = call.arg<std::string>("url");
    if (!url) return std::unexpected(url.error());
    auto program = call.optional_arg<std::string>("with");
    if (!program) return std::unexpected(program.error());
    if (!url_allowed(call, *url, *program))
      return fail("Not allowed to open url " + *url + (*program ? " with " + **program : ""));
    if (*program) return app.platform().open_url(*url, std::string_view(**program));
    return app.platform().open_url(*url, std::nullopt);
  }

  // Every path must resolve to an existing item. The first failure ends the call with its system
  // message, and nothing is revealed. Canonical resolution follows symlinks and removes "." and
  // ".." parts.
  static Result<void> reveal(shell::App& app, const CommandCall& call) {
    auto paths = call.arg<std::vector<std::string>>("paths");
    if (!paths) return std::unexpected(paths.error());
    std::vector<std::string> canonical;
    for (const std::string& path : *paths) {
      std::error_code ec;
      // An empty text would name the working directory; it names no item.
      auto resolved = path.empty() ? std::filesystem::path()
                                   : std::filesystem::canonical(path, ec);
      // An empty path gets a "no such file" error instead of being resolved.
      if (path.empty()) ec = std::make_error_code(std::errc::no_such_file_or_directory);
      if (ec) return fail(ec.message());
      canonical.push_back(resolved.string());
    }
    return app.platform().reveal_items(canonical);
  }

  LinkClickScript m_link_click;
};

}  // namespace

bool url_allowed(const CommandCall& call, std::string_view url,
                 const std::optional<std::string>& program) {
  const std::vector<const bridge::Scope*> scopes = {&call.command_scope, &call.global_scope};
  if (scopes_deny(scopes, "url", url, web::GlobMode::Text)) return false;
  for (const bridge::Scope* scope : scopes) {
    for (const Json& entry : scope->allow) {
      if (!entry_matches(entry, "url", url, web::GlobMode::Text)) continue;
      if (!program) return true;
      // A program is used only where an entry names it.
      if (entry.is_object()) {
        const auto app = entry.find("app");
        if (app != entry.end() && app->is_string() && app->get<std::string>() == *program)
          return true;
      }
    }
  }
  return false;
}

std::unique_ptr<bridge::Service> make_opener_service(LinkClickScript link_click) {
  return std::make_unique<OpenerService>(link_click);
}

}  // namespace lindevaart::services
