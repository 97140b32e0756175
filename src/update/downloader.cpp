/*
 * Downloads an update package over HTTP, reports progress for each chunk, and accepts the bytes
 * only after the offer's signature check passes; the Content-Length parser supplies the progress
 * total.
 */
#include "update/downloader.h"

#include <limits>

#include "update/http_client.h"
#include "update/signature_check.h"

namespace lindevaart::update {

// Accepts only an optional '+' followed by decimal digits and rejects overflow:
// 18446744073709551615 parses, but 18446744073709551616 fails at its last digit.
std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
  }
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

UpdateResult<PackageBytes> download_and_verify(const UpdateOffer& offer,
                                               const ChunkCallback& on_chunk,
                                               const FinishCallback& on_finish) {
  // A copy of the offer's headers, so the added Accept default never changes the offer.
  platform::Headers headers = offer.request.headers;
  if (headers.find("Accept") == nullptr) headers.set("Accept", "application/octet-stream");

  auto client = HttpClient::make(client_options(offer.request));
  if (!client) return update_failure(UpdateErrorKind::Transfer, client.error());

  PackageBytes package;
  std::optional<std::uint64_t> declared;
  auto head = client->get(
      offer.download_url, headers,
      [&declared](const HttpResponseHead& h) {
        // A non-2xx body is skipped rather than stored; the status is turned into an error after
        // get returns.
        if (h.status < 200 || h.status > 299) return BodyAction::Skip;
        // declared stays empty when the header is missing or unparseable, and on_chunk then gets
        // no total.
        if (const auto* length = h.headers.find("Content-Length"))
          declared = parse_content_length(*length);
        return BodyAction::Read;
      },
      [&](std::span<const std::uint8_t> chunk) {
        if (on_chunk) on_chunk(chunk.size(), declared);
        return package.append(chunk);
      });
  if (!head) return update_failure(UpdateErrorKind::Transfer, head.error().message);
  if (head->status < 200 || head->status > 299)
    return update_failure(UpdateErrorKind::DownloadRefused,
                          "`Download request failed with status: " + std::to_string(head->status) +
                              " " + std::string(reason_phrase(head->status)) + "`");
  // on_finish runs once the transfer succeeds and before verification, so it fires even for a
  // package that then fails the check.
  if (on_finish) on_finish();

  // The verifier's error is passed through unchanged.
  if (auto verified = verify_package(package, offer.signature, offer.pubkey); !verified)
    return std::unexpected(verified.error());
  return package;
}

}  // namespace lindevaart::update
