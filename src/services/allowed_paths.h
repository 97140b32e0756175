#pragma once
// The file service's run-time list of allowed paths: the paths the user chose
// in a save dialog. It only grows, lasts until exit and is never stored.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lindevaart::services {

class AllowedPaths {
 public:
  // Adds `path` in its lexically normal form.
  void add(std::string_view path);
  // Whether `path` (already normal) is one of the added paths.
  [[nodiscard]] bool contains(std::string_view path) const;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_paths;
};

}  // namespace lindevaart::services
