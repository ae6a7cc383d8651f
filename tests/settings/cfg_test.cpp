/*
 * Exercises the cfg store against its two back ends: the registry under a base path while iniPath
 * is empty, and an INI file as soon as iniPath names one. Several tests loop over kModes so that
 * one set of expectations holds for both. Each store gets a base path of its own from uniqueBase,
 * so values written by one test are not seen by the next. Write failures come from a hook in
 * atomicfile that stays set until it is given nullptr, so a test has to clear it before expecting
 * writes to work again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "settings/cfg.h"
#include "platform/atomicfile.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace {
// The counter lives as long as the process: the first call ends in cfgtest_1, the next in
// cfgtest_2.
std::string uniqueBase() {
  static int n = 0;
  return "\\Software\\kordex\\cfgtest_" + std::to_string(++n);
}

// Runs a check once against the registry and once against an INI file.
struct Mode {
  const char* name;
  bool ini;
};
const Mode kModes[] = {{"registry", false}, {"ini", true}};

// Registry mode needs no action, because a new cfg starts with an empty iniPath.
void enterMode(cfg& c, const Mode& m) {
  if (m.ini) c.iniPath = (mvtest::freshDir("cfgini") / "store.ini").string();
}
}  // namespace

TEST(Cfg, ReadIntegerRangeClampsStoredValues) {
  for (const Mode& m : kModes) {
    cfg c(HKEY_CURRENT_USER, uniqueBase());
    enterMode(c, m);
    // Nothing is stored yet, so the default 3 comes back.
    EXPECT_EQ(c.readIntegerRange("settings", "NFnNxsys", 3, 2, 6), 3) << m.name;
    // With the range 2 to 6, a stored 0 or -5 is raised to 2, 9 is lowered to 6 and 4 passes
    // unchanged.
    struct {
      int stored, expect;
    } cases[] = {{0, 2}, {9, 6}, {4, 4}, {-5, 2}};
    for (auto cs : cases) {
      ASSERT_EQ(c.writeInteger("settings", "NFnNxsys", cs.stored), 1);
      EXPECT_EQ(c.readIntegerRange("settings", "NFnNxsys", 3, 2, 6), cs.expect) << m.name << " " << cs.stored;
    }
  }
  // A default outside the range: the registry gives it as it is, INI clamps it.
  cfg r(HKEY_CURRENT_USER, uniqueBase());
  EXPECT_EQ(r.readIntegerRange("settings", "x", 9, 2, 6), 9);
  r.iniPath = (mvtest::freshDir("cfgini") / "none.ini").string();
  EXPECT_EQ(r.readIntegerRange("settings", "x", 9, 2, 6), 6);
}

TEST(Cfg, TypedValuesRoundTripInBothModes) {
  for (const Mode& m : kModes) {
    cfg c(HKEY_CURRENT_USER, uniqueBase());
    enterMode(c, m);
    EXPECT_EQ(c.readString("settings", "msgCWK", "def"), "def") << m.name;
    EXPECT_EQ(c.readInteger("settings", "clChSA", -4), -4);
    EXPECT_EQ(c.readFloat("settings", "txAtt", 2.5), 2.5);
    EXPECT_EQ(c.readBool("settings", "WFON", true), true);
    ASSERT_EQ(c.writeString("settings", "msgCWK", "CQ DE MIRAVOLT K K K  "), 1);
    // The value has its top bit set and is negative as an int, so a store that lost the sign or
    // the upper bits would show here.
    ASSERT_EQ(c.writeInteger("settings", "clChSA", static_cast<int>(0x8000000Du)), 1);
    ASSERT_EQ(c.writeFloat("settings", "txAtt", 0.1), 1);
    ASSERT_EQ(c.writeBool("settings", "WFON", false), 1);
    EXPECT_EQ(c.readString("settings", "msgCWK", ""), "CQ DE MIRAVOLT K K K  ") << m.name;
    EXPECT_EQ(c.readInteger("settings", "clChSA", 0), static_cast<int>(0x8000000Du));
    EXPECT_EQ(c.readFloat("settings", "txAtt", 0), 0.1);
    EXPECT_EQ(c.readBool("settings", "WFON", true), false);
  }
}

TEST(Cfg, RegistryDoubleIsBitExact) {
  cfg c(HKEY_CURRENT_USER, uniqueBase());
  const double v = 0.1 + 0.2;  // not the double nearest to 0.3
  ASSERT_EQ(c.writeFloat("settings", "x", v), 1);
  // The second store has to find the value again by the base path, without help from the first
  // one.
  registry::forgetAll();
  cfg fresh(HKEY_CURRENT_USER, c.getBasePath());
  const double back = fresh.readFloat("settings", "x", 0);
  // Text with 15 significant digits would come back as 0.3, which differs from v in its last bits.
  EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0);
}

TEST(Cfg, DefaultsOnlyHidesRegistryValuesButNotIniOnes) {
  cfg c(HKEY_CURRENT_USER, uniqueBase());
  ASSERT_EQ(c.writeInteger("settings", "fNStep", 1024), 1);
  c.defaultsOnly = 1;
  EXPECT_EQ(c.readInteger("settings", "fNStep", 512), 512);
  // The stored 1024 would be clamped to 6; getting 3 shows that the default was used instead.
  EXPECT_EQ(c.readIntegerRange("settings", "fNStep", 3, 2, 6), 3);
  EXPECT_FALSE(c.openKey("settings", false));
  ASSERT_EQ(c.writeInteger("settings", "fNStep", 2048), 1);  // writes still go through
  c.iniPath = (mvtest::freshDir("cfgini") / "a.ini").string();
  ASSERT_EQ(c.writeInteger("settings", "fNStep", 256), 1);
  EXPECT_EQ(c.readInteger("settings", "fNStep", 512), 256);
  c.iniPath.clear();
  c.defaultsOnly = 0;
  // The 2048 was written while reads were hidden. The 256 went to the INI file and does not leak
  // back here.
  EXPECT_EQ(c.readInteger("settings", "fNStep", 512), 2048);
}

TEST(Cfg, StoresOnOneBasePathShareTheirValues) {
  const std::string base = uniqueBase();
  cfg mainStore(HKEY_CURRENT_USER, base);
  cfg deviceStore(HKEY_CURRENT_USER, base);
  // With false as second argument, opening a section that does not exist fails and does not create
  // it.
  EXPECT_FALSE(mainStore.openKey("settings", false));
  ASSERT_EQ(mainStore.writeInteger("settings", "lockPid", 4242), 1);
  EXPECT_TRUE(fs::exists(mainStore.registryFile()));
  EXPECT_TRUE(deviceStore.openKey("settings", false));
  EXPECT_EQ(deviceStore.readInteger("settings", "lockPid", 0), 4242);
  ASSERT_EQ(deviceStore.writeFloat("settings\\device_20", "ref_frequency", 40e6), 1);
  EXPECT_EQ(mainStore.readFloat("settings\\device_20", "ref_frequency", 0), 40e6);
}

TEST(Cfg, FailedWritesReturnZero) {
  cfg c(HKEY_CURRENT_USER, uniqueBase());
  // Folders cannot be created under /proc, so the write fails whatever rights the test runs with.
  c.iniPath = "/proc/miravolt-no/such.ini";
  EXPECT_EQ(c.writeInteger("settings", "a", 1), 0);
  EXPECT_EQ(c.writeFloat("settings", "a", 1.0), 0);
  c.iniPath.clear();
  atomicfile::setFailureInjection([](const std::string&) { return true; });
  EXPECT_EQ(c.writeString("settings", "a", "x"), 0);
  atomicfile::setFailureInjection(nullptr);
  // The value must not linger in memory either: after a failed write the key reads as absent.
  EXPECT_EQ(c.readString("settings", "a", "missing"), "missing");
}

TEST(Cfg, AnUpdateReplacesEachFileOnceOrNotAtAll) {
  for (const Mode& m : kModes) {
    cfg c(HKEY_CURRENT_USER, uniqueBase());
    enterMode(c, m);
    ASSERT_EQ(c.writeInteger("settings", "k0", 1), 1);
    const std::string file = m.ini ? c.iniPath : c.registryFile();
    const std::string before = mvtest::readFile(file);

    c.beginUpdate();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(c.writeInteger("settings", "k" + std::to_string(i), 100 + i), 1);
    // Reads inside an update already see the pending values, while the file keeps its old content
    // until endUpdate.
    EXPECT_EQ(c.readInteger("settings", "k49", 0), 149) << m.name;
    EXPECT_EQ(mvtest::readFile(file), before) << m.name;
    atomicfile::setFailureInjection([&](const std::string& p) { return p == file; });
    EXPECT_FALSE(c.endUpdate()) << m.name;
    atomicfile::setFailureInjection(nullptr);
    EXPECT_EQ(mvtest::readFile(file), before) << m.name;
    // A failed endUpdate drops the whole batch: k0 is 1 again, not the pending 100.
    EXPECT_EQ(c.readInteger("settings", "k0", 0), 1) << m.name;

    c.beginUpdate();
    c.writeInteger("settings", "k0", 7);
    EXPECT_TRUE(c.endUpdate());
    EXPECT_EQ(c.readInteger("settings", "k0", 0), 7) << m.name;
  }
}
