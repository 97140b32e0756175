/*
 * Decodes minisign public-key and signature files and verifies data against them with libsodium.
 * split_lines and decode_exact enforce the line count and the exact decoded lengths, so the fixed
 * offsets used afterwards stay inside the buffer: a 2-byte algorithm id, an 8-byte key id, then
 * the key or signature. verify takes both decoded values and checks the key id, then the detached
 * signature, then the global signature, and stops at the first failure.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "update/base64.h"

namespace lindevaart::update {
namespace {

constexpr std::string_view UntrustedPrefix = "untrusted comment: ";
constexpr std::string_view TrustedPrefix = "trusted comment: ";

// Splits a file into lines. Each line may end in LF or CRLF; a final line
// feed is optional. Lines past `count` must not hold anything.
std::expected<std::vector<std::string_view>, MinisignError> split_lines(std::string_view text,
                                                                        std::size_t count) {
  std::vector<std::string_view> lines;
  // Each pass cuts one line at the next LF and drops a trailing CR, and the loop ends once the
  // text is used up, so "a\nb\n" yields two lines, not three.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  // Fewer lines than count fails; extra lines are accepted only when empty, so blank trailing
  // lines pass but any further content is refused.
  if (lines.size() < count) return std::unexpected(MinisignError::InvalidEncoding);
  for (std::size_t i = count; i < lines.size(); ++i)
    if (!lines[i].empty()) return std::unexpected(MinisignError::InvalidEncoding);
  lines.resize(count);
  return lines;
}

std::expected<std::vector<std::uint8_t>, MinisignError> decode_exact(std::string_view line,
                                                                     std::size_t size) {
  auto bytes = base64_decode(line);
  // A failed decode and a wrong length give the same error, and the exact length is what lets
  // callers index the bytes without further bounds checks.
  if (!bytes || bytes->size() != size) return std::unexpected(MinisignError::InvalidEncoding);
  return std::move(*bytes);
}

bool sodium_ready() {
  // sodium_init is safe to call from several threads and more than once.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string_view message(MinisignError error) {
  switch (error) {
    case MinisignError::InvalidEncoding: return "Invalid encoding in minisign data";
    case MinisignError::VerificationFailed: return "The signature verification failed";
    case MinisignError::UnexpectedAlgorithm: return "Unexpected signature algorithm";
    case MinisignError::DifferentKey:
      return "The signature was created with a different key than the one provided";
    case MinisignError::UnsupportedAlgorithm:
      return "This signature algorithm is not supported by this implementation";
  }
  return "Invalid encoding in minisign data";
}

std::expected<MinisignPublicKey, MinisignError> MinisignPublicKey::decode(std::string_view text) {
  auto lines = split_lines(text, 2);
  if (!lines) return std::unexpected(lines.error());
  if (!(*lines)[0].starts_with(UntrustedPrefix)) return std::unexpected(MinisignError::InvalidEncoding);
  // 42 bytes: a 2-byte algorithm id, an 8-byte key id and a 32-byte Ed25519 public key.
  auto bytes = decode_exact((*lines)[1], 2 + 8 + 32);
  if (!bytes) return std::unexpected(bytes.error());
  // Key files only ever carry the Ed25519 id; the prehashing choice belongs
  // to signatures.
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return std::unexpected(MinisignError::UnsupportedAlgorithm);
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<MinisignSignature, MinisignError> MinisignSignature::decode(std::string_view text) {
  auto lines = split_lines(text, 4);
  if (!lines) return std::unexpected(lines.error());
  const auto& l = *lines;
  if (!l[0].starts_with(UntrustedPrefix) || !l[2].starts_with(TrustedPrefix))
    return std::unexpected(MinisignError::InvalidEncoding);
  // 74 bytes: the algorithm id, the key id and a 64-byte signature; the fourth line holds a bare
  // 64-byte global signature.
  auto signature_bytes = decode_exact(l[1], 2 + 8 + 64);
  if (!signature_bytes) return std::unexpected(signature_bytes.error());
  auto global_bytes = decode_exact(l[3], 64);
  if (!global_bytes) return std::unexpected(global_bytes.error());

  MinisignSignature signature;
  const auto& s = *signature_bytes;
  // Lowercase "Ed" signs the data itself and uppercase "ED" signs its hash; any other pair is
  // refused before the key id is copied.
  if (s[0] == 'E' && s[1] == 'd') {
    signature.algorithm = Algorithm::Legacy;
  } else if (s[0] == 'E' && s[1] == 'D') {
    signature.algorithm = Algorithm::Prehashed;
  } else {
    return std::unexpected(MinisignError::UnexpectedAlgorithm);
  }
  std::copy_n(s.begin() + 2, 8, signature.key_id.begin());
  std::copy_n(s.begin() + 10, 64, signature.signature.begin());
  // The stored comment is the text after the prefix, and the global signature is checked over
  // exactly these bytes.
  signature.trusted_comment = std::string(l[2].substr(TrustedPrefix.size()));
  std::copy_n(global_bytes->begin(), 64, signature.global_signature.begin());
  return signature;
}

std::expected<void, MinisignError> verify(const MinisignPublicKey& key,
                                          const MinisignSignature& signature,
                                          std::span<const std::uint8_t> data) {
  // The key id is compared first, so a signature made with another key is reported as DifferentKey
  // without calling libsodium.
  if (signature.key_id != key.key_id) return std::unexpected(MinisignError::DifferentKey);
  if (!sodium_ready()) return std::unexpected(MinisignError::VerificationFailed);

  int status;
  if (signature.algorithm == MinisignSignature::Algorithm::Prehashed) {
    // The hash is unkeyed BLAKE2b at its largest output of 64 bytes, and the Ed25519 signature is
    // checked over that hash instead of over the data.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    static_assert(crypto_generichash_BYTES_MAX == 64);
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    status = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                         key.key.data());
  } else {
    status = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(),
                                         key.key.data());
  }
  if (status != 0) return std::unexpected(MinisignError::VerificationFailed);

  // The global signature binds the trusted comment to this signature.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0)
    return std::unexpected(MinisignError::VerificationFailed);
  return {};
}

}  // namespace lindevaart::update
