// Restoring settings from a file the user picked: numbers within their
// limits, folders only where they are plain folders.
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "settings/settingsrestore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/settingskeys.h"
#include "base/uipost.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

TEST(SettingsRestore, PlainFolderPaths) {
  const fs::path dir = mvtest::freshDir("plain");
  fs::create_directories(dir / "real");
  mvtest::writeFile(dir / "file", "x");
  // The link points at the folder that the first case accepts, so the refusal of "link" can only
  // come from its being a link.
  fs::create_directory_symlink(dir / "real", dir / "link");
  // A folder that does not exist yet is accepted, but "." and ".." are refused even where the path
  // would resolve to a real folder. The case with an embedded NUL passes its length, 8, because a
  // string built from the bare literal would end at "/tmp/a" and never test the NUL.
  struct {
    std::string path;
    bool ok;
  } cases[] = {
      {(dir / "real").string(), true},
      {(dir / "not" / "yet").string(), true},
      {(dir / "file").string(), false},
      {(dir / "link").string(), false},
      {(dir / "real" / ".." / ".." / "etc").string(), false},
      {(dir / "." / "real").string(), false},
      {"relative/folder", false},
      {"", false},
      {(dir / "a\tb").string(), false},
      {std::string("/tmp/a\0b", 8), false},
      {"/" + std::string(5000, 'a'), false},
  };
  for (const auto& c : cases) {
    // All cases share one expectation, so the trace tells which path failed.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isPlainFolderPath(c.path), c.ok);
  }
}

// A hostile file: negative sizes fall back to their defaults, folders that
// climb out with ".." keep the previous ones, and the report names both.
TEST(SettingsRestore, HostileFileIsClampedAndRefused) {
  registry::forgetAll();
  cfg store(HKEY_CURRENT_USER, settingsBaseKey(5));
  SettingsContext ctx;
  ctx.store = &store;
  ctx.folders = makeSettingsFolders(5, "/opt/miravolt/");
  MainSettings s;
  loadSettings(s, ctx, "", true);
  // Taken after the load and before the restore, since a refused folder must leave the loaded
  // value in place.
  const std::string exportBefore = s.io().SAAutoExportPath;
  const std::string ini = (mvtest::freshDir("hostile") / "h.ini").string();
  // Valid entries sit among the bad ones: fNStep and PathScreenShot must still be restored, so one
  // bad value does not reject the whole file.
  mvtest::writeFile(ini, "[settings]\nFFTSizeSA=-4096\nMaxFFTSizeSA=3\nfNStep=256\nSAAutoExportPath=" +
                             folders::personal() + "/../../../etc/cron.d\nPathScreenShot=/srv/shots\n");
  const RestoreReport r = restoreSettingsFromFile(s, ctx, ini);
  drainUiQueue();
  EXPECT_EQ(s.tsa().fNStep, 256);
  EXPECT_EQ(s.sa().FFTSizeSA, 1024);
  EXPECT_EQ(s.io().SAAutoExportPath, exportBefore);
  EXPECT_EQ(s.io().PathScreenShot, "/srv/shots");
  // Compares the whole list, so reporting the accepted PathScreenShot as well would fail.
  EXPECT_EQ(r.pathsRefused, std::vector<std::string>{"SAAutoExportPath"});
  // Only membership is checked here, which leaves room for other reset keys in any order.
  EXPECT_NE(std::find(r.keysReset.begin(), r.keysReset.end(), "FFTSizeSA"), r.keysReset.end());
  EXPECT_NE(std::find(r.keysReset.begin(), r.keysReset.end(), "MaxFFTSizeSA"), r.keysReset.end());
  const std::string text = restoreReportText(r);
  EXPECT_NE(text.find("FFTSizeSA"), std::string::npos);
  EXPECT_NE(text.find("Folders that are not plain folders were not restored: SAAutoExportPath"), std::string::npos);
  // An empty report gives no text at all, not even a heading.
  EXPECT_EQ(restoreReportText({}), "");
}
