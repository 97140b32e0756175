// Arbitrary "ipc" scheme requests: the URL on the first line, then header
// lines "Name: value" up to an empty line, then the body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/callback_script.h"
#include "bridge/scheme_transport.h"

using namespace lindevaart;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  platform::SchemeRequest request;
  request.method = "POST";
  auto line_end = input.find('\n');
  request.url = std::string(input.substr(0, line_end));
  input = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);
  while (!input.empty()) {
    line_end = input.find('\n');
    const std::string_view line = input.substr(0, line_end);
    input = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
      request.headers.add(std::string(line), "");
    } else {
      std::string_view value = line.substr(colon + 1);
      if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      request.headers.add(std::string(line.substr(0, colon)), std::string(value));
    }
  }
  request.body.assign(input.begin(), input.end());

  auto call = bridge::decode_scheme_request(std::move(request));
  if (!call) {
    (void)bridge::failure_response(call.error().message);
    return 0;
  }
  // Answer the call with its own body in every form the bridge writes.
  if (const auto* json = std::get_if<bridge::Json>(&call->body)) {
    auto reply = bridge::CallReply::ok(*json);
    (void)bridge::reply_script(call->callback, call->error, reply);
    (void)bridge::reply_response(std::move(reply));
  } else {
    const auto& bytes = std::get<bridge::Bytes>(call->body);
    (void)bridge::reply_script(call->callback, call->error, bridge::CallReply::raw(bytes));
    (void)bridge::js_single_quoted(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  (void)bridge::reply_script(call->callback, call->error, bridge::CallReply::error(call->command));
  return 0;
}
