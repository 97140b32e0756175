// Wired when the bridge lands: remove this file; lv_bridge defines Reply.
#include "bridge/service.h"

namespace lindevaart::bridge {
Reply::Reply(std::function<void(CallReply)> deliver)
    : m_deliver(std::make_shared<std::function<void(CallReply)>>(std::move(deliver))) {}
Reply::~Reply() = default;
void Reply::ok(const Json&) {}
void Reply::raw(Bytes) {}
void Reply::error(std::string) {}
void Reply::send(CallReply) {}
}  // namespace lindevaart::bridge
