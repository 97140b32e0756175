#pragma once
// The service "opener": "open_url" hands an allowed URL to the system's
// default handler; "reveal_item_in_dir" shows files in the file manager.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/service.h"

namespace lindevaart::services {

// Whether the page script that sends ordinary "_blank" links through
// "open_url" is injected.
enum class LinkClickScript { Off, On };

// Whether `url` may be opened (with `program`, when named): it matches an
// allowed "url" glob of the scopes and no denied one; with a program, the
// allowing entry must name that program as its "app".
[[nodiscard]] bool url_allowed(const bridge::CommandCall& call, std::string_view url,
                               const std::optional<std::string>& program);

[[nodiscard]] std::unique_ptr<bridge::Service> make_opener_service(LinkClickScript link_click);

}  // namespace lindevaart::services
