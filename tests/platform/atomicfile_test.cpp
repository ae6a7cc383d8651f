#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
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

TEST(AtomicFile, RemovesOnlyItsOwnStaleTemporaries) {
  const fs::path dir = mvtest::freshDir("af");
  const fs::path p = dir / "miravolt.reg";
  mvtest::writeFile(p, "kept");
  struct Entry {
    const char* name;
    bool removed;
  } entries[] = {
      {".miravolt.reg.a1B2c3", true},  {".miravolt.reg.ZZZZZZ", true},
      {".miravolt.reg.abc", false},    // not six characters
      {".miravolt.reg.abcdefg", false}, {".miravolt.reg.ab-cde", false},
      {".miravolt_3.reg.a1B2c3", false},  // another configuration's file
      {"miravolt.reg.a1B2c3", false},  {".miravolt.reg.lock", false},
  };
  for (const Entry& e : entries) mvtest::writeFile(dir / e.name, "partial");
  fs::create_directory(dir / ".miravolt.reg.folder");
  fs::create_symlink(p, dir / ".miravolt.reg.linked");
  EXPECT_EQ(atomicfile::removeStaleTemporaries(p.string()), 2);
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(dir / e.name), !e.removed) << e.name;
  EXPECT_TRUE(fs::is_directory(dir / ".miravolt.reg.folder"));
  EXPECT_TRUE(fs::is_symlink(dir / ".miravolt.reg.linked"));
  EXPECT_EQ(mvtest::readFile(p), "kept");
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
