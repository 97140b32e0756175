// Unpacking and installing packages made by the real tar and gzip tools.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "update/installer.h"
#include "update/unpacker.h"
#include "update_test_support.h"

namespace lindevaart::update {
namespace {

using namespace fixtures;

// A work folder with its own temporary directory (TMPDIR), so that the
// installer's temporary folders can be watched.
class InstallTest : public ::testing::Test {
 protected:
  // Pointing TMPDIR at a folder of this test lets leftovers() see every temporary folder the
  // installer makes; TearDown restores the previous value.
  void SetUp() override {
    fs::create_directories(tmp());
    fs::create_directories(apps());
    fs::create_directories(sources());
    // Saved only when set, so TearDown can unset it again instead of leaving an empty value
    // behind.
    if (const char* old = std::getenv("TMPDIR")) m_old_tmpdir = old;
    ::setenv("TMPDIR", tmp().c_str(), 1);
  }
  void TearDown() override {
    if (m_old_tmpdir) {
      ::setenv("TMPDIR", m_old_tmpdir->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  fs::path tmp() const { return m_work / "tmp"; }
  fs::path apps() const { return m_work / "apps"; }
  fs::path sources() const { return m_work / "sources"; }

  // A package of a sample bundle whose top folder is `top`.
  Bytes package(const std::string& top = "Lindevaart.app", const std::string& executable = "Lindevaart") {
    // The top folder's name and the executable may differ from the installed bundle's, to test
    // that the install keeps the installed name.
    make_sample_bundle(sources() / top, executable, "new");
    return make_package(sources(), top, m_work / "package.tar.gz");
  }

  // Removes any bundle of that name first, so each loop iteration starts from a fresh "old"
  // bundle.
  fs::path installed_bundle(const std::string& name = "Lindevaart.app") {
    const auto bundle = apps() / name;
    fs::remove_all(bundle);
    make_sample_bundle(bundle, "Lindevaart", "old");
    return bundle;
  }

  // Entries left under the test's temporary directory with the installer's prefix; each test
  // expects none.
  std::vector<fs::path> leftovers() const { return entries_with_prefix(tmp(), "zelto_"); }

  // Fails the test if called, so every install here must succeed or fail without asking for
  // elevated rights.
  static PrivilegedShell no_elevation() {
    return [](const std::string&) -> Result<void> { ADD_FAILURE() << "no elevation expected"; return fail("no"); };
  }

  // A new work folder for each test, so bundles and packages never carry over.
  TempDir m_work{"lv-install-"};
  std::optional<std::string> m_old_tmpdir;
};

TEST_F(InstallTest, UnpackedTreeEqualsTheSourceBundle) {
  const auto bytes = package();
  const auto out = m_work / "out";
  fs::create_directory(out);
  ASSERT_TRUE(unpack_package(bytes, out));
  // The unpack folder holds the bundle's contents directly, not a folder named after the package's
  // top entry.
  EXPECT_EQ(tree_differences(sources() / "Lindevaart.app", out), std::vector<std::string>{});
}

TEST_F(InstallTest, NanosecondTimesOfAPaxArchiveAreKept) {
  make_sample_bundle(sources() / "A.app");
  run_ok({"touch", "-d", "2022-02-02 02:02:02.123456789",
          (sources() / "A.app/Contents/Info.plist").string()});
  // The posix (pax) format stores the nanoseconds that touch set, which the older tar formats
  // cannot hold.
  run_ok({"tar", "--format=posix", "-czf", (m_work / "pax.tgz").string(), "-C",
          sources().string(), "A.app"});
  const auto out = m_work / "out";
  fs::create_directory(out);
  ASSERT_TRUE(unpack_package(read_bytes(m_work / "pax.tgz"), out));
  struct stat info {};
  ASSERT_EQ(::stat((out / "Contents/Info.plist").c_str(), &info), 0);
  // Only the nanoseconds are checked: 123456789 as given to touch.
  EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);
}

TEST_F(InstallTest, InstallReplacesTheBundleAndKeepsItsName) {
  // The package's top folder has another name than the installed bundle.
  const auto bytes = package("Renamed Build.app", "Lindevaart-next");
  const auto bundle = installed_bundle();
  const auto before = fs::file_time_type::clock::now();

  // The package's top folder is "Renamed Build.app", but it is installed under the existing
  // bundle's path.
  auto result = install_package(bytes, bundle, no_elevation());
  ASSERT_TRUE(result) << result.error().message;

  EXPECT_EQ(tree_differences(sources() / "Renamed Build.app", bundle, /*compare_root_time=*/false),
            std::vector<std::string>{});
  // No folder named after the package's top entry is left next to the bundle.
  EXPECT_FALSE(fs::exists(apps() / "Renamed Build.app"));
  EXPECT_TRUE(fs::exists(bundle / "Contents/MacOS/Lindevaart-next"));
  EXPECT_FALSE(fs::exists(bundle / "Contents/MacOS/Lindevaart"));
  // "touch" gave the bundle folder a fresh time.
  EXPECT_GE(fs::last_write_time(bundle), before - std::chrono::seconds(1));
  EXPECT_EQ(leftovers(), std::vector<fs::path>{});
}

TEST_F(InstallTest, BundlePathsWithQuotesSpacesAndApostrophesAreReplaced) {
  const auto bytes = package();
  // Names with spaces, quotes, an apostrophe, backticks, a semicolon and a command substitution.
  for (const std::string name : {"Lindevaart beta.app", "It's \"quoted\".app", "$(touch x) `y`;.app"}) {
    const auto bundle = installed_bundle(name);
    auto result = install_package(bytes, bundle, no_elevation());
    ASSERT_TRUE(result) << name << ": " << result.error().message;
    EXPECT_EQ(tree_differences(sources() / "Lindevaart.app", bundle, false),
              std::vector<std::string>{})
        << name;
  }
  // If a name were run through a shell as a command substitution, a file x would appear in the
  // current directory.
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
  EXPECT_EQ(leftovers(), std::vector<fs::path>{});
}

TEST_F(InstallTest, ABrokenPackageLeavesTheOldBundleAndNoTemporaryFolders) {
  auto bytes = package();
  const auto bundle = installed_bundle();
  const auto reference = m_work / "reference.app";
  make_sample_bundle(reference, "Lindevaart", "old");

  struct Case {
    std::string what;
    Bytes data;
  };
  // The first half of the package, so the gzip stream ends early.
  Bytes truncated(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
  Bytes corrupted = bytes;
  // Flips bytes 40 to 199, inside the compressed data, so decompression or the tar reader fails.
  for (std::size_t i = 40; i < corrupted.size() && i < 200; ++i) corrupted[i] ^= 0x5A;
  // 1000 bytes that are not a gzip stream at all.
  Bytes not_gzip(1000, 'x');
  for (const auto& c : std::vector<Case>{{"truncated", truncated},
                                         {"corrupted", corrupted},
                                         {"not gzip", not_gzip},
                                         {"empty", {}}}) {
    // Each broken input must fail with the FileSystem kind, leave the old bundle equal to the
    // reference copy and leave no temporary folders.
    auto result = install_package(c.data, bundle, no_elevation());
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().kind, UpdateErrorKind::FileSystem) << c.what;
    EXPECT_EQ(tree_differences(reference, bundle, false), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(leftovers(), std::vector<fs::path>{}) << c.what;
  }
}

TEST_F(InstallTest, MoveAsideOntoAnotherVolumeFailsAndChangesNothing) {
  // /dev/shm is another file system than the temporary directory here.
  struct stat shm {}, work {};
  // Skipped when /dev/shm is missing or sits on the same device as the temporary directory, since
  // then no cross-device move can happen.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(tmp().c_str(), &work) != 0 || shm.st_dev == work.st_dev)
    GTEST_SKIP() << "no second volume";
  const auto bytes = package();
  TempDir other("lv-install-volume-", "/dev/shm");
  const auto bundle = other.path() / "Lindevaart.app";
  make_sample_bundle(bundle, "Lindevaart", "old");

  // The bundle lives on /dev/shm while the installer's temporary folders sit on another device, so
  // the move fails with a cross-device error.
  auto result = install_package(bytes, bundle, no_elevation());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateErrorKind::FileSystem);
  EXPECT_EQ(result.error().os_error, std::errc::cross_device_link);
  // The message is the system's text for that error code.
  EXPECT_EQ(result.error().message, "Invalid cross-device link");
  EXPECT_EQ(read_text(bundle / "Contents/Resources/nested/deeper/data.txt"), "data of old\n");
  EXPECT_EQ(leftovers(), std::vector<fs::path>{});
}

TEST_F(InstallTest, MoveAsideOfABundleOnAReadOnlyMountFailsAndChangesNothing) {
  const auto bytes = package();
  const auto bundle = installed_bundle();
  // A mount namespace of its own in a child process, so that the read-only
  // mount disappears with it.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // The child process does the read-only mount and the install, then reports through the pipe with
  // one byte: 's' when it could not mount, 'f' for the expected FileSystem failure, 'x' for
  // anything else.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    char verdict = 's';  // skipped
    // Making "/" private keeps the mounts below from reaching the parent; apps is then
    // bind-mounted onto itself and remounted read-only, which needs rights the test may lack.
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount(apps().c_str(), apps().c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        ::mount(nullptr, apps().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
      auto result = install_package(bytes, bundle, no_elevation());
      verdict = !result && result.error().kind == UpdateErrorKind::FileSystem ? 'f' : 'x';
    }
    (void)!::write(pipe_fds[1], &verdict, 1);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // If the child dies without writing, verdict stays 0, which fails the expectation below.
  char verdict = 0;
  (void)!::read(pipe_fds[0], &verdict, 1);
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  if (verdict == 's') GTEST_SKIP() << "cannot make a read-only mount here";
  EXPECT_EQ(verdict, 'f');
  // The parent still sees the old bundle, as the read-only mount existed only in the child.
  EXPECT_EQ(read_text(bundle / "Contents/Resources/nested/deeper/data.txt"), "data of old\n");
  EXPECT_EQ(leftovers(), std::vector<fs::path>{});
}

// Hostile archives, made by the real tar with -P (names kept as given) and
// --transform (names rewritten).
class HostileArchiveTest : public InstallTest {
 protected:
  // Outside the work folders lies a victim file; the stage holds the files the hostile archives
  // are built from.
  void SetUp() override {
    InstallTest::SetUp();
    fs::create_directories(outside());
    write_text(victim(), "untouched\n");
    stage = m_work / "stage";
    fs::create_directories(stage / "app");
    write_text(stage / "app/good.txt", "good\n");
    write_text(stage / "app/evil", "evil\n");
  }

  fs::path outside() const { return m_work / "outside"; }
  fs::path victim() const { return outside() / "victim.txt"; }

  // -P keeps member names as given, including absolute and dot-dot names; the arguments choose the
  // members and any --transform.
  Bytes tar(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"tar", "-czPf", (m_work / "hostile.tgz").string(), "-C",
                                  stage.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    run_ok(argv);
    return read_bytes(m_work / "hostile.tgz");
  }

  // An empty why matches any message; the listing is printed on failure to show what the archive
  // held.
  void expect_refused(const Bytes& bytes, const std::string& what, const std::string& why = "") {
    SCOPED_TRACE(what);
    const auto listing = run_ok({"tar", "-tvzf", (m_work / "hostile.tgz").string()});
    const auto bundle = installed_bundle();
    auto result = install_package(bytes, bundle, no_elevation());
    ASSERT_FALSE(result) << listing;
    EXPECT_EQ(result.error().kind, UpdateErrorKind::FileSystem);
    EXPECT_NE(result.error().message.find(why), std::string::npos) << result.error().message;
    EXPECT_EQ(read_text(victim()), "untouched\n");
    std::vector<fs::path> outside_entries;
    // The outside folder must still hold only the victim, so no new file was written there either.
    for (const auto& e : fs::directory_iterator(outside())) outside_entries.push_back(e.path());
    EXPECT_EQ(outside_entries, std::vector<fs::path>{victim()}) << listing;
    EXPECT_EQ(read_text(bundle / "Contents/Resources/nested/deeper/data.txt"), "data of old\n");
    EXPECT_EQ(leftovers(), std::vector<fs::path>{});
    // The first dot-dot entry aims at escaped.txt in the work folder.
    EXPECT_FALSE(fs::exists(m_work / "escaped.txt"));
  }

  fs::path stage;
};

TEST_F(HostileArchiveTest, DotDotEntryIsRefused) {
  // app/../../outside/... seen from the unpack folder is two levels up.
  const auto relative = fs::relative(outside(), tmp() / "x").string();
  expect_refused(tar({"--transform", "s,^app/evil$,app/../../escaped.txt,", "app/good.txt", "app/evil"}),
                 "dot-dot", "leaves the bundle folder");
  expect_refused(tar({"--transform", "s,^app/evil$,app/" + relative + "/new.txt,", "app/evil"}),
                 "dot-dot into the outside folder", "leaves the bundle folder");
}

TEST_F(HostileArchiveTest, AbsoluteEntryIsRefused) {
  // An absolute member, made from a file of the stage renamed by --transform.
  expect_refused(tar({"--transform", "s,^app/evil$," + (outside() / "abs.txt").string() + ",",
                      "app/good.txt", "app/evil"}),
                 "absolute", "has an absolute path");
}

TEST_F(HostileArchiveTest, EntryThroughASymbolicLinkIsRefused) {
  fs::create_directory_symlink(outside(), stage / "app/link");
  // S keeps symlink targets from being rewritten, so only the regular file is renamed to a path
  // through the link.
  expect_refused(tar({"--transform", "s,^app/evil$,app/link/victim.txt,S", "app/link", "app/evil"}),
                 "through an absolute link", "leads through a symbolic link");
  fs::remove(stage / "app/link");
  // The same link made relative, pointing out of the stage.
  fs::create_directory_symlink("../../../outside", stage / "app/link");
  expect_refused(tar({"--transform", "s,^app/evil$,app/link/new.txt,S", "app/link", "app/evil"}),
                 "through a relative link", "leads through a symbolic link");
}

TEST_F(HostileArchiveTest, HardLinkToAFileOutsideIsRefused) {
  // Through a linked folder: the real tar stores the target as given.
  fs::create_directory_symlink(outside(), stage / "app/dirlink");
  fs::create_hard_link(stage / "app/good.txt", stage / "app/second");
  // R leaves regular names alone and h rewrites hard-link targets, so app/second becomes a hard
  // link to app/dirlink/victim.txt.
  expect_refused(tar({"--transform", "s,^app/good.txt$,app/dirlink/victim.txt,RSh", "app/dirlink",
                      "app/good.txt", "app/second"}),
                 "hard link through a linked folder", "leads through a symbolic link");
  // The tar tool strips "../" and "/" from hard-link targets even with -P,
  // so these two are written by Python's tarfile module.
  for (const auto& [target, why] : std::vector<std::pair<std::string, std::string>>{
           {"app/../../outside/victim.txt", "leaves the bundle folder"},
           {victim().string(), "has an absolute path"}}) {
    // tarfile writes the link name unchanged, so the hard link targets a dot-dot path and an
    // absolute path.
    run_ok({"/usr/bin/python3", "-c",
            "import sys, tarfile\n"
            "with tarfile.open(sys.argv[1], 'w:gz') as t:\n"
            "    t.add(sys.argv[2], arcname='app/good.txt')\n"
            "    i = tarfile.TarInfo('app/second'); i.type = tarfile.LNKTYPE; i.linkname = sys.argv[3]\n"
            "    t.addfile(i)\n",
            (m_work / "hostile.tgz").string(), (stage / "app/good.txt").string(), target});
    expect_refused(read_bytes(m_work / "hostile.tgz"), "hard link to " + target, why);
  }
}

TEST_F(HostileArchiveTest, LinksInsideTheBundleStillWork) {
  // The same tools, used harmlessly: links that stay inside are unpacked.
  fs::create_symlink("good.txt", stage / "app/alias");
  // An absolute symlink is kept as a link; only members written through a link are refused.
  fs::create_symlink("/etc/hostname", stage / "app/absolute-alias");
  fs::create_hard_link(stage / "app/good.txt", stage / "app/second");
  tar({"app"});
  const auto out = m_work / "out";
  fs::create_directory(out);
  ASSERT_TRUE(unpack_package(read_bytes(m_work / "hostile.tgz"), out));
  EXPECT_EQ(fs::read_symlink(out / "alias"), "good.txt");
  EXPECT_EQ(fs::read_symlink(out / "absolute-alias"), "/etc/hostname");
  // The hard link inside the bundle becomes the same file as its target.
  EXPECT_TRUE(fs::equivalent(out / "good.txt", out / "second"));
}

}  // namespace
}  // namespace lindevaart::update
