#pragma once
// A page call as the native side sees it, and its answer.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "support/error.h"

namespace lindevaart::bridge {

using Json = nlohmann::json;
using platform::Bytes;

// The body of a call: a JSON value, or raw bytes.
using CallBody = std::variant<Json, Bytes>;

// The caller's origin: the shell's own content, or a remote URL kept whole.
struct Origin {
  enum class Kind { Local, Remote } kind = Kind::Remote;
  std::string url;  // serialized URL (remote), "zelto://localhost" (local)
};

// The shell's own content origin.
inline constexpr std::string_view LocalOrigin = "zelto://localhost";

// Local for the local content origin (same scheme and host) and addresses
// under it; remote, with the URL serialized, for anything else. A text that
// is not a URL is remote and kept as it is (it matches no remote grant).
[[nodiscard]] Origin classify_origin(std::string_view url);

struct PageCall {
  std::string command;   // full name, "plugin:fs|write_file"
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string origin;    // Origin header (scheme transport) or page address
  CallBody body;
  platform::Headers headers;
  std::string invoke_key;
};

// Ok with JSON text or raw bytes, or an error with a JSON value.
struct CallReply {
  struct OkJson { std::string json; };
  struct OkBytes { Bytes bytes; };
  struct Failure { Json value; };
  std::variant<OkJson, OkBytes, Failure> result;

  // A value that cannot be serialised (a string that is not UTF-8) becomes an
  // error reply with the serialiser's message.
  static CallReply ok(const Json& value);
  static CallReply raw(Bytes bytes) { return {OkBytes{std::move(bytes)}}; }
  static CallReply error(std::string message) { return {Failure{Json(std::move(message))}}; }
  [[nodiscard]] bool is_ok() const { return !std::holds_alternative<Failure>(result); }
};

// JSON text of a value; bytes that are not UTF-8 inside strings become
// U+FFFD instead of failing.
[[nodiscard]] std::string to_json_text(const Json& value);

// How deeply arrays and objects from a page may nest. Copying and writing a
// JSON value recurse once per level, so a value nested a million levels deep
// would exhaust the stack; common JSON readers stop at the same depth.
inline constexpr std::size_t MaxJsonDepth = 128;
inline constexpr std::string_view JsonTooDeep = "recursion limit exceeded";

// Parses JSON text from a page: the parser's message on a syntax error,
// `JsonTooDeep` when arrays and objects nest deeper than `MaxJsonDepth`.
[[nodiscard]] Result<Json> parse_page_json(std::string_view text);

}  // namespace lindevaart::bridge
