// The embedded page and the local content scheme "zelto://localhost".
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <random>

#include "config/asset_map.h"
#include "config/local_content.h"
#include "test_app.h"

namespace lindevaart::config {
namespace {

// Page is 137 bytes: 82 for the first line with its newline and 55 for the second, where the
// ellipsis counts as its three UTF-8 bytes.
const std::string Page =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Lindevaart</title></head>\n"
    "<body><p>Lindevaart wordt geladen\u2026</p></body></html>\n";

// Copies the bytes into a std::string, so bodies and decoded streams compare with EXPECT_EQ and
// print as text on failure.
std::string text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The result is compared as a vector, so the order of the entries counts: the 200 answer lists
// Access-Control-Allow-Origin first, the 500 answer Content-Type first.
std::vector<std::pair<std::string, std::string>> header_list(const platform::Headers& headers) {
  return headers.entries();
}

TEST(EmbeddedPage, IsTheOnePageByteForByte) {
  const auto assets = make_asset_map();
  // The map holds exactly one asset, keyed with a leading slash. Lookups are exact, so neither the
  // key without the slash nor a near miss such as /index.htm finds it.
  ASSERT_EQ(assets->size(), 1u);
  const auto page = assets->get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size(), 137u);
  EXPECT_EQ(text(*page), Page);
  EXPECT_FALSE(assets->get("index.html"));
  EXPECT_FALSE(assets->get("/index.htm"));
}

TEST(EmbeddedPage, IsStoredAsABrotliStreamWithA22BitWindow) {
  // stored hands back the embedded compressed bytes, which must be shorter than the 137 bytes that
  // get returns.
  const auto stored = make_asset_map()->stored("/index.html");
  ASSERT_TRUE(stored);
  EXPECT_LT(stored->size(), 137u);
  // RFC 7932 §9.1: the stream opens with WBITS, least significant bit first:
  // a 1 bit, then three bits n with WBITS = 17 + n.
  const std::uint8_t first = (*stored)[0];
  ASSERT_EQ(first & 1, 1) << "WBITS 16";
  // For a 22-bit window n must be 5, so bits 1 to 3 of the first byte read 101 and, with bit 0
  // set, its low four bits are 1011.
  EXPECT_EQ(17 + ((first >> 1) & 7), 22);
}

TEST(BrotliDecompress, WorksThroughSmallBuffersForLargeStreams) {
  // The fixed seed makes the input identical on every run: letters a to w cycling every 23 bytes,
  // with a random byte at each index divisible by 97, index 0 included.
  std::mt19937 random(7);
  std::string original;
  for (int i = 0; i < 300000; ++i)
    original.push_back(static_cast<char>(i % 97 == 0 ? random() & 0xff : 'a' + i % 23));
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(original.size()));
  // size goes in as the buffer's capacity and comes back as the number of bytes written, which
  // resize then trims to.
  std::size_t size = stream.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, original.size(),
                                    reinterpret_cast<const std::uint8_t*>(original.data()), &size,
                                    stream.data()));
  stream.resize(size);
  // The test rests on a compressed stream above 4096 bytes; the scattered random bytes keep the
  // data from shrinking below that.
  ASSERT_GT(stream.size(), 4096u);
  const auto decoded = brotli_decompress(stream);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(text(*decoded), original);

  // Decoding must consume exactly one complete stream. A stream one byte short, one with a
  // trailing zero byte, three bytes of junk and an empty input all come back empty.
  EXPECT_FALSE(brotli_decompress(std::span(stream).first(stream.size() - 1))) << "truncated";
  auto longer = stream;
  longer.push_back(0);
  EXPECT_FALSE(brotli_decompress(longer)) << "bytes after the end";
  EXPECT_FALSE(brotli_decompress(Bytes{0xff, 0xff, 0xff}));
  EXPECT_FALSE(brotli_decompress(Bytes{}));
}

struct RequestCase {
  std::string url;
  std::string content_type;
};

class LocalContent : public ::testing::TestWithParam<RequestCase> {};

// Whatever the address, including other schemes, traversal attempts and the empty string, the body
// is the one embedded page with status 200. The origin passed in is echoed as
// Access-Control-Allow-Origin.
TEST_P(LocalContent, EveryAddressGivesThePage) {
  const auto response =
      answer_local_content(*make_asset_map(), GetParam().url, "https://localhost:8443");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(text(response.body), Page);
  EXPECT_EQ(header_list(response.headers),
            (std::vector<std::pair<std::string, std::string>>{
                {"Access-Control-Allow-Origin", "https://localhost:8443"},
                {"Content-Type", GetParam().content_type}}));
}

// Content-Type follows the extension of the decoded path alone. A query such as ?x.js does not
// count, undecodable bytes before .svg still give image/svg+xml, and a foreign host falls back to
// text/html.
INSTANTIATE_TEST_SUITE_P(
    Addresses, LocalContent,
    ::testing::Values(RequestCase{"zelto://localhost", "text/html"},
                      RequestCase{"zelto://localhost/", "text/html"},
                      RequestCase{"zelto://localhost/index.html", "text/html"},
                      RequestCase{"zelto://localhost/some/route?x=1#top", "text/html"},
                      RequestCase{"zelto://localhost/logo.svg", "image/svg+xml"},
                      RequestCase{"zelto://localhost/%69ndex.html", "text/html"},
                      RequestCase{"zelto://localhost/../../etc/passwd", "text/html"},
                      RequestCase{"zelto://localhost/a.svg?x.js", "image/svg+xml"},
                      RequestCase{"zelto://localhost/%FF%FE.svg", "image/svg+xml"},
                      RequestCase{"https://example.org/logo.svg", "text/html"},
                      RequestCase{"", "text/html"}));

