#pragma once
// JSON text read into a value, remembering what the value forgets: keys that
// an object gives more than once (the value keeps only the last).
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/expected.h"

namespace lindevaart::update {

struct JsonDocument {
  struct Duplicate {
    std::vector<std::string> object_path;  // keys from the root to the object; "[]" for array items
    std::string key;
  };

  nlohmann::json value;
  std::vector<Duplicate> duplicates;

  [[nodiscard]] bool has_duplicate(const std::vector<std::string>& object_path,
                                   std::string_view key) const;
};

// Nesting deeper than this is refused, so that no later walk over the value
// can exhaust the stack.
inline constexpr int MaxJsonDepth = 128;

// The parser's message on failure.
[[nodiscard]] std::expected<JsonDocument, std::string> parse_json_document(std::string_view text);

}  // namespace lindevaart::update
