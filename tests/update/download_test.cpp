// Downloading and verifying packages from a real HTTPS server.
#include <gtest/gtest.h>

#include "update/downloader.h"
#include "update/http_client.h"
#include "update_test_support.h"

namespace lindevaart::update {
namespace {

using namespace fixtures;
using nlohmann::json;

// Shares one server, two keys and two package files among all tests of the suite; SetUp resets
// only the routes and the request log before each test.
class DownloadTest : public ::testing::Test {
 protected:
  // Both signatures are made over the unaltered package file, so the altered file fails with the
  // publisher's signature and the stranger's signature fails on the publisher's key, giving two
  // distinct verification errors.
  static void SetUpTestSuite() {
    folder = new TempDir("lv-download-");
    server = new UpdateServer();
    key = make_minisign_key(folder->path(), "publisher");
    stranger = make_minisign_key(folder->path(), "stranger");
    package_file = folder->path() / "package.tar.gz";
    std::string content;
    // Fills 300000 bytes from a fixed formula, so every run signs and compares the same content.
    for (unsigned i = 0; i < 300000; ++i) content += static_cast<char>(i * 7919u % 251u);
    write_text(package_file, content);
    altered_file = folder->path() / "altered.tar.gz";
    // Flipping the lowest bit of one byte leaves altered.tar.gz the same size as the package but
    // no longer matching the publisher's signature.
    content[1000] ^= 1;
    write_text(altered_file, content);
    signature = base64(minisign_sign(key, package_file));
    foreign_signature = base64(minisign_sign(stranger, package_file));
  }
  static void TearDownTestSuite() {
    delete server;
    delete folder;
  }
  void SetUp() override {
    // Each test starts with an empty request log, so request counts see only its own downloads.
    server->clear_requests();
    // A plain body, an altered body, a redirect, a body cut after 5000 bytes and two error
    // statuses; a path with no route, such as /missing, is answered with 404 in
    // RefusedDownloadsNameStatusAndReason.
    server->set_routes({{"/package.tar.gz", {{"body_file", package_file.string()}}},
                        {"/altered.tar.gz", {{"body_file", altered_file.string()}}},
                        {"/moved.tar.gz", {{"redirect", "/package.tar.gz"}}},
                        {"/cut.tar.gz", {{"body_file", package_file.string()}, {"cut_after", 5000}}},
                        {"/teapot", {{"status", 418}}},
                        {"/odd", {{"status", 599}}}});
  }

  // Every offer carries the publisher's public key; only the signature varies, so passing
  // foreign_signature tests a key mismatch rather than a bad signature.
  static UpdateOffer offer(const std::string& path, const std::string& sig = signature) {
    UpdateOffer o;
    o.version = "0.2.0";
    o.download_url = server->url(path);
    o.signature = sig;
    o.pubkey = key.pubkey_text();
    return o;
  }

  static inline TempDir* folder = nullptr;
  static inline UpdateServer* server = nullptr;
  static inline MinisignKey key, stranger;
  static inline fs::path package_file, altered_file;
  static inline std::string signature, foreign_signature;
};

TEST_F(DownloadTest, AVerifiedPackageArrivesWholeInOneBuffer) {
  std::size_t chunks = 0, total = 0;
  std::optional<std::uint64_t> declared;
  int finished = 0;
  // The progress callback gets each chunk's size and the declared total length; the finish
  // callback must run exactly once.
  auto package = download_and_verify(
      offer("/package.tar.gz"),
      [&](std::size_t size, std::optional<std::uint64_t> whole) {
        ++chunks;
        total += size;
        declared = whole;
      },
      [&] { ++finished; });
  ASSERT_TRUE(package) << package.error().message;
  const auto expected = read_bytes(package_file);
  ASSERT_EQ(package->size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), package->data()));
  EXPECT_GE(chunks, 1u);
  EXPECT_EQ(total, expected.size());
  // The declared total equals the file size, so the server's length header reaches the progress
  // callback.
  EXPECT_EQ(declared, expected.size());
  EXPECT_EQ(finished, 1);

  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1u);
  // With no Accept header in the offer's request, the downloader asks for octet-stream.
  EXPECT_EQ(requests[0]["headers"]["Accept"], "application/octet-stream");
  EXPECT_EQ(requests[0]["headers"]["User-Agent"], "zelto-plugin-updater/2.10.1");
}

