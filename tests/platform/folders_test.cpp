#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/folders.h"
#include "support/testenv.h"

TEST(Folders, FollowTheXdgVariables) {
  const std::string home = mvtest::testHome().string();
  EXPECT_EQ(folders::personal(), home + "/Documents");
  EXPECT_EQ(folders::localAppData(), home + "/.local/share");
  EXPECT_EQ(folders::config(), home + "/.config");
  // A test program is no installation: the folder the build was made for.
  EXPECT_EQ(folders::commonDocuments(), "/usr/local/share");
}

// An installed program finds its data in the share folder beside its bin/,
// wherever the installation was put; elsewhere the built-in folder serves.
TEST(Folders, InstalledShareBesideTheProgram) {
  const std::filesystem::path root = mvtest::freshDir("prefix");
  std::filesystem::create_directories(root / "bin");
  std::filesystem::create_directories(root / "share/miravolt/settings");
  std::filesystem::create_directories(root / "other/bin");
  const std::string r = root.string();
  struct Case {
    std::string program;
    std::string want;
  } cases[] = {
      {r + "/bin/", r + "/share"},
      {r + "/bin", r + "/share"},
      {r + "/other/bin/", "/built/in"},  // no share/miravolt beside it
      {r + "/share/", "/built/in"},      // not a bin folder
  };
  for (const Case& c : cases) EXPECT_EQ(folders::installedShare(c.program, "/built/in"), c.want) << c.program;
}

TEST(Folders, DocumentsFromUserDirsFile) {
  const std::string saved = std::getenv("XDG_DOCUMENTS_DIR");
  unsetenv("XDG_DOCUMENTS_DIR");
  mvtest::writeFile(folders::config() + "/user-dirs.dirs", "# x\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(folders::personal(), mvtest::testHome().string() + "/Dokumente");
  std::remove((folders::config() + "/user-dirs.dirs").c_str());
  EXPECT_EQ(folders::personal(), mvtest::testHome().string() + "/Documents");
  setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
}

TEST(Folders, JoinTurnsBackslashesIntoSlashes) {
  struct Case {
    const char* base;
    const char* rel;
    const char* expect;
  } cases[] = {
      {"/data", "\\kordexnet\\miravolt\\", "/data/kordexnet/miravolt/"},
      {"/data/", "kordexnet\\miravolt_7\\miravolt.log", "/data/kordexnet/miravolt_7/miravolt.log"},
      {"/docs", "miravolt\\settings", "/docs/miravolt/settings"},
      {"/docs", "", "/docs/"},
  };
  for (const auto& c : cases) EXPECT_EQ(folders::join(c.base, c.rel), c.expect) << c.rel;
}
