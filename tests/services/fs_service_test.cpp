// The file commands on the headless platform: paths, options, scopes and the
// exact texts the page sees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "services/allowed_paths.h"
#include "services/fs_service.h"
#include "test_app.h"

namespace lindevaart::services {
namespace {

namespace fs = std::filesystem;
using bridge::CallBody;
using bridge::Json;
using platform::Bytes;
using testing::body_call;
using testing::error_text;
using testing::ok_value;
using testing::page_call;
using testing::TestApp;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The folder name carries the process id, and each test removes and recreates it. m_fs points at
// the service held by m_app, which is declared after m_dir and is built before the constructor
// body runs.
class FsTest : public ::testing::Test {
 protected:
  FsTest() : m_dir(fs::temp_directory_path() / ("lv-fs-test-" + std::to_string(::getpid()))) {
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_fs = &m_app.add(make_fs_service());
  }
  ~FsTest() override { fs::remove_all(m_dir); }

  // The web application's grant: the command scope allows every path.
  static bridge::CommandCall granted(std::string command, CallBody body = Json::object(),
                                     platform::Headers headers = {}) {
    // The allow entry "**" matches every path, so scope checks pass unless a test builds its own
    // call.
    auto call = body_call(std::move(command), std::move(body), std::move(headers));
    call.command_scope.allow = {{{"path", "**"}}};
    return call;
  }

  bridge::CallReply write_file(CallBody body, platform::Headers headers) {
    return m_app.call(*m_fs, granted("write_file", std::move(body), std::move(headers)));
  }
  bridge::CallReply write_file_to(const fs::path& path, CallBody body,
                                  std::optional<std::string> options = std::nullopt) {
    // The header is the plain path: any "%" in it is decoded by the service, which the percent
    // tests below rely on.
    platform::Headers headers{{"path", path.string()}};
    if (options) headers.add("options", *options);
    return write_file(std::move(body), std::move(headers));
  }
  bridge::CallReply call(std::string command, Json args) {
    return m_app.call(*m_fs, granted(std::move(command), CallBody(std::move(args))));
  }

