// Signature and key texts: the strict base64 decoder, the UTF-8 check and
// the minisign file readers. The first byte chooses how the rest is used.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "update/base64.h"
#include "update/minisign.h"
#include "update/signature_check.h"

using namespace lindevaart::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::span<const std::uint8_t> package(data, size);
  switch (data[0] % 4) {
    case 0:
      (void)base64_decode(text);
      (void)is_utf8(text);
      break;
    case 1: {
      auto signature = MinisignSignature::decode(text);
      auto key = MinisignPublicKey::decode(text);
      if (signature && key) (void)verify(*key, *signature, package);
      break;
    }
    case 2: {
      // The text split into a key file and a signature file.
      const auto middle = text.find('\x01');
      if (middle == std::string_view::npos) break;
      auto key = MinisignPublicKey::decode(text.substr(0, middle));
      auto signature = MinisignSignature::decode(text.substr(middle + 1));
      if (key && signature) (void)verify(*key, *signature, package);
      break;
    }
    default:
      // As the manifest and the settings carry them: base64 texts.
      (void)verify_package(package, text, text);
      break;
  }
  return 0;
}
