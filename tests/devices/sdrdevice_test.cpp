/*
 * Checks the behaviour that drivers inherit from the device base, using a virtual device in place
 * of hardware. Some tests compare the base's default answers; others feed numbers into its range,
 * span and reference gain calculations and compare the results with tables. The rest look at what
 * is settled while a device is built, namely registry key, defaults file and settings folder, and
 * at the log path, which delivers nothing until a sink is attached.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "devices/logcapture.h"
#include "devices/virtualdevice.h"
#include "platform/folders.h"
#include "support/testdevices.h"

// The virtual device overrides none of the base's bodied operations, so it
// shows what every driver inherits.
namespace {

// Makes a device for tests that need no connection. config picks the numbered configuration, where
// 0 stands for the plain one without a suffix.
Virtualdevice listingDevice(int model = Virtualdevice::kModelIndex, int config = 0) {
  return Virtualdevice(mvtest::testContext(model, config));
}

}  // namespace

TEST(SdrDeviceBase, BodiedOperationsAnswerTheirDefaults) {
  Virtualdevice dev(mvtest::testContext(20));
  // The converter getters in the table return these two fields, so they are set to a known 0
  // first; other values are tried after the loop.
  dev.TXConverter = 0;
  dev.RXConverter = 0;
  uint8_t fw = 0;
  int32_t wait = 0;
  struct Case {
    const char* name;
    // Takes the base type, so a row can call just what the base declares. Pointers and strings are
    // turned into 0 or 1, which lets one integer column hold the expected answers.
    std::function<int64_t(sdrdevice&)> call;
    int64_t expected;
  };
  const Case cases[] = {
      {"importCustomTemplate", [](sdrdevice& d) {
         std::string error;
         return d.importCustomTemplate("x.tpl", error);
       }, -100},
      {"exportCustomTemplate", [](sdrdevice& d) { return d.exportCustomTemplate("x.tpl"); }, -100},
      {"hasCustomTemplate", [](sdrdevice& d) { return d.hasCustomTemplate(); }, 0},
      {"hasNoiseInject", [](sdrdevice& d) { return d.hasNoiseInject(); }, 0},
      {"hasEXTRXMixerOption", [](sdrdevice& d) { return d.hasEXTRXMixerOption(); }, 0},
      {"hasEXTTXMixerOption", [](sdrdevice& d) { return d.hasEXTTXMixerOption(); }, 0},
      {"hasEXTRXMixer", [](sdrdevice& d) { return d.hasEXTRXMixer(); }, 0},
      {"hasEXTTXMixer", [](sdrdevice& d) { return d.hasEXTTXMixer(); }, 0},
      {"hasTXMultiplier", [](sdrdevice& d) { return d.hasTXMultiplier(); }, 0},
      {"getTXMultiplier", [](sdrdevice& d) { return d.getTXMultiplier(); }, 0},
      {"usesSharedLO", [](sdrdevice& d) { return d.usesSharedLO(); }, 0},
      {"getComPort", [&](sdrdevice& d) { return d.getComPort(fw, wait) != nullptr; }, 0},
      {"getSharedComPort", [](sdrdevice& d) { return d.getSharedComPort() != nullptr; }, 0},
      {"getEXTRXDesc empty", [](sdrdevice& d) { return d.getEXTRXDesc().empty(); }, 1},
      {"getEXTTXDesc empty", [](sdrdevice& d) { return d.getEXTTXDesc().empty(); }, 1},
      {"getEXTRXModel", [](sdrdevice& d) { return d.getEXTRXModel(); }, -1},
      {"getEXTTXModel", [](sdrdevice& d) { return d.getEXTTXModel(); }, -1},
      {"getTXConverter", [](sdrdevice& d) { return d.getTXConverter(); }, 0},
      {"getRXConverter", [](sdrdevice& d) { return d.getRXConverter(); }, 0},
      {"getRefClock", [](sdrdevice& d) { return d.getRefClock(); }, 10'000'000},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(dev), c.expected) << c.name;

  dev.TXConverter = 1'500'000'000;
  dev.RXConverter = -125'000'000;
  EXPECT_EQ(dev.getTXConverter(), 1'500'000'000);
  EXPECT_EQ(dev.getRXConverter(), -125'000'000);
}

TEST(SdrDeviceBase, DerivesRangesFromUnitAndConverter) {
  struct Case {
    const char* name;
    bool rx;
    int64_t devMin, devMax, convMin, convMax;
    int64_t wantMin, wantMax;
  };
  // Receiving subtracts the converter and transmitting adds it. With 125 MHz the lower receive
  // limit would be 70 - 125 = -55 MHz and is raised to 1'000'000, while the upper becomes
  // 5'875'000'000. On the transmit side 70 - 100 = -30 MHz is raised to 1000. If the upper limit
  // itself turns negative, as in 6000 - 7000 MHz, no range is left and both limits become -1.
  const Case cases[] = {
      {"RX no converter", true, 70'000'000, 6'000'000'000, 0, 0, 70'000'000, 6'000'000'000},
      {"RX 125 MHz converter, lower limit raised", true, 70'000'000, 6'000'000'000, 125'000'000, 125'000'000,
       1'000'000, 5'875'000'000},
      {"RX converter above the unit's maximum", true, 70'000'000, 6'000'000'000, 7'000'000'000, 7'000'000'000, -1,
       -1},
      {"RX down-converter", true, 70'000'000, 6'000'000'000, -10'000'000'000, -10'000'000'000,
       10'070'000'000, 16'000'000'000},
      {"TX no converter", false, 70'000'000, 6'000'000'000, 0, 0, 70'000'000, 6'000'000'000},
      {"TX negative lower limit clamps to 1000", false, 70'000'000, 6'000'000'000, -100'000'000, -100'000'000,
       1000, 5'900'000'000},
      {"TX clamped limits the unit cannot reach", false, 70'000'000, 6'000'000'000, -7'000'000'000,
       -7'000'000'000, -1, -1},
      {"TX up-converter", false, 70'000'000, 6'000'000'000, 10'000'000'000, 10'000'000'000, 10'070'000'000,
       16'000'000'000},
  };
  for (const Case& c : cases) {
    Virtualdevice dev = listingDevice();
    if (c.rx) {
      dev.deriveRXRange(c.devMin, c.devMax, c.convMin, c.convMax);
      EXPECT_EQ(dev.fminRX, c.wantMin) << c.name;
      EXPECT_EQ(dev.fmaxRX, c.wantMax) << c.name;
    } else {
      dev.deriveTXRange(c.devMin, c.devMax, c.convMin, c.convMax);
      EXPECT_EQ(dev.fminTX, c.wantMin) << c.name;
      EXPECT_EQ(dev.fmaxTX, c.wantMax) << c.name;
    }
  }
}

TEST(SdrDeviceBase, ConfigurationNumberSelectsKeyAndDefaultsFile) {
  Virtualdevice plain = listingDevice(20, 0);
  EXPECT_EQ(plain.registryKey, "\\Software\\kordex\\miravolt");
  EXPECT_EQ(plain.altDefaultsFile, plain.settingsFolder + "altdefcfg.ini");

  Virtualdevice seventh = listingDevice(20, 7);
  EXPECT_EQ(seventh.registryKey, "\\Software\\kordex\\miravolt_7");
  EXPECT_EQ(seventh.altDefaultsFile, seventh.settingsFolder + "altdefcfg_7.ini");
}

TEST(SdrDeviceBase, SettingsFolderFallsBackToSharedDocuments) {
  namespace fs = std::filesystem;
  const fs::path mine = fs::path(folders::personal()) / "miravolt" / "settings";
  // The folder has to be gone before the device is built, because the choice of folder is made
  // then. This deletes whatever the folder holds, so folders::personal() must point to a place
  // meant for tests.
  fs::remove_all(mine);
  EXPECT_EQ(listingDevice().settingsFolder, folders::join(folders::commonDocuments(), "miravolt/settings/"));

  // Made again and left as the test environment has it: a device made by a
  // later test of this process must not fall back to the shared folder.
  fs::create_directories(mine);
  EXPECT_EQ(listingDevice().settingsFolder, mine.string() + "/");
}

TEST(SdrDeviceBase, DeviceLogPassesValuesUnchangedAndNeedsNoSink) {
  mvtest::DeviceLogCapture cap;
  Virtualdevice dev = listingDevice();
  dev.deviceLog("text", "detail", -1);  // no sink: nothing happens
  dev.logSink = cap.sink();
  dev.deviceLog("Virtual Device setfLORX()", "432000000", 20);
  dev.deviceLogShort("Connecting");
  // Two entries for three calls: the first was made before the sink was set and is not delivered
  // later. The short form logs an empty detail and level 0.
  const std::vector<mvtest::LoggedLine> want = {{"Virtual Device setfLORX()", "432000000", 20}, {"Connecting", "", 0}};
  EXPECT_EQ(cap.lines(), want);
}

TEST(SdrDeviceBase, SpanWidenedOnlyInsideTheRateGap) {
  Virtualdevice dev = listingDevice();
  // With ratio 2.0 the lowest rate of 1'000'000 corresponds to a span of 500'000, and the default
  // rate of 250'000 to one of 125'000; these are the two spans a widened or narrowed request can
  // end at.
  dev.rateToSpanRatio = 2.0;
  dev.minSamplingRate = 1'000'000;
  dev.minSamplingRateDefault = 250'000;
  struct Case {
    int64_t span, want;
  };
  const Case cases[] = {
      {100'000, 100'000},  // rate 200,000: below the gap, unchanged
      {160'000, 125'000},  // rate 320,000: lower half of the gap -> default rate / ratio
      {200'000, 500'000},  // rate 400,000: upper half -> lowest rate / ratio
      {499'999, 500'000},
      {500'000, 500'000},  // rate equals the lowest rate: unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(dev.adjustSpanToMinimumRate(c.span), c.want) << c.span;
}

TEST(SdrDeviceBase, ReferenceGainIndexByFFTSize) {
  struct Case {
    int32_t size;
    int index;
  };
  // The index is the power of two less 6: 128 is 2^7 and gives 1, 65536 is 2^16 and gives 10.
  // Sizes outside that range or between the powers share index 0.
  const Case cases[] = {{128, 1}, {256, 2}, {512, 3}, {1024, 4}, {65536, 10}, {64, 0}, {3000, 0}, {131072, 0}};
  for (const Case& c : cases) EXPECT_EQ(sdrdevice::refGainIndex(c.size), c.index) << c.size;
  EXPECT_EQ(sdrdevice::deviceSection(20), "settings\\device_20");
}