TEST_F(DownloadTest, RedirectsAreFollowedAndAGivenAcceptHeaderIsKept) {
  auto o = offer("/moved.tar.gz");
  o.request.headers.set("Accept", "application/gzip");
  // Empty callbacks are accepted when progress is not wanted.
  auto package = download_and_verify(o, {}, {});
  ASSERT_TRUE(package) << package.error().message;
  // Two requests show the redirect was followed, and the last one still carries the caller's
  // Accept instead of the default.
  EXPECT_EQ(server->request_paths(), (std::vector<std::string>{"/moved.tar.gz", "/package.tar.gz"}));
  EXPECT_EQ(server->requests().back()["headers"]["Accept"], "application/gzip");
}

TEST_F(DownloadTest, RefusedDownloadsNameStatusAndReason) {
  struct Case {
    std::string path, message;
  };
  // The message is the status code followed by reason_phrase of it, so 599, which has no standard
  // phrase, gets the placeholder.
  for (const auto& c : std::vector<Case>{
           {"/missing", "`Download request failed with status: 404 Not Found`"},
           {"/teapot", "`Download request failed with status: 418 I'm a teapot`"},
           {"/odd", "`Download request failed with status: 599 <unknown status code>`"}}) {
    auto package = download_and_verify(offer(c.path), {}, {});
    ASSERT_FALSE(package) << c.path;
    EXPECT_EQ(package.error().kind, UpdateErrorKind::DownloadRefused);
    EXPECT_EQ(package.error().message, c.message);
  }
}

// Three distinct failures: another signer's key, one changed bit in the body, and a signature that
// is not base64 at all, which is reported as a Base64 error kind.
TEST_F(DownloadTest, SignatureFailuresDiscardThePackage) {
  auto foreign = download_and_verify(offer("/package.tar.gz", foreign_signature), {}, {});
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().message,
            "The signature was created with a different key than the one provided");

  auto altered = download_and_verify(offer("/altered.tar.gz"), {}, {});
  ASSERT_FALSE(altered);
  EXPECT_EQ(altered.error().message, "The signature verification failed");

  auto garbage = download_and_verify(offer("/package.tar.gz", "%%%"), {}, {});
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind, UpdateErrorKind::Base64);
}

TEST_F(DownloadTest, ABodyCutShortIsATransferError) {
  // The server stops after 5000 of the 300000 bytes; the short body is reported with the Transfer
  // kind.
  auto cut = download_and_verify(offer("/cut.tar.gz"), {}, {});
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, UpdateErrorKind::Transfer);
}

TEST_F(DownloadTest, TheDownloadAddressMayUsePlainHttp) {
  // The https rule is for endpoints; the signature protects the package.
  UpdateServer plain(UpdateServer::Transport::Plain);
  // A second server without TLS; only the download URL moves to it, so the shared key and
  // signature still verify the package.
  plain.set_routes({{"/package.tar.gz", {{"body_file", package_file.string()}}}});
  auto o = offer("/package.tar.gz");
  o.download_url = plain.url("/package.tar.gz");
  auto package = download_and_verify(o, {}, {});
  ASSERT_TRUE(package) << package.error().message;
}

TEST(ContentLength, UnsignedDecimalWithOneOptionalPlus) {
  // Only digits with at most one leading plus are accepted.
  EXPECT_EQ(parse_content_length("0"), 0u);
  EXPECT_EQ(parse_content_length("104857600"), 104857600u);
  EXPECT_EQ(parse_content_length("+12"), 12u);
  // The largest 64-bit value parses; the same digits plus one are rejected below as an overflow.
  EXPECT_EQ(parse_content_length("18446744073709551615"), 18446744073709551615u);
  // Rejected: empty, sign only, two signs, minus, surrounding spaces, a fraction, hex, a trailing
  // letter, one past the maximum and non-ASCII bytes.
  for (const std::string bad : {"", "+", "++1", "-1", " 1", "1 ", "1.0", "0x10", "12a",
                                "18446744073709551616", "1\x80", "\xC3\xA9"})
    EXPECT_EQ(parse_content_length(bad), std::nullopt) << bad;
}

TEST(ReasonPhrase, StandardPhrasesOrUnknown) {
  EXPECT_EQ(reason_phrase(404), "Not Found");
  EXPECT_EQ(reason_phrase(503), "Service Unavailable");
  // A code inside a standard class but without a defined phrase still gets the placeholder.
  EXPECT_EQ(reason_phrase(299), "<unknown status code>");
}

}  // namespace
}  // namespace lindevaart::update
