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
    return {OkJson{value.dump()}};
  } catch (const std::exception& e) {
    return error(e.what());
  }
}

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace lindevaart::bridge
