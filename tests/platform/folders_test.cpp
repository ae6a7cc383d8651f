#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/folders.h"
#include "support/testenv.h"

TEST(Folders, FollowTheXdgVariables) {
  const std::string home = mvtest::testHome().string();
  EXPECT_EQ(folders::personal(), home + "/Documents");
  EXPECT_EQ(folders::localAppData(), home + "/.local/share");
  EXPECT_EQ(folders::config(), home + "/.config");
  EXPECT_EQ(folders::commonDocuments(), "/usr/local/share");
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
