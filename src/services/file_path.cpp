/*
 * Turns a path argument of the file commands into an absolute, lexically normal path. A "file:"
 * URL is reduced to its local path, a base-directory kind prefixes its standard folder, and a path
 * that is still relative is made absolute against the working directory.
 */
#include "services/file_path.h"

#include <filesystem>

#include "web/percent.h"
#include "web/url.h"

namespace lindevaart::services {
namespace {

namespace fs = std::filesystem;
using platform::StandardDirectory;

bool starts_with_file_scheme(std::string_view text) {
  constexpr std::string_view Scheme = "file:";
  if (text.size() < Scheme.size()) return false;
  for (std::size_t i = 0; i < Scheme.size(); ++i) {
    // Only ASCII upper-case letters are folded, by adding 32, so "FILE:" and "File:" match. Any
    // other text is taken as a plain path.
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != Scheme[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<StandardDirectory> base_directory(std::int64_t number) {
  return platform::standard_directory_from_number(number);
}

Result<std::string> path_from_argument(std::string_view text) {
  if (!starts_with_file_scheme(text)) return std::string(text);
  const auto url = web::Url::parse(text);
  if (!url || url->scheme() != "file") return fail("invalid file URL: " + std::string(text));
  // Only this machine's files: "file:///p" or "file://localhost/p".
  if (const std::string host = url->hostname(); !host.empty() && host != "localhost")
    return fail("file URL names another host: " + std::string(text));
  // The result is the decoded path, so a "%20" in the URL becomes a space.
  return web::percent_decode(url->pathname());
}

Result<std::string> resolve_path(const platform::Platform& platform, std::string_view identifier,
                                 std::string_view text, std::optional<StandardDirectory> base) {
  auto argument = path_from_argument(text);
  if (!argument) return std::unexpected(argument.error());
  fs::path path(*argument);
  if (base) {
    const auto directory = platform.standard_directory(*base, identifier);
    // A base kind for which the system has no folder fails the whole request.
    if (!directory) return fail("unknown path");
    path = fs::path(*directory) / path;  // an absolute `path` stays as it is
  }
  if (path.is_relative()) {
    std::error_code ec;
    // A relative path resolves against the process's working directory at the time of the call.
    path = fs::absolute(path, ec);
    if (ec) return fail(ec.message());
  }
  return path.lexically_normal().string();
}

}  // namespace lindevaart::services
