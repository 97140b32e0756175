#include "shell/web_content_policy.h"

namespace lindevaart::shell {

platform::WebViewPolicy web_content_policy() {
  using platform::MediaKind;
  platform::WebViewPolicy policy;
  // An address that does not parse is allowed as it comes; a parsed one would
  // go to the services' navigation checks, and none of this application's
  // services vetoes a navigation. So every navigation is allowed.
  policy.allow_navigation = [](const std::string&) { return true; };
  policy.allow_new_window = [](const std::string&) { return false; };
  policy.allow_download = [](const std::string&) { return false; };
  policy.file_input = [](const platform::FileInputRequest&) {
    return platform::FileInputAnswer::ShowOpenPanel;
  };
  policy.allow_media = [](MediaKind kind) {
    return kind == MediaKind::Camera || kind == MediaKind::Microphone;
  };
  return policy;
}

}  // namespace lindevaart::shell
