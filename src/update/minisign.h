#pragma once
// minisign's key and signature files (https://jedisct1.github.io/minisign/),
// verified with libsodium. Decoding checks exact lengths and the algorithm
// ids before any signature is looked at; verification checks the key id,
// then the signature over the data (or its BLAKE2b-512 hash), then the global
// signature over signature + trusted comment. Anything malformed is rejected.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace lindevaart::update {

enum class MinisignError {
  InvalidEncoding,
  VerificationFailed,
  UnexpectedAlgorithm,
  DifferentKey,
  UnsupportedAlgorithm,
};

[[nodiscard]] std::string_view message(MinisignError error);

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};

  // The text of a public-key file: an untrusted comment line, then the
  // base64 of "Ed" + key id + Ed25519 public key.
  [[nodiscard]] static std::expected<MinisignPublicKey, MinisignError> decode(std::string_view text);
};

struct MinisignSignature {
  enum class Algorithm { Legacy, Prehashed };  // "Ed": the data itself; "ED": its BLAKE2b-512 hash
  Algorithm algorithm = Algorithm::Prehashed;
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without the "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};

  // The text of a signature file: untrusted comment, signature line,
  // trusted comment, global signature line.
  [[nodiscard]] static std::expected<MinisignSignature, MinisignError> decode(std::string_view text);
};

[[nodiscard]] std::expected<void, MinisignError> verify(const MinisignPublicKey& key,
                                                        const MinisignSignature& signature,
                                                        std::span<const std::uint8_t> data);

}  // namespace lindevaart::update