  fs::path m_dir;
  TestApp m_app;
  bridge::Service* m_fs;
};

TEST_F(FsTest, WriteFileTakesRawBytesOrAJsonArrayOfBytes) {
  // std::string("a\0b", 3) keeps all three bytes, so the NUL in the middle must reach the file; a
  // successful write answers null.
  EXPECT_EQ(ok_value(write_file_to(m_dir / "raw.bin", bytes_of(std::string("a\0b", 3)))), Json());
  EXPECT_EQ(read(m_dir / "raw.bin"), std::string("a\0b", 3));
  EXPECT_EQ(ok_value(write_file_to(m_dir / "hi.txt", Json{104, 105})), Json());
  EXPECT_EQ(read(m_dir / "hi.txt"), "hi");
}

TEST_F(FsTest, WriteFileRefusesAnyOtherBody) {
  // Refused: an object, a string, a number, elements 256 and -1 outside 0 to 255, a non-number
  // element and a fraction. Only raw bytes or an array of whole numbers from 0 to 255 are
  // accepted.
  for (const Json& body : {Json{{"data", Json{104}}}, Json("hi"), Json(7), Json{256}, Json{-1},
                           Json{"a"}, Json{1.5}}) {
    EXPECT_EQ(error_text(write_file_to(m_dir / "x", body)), "unexpected invoke body") << body;
  }
  EXPECT_FALSE(fs::exists(m_dir / "x"));
}

TEST_F(FsTest, WriteFileNeedsAPathHeaderThatDecodesToUtf8) {
  // With no headers at all, the path is reported missing.
  EXPECT_EQ(error_text(write_file(Json{104}, {})), "missing file path");
  // "%FF" decodes to the single byte 0xFF, which is not valid UTF-8. The folder stays empty, so
  // neither failure created a file.
  EXPECT_EQ(error_text(write_file(Json{104}, {{"path", (m_dir / "%FF").string()}})),
            "path is not a valid UTF-8");
  EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(FsTest, ThePathHeaderIsPercentDecodedAndMayBeAFileUrl) {
  // "%20" becomes a space and "%E2%80%A6" becomes the three UTF-8 bytes of U+2026.
  ASSERT_EQ(ok_value(write_file(Json{49}, {{"path", (m_dir / "met%20spatie%E2%80%A6.txt").string()}})),
            Json());
  EXPECT_EQ(read(m_dir / "met spatie\u2026.txt"), "1");
  ASSERT_EQ(ok_value(write_file(Json{50}, {{"path", "file://" + (m_dir / "url%2520.txt").string()}})),
            Json());
  // "url%2520.txt" becomes "url%20.txt" after the header is decoded and "url .txt" after the URL's
  // path is decoded.
  EXPECT_EQ(read(m_dir / "url .txt"), "2") << "header decoded once, then the URL's path";
  // A file URL with a host other than an empty one is refused before anything is opened.
  EXPECT_EQ(error_text(write_file(Json{51}, {{"path", "file://elsewhere/tmp/x"}})),
            "file URL names another host: file://elsewhere/tmp/x");
}

TEST_F(FsTest, AppendAddsAndNoOptionsReplace) {
  ASSERT_EQ(ok_value(write_file_to(m_dir / "log", bytes_of("one"), R"({"append":true})")), Json());
  ASSERT_EQ(ok_value(write_file_to(m_dir / "log", bytes_of("two"), R"({"append":true})")), Json());
  EXPECT_EQ(read(m_dir / "log"), "onetwo");
  ASSERT_EQ(ok_value(write_file_to(m_dir / "log", bytes_of("new"))), Json());
  // A write without options replaces the whole file: "onetwo" becomes "new".
  EXPECT_EQ(read(m_dir / "log"), "new");
  // An unreadable options header counts as none.
  ASSERT_EQ(ok_value(write_file_to(m_dir / "log", bytes_of("x"), "{append")), Json());
  EXPECT_EQ(read(m_dir / "log"), "x");
}

TEST_F(FsTest, WriteFileOptionsDecideCreationAndPermissions) {
  // With "create" false a missing file is not made, and the error carries the path and the
  // system's message.
  EXPECT_EQ(error_text(write_file_to(m_dir / "absent", bytes_of("x"), R"({"create":false})")),
            "failed to open file at path: " + (m_dir / "absent").string() +
                " with error: No such file or directory");
  // mode 384 is octal 0600, the owner's read and write bits, which are checked on the next lines.
  ASSERT_EQ(ok_value(write_file_to(m_dir / "new", bytes_of("x"), R"({"createNew":true,"mode":384})")),
            Json());
  struct stat status {};
  ASSERT_EQ(::stat((m_dir / "new").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // "createNew" refuses an existing file, and the earlier content "x" survives.
  EXPECT_EQ(error_text(write_file_to(m_dir / "new", bytes_of("y"), R"({"createNew":true})")),
            "failed to open file at path: " + (m_dir / "new").string() +
                " with error: File exists");
  EXPECT_EQ(read(m_dir / "new"), "x");
}

TEST_F(FsTest, BaseDirectoriesResolveRelativePaths) {
  // The headless platform is told which folders the standard directories are, so that relative
  // paths resolve into the test folder.
  m_app.headless().set_standard_directory(platform::StandardDirectory::Temp, m_dir.string());
  m_app.headless().set_standard_directory(platform::StandardDirectory::AppData,
                                          (m_dir / "appdata").string());
  fs::create_directories(m_dir / "appdata");
  // The expectations pair baseDir 12 with the folder set for Temp and baseDir 14 with the one set
  // for AppData.
  ASSERT_EQ(ok_value(write_file(Json{49}, {{"path", "rel.txt"}, {"options", R"({"baseDir":12})"}})),
            Json());
  EXPECT_EQ(read(m_dir / "rel.txt"), "1");
  const Json rid = ok_value(call("open", {{"path", "data.bin"},
                                          {"options", {{"write", true}, {"create", true}, {"baseDir", 14}}}}));
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_TRUE(fs::exists(m_dir / "appdata" / "data.bin"));
  // Numbers outside 1 to 23 are rejected while the arguments are read.
  EXPECT_EQ(error_text(call("open", {{"path", "x"}, {"options", {{"baseDir", 24}}}})),
            "invalid args `options` for command `open`: invalid value: 24, expected a base "
            "directory number from 1 to 23");
}

TEST_F(FsTest, OpenAndWriteThroughAHandle) {
  const Json rid = ok_value(
      call("open", {{"path", (m_dir / "h.txt").string()}, {"options", {{"write", true}, {"create", true}}}}));
  ASSERT_TRUE(rid.is_number_unsigned());
  // Each write answers the count of bytes written and continues where the last one ended, giving
  // "hi!".
  EXPECT_EQ(ok_value(call("write", {{"rid", rid}, {"data", {104, 105}}})), Json(2));
  EXPECT_EQ(ok_value(call("write", {{"rid", rid}, {"data", {33}}})), Json(1));
  EXPECT_EQ(read(m_dir / "h.txt"), "hi!");
}

TEST_F(FsTest, AHandleOpenedWithoutOptionsIsReadOnly) {
  std::ofstream(m_dir / "ro.txt") << "keep";
  // Opened with no options, the handle only reads, so the write fails with the system's
  // bad-descriptor text.
  const Json rid = ok_value(call("open", {{"path", (m_dir / "ro.txt").string()}}));
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(error_text(call("write", {{"rid", rid}, {"data", {104}}})),
            "failed to write bytes to file with error: Bad file descriptor");
  EXPECT_EQ(read(m_dir / "ro.txt"), "keep");
}

TEST_F(FsTest, OpenFailuresCarryThePathAndTheSystemsMessage) {
  EXPECT_EQ(error_text(call("open", {{"path", (m_dir / "missing").string()}})),
            "failed to open file at path: " + (m_dir / "missing").string() +
                " with error: No such file or directory");
  // Without "path" the call fails before any file is touched.
  EXPECT_EQ(error_text(call("open", Json::object())), "command open missing required key path");
  EXPECT_EQ(error_text(call("open", {{"path", "/x"}, {"options", {{"read", "yes"}}}})),
            "invalid args `options` for command `open`: invalid type for `read`, expected a boolean");
  // Flags that cannot go together are the system's refusal.
  EXPECT_EQ(error_text(call("open", {{"path", (m_dir / "f").string()},
                                     {"options", {{"read", true}, {"create", true}}}})),
            "failed to open file at path: " + (m_dir / "f").string() +
                " with error: Invalid argument");
}

TEST_F(FsTest, WriteKnowsOnlyHandlesOfTheCallingWebview) {
  // An id that was never handed out is reported with the same text as one from another webview.
  EXPECT_EQ(error_text(call("write", {{"rid", 999}, {"data", {1}}})),
            "The resource id 999 is invalid.");
  const Json rid = ok_value(
      call("open", {{"path", (m_dir / "w").string()}, {"options", {{"write", true}, {"create", true}}}}));
  auto other = granted("write", Json{{"rid", rid}, {"data", {1}}});
  // The same id under another webview label is unknown there, so handles belong to the webview
  // that opened them.
  other.webview_label = "other";
  EXPECT_EQ(error_text(m_app.call(*m_fs, std::move(other))),
            "The resource id " + rid.dump() + " is invalid.");
  // -1 and 4294967296 (2^32) both fall outside an unsigned 32-bit id.
  EXPECT_EQ(error_text(call("write", {{"rid", -1}, {"data", {1}}})),
            "invalid args `rid` for command `write`: expected a resource id (unsigned 32-bit number)");
  EXPECT_EQ(error_text(call("write", {{"rid", 4294967296}, {"data", {1}}})),
            "invalid args `rid` for command `write`: expected a resource id (unsigned 32-bit number)");
  // 300 is above 255, so the data is refused as a whole.
  EXPECT_EQ(error_text(call("write", {{"rid", rid}, {"data", {300}}})),
            "invalid args `data` for command `write`: expected an array of byte values (0 to 255)");
  // The file exists because open created it, and it is empty because none of the writes above
  // wrote anything.
  EXPECT_EQ(read(m_dir / "w"), "");
}

TEST_F(FsTest, NothingIsWrittenOutsideTheScopes) {
  fs::create_directories(m_dir / "open");
  fs::create_directories(m_dir / "closed");
  // Builds a call without the "**" grant: it allows only paths under "open" and denies secret.txt
  // inside it.
  auto narrowed = [&](const fs::path& path) {
    auto call = body_call("write_file", Json{120}, {{"path", path.string()}});
    call.command_scope.allow = {{{"path", (m_dir / "open").string() + "/**"}}};
    call.command_scope.deny = {{{"path", (m_dir / "open" / "secret.txt").string()}}};
    return m_app.call(*m_fs, std::move(call));
  };
  EXPECT_EQ(ok_value(narrowed(m_dir / "open" / "a")), Json());
  const fs::path escapes[] = {m_dir / "closed" / "a", m_dir / "open" / ".." / "closed" / "b",
                              m_dir / "open" / "secret.txt"};
  for (const auto& path : escapes) {
    // The error shows the normalised path: for example, open/../closed/b is reported as closed/b.
    EXPECT_EQ(error_text(narrowed(path)),
              "forbidden path: " + path.lexically_normal().string());
  }
  EXPECT_TRUE(fs::is_empty(m_dir / "closed"));
  EXPECT_FALSE(fs::exists(m_dir / "open" / "secret.txt"));
  // A NUL would cut the name short after the check.
  EXPECT_EQ(error_text(narrowed(m_dir / "open" / "secret.txt%00x")),
            "failed to open file at path: " + (m_dir / "open").string() +
                std::string("/secret.txt\0x", 13) +
                " with error: file name contained an unexpected NUL byte");
  EXPECT_FALSE(fs::exists(m_dir / "open" / "secret.txt"));
}

TEST_F(FsTest, ThePathsChosenInTheSaveDialogAreAllowedWithoutAScope) {
  // Builds a call with no command scope at all, so only paths in the shared allowed list can be
  // written.
  auto unscoped = [&](const fs::path& path) {
    return m_app.call(*m_fs, body_call("write_file", Json{120}, {{"path", path.string()}}));
  };
  EXPECT_EQ(error_text(unscoped(m_dir / "chosen")), "forbidden path: " + (m_dir / "chosen").string());
  // Adding the exact path allows only that path; a sibling in the same folder stays forbidden.
  shared_allowed_paths(m_app.state())->add((m_dir / "chosen").string());
  EXPECT_EQ(ok_value(unscoped(m_dir / "chosen")), Json());
  EXPECT_EQ(error_text(unscoped(m_dir / "other")), "forbidden path: " + (m_dir / "other").string());
}

}  // namespace
}  // namespace lindevaart::services
