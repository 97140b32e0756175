/*
 * Builds the "path" service from commands that take their arguments from the page call and answer
 * with lexically normalised path strings. Most commands only work on the text. resolve_directory
 * asks the platform for a standard directory, and resolve starts from the current directory.
 */
#include <filesystem>
#include <optional>

#include "bridge/builtin_services.h"
#include "bridge/command_service.h"
#include "bridge/page_scripts.h"
#include "config/shell_config.h"
#include "shell/app.h"

namespace lindevaart::bridge {
namespace {

namespace fs = std::filesystem;

// `text` without trailing separators; "/" stays.
std::string without_trailing_separators(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Lexically normal form without a trailing separator ("a/b/../c/" -> "a/c").
std::string normal(const fs::path& path) {
  // Stripping the separator after normalising keeps answers uniform, so "a/c/" answers "a/c". An
  // empty path gives an empty text, which answers ".".
  std::string text = without_trailing_separators(path.lexically_normal().string());
  return text.empty() ? "." : text;
}

fs::path joined(const std::vector<std::string>& parts) {
  fs::path path;
  // operator/= replaces the path when a part is absolute, so ["a", "/b", "c"] joins to "/b/c".
  for (const auto& part : parts) path /= part;
  return path;
}

using PathFunction = std::function<Json(const fs::path&)>;

// A command that takes one "path" argument and answers `compute(path)`.
CommandService::Handler on_path(PathFunction compute) {
  return [compute = std::move(compute)](shell::App&, const CommandCall& call, Reply& reply) {
    auto path = arg_or_reply<std::string>(call, "path", reply);
    if (!path) return;
    reply.ok(compute(fs::path(*path)));
  };
}

}  // namespace

std::unique_ptr<Service> make_path_service() {
  auto service = std::make_unique<CommandService>("path", path_script());

  service->on("resolve_directory", [](shell::App& app, const CommandCall& call, Reply& reply) {
    auto number = arg_or_reply<std::uint32_t>(call, "directory", reply);
    if (!number) return;
    // The result has two levels: the outer one is tested for a usable argument, and the inner one
    // is whether the page gave a path at all.
    auto path = optional_arg_or_reply<std::string>(call, "path", reply);
    if (!path) return;
    // The page sends the directory as a number. A number with no standard directory ends with an
    // invalid-args error that names it.
    auto kind = platform::standard_directory_from_number(*number);
    if (!kind) {
      reply.error(detail::invalid_arg(call.command, "directory",
                                      "unknown directory " + std::to_string(*number))
                      .message);
      return;
    }
    auto base = app.platform().standard_directory(*kind, app.config().identifier);
    if (!base) {
      reply.error("unknown path");
      return;
    }
    // An absolute path argument replaces the base through fs::path's operator/, so base "/x" with
    // path "/y" answers "/y".
    reply.ok(normal(path->has_value() ? fs::path(*base) / **path : fs::path(*base)));
  });

  service->on("resolve", [](shell::App&, const CommandCall& call, Reply& reply) {
    auto paths = arg_or_reply<std::vector<std::string>>(call, "paths", reply);
    if (!paths) return;
    std::error_code error;
    fs::path path = fs::current_path(error);
    // Parts go onto the current directory, and an absolute part starts over from itself, so ["/a",
    // "b", ".."] answers "/a".
    for (const auto& part : *paths) path /= part;
    reply.ok(normal(path));
  });

  service->on("join", [](shell::App&, const CommandCall& call, Reply& reply) {
    auto paths = arg_or_reply<std::vector<std::string>>(call, "paths", reply);
    if (!paths) return;
    reply.ok(normal(joined(*paths)));
  });

  service->on("normalize", on_path([](const fs::path& path) { return Json(normal(path)); }));
  service->on("dirname", on_path([](const fs::path& path) {
    // Trailing separators are stripped first so that "a/b/" gives "a" rather than "a/b". A bare
    // name has an empty parent and answers ".".
    const fs::path parent = fs::path(without_trailing_separators(path.string())).parent_path();
    return Json(parent.empty() ? "." : parent.string());
  }));
  service->on("extname", on_path([](const fs::path& path) {
    // Only the last extension counts: "x/a.tar.gz" gives ".gz", and ".profile" gives an empty
    // string.
    return Json(path.filename().extension().string());
  }));
  service->on("is_absolute", on_path([](const fs::path& path) { return Json(path.is_absolute()); }));

  service->on("basename", [](shell::App&, const CommandCall& call, Reply& reply) {
    auto path = arg_or_reply<std::string>(call, "path", reply);
    if (!path) return;
    auto ext = optional_arg_or_reply<std::string>(call, "ext", reply);
    if (!ext) return;
    std::string name = fs::path(without_trailing_separators(*path)).filename().string();
    // The suffix is cut only when the name is longer than it, so basename("a.txt", "a.txt") keeps
    // "a.txt".
    if (ext->has_value() && name.size() > (*ext)->size() && name.ends_with(**ext))
      name.resize(name.size() - (*ext)->size());
    reply.ok(name);
  });

  return service;
}

}  // namespace lindevaart::bridge
