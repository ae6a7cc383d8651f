#include <gtest/gtest.h>

#include <filesystem>

#include "platform/atomicfile.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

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
