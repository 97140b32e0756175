// Opening URLs with the system and revealing files: the scopes of the web
// application's grant, the texts of refusals and what reaches the platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "services/opener_service.h"
#include "test_app.h"

namespace lindevaart::services {
namespace {

namespace fs = std::filesystem;
using bridge::Json;
using platform::headless::OpenUrlRecord;
using testing::error_text;
using testing::ok_value;
using testing::page_call;
using testing::TestApp;

class OpenerTest : public ::testing::Test {
 protected:
  // Every test uses an opener with the link-click script switched on. m_opener points into the
  // services TestApp owns, so it stays valid for the fixture's life.
  OpenerTest() { m_opener = &m_app.add(make_opener_service(LinkClickScript::On)); }

  // The opener's global scope of the web application's grant.
  bridge::CallReply open_url(Json args, std::vector<Json> extra_allow = {}) {
    // Each call gets the four URL globs as its global scope. extra_allow entries are appended
    // after them, which is how a test grants a program.
    auto call = page_call("open_url", std::move(args));
    call.global_scope.allow = {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}},
                               {{"url", "https://*"}}};
    for (auto& entry : extra_allow) call.global_scope.allow.push_back(std::move(entry));
    return m_app.call(*m_opener, std::move(call));
  }

  TestApp m_app;
  bridge::Service* m_opener;
};

TEST_F(OpenerTest, AllowedUrlsGoToTheDefaultHandler) {
  const std::string urls[] = {"https://example.org/pad?q=1#x", "http://localhost:8443/",
                              "mailto:info@example.org", "tel:+31201234567"};
  // Every allowed URL is answered with JSON null and reaches the platform in order, recorded with
  // no program.
  for (const auto& url : urls) EXPECT_EQ(ok_value(open_url({{"url", url}})), Json()) << url;
  const auto opened = m_app.headless().opened_urls();
  ASSERT_EQ(opened.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(opened[i], (OpenUrlRecord{urls[i], std::nullopt}));
}

TEST_F(OpenerTest, OtherUrlsAreRefusedWithTheirText) {
  // The globs match case-sensitively from the first character, so an upper-case scheme, a leading
  // space and https:/ without the second slash all fail, as do unlisted schemes. The refusal
  // quotes the URL verbatim, so the empty one leaves a trailing space.
  for (const std::string url : {"file:///etc/passwd", "javascript:alert(1)", "HTTPS://example.org",
                                "ftp://example.org", "https:/", "", " https://example.org"}) {
    EXPECT_EQ(error_text(open_url({{"url", url}})), "Not allowed to open url " + url) << url;
  }
  EXPECT_TRUE(m_app.headless().opened_urls().empty());
}

TEST_F(OpenerTest, AProgramIsUsedOnlyWhereAnEntryNamesIt) {
  // Under the bare globs a program is refused and named after with. It passes only once an allow
  // entry pairs the URL with that program under the key app, and then reaches the platform
  // alongside the URL.
  EXPECT_EQ(error_text(open_url({{"url", "https://example.org"}, {"with", "firefox"}})),
            "Not allowed to open url https://example.org with firefox");
  EXPECT_TRUE(m_app.headless().opened_urls().empty());
  EXPECT_EQ(ok_value(open_url({{"url", "https://example.org"}, {"with", "firefox"}},
                              {{{"url", "https://example.org"}, {"app", "firefox"}}})),
            Json());
  EXPECT_EQ(m_app.headless().opened_urls(),
            (std::vector<OpenUrlRecord>{{"https://example.org", "firefox"}}));
}

TEST_F(OpenerTest, ADeniedEntryWins) {
  auto call = page_call("open_url", Json{{"url", "https://blocked.example/x"}});
  call.global_scope.allow = {{{"url", "https://*"}}};
  call.global_scope.deny = {{{"url", "https://blocked.example/*"}}};
  // The deny entry overrides an allow entry that matches the same URL.
  EXPECT_EQ(error_text(m_app.call(*m_opener, std::move(call))),
            "Not allowed to open url https://blocked.example/x");
}

TEST_F(OpenerTest, ArgumentAndSystemFailures) {
  // A missing url key is refused with its own text. A failure set on the platform is passed
  // through unchanged.
  EXPECT_EQ(error_text(open_url(Json::object())), "command open_url missing required key url");
  m_app.headless().set_open_url_result(fail("no handler for this scheme"));
  EXPECT_EQ(error_text(open_url({{"url", "https://example.org"}})), "no handler for this scheme");
}

TEST_F(OpenerTest, RevealShowsCanonicalPathsAndFailsForMissingOnes) {
  // The process id keeps concurrent runs apart, and removing first clears anything left from an
  // earlier run.
  const fs::path dir = fs::temp_directory_path() / ("lv-reveal-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "sub" / "a.txt") << "a";
  fs::create_symlink(dir / "sub", dir / "link");

  // Paths are canonicalised before being shown. link/../sub/a.txt resolves the symlink first to
  // dir/sub/../sub/a.txt, which gives dir/sub/a.txt, and link itself becomes dir/sub. Both paths
  // reach the platform as one reveal.
  EXPECT_EQ(ok_value(m_app.call(*m_opener, page_call("reveal_item_in_dir",
                                                     Json{{"paths", {(dir / "link" / ".." / "sub" / "a.txt").string(),
                                                                 (dir / "link").string()}}}))),
            Json());
  EXPECT_EQ(m_app.headless().revealed_items(),
            (std::vector<std::vector<std::string>>{
                {(dir / "sub" / "a.txt").string(), (dir / "sub").string()}}));

  // One missing or empty path fails the whole call with the system's text, even though the other
  // path exists, and nothing is revealed.
  for (const std::string& missing : {(dir / "missing.txt").string(), std::string()}) {
    EXPECT_EQ(error_text(m_app.call(*m_opener, page_call("reveal_item_in_dir",
                                                         Json{{"paths", {(dir / "sub").string(), missing}}}))),
              "No such file or directory");
  }
  EXPECT_EQ(m_app.headless().revealed_items().size(), 1u) << "nothing shown for a failed call";
  fs::remove_all(dir);
}

TEST(OpenerScript, TheLinkClickScriptComesWithTheSwitch) {
  // page_script is present only with LinkClickScript::On.
  EXPECT_TRUE(make_opener_service(LinkClickScript::On)->page_script().has_value());
  EXPECT_FALSE(make_opener_service(LinkClickScript::Off)->page_script().has_value());
}

}  // namespace
}  // namespace lindevaart::services
