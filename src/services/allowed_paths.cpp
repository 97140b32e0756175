/*
 * A mutex-guarded, duplicate-free list of normalised paths, searched linearly on each call.
 */
#include "services/allowed_paths.h"

#include <algorithm>
#include <filesystem>

namespace lindevaart::services {

void AllowedPaths::add(std::string_view path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  std::lock_guard lock(m_mutex);
  if (std::find(m_paths.begin(), m_paths.end(), normal) == m_paths.end())
    m_paths.push_back(std::move(normal));
}

bool AllowedPaths::contains(std::string_view path) const {
  std::lock_guard lock(m_mutex);
  // Nothing is normalised here, so "a/./b" does not match an added "a/b" unless the caller
  // normalises it first.
  return std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end();
}

}  // namespace lindevaart::services
