/*
 * Parses JSON text with nlohmann's callback parser and records every key that an object repeats,
 * together with the chain of keys leading to that object. A bracket count over the raw text
 * refuses deep nesting before the parser runs. While parsing, a stack of Frame records mirrors the
 * open objects and arrays: start events push a frame, end events pop one, and key events check the
 * top frame's key set.
 */
#include "update/json_document.h"

#include <set>

namespace lindevaart::update {
namespace {

// Brackets outside strings, counted without parsing.
bool nests_deeper_than(std::string_view text, int limit) {
  // Depth rises at each opening bracket outside a string and falls at each closing one, so with a
  // limit of 128 the 129th unclosed bracket returns true at once.
  int depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

struct Frame {
  bool is_object = false;
  std::string name;  // the key under which the parent holds it, "[]" in an array
  std::set<std::string, std::less<>> keys;
  std::string last_key;
};

}  // namespace

bool JsonDocument::has_duplicate(const std::vector<std::string>& object_path,
                                 std::string_view key) const {
  for (const auto& d : duplicates)
    if (d.key == key && d.object_path == object_path) return true;
  return false;
}

std::expected<JsonDocument, std::string> parse_json_document(std::string_view text) {
  if (nests_deeper_than(text, MaxJsonDepth)) return std::unexpected(std::string("recursion limit exceeded"));
  JsonDocument document;
  std::vector<Frame> frames;
  auto open = [&](bool is_object) {
    Frame frame;
    frame.is_object = is_object;
    // A new frame takes the key its parent object was last given, which the key event set just
    // before this value began; a child of an array is named "[]".
    if (!frames.empty()) frame.name = frames.back().is_object ? frames.back().last_key : "[]";
    frames.push_back(std::move(frame));
  };
  auto path = [&] {
    std::vector<std::string> names;
    // Counting starts at 1 because the root frame has no name, so a duplicate in the root object
    // gets an empty path.
    for (std::size_t i = 1; i < frames.size(); ++i) names.push_back(frames[i].name);
    return names;
  };
  using Event = nlohmann::json::parse_event_t;
  auto watch = [&](int, Event event, nlohmann::json& parsed) {
    switch (event) {
      case Event::object_start: open(true); break;
      case Event::array_start: open(false); break;
      case Event::object_end:
      case Event::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case Event::key:
        if (!frames.empty() && parsed.is_string()) {
          auto& frame = frames.back();
          frame.last_key = parsed.get<std::string>();
          if (!frame.keys.insert(frame.last_key).second)
            document.duplicates.push_back({path(), frame.last_key});
        }
        break;
      case Event::value: break;
    }
    return true;
  };
  try {
    document.value = nlohmann::json::parse(text.begin(), text.end(), watch);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory"));
  }
  return document;
}

}  // namespace lindevaart::update
