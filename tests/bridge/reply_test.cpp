// Answering a call: once, from any copy, and never not at all.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bridge/service.h"

namespace lindevaart::bridge {
namespace {

// Collects every CallReply that a Reply made by reply() delivers, so a test can count deliveries.
// The lambda captures this, so Answers must outlive each Reply it hands out.
struct Answers {
  std::vector<CallReply> replies;
  Reply reply() {
    return Reply([this](CallReply r) { replies.push_back(std::move(r)); });
  }
};

// Only for a reply holding a Failure whose value is a JSON string; std::get throws for any other
// alternative.
std::string error_text(const CallReply& reply) {
  return std::get<CallReply::Failure>(reply.result).value.get<std::string>();
}

TEST(Reply, TheFirstAnswerOfAnyCopyCounts) {
  Answers answers;
  {
    Reply first = answers.reply();
    // Copies share one answered state. After second answers, first reports answered, and both
    // first's later error and second's raw answer are dropped.
    Reply second = first;
    second.ok(Json{{"a", 1}});
    first.error("later");
    second.raw({1});
    EXPECT_TRUE(first.answered());
  }
  ASSERT_EQ(answers.replies.size(), 1u);
  EXPECT_EQ(std::get<CallReply::OkJson>(answers.replies[0].result).json, R"({"a":1})");
}

TEST(Reply, DroppedUnansweredAnswersWithAnError) {
  Answers answers;
  {
    Reply reply = answers.reply();
    // The error reply comes once, when the last copy goes, not once per copy.
    Reply copy = reply;
  }
  ASSERT_EQ(answers.replies.size(), 1u);
  EXPECT_EQ(error_text(answers.replies[0]), Reply::Unanswered);
}

TEST(Reply, ConcurrentAnswersDeliverOne) {
  std::atomic<int> delivered{0};
  Reply reply([&](CallReply) { ++delivered; });
  std::vector<std::thread> threads;
  // Each thread captures its own copy of reply by value, and eight racing ok calls must still
  // deliver exactly one answer.
  for (int i = 0; i < 8; ++i) threads.emplace_back([reply]() mutable { reply.ok(nullptr); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(delivered, 1);
}

// arg on a key absent from the body reports a missing key, and on a value of the wrong type
// reports invalid args. optional_arg treats null as absent rather than as an error. A Bytes body
// has no keys, so any arg on it is missing.
TEST(CommandCallArguments, TextsOfMissingAndMalformedArguments) {
  CommandCall call;
  call.command = "save";
  call.body = Json{{"defaultPath", 5}, {"title", nullptr}};
  auto missing = call.arg<std::string>("filters");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "command save missing required key filters");
  auto malformed = call.arg<std::string>("defaultPath");
  ASSERT_FALSE(malformed);
  EXPECT_TRUE(malformed.error().message.starts_with("invalid args `defaultPath` for command `save`: "))
      << malformed.error().message;
  auto absent = call.optional_arg<std::string>("title");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  call.body = Bytes{1, 2};
  EXPECT_EQ(call.arg<int>("x").error().message, "command save missing required key x");
}

}  // namespace
}  // namespace lindevaart::bridge
