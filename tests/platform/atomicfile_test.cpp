#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/atomicfile.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace {
// Every fsync of this test program passes through here (the definition in
// the program comes before the C library's): it records what was flushed,
// the file or a folder, and then flushes it for real.
std::mutex syncMutex;
std::vector<std::string> syncs;
}  // namespace

extern "C" int fsync(int fd) {
  struct stat st {};
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (::fstat(fd, &st) == 0 && n > 0) {
    std::lock_guard<std::mutex> lk(syncMutex);
    syncs.push_back((S_ISDIR(st.st_mode) ? "folder " : "file ") + std::string(target, size_t(n)));
  }
  return int(::syscall(SYS_fsync, fd));
}

TEST(AtomicFile, WritesAndReplacesWhole) {
  fs::path p = mvtest::freshDir("af") / "sub" / "a.ini";
  ASSERT_TRUE(atomicfile::write(p.string(), "first"));
  EXPECT_EQ(mvtest::readFile(p), "first");
  ASSERT_TRUE(atomicfile::write(p.string(), "second, longer"));
  EXPECT_EQ(mvtest::readFile(p), "second, longer");
}

TEST(AtomicFile, InjectedFailureLeavesPreviousFileAndNoLitter) {
  fs::path dir = mvtest::freshDir("af");
  fs::path p = dir / "settings.ini";
  ASSERT_TRUE(atomicfile::write(p.string(), "previous content"));
  atomicfile::setFailureInjection([&](const std::string& path) { return path == p.string(); });
  EXPECT_FALSE(atomicfile::write(p.string(), std::string(10000, 'n')));
  atomicfile::setFailureInjection(nullptr);
  EXPECT_EQ(mvtest::readFile(p), "previous content");
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(AtomicFile, UnwritableFolderFails) {
  EXPECT_FALSE(atomicfile::write("/proc/miravolt-no/such.ini", "x"));
}

TEST(AtomicFile, FlushesTheFileThenItsFolder) {
  const fs::path dir = mvtest::freshDir("af");
  const fs::path p = dir / "settings.ini";
  {
    std::lock_guard<std::mutex> lk(syncMutex);
    syncs.clear();
  }
  ASSERT_TRUE(atomicfile::write(p.string(), "content"));
  std::lock_guard<std::mutex> lk(syncMutex);
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_EQ(syncs[0].rfind("file " + (dir / ".settings.ini.").string(), 0), 0u) << syncs[0];
  EXPECT_EQ(syncs[1], "folder " + fs::canonical(dir).string());
}

namespace {
// The pid of a process that has ended.
pid_t endedPid() {
  const pid_t p = fork();
  if (p == 0) _exit(0);
  waitpid(p, nullptr, 0);
  return p;
}
}  // namespace

TEST(AtomicFile, RemovesOnlyItsOwnStaleTemporaries) {
  const fs::path dir = mvtest::freshDir("af");
  const fs::path p = dir / "miravolt.reg";
  mvtest::writeFile(p, "kept");
  const std::string dead = ".mv" + std::to_string(endedPid()), alive = ".mv" + std::to_string(getpid());
  struct Entry {
    std::string name;
    bool removed;
  } entries[] = {
      {".miravolt.reg.a1B2c3", true},  {".miravolt.reg.ZZZZZZ", true},
      {".miravolt.reg" + dead + ".a1B2c3", true},
      {".miravolt.reg" + alive + ".a1B2c3", false},  // a save at work
      {".miravolt.reg.abc", false},    // not six characters
      {".miravolt.reg.abcdefg", false}, {".miravolt.reg.ab-cde", false},
      {".miravolt_3.reg.a1B2c3", false},  // another configuration's file
      {".miravolt_3.reg" + dead + ".a1B2c3", false},
      {"miravolt.reg.a1B2c3", false},  {".miravolt.reg.lock", false},
  };
  for (const Entry& e : entries) mvtest::writeFile(dir / e.name, "partial");
  fs::create_directory(dir / ".miravolt.reg.folder");
  fs::create_symlink(p, dir / ".miravolt.reg.linked");
  EXPECT_EQ(atomicfile::removeStaleTemporaries(p.string()), 3);
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(dir / e.name), !e.removed) << e.name;
  EXPECT_TRUE(fs::is_directory(dir / ".miravolt.reg.folder"));
  EXPECT_TRUE(fs::is_symlink(dir / ".miravolt.reg.linked"));
  EXPECT_EQ(mvtest::readFile(p), "kept");
}

