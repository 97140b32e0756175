#include "platform/platform.h"

#include <algorithm>

namespace lindevaart::platform {
namespace {

// Header names are ASCII tokens (RFC 9110 §5.1); case folds only in ASCII.
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

Headers::Headers(std::initializer_list<std::pair<std::string, std::string>> entries)
    : m_entries(entries) {}

const std::string* Headers::find(std::string_view name) const {
  for (const auto& [key, value] : m_entries)
    if (same_name(key, name)) return &value;
  return nullptr;
}

void Headers::set(std::string name, std::string value) {
  // The first header of that name keeps its place; later ones go.
  bool placed = false;
  std::vector<std::pair<std::string, std::string>> kept;
  kept.reserve(m_entries.size() + 1);
  for (auto& entry : m_entries) {
    if (!same_name(entry.first, name)) {
      kept.push_back(std::move(entry));
    } else if (!placed) {
      kept.emplace_back(name, value);
      placed = true;
    }
  }
  if (!placed) kept.emplace_back(std::move(name), std::move(value));
  m_entries = std::move(kept);
}

void Headers::add(std::string name, std::string value) {
  m_entries.emplace_back(std::move(name), std::move(value));
}

}  // namespace lindevaart::platform
