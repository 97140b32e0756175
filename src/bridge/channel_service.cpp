/*
 * Registers the "__ZELTO_CHANNEL__" service whose "fetch" command hands a stored channel message
 * to the page. It reads the id from ChannelIdHeader, takes that message out of the ChannelQueue,
 * and answers JSON text as a JSON reply or bytes as a raw reply.
 */
#include <charconv>

#include "bridge/builtin_services.h"
#include "bridge/channel.h"
#include "bridge/command_service.h"
#include "shell/app.h"

namespace lindevaart::bridge {

std::unique_ptr<Service> make_channel_service() {
  auto service = std::make_unique<CommandService>("__ZELTO_CHANNEL__");
  service->on("fetch", [](shell::App& app, const CommandCall& call, Reply& reply) {
    const std::string* header = call.headers.find(ChannelIdHeader);
    if (header == nullptr) {
      reply.error("missing channel id header");
      return;
    }
    auto queue = app.state().get<ChannelQueue>();
    std::optional<ChannelMessage> message;
    std::uint64_t id = 0;
    const char* end = header->data() + header->size();
    // from_chars must consume the whole header: "12" gives 12, while "12x", an empty header or a
    // missing queue leave no message.
    if (queue && !header->empty() && std::from_chars(header->data(), end, id).ptr == end)
      message = queue->take(id);
    if (!message) {
      reply.error("data not found");
      return;
    }
    if (auto* json = std::get_if<std::string>(&*message)) {
      reply.send(CallReply{CallReply::OkJson{std::move(*json)}});
    } else {
      reply.raw(std::move(std::get<Bytes>(*message)));
    }
  });
  return service;
}

}  // namespace lindevaart::bridge
