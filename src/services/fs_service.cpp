/*
 * Serves the page's file commands "open", "write" and "write_file". Each path argument is
 * resolved, then checked by path_allowed against the command and global scopes and against the
 * run-time list the save panel fills. "open" stores the open file in the calling webview's
 * resource table and returns its id. "write" writes bytes to such a file by id. "write_file" opens
 * and writes in one call, taking its path and options from request headers.
 */
#include "services/fs_service.h"

#include <limits>

#include "config/shell_config.h"
#include "services/file_path.h"
#include "services/open_file.h"
#include "services/scope.h"
#include "shell/app.h"
#include "web/percent.h"

namespace lindevaart::services {
namespace {

using bridge::CommandCall;
using bridge::Json;
using bridge::Reply;
using platform::Bytes;

// A JSON integer from 0 to `max` (parsed JSON keeps non-negative numbers as
// unsigned, values built in code as signed: both count).
std::optional<std::uint64_t> unsigned_number(const Json& value, std::uint64_t max) {
  // With a max of 255, the value 255 passes while 256 and -1 give nothing. A value of any other
  // type gives nothing.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return number <= max ? std::optional(number) : std::nullopt;
  }
  if (value.is_number_integer()) {
    // The sign is checked before the cast, so -1 cannot wrap to 2^64 - 1 and pass.
    const auto number = value.get<std::int64_t>();
    return number >= 0 && static_cast<std::uint64_t>(number) <= max
               ? std::optional(static_cast<std::uint64_t>(number))
               : std::nullopt;
  }
  return std::nullopt;
}

// An array of byte values (0 to 255) as bytes; nothing for anything else.
std::optional<Bytes> byte_array(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  Bytes bytes;
  // One element out of range drops the whole array rather than truncating it.
  bytes.reserve(value.size());
  for (const Json& element : value) {
    const auto byte = unsigned_number(element, 255);
    if (!byte) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  return bytes;
}

std::string arg_error(const CommandCall& call, std::string_view key, std::string_view message) {
  return bridge::detail::invalid_arg(call.command, key, message).message;
}

class FsService final : public bridge::Service {
 public:
  std::string_view name() const override { return "fs"; }

  Result<void> initialise(shell::App& app, const Json*) override {
    m_allowed = shared_allowed_paths(app.state());
    return {};
  }

  bool has_command(std::string_view command) const override {
    return command == "open" || command == "write" || command == "write_file";
  }

  void handle(shell::App& app, CommandCall call, Reply reply) override {
    // Any command other than "open" and "write" is handled as write_file. This relies on
    // has_command admitting only these three.
    Result<Json> result = call.command == "open"    ? open(app, call)
                          : call.command == "write" ? write(app, call)
                                                    : write_file(app, call);
    if (result) reply.ok(*result);
    else reply.error(std::move(result.error().message));
  }

 private:
  // The absolute path of a path argument, if the scopes allow it.
  Result<std::string> allowed_path(shell::App& app, const CommandCall& call, std::string_view text,
                                   std::optional<std::int64_t> base_dir) {
    std::optional<platform::StandardDirectory> base;
    // An unknown number leaves base empty, so the path resolves against the working directory.
    // open rejects such a number itself beforehand, while write_file does not.
    if (base_dir) base = base_directory(*base_dir);
    auto path = resolve_path(app.platform(), app.config().identifier, text, base);
    if (!path) return path;
    // The check runs on the resolved absolute normal path, which is the form
    // AllowedPaths::contains expects.
    if (!path_allowed(call, *m_allowed, *path)) return fail("forbidden path: " + *path);
    return path;
  }

  Result<Json> open(shell::App& app, const CommandCall& call) {
    auto text = call.arg<std::string>("path");
    if (!text) return std::unexpected(text.error());
    OpenOptions options;
    options.read = true;
    if (const Json* given = bridge::detail::member(call.body, "options");
        given != nullptr && !given->is_null()) {
      auto parsed = open_options(*given);
      if (!parsed) return fail(arg_error(call, "options", parsed.error().message));
      // For example, a baseDir of 24 is rejected here rather than falling back to the working
      // directory.
      if (parsed->base_dir && !base_directory(*parsed->base_dir))
        return fail(arg_error(call, "options",
                              "invalid value: " + std::to_string(*parsed->base_dir) +
                                  ", expected a base directory number from 1 to 23"));
      // Given options replace the defaults entirely, including the read flag.
      options = *parsed;
    }
    auto path = allowed_path(app, call, *text, options.base_dir);
    if (!path) return std::unexpected(path.error());
    auto fd = open_path(*path, options);
    if (!fd)
      return fail("failed to open file at path: " + *path + " with error: " + fd.error().message);
    // The returned number is the file's id in this webview's table, and write later takes it as
    // rid.
    const auto table = app.resources(call.webview_label);
    if (!table) return fail("webview not found: " + call.webview_label);
    return Json(table->add(std::make_shared<OpenFile>(std::move(*fd))));
  }

  Result<Json> write(shell::App& app, const CommandCall& call) {
    const Json* rid = bridge::detail::member(call.body, "rid");
    if (rid == nullptr) return std::unexpected(bridge::detail::missing_key(call.command, "rid"));
    // rid is limited to 0 through 4294967295, so the cast below never truncates.
    const auto id = unsigned_number(*rid, std::numeric_limits<std::uint32_t>::max());
    if (!id) return fail(arg_error(call, "rid", "expected a resource id (unsigned 32-bit number)"));
    const Json* data = bridge::detail::member(call.body, "data");
    if (data == nullptr) return std::unexpected(bridge::detail::missing_key(call.command, "data"));
    const auto bytes = byte_array(*data);
    if (!bytes) return fail(arg_error(call, "data", "expected an array of byte values (0 to 255)"));

    const auto table = app.resources(call.webview_label);
    // A missing table and an id the table does not give back as an OpenFile end in the same
    // invalid-id error.
    const auto file = table ? table->get<OpenFile>(static_cast<std::uint32_t>(*id)) : nullptr;
    if (!file) return fail("The resource id " + std::to_string(*id) + " is invalid.");
    auto written = file->write_once(*bytes);
    if (!written)
      return fail("failed to write bytes to file with error: " + written.error().message);
    return Json(*written);
  }

  Result<Json> write_file(shell::App& app, CommandCall& call) {
    Bytes bytes;
    // A raw byte body is moved in. A JSON body must be an array of byte values.
    if (auto* raw = std::get_if<Bytes>(&call.body)) {
      bytes = std::move(*raw);  // the body can be large: never copied
    } else if (auto array = byte_array(std::get<Json>(call.body))) {
      bytes = std::move(*array);
    } else {
      return fail("unexpected invoke body");
    }

    const std::string* header = call.headers.find("path");
    if (header == nullptr) return fail("missing file path");
    // The path header is percent-encoded, and the decoded text must be valid UTF-8, so a lone
    // "%FF" fails here.
    const std::string text = web::percent_decode(*header);
    if (!web::is_valid_utf8(text)) return fail("path is not a valid UTF-8");

    const OpenOptions options =
        write_file_options(call.headers.find("options")).value_or(default_write_file_options());
    auto path = allowed_path(app, call, text, options.base_dir);
    if (!path) return std::unexpected(path.error());
    auto fd = open_path(*path, options);
    if (!fd)
      return fail("failed to open file at path: " + *path + " with error: " + fd.error().message);
    // Unlike open, no resource is registered, so the descriptor stays local to this call.
    if (auto written = write_all(fd->get(), bytes); !written)
      return fail("failed to write bytes to file at path: " + *path +
                  " with error: " + written.error().message);
    return Json();
  }

  std::shared_ptr<AllowedPaths> m_allowed;
};

}  // namespace

// The fs and dialog services both call this, and each gets the one stored list whichever
// initialises first, so a path the save panel adds is seen by path_allowed.
std::shared_ptr<AllowedPaths> shared_allowed_paths(shell::StateRegistry& state) {
  state.put(std::make_shared<AllowedPaths>());  // kept only by the first caller
  return state.get<AllowedPaths>();
}

bool path_allowed(const CommandCall& call, const AllowedPaths& runtime, const std::string& path) {
  const std::vector<const bridge::Scope*> scopes = {&call.command_scope, &call.global_scope};
  // A deny in either scope wins over everything, even a path the user chose in the save panel.
  // Otherwise the run-time list or an allow in either scope admits the path.
  if (scopes_deny(scopes, "path", path, web::GlobMode::Path)) return false;
  return runtime.contains(path) || scopes_allow(scopes, "path", path, web::GlobMode::Path);
}

std::unique_ptr<bridge::Service> make_fs_service() { return std::make_unique<FsService>(); }

}  // namespace lindevaart::services
