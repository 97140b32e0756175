/*
 * Tests the deep-link service through a TestApp. The fixture configures the "deep-link" settings
 * with one desktop scheme, adds the service, and delivers run events. get_current asks the service
 * for the latest list as a page call would, and emitted shows what was announced. Free tests cover
 * desktop_schemes reading settings and DeepLinkState replacing its whole list at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "instance/deep_link.h"
#include "test_app.h"

namespace lindevaart::instance {
namespace {

using bridge::Json;
using testing::error_text;
using testing::ok_value;
using testing::page_call;
using testing::TestApp;

class DeepLinkTest : public ::testing::Test {
 protected:
  DeepLinkTest() {
    // The settings are in place before the service is made; DeclaresTheSchemesOfItsSettings checks
    // that the one scheme reaches the platform.
    m_app.set_service_settings("deep-link", {{"desktop", {{"schemes", {"lindevaart"}}}}});
    m_service = &m_app.add(make_deep_link_service());
  }

  Json get_current() { return ok_value(m_app.call(*m_service, page_call("get_current"))); }
  void open(std::vector<std::string> urls) {
    m_app.deliver({bridge::RunEventKind::OpenUrls, std::move(urls)});
  }

  TestApp m_app;
  bridge::Service* m_service;
};

TEST_F(DeepLinkTest, GetCurrentIsNullBeforeAnyLink) { EXPECT_EQ(get_current(), Json()); }

TEST_F(DeepLinkTest, EachDeliveryIsAnnouncedAndReplacesTheCurrentLinks) {
  open({"lindevaart://doc/1"});
  EXPECT_EQ(get_current(), Json({"lindevaart://doc/1"}));
  EXPECT_EQ(get_current(), Json({"lindevaart://doc/1"})) << "reading does not clear";

  open({"lindevaart://a", "lindevaart://b"});
  EXPECT_EQ(get_current(), Json({"lindevaart://a", "lindevaart://b"}));
  open({"lindevaart://c"});
  EXPECT_EQ(get_current(), Json({"lindevaart://c"}));

  const auto emitted = m_app.emitted();
  ASSERT_EQ(emitted.size(), 3u);
  for (const auto& event : emitted) EXPECT_EQ(event.name, "deep-link://new-url");
  EXPECT_EQ(emitted[0].payload, Json({"lindevaart://doc/1"}));
  EXPECT_EQ(emitted[1].payload, Json({"lindevaart://a", "lindevaart://b"}));
  EXPECT_EQ(emitted[2].payload, Json({"lindevaart://c"}));
}

TEST_F(DeepLinkTest, OtherRunEventsChangeNothing) {
  m_app.deliver({bridge::RunEventKind::Ready, {}});
  EXPECT_EQ(get_current(), Json());
  EXPECT_TRUE(m_app.emitted().empty());
}

// With protocol given, all three commands answer "unsupported platform". Without it, the argument
// check fails first with the missing-key message. Neither case changes the current links.
TEST_F(DeepLinkTest, RegistrationCommandsAreUnsupported) {
  for (const char* command : {"register", "unregister", "is_registered"}) {
    EXPECT_EQ(error_text(m_app.call(*m_service, page_call(command, Json{{"protocol", "lindevaart"}}))),
              "unsupported platform");
    EXPECT_EQ(error_text(m_app.call(*m_service, page_call(command))),
              std::string("command ") + command + " missing required key protocol");
  }
  EXPECT_EQ(get_current(), Json());
}

TEST_F(DeepLinkTest, DeclaresTheSchemesOfItsSettings) {
  EXPECT_EQ(m_app.headless().declared_url_schemes(), std::vector<std::string>{"lindevaart"});
}

// "desktop" may be one object or an array of objects. Non-string entries such as 3 are skipped,
// and "schemes" given as a string rather than an array yields nothing.
TEST(DesktopSchemes, ReadsTheObjectOrAListOfThem) {
  EXPECT_EQ(desktop_schemes({{"desktop", {{"schemes", {"lindevaart"}}}}}),
            std::vector<std::string>{"lindevaart"});
  EXPECT_EQ(desktop_schemes({{"desktop", {{{"schemes", {"a"}}}, {{"schemes", {"b", 3}}}}}}),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(desktop_schemes(Json()).empty());
  EXPECT_TRUE(desktop_schemes({{"mobile", Json::array()}}).empty());
  EXPECT_TRUE(desktop_schemes({{"desktop", {{"schemes", "lindevaart"}}}}).empty());
}

// Each write stores two entries that share the suffix after their first letter, such as "a7" and
// "b7". A read that mixed two writes would show differing suffixes; a null list before the first
// write is allowed.
TEST(DeepLinkState, AReaderSeesTheOldListOrTheNewOneNeverAMixture) {
  DeepLinkState state{Json()};
  std::atomic<bool> done{false};
  std::atomic<int> mixtures{0};
  std::thread reader([&] {
    while (!done) {
      const auto current = state.current();
      if (current && (current->size() != 2 || (*current)[0].substr(1) != (*current)[1].substr(1)))
        ++mixtures;
    }
  });
  for (int i = 0; i < 20000; ++i)
    state.replace({"a" + std::to_string(i), "b" + std::to_string(i)});
  done = true;
  reader.join();
  EXPECT_EQ(mixtures, 0);
}

}  // namespace
}  // namespace lindevaart::instance