TEST(LocalContentPath, FollowsTheResolutionSteps) {
  // Resolution drops scheme, host, query and fragment, then percent-decodes the rest, with %2F
  // becoming a slash and invalid UTF-8 becoming U+FFFD. It strips the leading slash and one
  // trailing slash, and an empty result or another host gives index.html.
  const std::pair<std::string, std::string> cases[] = {
      {"zelto://localhost", "index.html"},
      {"zelto://localhost/", "index.html"},
      {"zelto://localhost/a/b/", "a/b"},
      {"zelto://localhost/a//", "a/"},
      {"zelto://localhost/%69ndex.html?x#y", "index.html"},
      {"zelto://localhost/a%2Fb", "a/b"},
      {"zelto://localhost/%FF", "\uFFFD"},
      {"zelto://localhost#/x", "index.html"},
      {"zelto://other/x", "index.html"},
      {"zelto://localhost/%C3%A9", "\u00e9"},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(requested_path(url), path) << url;
}

// The map's only asset does not decode, so the answer is 500 with a plain-text body naming the
// path, here docs after its trailing slash is stripped. The caller's origin, even the text null,
// is still echoed.
TEST(LocalContentFailure, ADamagedStreamAnswers500WithTheText) {
  static constexpr std::uint8_t Damaged[] = {0xff, 0x00, 0x12};
  static constexpr EmbeddedAsset Assets[] = {{"/index.html", Damaged}};
  const AssetMap broken(Assets);
  const auto response = answer_local_content(broken, "zelto://localhost/docs/", "null");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(text(response.body), "asset not found: docs");
  EXPECT_EQ(header_list(response.headers),
            (std::vector<std::pair<std::string, std::string>>{
                {"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "null"}}));
}

// The origin is scheme, host and port, with port 443 dropped for https. Addresses without a host,
// or that do not parse, give the text null.
TEST(WebviewOrigin, IsSchemeHostAndPortOfThePageAddress) {
  EXPECT_EQ(webview_origin("https://localhost:8443/new"), "https://localhost:8443");
  EXPECT_EQ(webview_origin("https://app.example.nl/new"), "https://app.example.nl");
  EXPECT_EQ(webview_origin("https://app.example.nl:443/new"), "https://app.example.nl");
  EXPECT_EQ(webview_origin("zelto://localhost/"), "zelto://localhost");
  EXPECT_EQ(webview_origin("data:text/html,<p>x"), "null");
  EXPECT_EQ(webview_origin("about:blank"), "null");
  EXPECT_EQ(webview_origin("not a url"), "null");
}

TEST(LocalContentHandler, AnswersOffTheMainThreadAndCompletesThroughTheResponder) {
  testing::TestApp app;
  auto& window = app.make_main_window();
  // The handler takes the asset map, the page address that gives the allowed origin, and a
  // function to hand work to. TestApp::spawn starts a thread, so the answer comes from outside the
  // loop thread.
  const auto handler = make_local_content_handler(
      make_asset_map(), "https://localhost:8443/new",
      [&app](std::function<void()> task) { app.spawn(std::move(task)); });
  std::thread::id answered_on;
  // Registered on the webview as the shell does, then requested by "the page".
  class Recorder final : public platform::SchemeResponder {
   public:
    Recorder(std::promise<platform::SchemeResponse>& p, std::thread::id& t) : m_p(p), m_t(t) {}
    void respond(platform::SchemeResponse response) noexcept override {
      // The thread id is written before set_value, so reading it after future.get sees this value.
      m_t = std::this_thread::get_id();
      m_p.set_value(std::move(response));
    }
   private:
    std::promise<platform::SchemeResponse>& m_p;
    std::thread::id& m_t;
  };
  std::promise<platform::SchemeResponse> promise;
  auto future = promise.get_future();
  std::thread::id main_thread;
  // The handler is invoked on the loop thread, as from the webview, so main_thread records the
  // thread to compare the responder's against.
  app.headless().post_and_wait([&] {
    main_thread = std::this_thread::get_id();
    handler(window.webview(), platform::SchemeRequest{"zelto://localhost/logo.svg", "GET", {}, {}},
            std::make_shared<Recorder>(promise, answered_on));
  });
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const auto response = future.get();
  EXPECT_NE(answered_on, main_thread);
  EXPECT_EQ(response.status, 200);
  // Header lookup ignores case, and the answer carries no Content-Security-Policy header.
  EXPECT_EQ(*response.headers.find("content-type"), "image/svg+xml");
  EXPECT_EQ(*response.headers.find("Access-Control-Allow-Origin"), "https://localhost:8443");
  EXPECT_EQ(response.headers.find("Content-Security-Policy"), nullptr);
}

}  // namespace
}  // namespace lindevaart::config
