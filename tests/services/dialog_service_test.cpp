// The save dialog: the panel the page asks for, its answer, and the path it
// makes writable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "services/dialog_service.h"
#include "services/fs_service.h"
#include "test_app.h"

namespace lindevaart::services {
namespace {

namespace fs = std::filesystem;
using bridge::Json;
using testing::error_text;
using testing::ok_value;
using testing::page_call;
using testing::TestApp;

// Each test gets a per-pid temporary folder with a "folder" subdirectory, a main window, and the
// dialog service. The folder is removed again in the destructor.
class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : m_dir(fs::temp_directory_path() / ("lv-dialog-test-" + std::to_string(::getpid()))) {
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "folder");
    m_app.make_main_window();
    m_dialog = &m_app.add(make_dialog_service());
  }
  ~DialogTest() override { fs::remove_all(m_dir); }

  // Wraps the options in the {"options": ...} object that the save command requires.
  bridge::CallReply save(Json options) {
    return m_app.call(*m_dialog, page_call("save", Json{{"options", std::move(options)}}));
  }

  fs::path m_dir;
  TestApp m_app;
  bridge::Service* m_dialog;
};

TEST_F(DialogTest, ShowsThePanelTheWayThePageAskedAndAnswersTheChoice) {
  const std::string chosen = (m_dir / "verslag.pdf").string();
  m_app.headless().set_save_dialog_answer(chosen);
  const Json options = {{"title", "Opslaan als"},
                        {"filters", {{{"name", "PDF"}, {"extensions", {"pdf"}}},
                                     {{"name", "Alles"}, {"extensions", {"*"}}}}},
                        {"canCreateDirectories", false},
                        {"defaultPath", (m_dir / "folder").string()}};
  // The reply is the path the headless panel was scripted to answer.
  EXPECT_EQ(ok_value(save(options)), Json(chosen));

  const auto shown = m_app.headless().save_dialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].parent_label, "main");
  EXPECT_EQ(shown[0].options.title, "Opslaan als");
  ASSERT_EQ(shown[0].options.filters.size(), 2u);
  EXPECT_EQ(shown[0].options.filters[0].name, "PDF");
  EXPECT_EQ(shown[0].options.filters[0].extensions, std::vector<std::string>{"pdf"});
  EXPECT_FALSE(shown[0].options.can_create_directories);
  // A defaultPath naming an existing folder becomes the start directory, with no proposed file
  // name.
  EXPECT_EQ(shown[0].options.directory, (m_dir / "folder").string());
  EXPECT_EQ(shown[0].options.file_name, std::nullopt);

  // The choice is writable without any scope.
  auto fs_service = make_fs_service();
  // The fs service works on the same app state, so the path the dialog allowed is writable there.
  // A successful write_file answers null.
  ASSERT_TRUE(fs_service->initialise(m_app, nullptr));
  EXPECT_EQ(ok_value(m_app.call(*fs_service, testing::body_call("write_file", Json{104, 105}, {{"path", chosen}}))),
            Json());
}

TEST_F(DialogTest, CancelAnswersNullAndAllowsNothing) {
  // With no scripted answer the panel cancels, which gives null.
  EXPECT_EQ(ok_value(save(Json::object())), Json());
  ASSERT_EQ(m_app.headless().save_dialogs().size(), 1u);
  // canCreateDirectories defaults to true when omitted.
  EXPECT_TRUE(m_app.headless().save_dialogs()[0].options.can_create_directories);
  // A cancelled dialog adds nothing to the shared allowed paths.
  EXPECT_FALSE(shared_allowed_paths(m_app.state())->contains((m_dir / "x").string()));
}

struct DefaultPathCase {
  std::string default_path;  // "$" stands for the test's folder
  std::optional<std::string> directory;
  std::optional<std::string> file_name;
};

TEST_F(DialogTest, DefaultPathPicksTheStartFolderAndTheProposedName) {
  const std::string dir = m_dir.string();
  // Only the first '$' is replaced.
  auto expand = [&](std::string text) {
    if (auto at = text.find('$'); at != std::string::npos) text.replace(at, 1, dir);
    return text;
  };
  // Traces: "$/folder/nieuw.txt" splits into folder and name. The parent of "$/missing/nieuw.txt"
  // is used even though it does not exist. "../folder" is normalised, a trailing slash is kept,
  // and a bare name only proposes the file name.
  const DefaultPathCase cases[] = {
      {"$/folder", "$/folder", std::nullopt},
      {"$/folder/", "$/folder/", std::nullopt},
      {"$/folder/../folder", "$/folder", std::nullopt},
      {"$/folder/nieuw.txt", "$/folder", "nieuw.txt"},
      {"$/missing/nieuw.txt", "$/missing", "nieuw.txt"},
      {"nieuw.txt", std::nullopt, "nieuw.txt"},
  };
  for (const auto& c : cases) {
    platform::SaveDialogOptions dialog;
    apply_default_path(dialog, expand(c.default_path));
    EXPECT_EQ(dialog.directory, c.directory ? std::optional(expand(*c.directory)) : std::nullopt)
        << c.default_path;
    EXPECT_EQ(dialog.file_name, c.file_name) << c.default_path;
  }
}

TEST_F(DialogTest, MalformedOptionsAreArgumentErrors) {
  EXPECT_EQ(error_text(m_app.call(*m_dialog, page_call("save"))),
            "command save missing required key options");
  EXPECT_EQ(error_text(save({{"title", 3}})),
            "invalid args `options` for command `save`: invalid type for `title`, expected a string");
  EXPECT_EQ(error_text(save({{"filters", {{{"name", "x"}}}}})),
            "invalid args `options` for command `save`: a filter needs an `extensions` array");
  // Argument errors are answered before any panel is shown.
  EXPECT_TRUE(m_app.headless().save_dialogs().empty());
}

TEST_F(DialogTest, TheWorkerDoesNotWaitForTheUser) {
  // Entered on the main thread itself: a handler that waited there for the
  // panel (which needs the main thread) would never answer.
  m_app.headless().set_save_dialog_answer("/tmp/gekozen.txt");
  // The promise is held in a shared_ptr so the Reply callback keeps it alive however long it is
  // kept.
  auto promise = std::make_shared<std::promise<bridge::CallReply>>();
  auto answer = promise->get_future();
  m_app.headless().post([&] {
    m_dialog->handle(m_app, page_call("save", Json{{"options", Json::object()}}),
                     bridge::Reply([promise](bridge::CallReply r) { promise->set_value(std::move(r)); }));
  });
  // Waiting at most 10 seconds turns a handler that never answers into a failure rather than a
  // hang.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(ok_value(answer.get()), Json("/tmp/gekozen.txt"));
}

}  // namespace
}  // namespace lindevaart::services
