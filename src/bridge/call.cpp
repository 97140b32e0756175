/*
 * Classifies call origins, builds ok replies and reads page JSON. A cheap bracket scan runs before
 * the parser, so too-deep nesting is refused without recursion.
 */
#include "bridge/call.h"

#include "web/url.h"

namespace lindevaart::bridge {

Origin classify_origin(std::string_view url) {
  auto parsed = web::Url::parse(url);
  if (!parsed) return {Origin::Kind::Remote, std::string(url)};
  if (parsed->scheme() == "zelto" && parsed->host() == "localhost")
    return {Origin::Kind::Local, std::string(LocalOrigin)};
  return {Origin::Kind::Remote, parsed->href()};
}

CallReply CallReply::ok(const Json& value) {
  try {
    // dump with the default error handler throws on strings that are not valid UTF-8, and the
    // catch turns that into an error reply.
    return {OkJson{value.dump()}};
  } catch (const std::exception& e) {
    return error(e.what());
  }
}

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Whether brackets outside strings nest deeper than `limit`. Runs before the
// parser, over text that may not be JSON at all.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<Json> parse_page_json(std::string_view text) {
  if (nests_deeper_than(text, MaxJsonDepth)) return fail(std::string(JsonTooDeep));
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace lindevaart::bridge