// A folder the user saves calibrations and curves into: what a killed save
// of this program left goes, whatever the file's name; what only looks like
// a temporary (another program's, or a save at work) stays.
TEST(AtomicFile, RemovesKilledSavesInAFolderByTheirWriter) {
  const fs::path dir = mvtest::freshDir("affolder");
  const std::string dead = ".mv" + std::to_string(endedPid()), alive = ".mv" + std::to_string(getpid());
  ASSERT_TRUE(atomicfile::write((dir / "rx.ini").string(), "whole"));
  const struct {
    std::string name;
    bool removed;
  } entries[] = {
      {".open.cal" + dead + ".Ab12Cd", true},
      {".CurveCorrRX.ini" + dead + ".000000", true},
      {".open.cal" + alive + ".Ab12Cd", false},
      {".open.cal.Ab12Cd", false},  // the older form: could be any program's
      {"open.cal" + dead + ".Ab12Cd", false},
      {".open.cal" + dead + ".Ab12C", false},
      {".open.cal.mv12x4.Ab12Cd", false},
  };
  for (const auto& e : entries) mvtest::writeFile(dir / e.name, "partial");
  fs::create_directory(dir / (".folder" + dead + ".Ab12Cd"));
  EXPECT_EQ(atomicfile::removeStaleTemporariesIn(dir.string()), 2);
  for (const auto& e : entries) EXPECT_EQ(fs::exists(dir / e.name), !e.removed) << e.name;
  EXPECT_TRUE(fs::is_directory(dir / (".folder" + dead + ".Ab12Cd")));
  EXPECT_EQ(mvtest::readFile(dir / "rx.ini"), "whole");
}

// Settings kept as a link into another folder (a dotfile repository): a save
// writes the link's target, beside it, and the link stays; a target folder
// that cannot be written refuses the save and says where.
TEST(AtomicFile, WritesThroughSymbolicLinks) {
  const fs::path dir = mvtest::freshDir("aflink");
  fs::create_directories(dir / "repo" / "kordex");
  fs::create_directories(dir / "config");
  const fs::path target = dir / "repo" / "kordex" / "miravolt.reg";
  mvtest::writeFile(target, "old");
  const fs::path link = dir / "config" / "miravolt.reg", chained = dir / "config" / "chained.reg";
  fs::create_symlink("../repo/kordex/miravolt.reg", link);  // relative, as such tools make them
  fs::create_symlink(link, chained);
  for (const fs::path& via : {link, chained}) {
    ASSERT_TRUE(atomicfile::write(via.string(), "new " + via.filename().string())) << atomicfile::lastError();
    EXPECT_TRUE(fs::is_symlink(via));
    EXPECT_EQ(mvtest::readFile(target), "new " + via.filename().string());
  }
  EXPECT_TRUE(fs::is_symlink(link));
  // Nothing was left beside the link or the target.
  for (const fs::path& folder : {dir / "config", dir / "repo" / "kordex"})
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();

  // A target folder that cannot be made (its parent is a file) is refused
  // with the folder named; so is one without write permission (root writes
  // anywhere, so only other users see that).
  mvtest::writeFile(dir / "plain", "x");
  const fs::path nowhere = dir / "config" / "nowhere.reg";
  fs::create_symlink(dir / "plain" / "sub" / "nowhere.reg", nowhere);
  EXPECT_FALSE(atomicfile::write(nowhere.string(), "refused"));
  EXPECT_NE(atomicfile::lastError().find((dir / "plain" / "sub").string()), std::string::npos) << atomicfile::lastError();
  EXPECT_TRUE(fs::is_symlink(nowhere));
  if (::geteuid() != 0) {
    fs::permissions(dir / "repo" / "kordex", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(atomicfile::write(link.string(), "refused"));
    EXPECT_NE(atomicfile::lastError().find((dir / "repo" / "kordex").string()), std::string::npos)
        << atomicfile::lastError();
    fs::permissions(dir / "repo" / "kordex", fs::perms::owner_all);
    EXPECT_EQ(mvtest::readFile(target), "new chained.reg");
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

// A table file is read whole or not at all, and the reason names the file.
TEST(AtomicFile, ReadsWholeFilesUpToTheirLimitOnly) {
  const fs::path dir = mvtest::freshDir("afread");
  const std::string small = (dir / "small.tbl").string(), big = (dir / "big.tbl").string();
  ASSERT_TRUE(atomicfile::write(small, std::string("a;b\r\n\0c", 7)));
  ASSERT_TRUE(atomicfile::write(big, std::string(11, 'x')));
  const struct {
    std::string path;
    const char* text;
    std::string error;
  } cases[] = {
      {small, "a;b\r\n\0c", ""},
      {big, "", big + " is too large for a table"},
      {(dir / "none.tbl").string(), "", "cannot open " + (dir / "none.tbl").string()},
      {dir.string(), "", "cannot open " + dir.string()},
  };
  for (const auto& c : cases) {
    std::string text = "old", error;
    const bool ok = atomicfile::readWhole(c.path, 10, "table", text, error);
    EXPECT_EQ(ok, c.error.empty()) << c.path;
    EXPECT_EQ(error, c.error);
    if (ok) EXPECT_EQ(text, std::string(c.text, 7));
  }
}
