#include "config/local_content.h"

#include <array>

#include "web/mime_sniff.h"
#include "web/percent.h"
#include "web/url.h"

namespace lindevaart::config {
namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
  // 0xF0 and above start 4 bytes, 0xE0 to 0xEF start 3, 0xC0 to 0xDF start 2; anything lower,
  // continuation bytes included, counts as 1.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string lossy(const Bytes& bytes) {
  return web::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::string webview_origin(std::string_view page_url) {
  const auto url = web::Url::parse(page_url);
  // A URL that fails to parse also gets "null".
  if (!url || url->scheme() == "data" || url->hostname().empty()) return "null";
  return std::string(url->scheme()) + "://" + url->host();
}

std::string requested_path(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view path;
  // A URL outside the base leaves the path empty, which ends as "index.html".
  if (url.starts_with(LocalContentBase)) path = url.substr(LocalContentBase.size());
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = web::utf8_lossy(web::percent_decode(path));
  if (decoded.empty()) return "index.html";
  // Drops the whole first character rather than one byte: "/app" becomes "app".
  decoded.erase(0, std::min(decoded.size(), sequence_length(decoded.front())));
  return decoded;
}

std::string content_type_for(std::string_view path, const Bytes& bytes) {
  // SVG files skip sniffing and take their type from the extension; a sniffed "text/plain" also
  // falls through to the extension.
  if (!path.ends_with(".svg")) {
    const auto sniffed = web::match_signature(bytes, web::SniffScriptable::Yes);
    if (sniffed && *sniffed != "text/plain") return std::string(*sniffed);
  }
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  return std::string(web::content_type_for_extension(path.substr(dot + 1)));
}

platform::SchemeResponse answer_local_content(const AssetMap& assets, std::string_view url,
                                              const std::string& origin) {
  const std::string path = requested_path(url);
  // A request for "about" tries "/about", "/about.html", "/about/index.html" and then
  // "/index.html".
  const std::array<std::string, 4> names = {path, path + ".html", path + "/index.html",
                                            "index.html"};
  for (const std::string& name : names) {
    const std::string key = name.starts_with('/') ? name : "/" + name;
    auto bytes = assets.get(key);
    if (!bytes) continue;
    // Only keys ending in ".html" are rewritten; other assets are served byte for byte.
    if (key.ends_with(".html")) {
      // Pages are text: the served bytes are valid UTF-8.
      const std::string text = lossy(*bytes);
      bytes->assign(text.begin(), text.end());
    }
    platform::SchemeResponse response;
    response.status = 200;
    response.headers.add("Access-Control-Allow-Origin", origin);
    // The type follows the requested path, not the matched key: "about" served from "/about.html"
    // has no dot, so unless sniffing names a type it is "text/html".
    response.headers.add("Content-Type", content_type_for(path, *bytes));
    response.body = std::move(*bytes);
    return response;
  }
  // Reached only when even "/index.html" is absent.
  const std::string text = "asset not found: " + path;
  platform::SchemeResponse response;
  response.status = 500;
  response.headers.add("Content-Type", "text/plain");
  response.headers.add("Access-Control-Allow-Origin", origin);
  response.body.assign(text.begin(), text.end());
  return response;
}

platform::SchemeHandler make_local_content_handler(std::shared_ptr<const AssetMap> assets,
                                                   std::string_view page_url, Spawn spawn) {
  return [assets = std::move(assets), origin = webview_origin(page_url), spawn = std::move(spawn)](
             platform::WebView&, platform::SchemeRequest request,
             std::shared_ptr<platform::SchemeResponder> responder) {
    // The URL is moved into the task, and the copied responder pointer keeps the responder alive
    // until the task answers.
    spawn([assets, origin, url = std::move(request.url), responder] {
      responder->respond(answer_local_content(*assets, url, origin));
    });
  };
}

}  // namespace lindevaart::config
