/*
 * Wraps desktop services as Result-returning functions that keep no state of their own: opening a
 * URL with its default handler or a named program, revealing files through the session D-Bus,
 * running a shell command through pkexec, mapping StandardDirectory kinds to XDG paths, and
 * reading the process's launch arguments. The small helpers turn GLib's possibly null C strings
 * into optionals and find the folder of the running executable. show_in_file_manager is the one
 * function that calls another here: it falls back on open_with_default_handler when the file
 * manager cannot be reached.
 */
#include "platform/gtk/gtk_os.h"

#include <gio/gio.h>
#include <sys/wait.h>
#include <unistd.h>


#include "platform/gtk/gobject_ref.h"
#include "platform/process_arguments.h"

namespace lindevaart::platform::gtk {
namespace {

// A null pointer becomes nullopt, so callers can tell an unset value from an empty one.
std::optional<std::string> text(const gchar* value) {
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// g_get_user_special_dir returns null for a directory the user has not configured, which surfaces
// here as nullopt.
std::optional<std::string> special(GUserDirectory kind) {
  return text(g_get_user_special_dir(kind));
}

// If /proc/self/exe cannot be read, "/" is used, whose dirname is "/" again; /opt/app/bin/prog
// gives /opt/app/bin.
std::string executable_folder() {
  GText executable(g_file_read_link("/proc/self/exe", nullptr));
  GText folder(g_path_get_dirname(executable ? executable.get() : "/"));
  return folder.str();
}

}  // namespace

// The string_views are copied into std::string because every C call below needs a null-terminated
// string.
Result<void> open_with_default_handler(std::string_view url,
                                       std::optional<std::string_view> program) {
  const std::string target(url);
  GErrorBox error;
  if (program) {
    // The named program gets the URL as its one argument, detached.
    const std::string name(*program);
    const gchar* argv[] = {name.c_str(), target.c_str(), nullptr};
    // G_SPAWN_SEARCH_PATH lets `program` be a bare name looked up in PATH; the call returns once
    // the child has started, and the child's output is discarded.
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, nullptr, error.out()))
      return fail(error.message());
    return {};
  }
  if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, error.out()))
    return fail(error.message());
  return {};
}

// Every path must convert to a file URI, so one relative path fails the whole call before the bus
// is contacted; an empty list succeeds without doing anything.
Result<void> show_in_file_manager(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& path : paths) {
    GText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) return fail("not an absolute path: " + path);
    g_variant_builder_add(&uris, "s", uri.get());
  }
  // The URI array is followed by an empty string as ShowItems' second argument.
  GVariant* arguments = g_variant_new("(ass)", &uris, "");
  GErrorBox error;
  // Without a session bus, the code skips straight to the folder fallback below.
  auto bus = GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (bus) {
    // The freedesktop.org file manager interface selects the items.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", arguments, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    arguments = nullptr;  // consumed by the call
    if (reply) {
      g_variant_unref(reply);
      return {};
    }
  }
  // Non-null only when no bus connection was made, so the call above never took the value.
  if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
  // No file manager on the bus: open the folder holding the first item.
  GText folder(g_path_get_dirname(paths.front().c_str()));
  GText uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  return open_with_default_handler(uri ? uri.get() : "", std::nullopt);
}

// Blocks the caller until pkexec and the command have finished.
Result<void> run_as_administrator(const std::string& command) {
  // pkexec asks the user through polkit; the command goes to /bin/sh as one
  // argument, without another shell layer around it.
  const gchar* argv[] = {"pkexec", "/bin/sh", "-c", command.c_str(), nullptr};
  gint status = 0;
  GErrorBox error;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, nullptr, nullptr, &status, error.out()))
    return fail(error.message());
  // A normal exit is decoded from the wait status; anything else means a signal ended the process.
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == 0) return {};
    // pkexec's own statuses: 126 the user refused or dismissed the prompt,
    // 127 not authorised (or the helper is missing).
    if (code == 126) return fail("the administrator prompt was refused or dismissed");
    if (code == 127) return fail("the administrator rights were not granted");
    return fail("the command ended with status " + std::to_string(code));
  }
  return fail("the command was stopped by a signal");
}

// The App* kinds append `identifier` to the base folder: with data dir ~/.local/share and
// identifier "notes", AppLog is ~/.local/share/notes/logs. Data and LocalData give the same path,
// as do AppData and AppLocalData.
std::optional<std::string> xdg_directory(StandardDirectory kind, std::string_view identifier) {
  const std::string app(identifier);
  const std::string data = g_get_user_data_dir(), config = g_get_user_config_dir(),
                    cache = g_get_user_cache_dir(), home = g_get_home_dir();
  using D = StandardDirectory;
  switch (kind) {
    case D::Audio: return special(G_USER_DIRECTORY_MUSIC);
    case D::Cache: return cache;
    case D::Config: return config;
    case D::Data: case D::LocalData: return data;
    case D::Document: return special(G_USER_DIRECTORY_DOCUMENTS);
    case D::Download: return special(G_USER_DIRECTORY_DOWNLOAD);
    case D::Picture: return special(G_USER_DIRECTORY_PICTURES);
    case D::Public: return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    case D::Video: return special(G_USER_DIRECTORY_VIDEOS);
    case D::Desktop: return special(G_USER_DIRECTORY_DESKTOP);
    case D::Template: return special(G_USER_DIRECTORY_TEMPLATES);
    case D::Home: return home;
    case D::Temp: return std::string(g_get_tmp_dir());
    case D::Font: return data + "/fonts";
    case D::Executable: return home + "/.local/bin";
    case D::Runtime: return text(g_get_user_runtime_dir());
    // The bundle's resources sit beside its executable folder.
    case D::Resource: {
      // For /opt/App/bin/prog the executable folder is /opt/App/bin, its parent /opt/App, giving
      // /opt/App/Resources.
      GText contents(g_path_get_dirname(executable_folder().c_str()));
      return contents.str() + "/Resources";
    }
    case D::AppConfig: return config + "/" + app;
    case D::AppData: case D::AppLocalData: return data + "/" + app;
    case D::AppCache: return cache + "/" + app;
    case D::AppLog: return data + "/" + app + "/logs";
  }
  // Reached only for a value outside the enumerators.
  return std::nullopt;
}

std::vector<std::string> own_launch_arguments() {
  std::vector<std::string> arguments = process_arguments();
  // Drops the first element, which is the program itself; an empty list stays empty.
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program
  return arguments;
}

}  // namespace lindevaart::platform::gtk
