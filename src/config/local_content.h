#pragma once
// The local content scheme "zelto://localhost": every address of it is
// answered from the asset map, in the end with the embedded page.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config/asset_map.h"
#include "platform/platform.h"

namespace lindevaart::config {

inline constexpr std::string_view LocalContentScheme = "zelto";
inline constexpr std::string_view LocalContentBase = "zelto://localhost";

// Starts a task off the main thread (the application's runtime).
using Spawn = std::function<void(std::function<void()>)>;

// The origin a webview's responses name in "Access-Control-Allow-Origin":
// scheme "://" host [":" port] of its page address; "null" for a data
// address or one without a host.
[[nodiscard]] std::string webview_origin(std::string_view page_url);

// The asset path a request URL asks for: cut at "?" or "#", taken after
// "zelto://localhost", one trailing "/" removed, percent-decoded (lossy
// UTF-8), the leading "/" dropped, "index.html" when empty.
[[nodiscard]] std::string requested_path(std::string_view url);

// The content type of `bytes` served for `path`.
[[nodiscard]] std::string content_type_for(std::string_view path, const Bytes& bytes);

// The whole answer to one request, for a webview whose origin is `origin`.
[[nodiscard]] platform::SchemeResponse answer_local_content(const AssetMap& assets,
                                                            std::string_view url,
                                                            const std::string& origin);

// The scheme handler for a webview whose page address is `page_url`. Each
// request is answered by a task that `spawn` starts; the responder
// completes it on the main thread.
[[nodiscard]] platform::SchemeHandler make_local_content_handler(
    std::shared_ptr<const AssetMap> assets, std::string_view page_url, Spawn spawn);

}  // namespace lindevaart::config
