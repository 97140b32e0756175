/*
 * Restarts the application by starting its executable again, detached, with this process's
 * arguments. When the executable sits in the Contents/MacOS folder of an application bundle, the
 * name to start is read through libplist from the bundle's Info.plist. That name is read at
 * restart time, so it comes from whatever bundle is then at that path.
 */
#include "update/relauncher.h"

#include <plist/plist.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>

#include "platform/process_arguments.h"
#include "support/log.h"
#include "update/process.h"

namespace lindevaart::update {
namespace {

constexpr std::string_view LogSource = "zelto";

struct PlistDeleter {
  // Lets a unique_ptr own a plist tree, so plist_free runs on every return path.
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The text of CFBundleExecutable in an Info.plist (XML or binary form).
std::optional<std::string> bundle_executable(const std::filesystem::path& info_plist) {
  std::ifstream file(info_plist, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // plist_from_memory takes a 32-bit length, so a larger file is refused instead of being cut
  // short, and an empty file has nothing to parse.
  if (data.empty() || data.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &raw);
  PlistPtr root(raw);
  // A parse failure leaves raw null, which is caught here together with a root that is not a
  // dictionary.
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  plist_t node = plist_dict_get_item(root.get(), "CFBundleExecutable");
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  if (text == nullptr || length == 0) return std::nullopt;
  return std::string(text, length);
}

}  // namespace

std::string relaunch_executable(const std::string& running) {
  const std::filesystem::path executable(running);
  const auto macos = executable.parent_path();
  const auto contents = macos.parent_path();
  // For /A.app/Contents/MacOS/old with CFBundleExecutable set to new, the result is
  // /A.app/Contents/MacOS/new; a path outside such a folder, or a plist without that name, gives
  // running unchanged.
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return running;
  auto name = bundle_executable(contents / "Info.plist");
  if (!name) return running;
  return (macos / *name).string();
}

Result<pid_t> relaunch(const std::string& running, const std::vector<std::string>& arguments) {
  const std::string executable = relaunch_executable(running);
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 1);
  argv.push_back(executable);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto started = spawn_detached(executable, argv);
  if (!started) log::error(LogSource, "failed to restart app: " + started.error().message);
  return started;
}

Result<pid_t> relaunch() {
  auto running = current_executable();
  if (!running) {
    log::error(LogSource, "failed to restart app: " + running.error().message);
    return std::unexpected(running.error());
  }
  auto arguments = platform::process_arguments();
  // The first entry is the program name, which relaunch(running, arguments) supplies itself.
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return relaunch(*running, arguments);
}

}  // namespace lindevaart::update
