/*
 * Parses the page's save-panel options and serves "save": handle validates them, posts the panel
 * to the main thread and returns without waiting, and the panel's completion sends the reply. A
 * chosen path is added to the allowed-path list shared with the file service. That list is fetched
 * in initialise, which must run before handle.
 */
#include "services/dialog_service.h"

#include <filesystem>

#include "bridge/page_scripts.h"
#include "services/fs_service.h"
#include "shell/app.h"

namespace lindevaart::services {
namespace {

namespace fs = std::filesystem;
using bridge::Json;

// A missing key and JSON null both give an empty optional. Any other non-string value fails, with
// the key named in the message.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return fail(std::string("invalid type for `") + key + "`, expected a string");
  return std::optional<std::string>(it->get<std::string>());
}

// A filter needs a string name and an array of strings. One bad extension fails the whole filter,
// and extensions are kept as given.
Result<platform::FileFilter> file_filter(const Json& entry) {
  if (!entry.is_object()) return fail("invalid type for a filter, expected an object");
  const auto name = entry.find("name");
  const auto extensions = entry.find("extensions");
  if (name == entry.end() || !name->is_string()) return fail("a filter needs a `name` string");
  if (extensions == entry.end() || !extensions->is_array())
    return fail("a filter needs an `extensions` array");
  platform::FileFilter filter{name->get<std::string>(), {}};
  for (const Json& extension : *extensions) {
    if (!extension.is_string()) return fail("invalid type for an extension, expected a string");
    filter.extensions.push_back(extension.get<std::string>());
  }
  return filter;
}

class DialogService final : public bridge::Service {
 public:
  std::string_view name() const override { return "dialog"; }

  Result<void> initialise(shell::App& app, const Json*) override {
    m_allowed = shared_allowed_paths(app.state());
    return {};
  }

  std::optional<std::string> page_script() const override { return bridge::dialog_script(); }

  bool has_command(std::string_view command) const override { return command == "save"; }

  void handle(shell::App& app, bridge::CommandCall call, bridge::Reply reply) override {
    auto options = call.arg<Json>("options");
    if (!options) return reply.error(options.error().message);
    auto dialog = save_dialog_options(*options);
    if (!dialog) {
      return reply.error(
          bridge::detail::invalid_arg(call.command, "options", dialog.error().message).message);
    }
    // The panel lives on the main thread; this worker does not wait for the
    // user. The answer goes out from the panel's completion.
    auto shared_reply = std::make_shared<bridge::Reply>(std::move(reply));
    // The reply sits behind a shared pointer so the posted work and the completion callback can
    // both hold it. The window is looked up by label only when the work runs on the main thread.
    app.platform().post([&app, allowed = m_allowed, label = call.window_label,
                         dialog = std::move(*dialog), shared_reply]() mutable {
      app.platform().show_save_dialog(
          app.window(label), std::move(dialog),
          [allowed, shared_reply](std::optional<std::string> chosen) {
            // A cancel answers JSON null and adds nothing to the allowed paths.
            if (!chosen) return shared_reply->ok(Json());
            // The path is allowed before the reply goes out, so a file command the page sends on
            // receiving it already finds the path allowed.
            allowed->add(*chosen);
            shared_reply->ok(Json(*chosen));
          });
    });
  }

 private:
  std::shared_ptr<AllowedPaths> m_allowed;
};

}  // namespace

Result<platform::SaveDialogOptions> save_dialog_options(const Json& options) {
  if (!options.is_object()) return fail("invalid type: expected an object");
  platform::SaveDialogOptions dialog;
  auto title = optional_text(options, "title");
  if (!title) return std::unexpected(title.error());
  dialog.title = *title;
  // An absent or null filters value leaves the list empty. One malformed entry fails the whole
  // options object.
  if (const auto filters = options.find("filters"); filters != options.end() && !filters->is_null()) {
    if (!filters->is_array()) return fail("invalid type for `filters`, expected an array");
    for (const Json& entry : *filters) {
      auto filter = file_filter(entry);
      if (!filter) return std::unexpected(filter.error());
      dialog.filters.push_back(std::move(*filter));
    }
  }
  if (const auto create = options.find("canCreateDirectories");
      create != options.end() && !create->is_null()) {
    if (!create->is_boolean())
      return fail("invalid type for `canCreateDirectories`, expected a boolean");
    dialog.can_create_directories = create->get<bool>();
  }
  auto default_path = optional_text(options, "defaultPath");
  if (!default_path) return std::unexpected(default_path.error());
  // defaultPath is applied last and only when present. An empty string sets neither a folder nor a
  // name.
  if (*default_path) apply_default_path(dialog, **default_path);
  return dialog;
}

void apply_default_path(platform::SaveDialogOptions& dialog, std::string_view default_path) {
  const fs::path path = fs::path(default_path).lexically_normal();
  std::error_code ec;
  // An existing path that is not a regular file, such as a folder, opens the panel there with no
  // proposed name. An error from exists counts as the path not existing.
  if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) {
    dialog.directory = path.string();
    return;
  }
  // "a/b/" normalises to "a/b/": its name is that of the last real component.
  const fs::path file = path.has_filename() ? path : path.parent_path();
  // For example, "/home/u/report.txt" gives the folder "/home/u" and the name "report.txt". A lone
  // "docs/" gives only the name "docs".
  if (file.has_parent_path()) dialog.directory = file.parent_path().string();
  if (file.has_filename()) dialog.file_name = file.filename().string();
}

std::unique_ptr<bridge::Service> make_dialog_service() {
  return std::make_unique<DialogService>();
}

}  // namespace lindevaart::services
