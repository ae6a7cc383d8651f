/*
 * Tests the path of the settings from a store into MainSettings and back. loadSettings reads the
 * registry, or a given INI file, checks and converts each value and falls back to defaults; the
 * save functions write everything in one update, and the registry save only goes ahead for the
 * process named by lockPid. The SettingsIO fixture supplies the store, the folders and a
 * SettingsContext through which hints, window placement and control callbacks reach the code. The
 * port table, main log and failure hook are shared by the whole process, so tests that change them
 * also put them back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "settings/settingsio.h"
#include "platform/windowfit.h"
#include "platform/serialport.h"
#include "settings/settingskeys.h"
#include "platform/atomicfile.h"
#include "platform/folders.h"
#include "platform/prompt.h"
#include "base/uipost.h"
#include "support/testenv.h"

namespace fs = std::filesystem;
using namespace mvkey;

namespace {

// A main window's settings side: its store on configuration 3, the folders,
// and the status hints it received.
class SettingsIO : public ::testing::Test {
 protected:
  // Each test starts without a hive and without alternative default files. Remembered registry
  // content is dropped before the files are removed, and the store is created only afterwards, so
  // nothing from an earlier test can come back.
  void SetUp() override {
    registry::forgetAll();
    fs::create_directories(folders::personal() + "/miravolt/settings");
    folders_ = makeSettingsFolders(kConfig, "/opt/miravolt/");
    for (const std::string& f : {registry::hiveFile(HKEY_CURRENT_USER, settingsBaseKey(kConfig)),
                                 folders_.altDefaultsFile, folders_.altDefaultsFileW})
      fs::remove(f);
    store_ = std::make_unique<cfg>(HKEY_CURRENT_USER, settingsBaseKey(kConfig));
    // The context holds a plain pointer; store_ owns the object and lives as long as the fixture.
    ctx_.store = store_.get();
    ctx_.folders = folders_;
    // Hints are kept as number and text in one string, for example "9:Some default settings ...".
    ctx_.addStatusHint = [this](int n, const std::string& t) { hints_.push_back(std::to_string(n) + ":" + t); };
  }
  // A test that stops early at an ASSERT skips its own cleanup, so the failure hook is cleared
  // here as well.
  void TearDown() override {
    atomicfile::setFailureInjection(nullptr);
    drainUiQueue();
  }

  // A registry save compares lockPid with the owner's process number. A failing ASSERT in here
  // leaves only this helper, not the test that called it.
  void takeLock() { ASSERT_EQ(store_->writeInteger("settings", "lockPid", static_cast<int>(::getpid())), 1); }
  std::string hiveFile() const { return store_->registryFile(); }
  std::string iniIn(const std::string& name) { return (mvtest::freshDir("sio") / name).string(); }

  static constexpr int kConfig = 3;
  SettingsFolders folders_;
  std::unique_ptr<cfg> store_;
  SettingsContext ctx_;
  std::vector<std::string> hints_;
};

// Puts the number into the alternative that matches the key's type. This matters because two
// KeyValues holding different alternatives compare unequal even when the numbers agree.
KeyValue ofType(const KeyDef& k, double v) {
  switch (k.type) {
    case KeyType::Int: return static_cast<int>(v);
    case KeyType::Double: return v;
    case KeyType::Int64: return static_cast<int64_t>(v);
    case KeyType::Int16: return static_cast<uint16_t>(v);
    default: return {};
  }
}

// A value unlike the key's default, distinct per key where the key's limit leaves room.
KeyValue otherValue(const KeyDef& k, size_t i, const KeyValue& def) {
  if (const KeyLimit* l = keyLimit(k)) {
    // Members of the limit's set are tried first, then values near its bounds. With an empty set,
    // bounds 2 to 6, default 3 and i = 4, the first candidate is 2 + 1 = 3, which equals the
    // default, so 2 is taken next.
    std::vector<double> candidates(l->set, l->set + l->setCount);
    for (double c : {l->lo + static_cast<double>(i % 3), l->lo, l->hi, l->hi - 1, l->lo + 1}) candidates.push_back(c);
    for (double c : candidates) {
      const KeyValue v = ofType(k, c);
      // The allows test is needed for limits that leave gaps: a value between the bounds may still
      // be refused.
      if (l->allows(c) && v != def) return v;
    }
    // This records the failure without returning, so the key then gets a value from the switch
    // below.
    ADD_FAILURE() << "no value other than the default allowed for " << k.name;
  }
  switch (k.type) {
    case KeyType::String: return std::string(k.name) + " value " + std::to_string(i);
    case KeyType::Int: return static_cast<int>(1000 + i);
    case KeyType::Bool: return !std::get<bool>(def);
    // The fractions have no exact binary form, so a store that shortens the digits would be
    // noticed.
    case KeyType::Double: return 0.1 * static_cast<double>(i) - 333.25;
    // The value is beyond 32 bits, which exposes a store that cuts it down to an int.
    case KeyType::Int64: return static_cast<int64_t>(7000000000LL + static_cast<int64_t>(i));
    case KeyType::Int16: return static_cast<uint16_t>(30 + i);
  }
  return def;
}

}  // namespace

TEST_F(SettingsIO, EmptyStoreGivesDefaultsAndTheFirstSaveWritesEverySavedKey) {
  MainSettings s;
  // An empty file name selects the registry; true as last argument would ask for the built-in
  // defaults without reading the store.
  loadSettings(s, ctx_, "", false);
  const DefaultFolders f{folders_.settingsFolder, folders_.documentsFolder};
  // This compares the load with the key table itself. The fixed numbers below also catch a wrong
  // default in the table.
  for (const KeyDef& k : mainKeys()) EXPECT_EQ(getField(k, s), k.defaultValue(s, f)) << k.name;
  EXPECT_EQ(s.frame().sdrdevModel, 0);
  EXPECT_EQ(s.frame().multdevices, 0);
  EXPECT_EQ(s.tsa().NFnNxsys, 3);
  EXPECT_EQ(s.sa().genericMaxValuedBm, 1000);
  // The frequency arrays are indexed by model number, and their defaults differ from model to
  // model.
  EXPECT_EQ(s.ref_frequency[0], 40000000);
  EXPECT_EQ(s.ref_frequency_3[47], 25000000);
  EXPECT_EQ(s.ref_frequency_2[1], 0);
  EXPECT_EQ(s.DMDfIF_3, 150000);
  EXPECT_TRUE(hints_.empty());
  EXPECT_FALSE(fs::exists(hiveFile()));  // a load writes nothing

  takeLock();
  ASSERT_TRUE(saveSettingsToRegistry(s, ctx_));
  // The hive is read directly because cfg would hide an absent key behind its default.
  auto hive = registry::open(HKEY_CURRENT_USER, settingsBaseKey(kConfig));
  size_t saved = 0;
  for (const KeyDef& k : mainKeys()) {
    // Works in both directions: saved keys must be there, and keys marked as not saved must be
    // absent.
    EXPECT_EQ(hive->read("settings", k.name).has_value(), k.saved) << k.name;
    saved += k.saved;
  }
  EXPECT_EQ(hive->valueNames("settings").size(), saved + 2);  // and lockPid, PathPrgm
  EXPECT_EQ(hive->read("settings", "PathPrgm")->text, "/opt/miravolt/");
  for (int m = 0; m < kSettingsModelCount; ++m)
    EXPECT_EQ(hive->valueNames(modelSection(m)).size(), 9u) << m;
  EXPECT_EQ(*hive->read("settings\\device_20", "xo_correction_2")->asDouble(), 0.0);
  // Neither key is marked as saved, so the save must not have written them.
  EXPECT_FALSE(hive->read("settings", "ConsoleUser"));
  EXPECT_FALSE(hive->read("settings", "ConsolePw"));
}

TEST_F(SettingsIO, EveryKeyRoundTripsThroughRegistryAndIniFile) {
  const DefaultFolders f{folders_.settingsFolder, folders_.documentsFolder};
  MainSettings written;
  // Starting from the defaults gives otherValue something to differ from.
  loadSettings(written, ctx_, "", true);
  size_t i = 0;
  for (const KeyDef& k : mainKeys()) setField(k, written, otherValue(k, i++, getField(k, written)));
  // Level ranges as the knobs keep them: the maximum above the minimum.
  for (auto [mn, mx] : {std::pair{&written.sa().minWF, &written.sa().maxWF},
                        {&written.sa().minWFSPM, &written.sa().maxWFSPM},
                        {&written.sa().minWFext, &written.sa().maxWFext},
                        {&written.sa().minWFextSPM, &written.sa().maxWFextSPM},
                        {&written.sa().mindpxwdB, &written.sa().maxdpxwdB},
                        {&written.sa().mindpxwdBSPM, &written.sa().maxdpxwdBSPM}})
    if (*mx - *mn < 1) *mx = *mn + 10;
  // A load lowers maxdpxHits to dpxphogrd when it is larger. Swapping the two keeps the written
  // pair legal, otherwise the value read back would differ.
  if (written.sa().maxdpxHits > written.sa().dpxphogrd) std::swap(written.sa().maxdpxHits, written.sa().dpxphogrd);
  // The generated text would be a relative path, and a load replaces an export folder that cannot
  // be used by the default one. These two therefore get absolute paths.
  written.io().SAAutoExportPath = (mvtest::freshDir("export") / "auto").string();
  written.io().PathScreenShot = (mvtest::freshDir("shots") / "s").string();
  // The per-model values are not in mainKeys and are set by hand. Each contains the model number,
  // so values landing in a neighbour's section would show.
  for (int m = 0; m < kSettingsModelCount; ++m) {
    written.ref_frequency[m] = 10000000 + m;
    written.xo_correction_3[m] = -m;
    written.ConnectionStringOverride_2[m] = "ip:192.168.2." + std::to_string(m);
  }
  takeLock();
  const std::string ini = iniIn("saved.ini");
  ASSERT_TRUE(saveSettingsToRegistry(written, ctx_));
  ASSERT_TRUE(saveSettings(written, ctx_, ini));
  // saveSettings points the store at the INI file for the time of the save and has to return it to
  // registry mode.
  EXPECT_TRUE(store_->iniPath.empty());

  for (const std::string& from : {std::string(), ini}) {
    SCOPED_TRACE(from.empty() ? "registry" : "ini");
    MainSettings back;
    loadSettings(back, ctx_, from, false);
    for (const KeyDef& k : mainKeys()) {
      // Keys that are not saved cannot come back with the changed value.
      if (!k.saved) continue;
      EXPECT_EQ(getField(k, back), getField(k, written)) << k.name;
    }
    // Keys that are never saved keep their built-in defaults.
    EXPECT_EQ(back.gen().DMDType, 0);
    // The saved object held other values for these keys, so the defaults show that neither store
    // carried them.
    EXPECT_EQ(back.frame().ConsoleUser, "root");
    EXPECT_EQ(back.frame().ConsolePw, "kestru");
    EXPECT_EQ(back.tsa().NFnNxsys, 3);
    EXPECT_EQ(back.ref_frequency, written.ref_frequency);
    EXPECT_EQ(back.xo_correction_3, written.xo_correction_3);
    EXPECT_EQ(back.ConnectionStringOverride_2, written.ConnectionStringOverride_2);
  }
  // The store is back in registry mode with its flags cleared.
  EXPECT_TRUE(store_->iniPath.empty());
  EXPECT_EQ(store_->defaultsOnly, 0);
}

TEST_F(SettingsIO, SaveOnlyByTheProcessThatHoldsTheLock) {
  MainSettings s;
  loadSettings(s, ctx_, "", true);
  // A missing lockPid counts as not owning the lock.
  EXPECT_FALSE(saveSettingsToRegistry(s, ctx_));  // no lockPid at all
  EXPECT_FALSE(fs::exists(hiveFile()));
  // One more than our own process number stands for another owner.
  ASSERT_EQ(store_->writeInteger("settings", "lockPid", static_cast<int>(::getpid()) + 1), 1);
  const std::string before = mvtest::readFile(hiveFile());
  EXPECT_FALSE(saveSettingsToRegistry(s, ctx_));
  EXPECT_EQ(mvtest::readFile(hiveFile()), before);
  // The stored number stays the same; now the caller's own number matches it, so the save goes
  // ahead.
  ctx_.ownerPid = [] { return static_cast<int>(::getpid()) + 1; };
  EXPECT_TRUE(saveSettingsToRegistry(s, ctx_));
  // A file save needs no lock.
  ctx_.ownerPid = [] { return -1; };
  EXPECT_TRUE(saveSettings(s, ctx_, iniIn("any.ini")));
}

TEST_F(SettingsIO, AlternativeDefaultFilesSupersedeTheirBlocksButNotReset) {
  EXPECT_EQ(fs::path(folders_.altDefaultsFile).filename(), "altdefcfg_3.ini");
  EXPECT_EQ(fs::path(folders_.altDefaultsFileW).filename(), "altdefcfgW_3.ini");
  // Every source holds a different value for the same keys: DMDType is 2 in the registry, 5 in the
  // alternative file and 6 in the W file. The result tells which source was read, and a value in
  // the wrong file, such as fNStep=99, must have no effect.
  ASSERT_EQ(store_->writeInteger("settings", "DMDType", 2), 1);
  ASSERT_EQ(store_->writeInteger("settings", "mouseWheelDem", 4), 1);
  ASSERT_EQ(store_->writeInteger("settings", "fNStep", 700), 1);
  mvtest::writeFile(folders_.altDefaultsFile, "[settings]\nDMDType=5\nfNStep=99\nmouseWheelDem=8\n");
  mvtest::writeFile(folders_.altDefaultsFileW, "[settings]\nmouseWheelDem=7\nDMDType=6\n");

  MainSettings s;
  loadSettings(s, ctx_, "", false);
  EXPECT_EQ(s.gen().DMDType, 5);                // alternative block from altdefcfg_3.ini
  EXPECT_EQ(s.gen().mouseWheelDem, 7);          // W block from altdefcfgW_3.ini
  EXPECT_EQ(s.tsa().fNStep, 700);               // main block from the registry
  EXPECT_EQ(s.frame().SleepBeforeClose, 1000);  // alternative key absent from the file: default
  // Both files took part, but only one hint appears, and it names the alternative file.
  ASSERT_EQ(hints_.size(), 1u);
  EXPECT_EQ(hints_[0], "9:Some default settings are superseded by the " + folders_.altDefaultsFile + " file");

  hints_.clear();
  MainSettings reset;
  // A reset ignores the registry and both files.
  loadSettings(reset, ctx_, "", true);
  EXPECT_EQ(reset.gen().DMDType, 0);
  EXPECT_EQ(reset.gen().mouseWheelDem, 3);
  EXPECT_EQ(reset.tsa().fNStep, 512);
  EXPECT_TRUE(hints_.empty());

  // Only the W file: the alternative block stays with the registry.
  fs::remove(folders_.altDefaultsFile);
  MainSettings w;
  loadSettings(w, ctx_, "", false);
  EXPECT_EQ(w.gen().DMDType, 2);
  EXPECT_EQ(w.gen().mouseWheelDem, 7);
  // The W file alone supersedes its block without a hint.
  EXPECT_TRUE(hints_.empty());
}

TEST_F(SettingsIO, RestoreFromFileTakesEveryBlockFromItAndDefaultsForWhatItLacks) {
  // The registry and the alternative file hold values for keys that the restored file lacks. If
  // the load fell through to either of them, -12 or 2 or 5 would appear in place of the defaults.
  ASSERT_EQ(store_->writeFloat("settings", "txAtt", -12.0), 1);
  ASSERT_EQ(store_->writeInteger("settings", "DMDType", 2), 1);
  mvtest::writeFile(folders_.altDefaultsFile, "[settings]\nDMDType=5\n");
  const std::string ini = iniIn("restore.ini");
  mvtest::writeFile(ini, "[settings]\nfNStep=256\nComBaudRateGPS=4800\nMMbStacksize=12\n");
  MainSettings s;
  loadSettings(s, ctx_, ini, false);
  EXPECT_EQ(s.tsa().fNStep, 256);
  EXPECT_EQ(s.io().ComBaudRateGPS, 4800);
  EXPECT_EQ(s.gen().MMbStacksize, 12);
  EXPECT_EQ(s.tsa().txAtt, -30.0);  // not the registry's -12
  EXPECT_EQ(s.gen().DMDType, 0);    // neither the registry nor the alternative file
  EXPECT_TRUE(hints_.empty());
}

TEST_F(SettingsIO, StoredValuesThatNeedConverting) {
  for (bool ini : {false, true}) {
    SCOPED_TRACE(ini ? "ini" : "registry");
    const std::string path = ini ? iniIn("conv.ini") : "";
    // The store is switched to the file only to plant the values; it is switched back before the
    // load, which receives the file name as an argument.
    store_->iniPath = path;
    // Whole-number settings drop the fraction instead of rounding: 100000000.7 becomes 100000000,
    // and 39999999.9 becomes 39999999, not 40000000.
    ASSERT_EQ(store_->writeFloat("settings", "TSAfStart", 100000000.7), 1);
    ASSERT_EQ(store_->writeFloat("settings\\device_0", "ref_frequency", 39999999.9), 1);
    ASSERT_EQ(store_->writeInteger("settings", "dpxphogrd", 70000), 1);
    ASSERT_EQ(store_->writeInteger("settings", "maxdpxHits", -4), 1);
    ASSERT_EQ(store_->writeInteger("settings", "NFnNxsys", 9), 1);
    ASSERT_EQ(store_->writeFloat("settings", "RXOffset", 2.5), 1);
    ASSERT_EQ(store_->writeFloat("settings", "outOfScaledB", -150.7), 1);
    store_->iniPath.clear();
    MainSettings s;
    loadSettings(s, ctx_, path, false);
    EXPECT_EQ(s.tsa().TSAfStart, 100000000);
    EXPECT_EQ(s.ref_frequency[0], 39999999);
    // Outside the depth's range: the default, not wrapped to 4464.
    EXPECT_EQ(s.sa().dpxphogrd, 20);
    EXPECT_EQ(s.sa().maxdpxHits, 20);
    // This key is clamped to its range instead of reset: 9 becomes 6, while its default is 3.
    EXPECT_EQ(s.tsa().NFnNxsys, 6);
    // The older key RXOffset has the opposite sign, so 2.5 turns into -2.5. Nothing was stored for
    // the transmit side, which stays at 0.
    EXPECT_EQ(s.tsa().RXLevOffset, -2.5);
    EXPECT_EQ(s.tsa().TXLevOffset, 0.0);
    EXPECT_EQ(s.sa().genericMinValuedBm, -150.7);
    // The upper value follows from the lower one: -150.7 gives 150, without sign and fraction.
    EXPECT_EQ(s.sa().genericMaxValuedBm, 150.0);
  }
  // A stored level offset wins over the legacy one.
  ASSERT_EQ(store_->writeFloat("settings", "RXLevOffset", 1.5), 1);
  MainSettings s;
  loadSettings(s, ctx_, "", false);
  // RXOffset is still 2.5 in the registry from the first pass, so -2.5 would appear if the older
  // key were preferred.
  EXPECT_EQ(s.tsa().RXLevOffset, 1.5);
}

TEST_F(SettingsIO, WindowHeightIsSavedWithoutToolbarAndMenu) {
  // The window is 800 high in every row. A visible toolbar of type 0 takes 54 and the menu 20, so
  // the first row stores 800 - 54 - 20 = 726. A toolbar of type 1 or a hidden one takes nothing,
  // which leaves 780 with the menu and 800 without.
  struct Case {
    bool toolbarVisible;
    int toolbarType;
    bool menu;
    int stored;
  } cases[] = {{true, 0, true, 726}, {true, 1, true, 780}, {false, 0, true, 780}, {true, 0, false, 746}, {false, 1, false, 800}};
  takeLock();
  for (const Case& c : cases) {
    MainSettings s;
    // Loading defaults each time keeps the height saved by the previous row out of this one.
    loadSettings(s, ctx_, "", true);
    s.frame().toolbarType = c.toolbarType;
    s.frame().MainMenuEnabled = c.menu;
    // The save asks for the placement through this callback, so no real window is needed.
    ctx_.placement = [&]() -> std::optional<WindowPlacement> {
      return WindowPlacement{10, 20, 1100, 800, 2, true, 150, c.toolbarVisible};
    };
    ASSERT_TRUE(saveSettingsToRegistry(s, ctx_));
    // The save also puts the reduced height into the settings object, not just into the store.
    EXPECT_EQ(s.frame().rWHeight, c.stored);
    EXPECT_EQ(store_->readInteger("settings", "rWHeight", 0), c.stored);
  }
  // These values are the same in every row, so looking at the last save is enough.
  EXPECT_EQ(store_->readInteger("settings", "rWTop", 0), 10);
  EXPECT_EQ(store_->readInteger("settings", "rWLeft", 0), 20);
  EXPECT_EQ(store_->readInteger("settings", "rWWidth", 0), 1100);
  EXPECT_EQ(store_->readInteger("settings", "rWState", 0), 2);
  EXPECT_TRUE(store_->readBool("settings", "rAppMinTaskBar", false));
  EXPECT_EQ(store_->readInteger("settings", "rWFHeightint", 0), 150);
}

TEST_F(SettingsIO, WindowsWrittenIniLoadsLikeItsLinuxTwin) {
  // The first file has what the reader must tolerate: CRLF line ends, other letter case in
  // sections and keys, spaces around a value and a decimal comma. Quotes keep the trailing spaces
  // of a text.
  const std::string win = iniIn("win.ini"), lin = iniIn("lin.ini");
  mvtest::writeFile(win,
                    "[SETTINGS]\r\nTXATT=-12,5\r\nfnstep = 1001 \r\nWFON=1\r\nTSAFSTART=100000000,7\r\n"
                    "MSGCWK=\"CQ TEST  \"\r\n\r\n[Settings\\Device_20]\r\nREF_FREQUENCY=40000000,0\r\n");
  mvtest::writeFile(lin,
                    "[settings]\ntxAtt=-12.5\nfNStep=1001\nWFON=1\nTSAfStart=100000000.7\nmsgCWK=\"CQ TEST  \"\n"
                    "[settings\\device_20]\nref_frequency=40000000\n");
  MainSettings a, b;
  loadSettings(a, ctx_, win, false);
  loadSettings(b, ctx_, lin, false);
  for (const KeyDef& k : mainKeys()) EXPECT_EQ(getField(k, a), getField(k, b)) << k.name;
  // Two files misread in the same way would still agree, so a few values are also checked against
  // fixed numbers.
  EXPECT_EQ(a.tsa().txAtt, -12.5);
  EXPECT_EQ(a.tsa().fNStep, 1001);
  EXPECT_EQ(a.gen().msgCWK, "CQ TEST  ");
  // The section's number is the array index, even when the section is written as Device_20.
  EXPECT_EQ(a.ref_frequency[20], 40000000);
  EXPECT_EQ(a.ref_frequency, b.ref_frequency);
}

TEST_F(SettingsIO, FailedWriteKeepsThePreviousFileAndIsLoggedOnce) {
  const std::string logFile = (mvtest::freshDir("log") / "miravolt.log").string();
  mainLevelLog().setLogFilePath(logFile);
  MainSettings s;
  loadSettings(s, ctx_, "", true);
  // A recognisable text, searched for in the log at the end.
  s.frame().ConsoleUserC_1 = "A1B2C3";
  takeLock();
  ASSERT_TRUE(saveSettingsToRegistry(s, ctx_));
  const std::string ini = iniIn("kept.ini");
  ASSERT_TRUE(saveSettings(s, ctx_, ini));
  // Both files hold a complete save at this point; they must be byte for byte the same after the
  // failures.
  const std::string regBefore = mvtest::readFile(hiveFile());
  const std::string iniBefore = mvtest::readFile(ini);

  s.tsa().fNStep = 4096;
  s.gen().msgCWK = "changed";
  // Collects the message boxes that the failing saves raise, so that their number and text can be
  // checked.
  ScriptedPrompt sp;
  for (const std::string& target : {hiveFile(), ini}) {
    // The first write of the file breaks off half-way; later ones would work,
    // so a save that wrote key by key would leave a file of mixed content.
    int calls = 0;
    atomicfile::setFailureInjection([&](const std::string& p) { return p == target && ++calls == 1; });
    // The save has to report failure even though only its first write was refused.
    EXPECT_FALSE(saveSettings(s, ctx_, target == ini ? ini : ""));
    atomicfile::setFailureInjection(nullptr);
  }
  EXPECT_EQ(mvtest::readFile(hiveFile()), regBefore);
  EXPECT_EQ(mvtest::readFile(ini), iniBefore);
  // Had only the file been kept, the store would still give the new 4096 here.
  EXPECT_EQ(store_->readInteger("settings", "fNStep", 0), 512);  // the store went back too
  // On screen too, with the system's reason (the injected failure is a full disk).
  ASSERT_EQ(sp.asked().size(), 2u);
  // The registry save comes first in the loop, so its message is the first one asked.
  for (size_t i = 0; i < 2; ++i) {
    const std::string file = i == 0 ? hiveFile() : ini;
    EXPECT_EQ(sp.asked()[i].caption, "Error");
    EXPECT_EQ(sp.asked()[i].text, "Settings could not be saved to " + file +
                                      ": No space left on device\nThe previous settings file is kept.");
  }

  const std::string log = mvtest::readFile(logFile);
  // Counts how often a text occurs in the log, since find alone cannot tell one entry from two.
  auto count = [&](const std::string& needle) {
    size_t n = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
    return n;
  };
  // Two failed saves make two log entries, one for each file, however many keys each save held.
  EXPECT_EQ(count(">>>> "), 2u);
  EXPECT_EQ(count(hiveFile()), 1u);
  EXPECT_EQ(count(ini), 1u);
  // Values of settings must not reach the log, neither the changed one nor a built-in one.
  EXPECT_EQ(count("A1B2C3"), 0u);
  EXPECT_EQ(count("kestru"), 0u);
  mainLevelLog().setLogFilePath("");
}

// What saves of the data folder's tables left when killed goes at the next
// start; the tables themselves and files of other names stay.
TEST_F(SettingsIO, StaleTemporariesOfTheTablesAreRemoved) {
  MainSettings s;
  loadSettings(s, ctx_, "", false);
  // The tables share one folder, so the parent of any of them will do.
  const fs::path data = fs::path(s.markerSAFile).parent_path();
  fs::create_directories(data);
  // A leftover is named after its table: a dot, the table's file name, another dot and six
  // characters.
  const std::vector<std::string> stale = {".markerSA.tbl.Ab12Cd", ".CPVNATable.tbl.x9Y8z7", ".markerTSA.tbl.000000",
                                          ".nfcaldata.tbl.qwerty"};
  // The last two come close to the pattern but must stay: "short" has five characters instead of
  // six, and other.tbl is not one of the known tables.
  const std::vector<std::string> kept = {"markerSA.tbl", "CPVNATable.tbl", ".markerSA.tbl.short", ".other.tbl.Ab12Cd"};
  for (const auto& n : stale) mvtest::writeFile(data / n, "half");
  for (const auto& n : kept) mvtest::writeFile(data / n, "whole");
  EXPECT_EQ(removeStaleTableTemporaries(s), int(stale.size()));
  for (const auto& n : stale) EXPECT_FALSE(fs::exists(data / n)) << n;
  for (const auto& n : kept) EXPECT_EQ(mvtest::readFile(data / n), "whole") << n;
  fs::remove_all(data);  // loading creates no folder: later tests check it
}

TEST_F(SettingsIO, DerivedPathsAndFolders) {
  MainSettings s;
  loadSettings(s, ctx_, "", false);
  // The fixture runs on configuration 3, so the data folder carries the suffix _3.
  const std::string data = folders::localAppData() + "/kordexnet/miravolt_3/";
  EXPECT_EQ(s.markerSAFile, data + "markerSA.tbl");
  EXPECT_EQ(s.markerTSAFile, data + "markerTSA.tbl");
  EXPECT_EQ(s.CPVNATableFile, data + "CPVNATable.tbl");
  EXPECT_EQ(s.markerSPMFile, data + "markerSPM.tbl");
  EXPECT_EQ(s.nfCalDataFile, data + "nfcaldata.tbl");
  EXPECT_EQ(s.logFilePath, data + "miravolt.log");
  // The export folder depends on the documents folder and the correction file on the settings
  // folder; neither lies in the data folder.
  EXPECT_EQ(s.io().SAAutoExportPath, folders_.documentsFolder + "Export");
  EXPECT_EQ(s.tsa().CurveCorrTXIni, folders_.settingsFolder + "CurveCorrTX.ini");

  // Configuration 0 uses the plain names, without a number in the file names or the base key.
  SettingsFolders zero = makeSettingsFolders(0, "/opt/miravolt/");
  EXPECT_EQ(fs::path(zero.altDefaultsFile).filename(), "altdefcfg.ini");
  EXPECT_EQ(fs::path(zero.altDefaultsFileW).filename(), "altdefcfgW.ini");
  EXPECT_EQ(zero.settingsFolder, folders::personal() + "/miravolt/settings/");
  EXPECT_EQ(settingsBaseKey(0), "\\Software\\kordex\\miravolt");
  EXPECT_EQ(settingsBaseKey(3), "\\Software\\kordex\\miravolt_3");
}

TEST_F(SettingsIO, MigrationMovesMissingProgramFolderFiles) {
  const fs::path prg = mvtest::freshDir("prg");
  // A copy is changed so that the program folder can point at a temporary one.
  SettingsFolders f = folders_;
  f.PathPrgm = prg.string() + "/";
  // Only this file exists in the program folder. A path is redirected to the settings folder if it
  // points into the program folder and its file is missing there, so this one has to stay.
  mvtest::writeFile(prg / "mwm2Cable.xml", "<x/>");
  MainSettings s;
  // The name is matched without regard to letter case, and the new path takes the program's own
  // spelling, CurveCorrTX.ini.
  s.tsa().CurveCorrTXIni = f.PathPrgm + "curvecorrtx.ini";  // other letter case, no such file
  // Same file name, but outside the program folder, so it is left alone although the file does not
  // exist.
  s.tsa().CurveCorrTXIni_2 = "/elsewhere/CurveCorrTX.ini";
  s.tsa().CurveCorrRXIni = f.PathPrgm + "CurveCorrRX_PLUTOCGT.ini";
  s.tsa().CurveCorrRXIni_2 = f.PathPrgm + "CurveCorrRX_PLUTOCGT.ini";
  s.io().PathNamemWm2Antenna = f.PathPrgm + "mwm2Antenna.xml";
  s.io().PathNamemWm2Cable = f.PathPrgm + "mwm2Cable.xml";  // exists: stays
  s.io().PathNameuWm2Corr = f.PathPrgm + "UWM2CORR.XML";
  migrateSettingsPaths(s, f);
  EXPECT_EQ(s.tsa().CurveCorrTXIni, f.settingsFolder + "CurveCorrTX.ini");
  EXPECT_EQ(s.tsa().CurveCorrTXIni_2, "/elsewhere/CurveCorrTX.ini");
  EXPECT_EQ(s.tsa().CurveCorrRXIni, f.settingsFolder + "CurveCorrRX_PLUTOCGT.ini");
  EXPECT_EQ(s.tsa().CurveCorrRXIni_2, f.settingsFolder + "CurveCorrRX_PLUTOCGT.ini");
  EXPECT_EQ(s.io().PathNamemWm2Antenna, f.settingsFolder + "mwm2Antenna.xml");
  EXPECT_EQ(s.io().PathNamemWm2Cable, f.PathPrgm + "mwm2Cable.xml");
  EXPECT_EQ(s.io().PathNameuWm2Corr, f.settingsFolder + "uwm2Corr.xml");
}

TEST_F(SettingsIO, ControlsAreSyncedAroundLoadAndSave) {
  std::vector<double> panel;
  // Stands in for the window: it records what a load hands to the controls.
  ctx_.fieldsToControls = [&](const MainSettings& s) {
    panel = {s.tsa().M40threshold, s.tsa().M40minApp, s.tsa().M40maxApp};
  };
  // Stands in for changes made in the controls since the load.
  ctx_.controlsToFields = [&](MainSettings& s) {
    s.tsa().M40threshold = -55;
    s.frame().SBToolbar = false;
  };
  MainSettings s;
  loadSettings(s, ctx_, "", false);
  // The defaults arriving here show that the callback runs after the fields were filled.
  EXPECT_EQ(panel, (std::vector<double>{-60, -10, 10}));
  takeLock();
  ASSERT_TRUE(saveSettingsToRegistry(s, ctx_));
  // The fields still held the loaded values before the save, so -55 can only be stored if the
  // controls are read first.
  EXPECT_EQ(store_->readFloat("settings", "M40threshold", 0), -55);
  EXPECT_FALSE(store_->readBool("settings", "SBToolbar", true));
}

namespace {

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST_F(SettingsIO, RefusedStoredValuesGiveWayToTheDefaultWithOneLogLineEach) {
  const fs::path logFile = mvtest::freshDir("log") / "miravolt.log";
  mainLevelLog().setLogFilePath(logFile.string());
  // Values found in damaged stores, written the ways a store holds numbers.
  struct Case {
    const char* section;
    const char* key;
    // Selects the write function, because a damaged value may sit in the store as a number or as
    // text.
    enum { Dword, Text, Double } as;
    // A double holds each of the listed integers exactly, including the lowest int, so one column
    // serves all three ways of writing.
    double value;
  } cases[] = {
      {"settings", "SAsFact", Case::Dword, 0},
      {"settings", "TSAfFact", Case::Text, 0},
      {"settings", "mainWindowFontSizeR", Case::Dword, -2147483648.0},
      {"settings", "fOffsetTX", Case::Double, INFINITY},
      {"settings", "fOffsetRX", Case::Double, -INFINITY},
      {"settings", "fOffsetRX_2", Case::Double, NAN},
      {"settings", "MaxDimLogTrace", Case::Dword, -1},
      {"settings", "rWWidth", Case::Dword, 2147483647},
      {"settings", "rWHeight", Case::Text, 2147483647},
      {"settings", "FFTSizeSA", Case::Dword, 1000},  // not a power of two
      {"settings", "fDecimIFZS", Case::Dword, 0},
      {"settings", "minWF", Case::Double, NAN},  // a level: any finite value
      {"settings", "fcorrXODiv", Case::Double, 0},
      {"settings\\device_5", "ref_frequency_2", Case::Double, INFINITY},
      {"settings\\device_0", "xo_correction", Case::Double, -1e300},
  };
  for (const Case& c : cases) {
    switch (c.as) {
      case Case::Dword: store_->writeInteger(c.section, c.key, static_cast<int>(c.value)); break;
      // Written as digits in a string; the load has to read the number out of it and refuse it in
      // the same way.
      case Case::Text: store_->writeString(c.section, c.key, std::to_string(static_cast<long long>(c.value))); break;
      case Case::Double: store_->writeFloat(c.section, c.key, c.value); break;
    }
  }
  store_->writeInteger("settings", "XAxisScalePrec", 5);  // in range: kept
  MainSettings s;
  loadSettings(s, ctx_, "", false);
  drainUiQueue();
  const DefaultFolders f{folders_.settingsFolder, folders_.documentsFolder};
  const std::string log = mvtest::readFile(logFile);
  for (const Case& c : cases) {
    // Keys of the main section are reported by their bare name, the others with their section in
    // front, as in settings\device_5\ref_frequency_2.
    const std::string name = std::string(c.section) == "settings" ? c.key : std::string(c.section) + "\\" + c.key;
    EXPECT_TRUE(contains(ctx_.keysReset, name)) << name;
    EXPECT_NE(log.find("Setting " + name + "="), std::string::npos) << name;
    // Per-model keys are not in the key table, so findKey gives null for them; the ones with their
    // own array are checked further down.
    if (const KeyDef* k = findKey(c.key)) { EXPECT_EQ(getField(*k, s), k->defaultValue(s, f)) << name; }
  }
  // One entry for each refused value and none besides, so the valid XAxisScalePrec is not listed.
  EXPECT_EQ(ctx_.keysReset.size(), std::size(cases));
  EXPECT_EQ(s.sa().SAsFact, 1000000);
  EXPECT_EQ(s.frame().fOffsetTX, 0);
  EXPECT_EQ(s.ref_frequency_2[5], 0);
  EXPECT_EQ(s.xo_correction[0], 0);
  EXPECT_EQ(s.sa().XAxisScalePrec, 5);
  EXPECT_NE(log.find("Setting SAsFact=0 is out of range; the default 1000000 is used instead"), std::string::npos);

  // A clean store afterwards refuses nothing.
  registry::forgetAll();
  fs::remove(hiveFile());
  loadSettings(s, ctx_, "", false);
  // The same context is used again, so an empty list shows that each load starts it anew.
  EXPECT_TRUE(ctx_.keysReset.empty());
  mainLevelLog().setLogFilePath("");
}

TEST_F(SettingsIO, EveryNumericKeyRefusesHostileValues) {
  const DefaultFolders f{folders_.settingsFolder, folders_.documentsFolder};
  // Not a number, both infinities, the ends of the int range, and 0 and -1, which break divisors
  // and sizes.
  for (double hostile : {double(NAN), double(INFINITY), -double(INFINITY), -2147483648.0, 2147483647.0, 0.0, -1.0}) {
    SCOPED_TRACE(hostile);
    const bool finite = std::isfinite(hostile);
    // One update for the whole round keeps the hive from being rewritten for each key.
    store_->beginUpdate();
    for (const KeyDef& k : mainKeys()) {
      // Values that are not finite go in as doubles for every key, since converting them to int is
      // undefined. Finite ones skip string and bool keys.
      if (k.type == KeyType::Double || k.type == KeyType::Int64 || !finite)
        store_->writeFloat("settings", k.name, hostile);
      else if (k.type == KeyType::Int || k.type == KeyType::Int16)
        store_->writeInteger("settings", k.name, static_cast<int>(hostile));
    }
    store_->endUpdate();
    MainSettings s;
    loadSettings(s, ctx_, "", false);
    for (const KeyDef& k : mainKeys()) {
      const KeyValue v = getField(k, s);
      // Whether a value was kept or replaced, what the load delivers must satisfy the key's limit.
      EXPECT_TRUE(loadedValueAllowed(k, v)) << k.name << "=" << valueText(v);
      if (contains(ctx_.keysReset, k.name)) { EXPECT_EQ(v, k.defaultValue(s, f)) << k.name; }
      // Floating and 64-bit keys have no use for such a value, so here the reset is required and
      // not merely allowed.
      if (!finite && (k.type == KeyType::Double || k.type == KeyType::Int64))
        EXPECT_TRUE(contains(ctx_.keysReset, k.name)) << k.name;
    }
    // These two anchor the test: if the load stopped refusing anything, the conditional checks
    // above would have nothing to compare.
    EXPECT_TRUE(contains(ctx_.keysReset, "SAsFact"));
    if (finite) { EXPECT_TRUE(contains(ctx_.keysReset, "MaxDimLogTrace")); }
  }
  drainUiQueue();
}

TEST_F(SettingsIO, PortsSectionPointsComNumbersAtDevicesOnARegistryLoad) {
  // The table is shared by the process, so it is emptied before and after the test.
  portTable().clear();
  portTable().set(9, "/dev/pts/99");  // a number the section does not name keeps its entry
  ASSERT_EQ(store_->writeString("Ports", "COM5", "/dev/ttyS1"), 1);
  // The port name is accepted in lower case too.
  ASSERT_EQ(store_->writeString("Ports", "com12", "/dev/serial/by-id/usb-board"), 1);
  // None of these may make an entry: no number, a number that is not one, number 0, another
  // prefix, and a valid port with an empty device.
  for (const char* ignored : {"COM", "COMx", "COM0", "LPT1", "COM7"})
    ASSERT_EQ(store_->writeString("Ports", ignored, ignored == std::string("COM7") ? "" : "/dev/null"), 1);
  MainSettings s;
  loadSettings(s, ctx_, "", true);  // a reset to defaults reads nothing
  // Without an entry, COM n falls back to /dev/ttyUSB with n - 1, so COM5 gives ttyUSB4.
  EXPECT_EQ(portTable().path(5), "/dev/ttyUSB4");
  loadSettings(s, ctx_, "", false);
  EXPECT_EQ(portTable().path(5), "/dev/ttyS1");
  EXPECT_EQ(portTable().path(12), "/dev/serial/by-id/usb-board");
  EXPECT_EQ(portTable().path(9), "/dev/pts/99");
  // The entries are 5, 9 and 12: two from the section and the one set beforehand.
  EXPECT_EQ(portTable().entries().size(), 3u);
  EXPECT_EQ(portTable().path(7), "/dev/ttyUSB6");
  portTable().clear();
}

TEST(WindowPlacement, StoredRectangleIsFittedIntoTheScreen) {
  // Left, top, width and height; the area need not start at 0, as the second screen below shows.
  const WindowRect screen{0, 0, 1920, 1050};
  struct Case {
    // The size is limited to the area first, then the position is moved until the window fits. For
    // 1500, 900 with 800 by 600, left becomes 1920 - 800 = 1120 and top 1050 - 600 = 450. A width
    // or height of 0 or less becomes 1. The extreme coordinates would overflow an int if left and
    // width were simply added.
    WindowRect stored, shown;
  } cases[] = {
      {{199, 114, 1032, 682}, {199, 114, 1032, 682}},
      {{0, 0, 2147483647, 2147483647}, {0, 0, 1920, 1050}},
      {{2147483647, -2147483647 - 1, 800, 600}, {1120, 0, 800, 600}},
      {{1500, 900, 800, 600}, {1120, 450, 800, 600}},
      {{-50, -20, 0, -5}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(fitWindowToScreen(c.stored, screen), c.shown) << c.stored.left;
  // A second screen to the left of the first one.
  EXPECT_EQ(fitWindowToScreen({-3000, 10, 500, 400}, {-1280, 0, 1280, 1024}), (WindowRect{-1280, 10, 500, 400}));
  // A window that cannot shrink below its least size keeps its top left
  // corner on the area (its title bar stays reachable).
  EXPECT_EQ(windowfit::fitInside({500, 300, 900, 900}, {0, 0, 1280, 800}, 710, 850),
            (windowfit::Rect{380, 0, 900, 850}));
}

TEST_F(SettingsIO, LoadingCreatesNoFolderAndReportsPathsThatCannotBeUsed) {
  const fs::path logFile = mvtest::freshDir("log") / "miravolt.log";
  mainLevelLog().setLogFilePath(logFile.string());
  const fs::path root = mvtest::freshDir("paths");
  // A plain file in place of a folder: no folder can ever be created below it.
  const fs::path blocker = root / "plainfile";
  mvtest::writeFile(blocker, "x");
  struct Case {
    // A folder that is merely missing counts as usable, because it is made when something is
    // written. Unusable are a path that runs through a plain file and a relative path.
    const char* key;
    std::string stored;
    bool usable;
  } cases[] = {
      {"SAAutoExportPath", (root / "a" / "b" / "export").string(), true},
      {"PathScreenShot", (root / "shots").string(), true},
      {"PathDiagrams", (blocker / "sub").string(), false},
      {"PathScreenShot", "relative/shots", false},
      {"SAAutoExportPath", (blocker / "x").string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
    ASSERT_EQ(store_->writeString("settings", c.key, c.stored), 1);
    MainSettings s;
    loadSettings(s, ctx_, "", false);
    drainUiQueue();
    const std::string log = mvtest::readFile(logFile);
    // The key's name is part of the searched text, so an entry about another key does not count.
    EXPECT_EQ(log.find("The folder of setting " + std::string(c.key) + " cannot be used") != std::string::npos,
              !c.usable);
    // An export folder that can never be made falls back to the default one.
    if (std::string(c.key) == "SAAutoExportPath") {
      EXPECT_EQ(s.io().SAAutoExportPath, c.usable ? c.stored : folders_.documentsFolder + "Export");
    }
    // The next round must not find the message of this one.
    fs::remove(logFile);
  }
  // Nothing below the test folders was created by the loads.
  EXPECT_FALSE(fs::exists(root / "a"));
  EXPECT_FALSE(fs::exists(root / "shots"));
  EXPECT_FALSE(fs::exists(folders_.documentsFolder + "Export"));
  EXPECT_FALSE(fs::exists(folders::localAppData() + "/kordexnet/miravolt_3"));
  // Writing makes the folder, as a plain folder.
  std::string why;
  // The intermediate folder a is missing as well and is created along with b.
  EXPECT_TRUE(folders::makeFolder((root / "a" / "b").string(), &why)) << why;
  EXPECT_TRUE(fs::is_directory(root / "a" / "b"));
  EXPECT_FALSE(folders::makeFolder((blocker / "sub").string(), &why));
  EXPECT_NE(why.find("is not a folder"), std::string::npos);
  mainLevelLog().setLogFilePath("");
}

TEST_F(SettingsIO, LevelRangesThatLeaveNoRoomGoBackToTheirDefaults) {
  // The maximum must lie at least 1 above the minimum. For -50 and -49.5 the gap is 0.5, so both
  // go back to their defaults, whereas 10 and 11 are just far enough apart and stay.
  struct {
    const char *minKey, *maxKey;
    double storedMin, storedMax;
    double wantMin, wantMax;
  } cases[] = {
      {"minWF", "maxWF", -40, -40, -100, 10},          // equal
      {"minWFext", "maxWFext", -20, -60, -100, 10},    // inverted
      {"mindpxwdB", "maxdpxwdB", -50, -49.5, -90, 0},  // less than 1 apart
      {"minWFSPM", "maxWFSPM", 10, 11, 10, 11},        // 1 apart: kept
  };
  for (const auto& c : cases) {
    store_->writeFloat("settings", c.minKey, c.storedMin);
    store_->writeFloat("settings", c.maxKey, c.storedMax);
  }
  // Here 80 exceeds the depth of 30 and is lowered to 30; the pair is not reset to its defaults.
  store_->writeInteger("settings", "dpxphogrd", 30);
  store_->writeInteger("settings", "maxdpxHits", 80);
  store_->writeInteger("settings", "ndpxcamp", 1);
  MainSettings s;
  loadSettings(s, ctx_, "", false);
  drainUiQueue();
  for (const auto& c : cases) {
    const KeyDef* mn = findKey(c.minKey);
    const KeyDef* mx = findKey(c.maxKey);
    // The pointers are used below, so a misspelt key has to end the test here.
    ASSERT_TRUE(mn && mx);
    EXPECT_EQ(getField(*mn, s), KeyValue(c.wantMin)) << c.minKey;
    EXPECT_EQ(getField(*mx, s), KeyValue(c.wantMax)) << c.maxKey;
  }
  // A reset range is listed once, under the names of both keys joined by a slash.
  EXPECT_TRUE(contains(ctx_.keysReset, "minWF/maxWF"));
  EXPECT_FALSE(contains(ctx_.keysReset, "minWFSPM/maxWFSPM"));
  // The colour-scale top never above the depth; one level row is refused.
  EXPECT_EQ(s.sa().dpxphogrd, 30);
  EXPECT_EQ(s.sa().maxdpxHits, 30);
  EXPECT_EQ(s.sa().ndpxcamp, 64);
}
