/*
 * Drives the modulation control through a full generator rig and checks the settings it stores,
 * the changes it announces and how often it re-applies the signal. Re-applies are counted from the
 * buffer teardowns the device logs, so tests that start a mode clear the log first. Time stands on
 * a fake clock, and a delayed re-apply needs both the clock advanced and a housekeeping pass. The
 * last test covers the frequency hints, which need only a device.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "base/numformat.h"
#include "devices/devicecategory.h"
#include "engine/housekeeping.h"
#include "support/fakeclock.h"
#include "genrig.h"

using namespace mvtest;

namespace {

struct ModRig : GenRig {
  FakeClock clock;
  Event<HousekeepingTick> tick;
  ModControl& mod = gen.mod;
  std::vector<ModulationChange> changes;
  // Declared last, so it is destroyed first and no callback can reach a changes vector that is
  // already gone.
  Subscription sub = mod.changed.subscribe([this](const ModulationChange& c) { changes.push_back(c); });

  // Without this the ticks from pass() would reach nobody and a pending re-apply would never go
  // out.
  ModRig() { gen.follow(tick); }
  // One housekeeping pass now.
  void pass() { tick.emit({tempo::tickCountMs()}); }
  // Re-applies so far (each takes the carrier off once).
  int reapplies() const { return dev.count("destroyTXbuf"); }
};

}  // namespace

// Each change restarts a quiet time of 300 ms. The changes fall at 0, 100 and 200 ms, so the pass
// at 499 ms does nothing and the one at 500 ms re-applies once for all three. The pass a second
// later shows that nothing is left pending.
TEST(ModControl, ChangesWithinTheQuietTimeMergeIntoOneReapply) {
  ModRig r;
  r.s.gen().typeomod = 1;
  ASSERT_TRUE(r.startGEN());
  r.dev.calls.clear();
  r.mod.setModToneHz(500);
  r.clock.advanceMs(100);
  r.mod.setModAmount(3000);
  r.clock.advanceMs(100);
  r.mod.stepModToneHz(+1);
  r.clock.advanceMs(299);
  r.pass();
  EXPECT_EQ(r.reapplies(), 0);
  r.clock.advanceMs(1);
  r.pass();
  r.clock.advanceMs(1000);
  r.pass();
  EXPECT_EQ(r.reapplies(), 1);
  EXPECT_EQ(r.s.gen().dGENModToneHz, 501);
  EXPECT_EQ(r.s.gen().dGENModToneAmpNFM, 3000);
  // Tone switches and levels rest 800 ms.
  r.mod.setTone(ModControl::Plus, true);
  r.clock.advanceMs(799);
  r.pass();
  EXPECT_EQ(r.reapplies(), 1);
  r.clock.advanceMs(1);
  r.pass();
  EXPECT_EQ(r.reapplies(), 2);
}

TEST(ModControl, TypeChangeReappliesAtOnceAndTheSameTypeNothing) {
  ModRig r;
  ASSERT_TRUE(r.startGEN());
  r.dev.calls.clear();
  // Type 0 is already set, so the call succeeds without touching the carrier or announcing a
  // change.
  EXPECT_EQ(r.mod.setModulationType(0), 0);
  EXPECT_EQ(r.reapplies(), 0);
  EXPECT_TRUE(r.changes.empty());
  EXPECT_EQ(r.mod.setModulationType(3), 0);
  EXPECT_EQ(r.s.gen().typeomod, 3);
  EXPECT_EQ(r.reapplies(), 1);
  EXPECT_TRUE(r.dev.carrierOn());
  EXPECT_EQ(r.changes, std::vector<ModulationChange>{ModulationChange::Type});
  // A carrier that will not come on again is a failure, left off.
  r.dev.failAt["createTXbuf"] = -1;
  // The type must differ from the current 3, or the call would return 0 without ever reaching the
  // failing createTXbuf.
  EXPECT_EQ(r.mod.setModulationType(2), -1);
  EXPECT_FALSE(r.dev.carrierOn());
}

TEST(ModControl, SweeperTakesTheModulationAtItsPoint) {
  ModRig r;
  r.s.tsa().hFactor = 1;
  ASSERT_TRUE(r.startSweeper());
  r.dev.calls.clear();
  EXPECT_EQ(r.mod.setModulationType(4), 0);
  EXPECT_EQ(r.reapplies(), 1);
  EXPECT_TRUE(r.dev.carrierOn());
}

// Every type in the table keeps its amount in a setting of its own, named here by a member
// pointer. The value is clamped on the way in, so 9999 for type 1 is stored as 5000 and modAmount
// reads back the same 5000.
TEST(ModControl, AmountBelongsToTheTypeAndIsClampedToItsRange) {
  struct Case {
    int type;
    double in;
    double GenSettings::*key;
    double stored;
  } cases[] = {
      {1, 9999, &GenSettings::dGENModToneAmpNFM, 5000},  // modFMNHz
      {2, 300, &GenSettings::dGENModToneAmpWFM, 250},    // modFMWHz in kHz
      {3, 150, &GenSettings::dGENModToneAmpAM, 100},    {6, -5, &GenSettings::dGENModToneAmpASK, 0},
      {7, 12, &GenSettings::dGENModToneAmpFSK, 12},     {8, 55, &GenSettings::dGENModToneAmpNPR, 55},
  };
  for (const Case& c : cases) {
    ModRig r;
    r.s.gen().typeomod = c.type;
    r.mod.setModAmount(c.in);
    EXPECT_EQ(r.s.gen().*c.key, c.stored) << c.type;
    EXPECT_EQ(r.mod.modAmount(), c.stored) << c.type;
  }
  ModRig r;
  // Type 0 has no amount: the call announces nothing and schedules no re-apply.
  r.s.gen().typeomod = 0;
  r.mod.setModAmount(10);
  EXPECT_TRUE(r.changes.empty());
  EXPECT_FALSE(r.mod.reapplyPending());
  // The tone frequency is held between 1 and 20000 Hz.
  r.mod.setModToneHz(50000);
  EXPECT_EQ(r.s.gen().dGENModToneHz, 20000);
  r.mod.setModToneHz(0.2);
  EXPECT_EQ(r.s.gen().dGENModToneHz, 1);
}

TEST(ModControl, CentreToneComesBackWhenBothSidesAreOff) {
  ModRig r;
  r.mod.setTone(ModControl::Minus, true);
  r.mod.setTone(ModControl::Centre, false);
  EXPECT_FALSE(r.mod.tones().centre);
  r.mod.setTone(ModControl::Minus, false);
  EXPECT_TRUE(r.mod.tones().centre);
}

// A step moves the offset by the step size times knobAccel, then clamps it. Outside NPR, 5000 + 3
// * 100 gives 5300, and 998,900 + 5 * 100 is cut to 999,000. In NPR a tone setting of 2000 means a
// rate of 2 MHz, so one step is 10,000 Hz and three lead from 500,000 to 530,000.
TEST(ModControl, OffsetKnobsStepAndClamp) {
  struct Case {
    const char* what;
    int type;
    double modToneHz;
    ModControl::Tone side;
    int before, accel, after;
  } cases[] = {
      {"stored default below the lowest", 0, 1000, ModControl::Minus, -1500, 1, 100},
      {"held below fs / 8 - 1000", 0, 1000, ModControl::Plus, 998'900, 5, 999'000},
      {"100 Hz a step", 0, 1000, ModControl::Plus, 5000, 3, 5300},
      {"NPR: 0.5 % of the rate a step", 8, 2000, ModControl::Plus, 500'000, 3, 530'000},
      {"NPR: held at a quarter of the rate", 8, 2000, ModControl::Minus, 745'000, 1, 750'000},
      {"NPR: held at an eighth of the rate", 8, 2000, ModControl::Plus, 255'000, -1, 250'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModRig r;
    r.s.gen().typeomod = c.type;
    r.s.gen().dGENModToneHz = c.modToneHz;
    (c.side == ModControl::Minus ? r.s.gen().FMinusOffCGEN : r.s.gen().FPlusOffCGEN) = c.before;
    // A negative accel in the table means one step down at normal speed, not a negative
    // acceleration.
    r.knobAccel = c.accel < 0 ? 1 : c.accel;
    EXPECT_EQ(r.mod.stepToneOffset(c.side, c.accel < 0 ? -1 : 1), 0);
    EXPECT_EQ(c.side == ModControl::Minus ? r.s.gen().FMinusOffCGEN : r.s.gen().FPlusOffCGEN, c.after);
  }
  // Without the TX rate the step is refused and the offset kept.
  ModRig r;
  r.dev.failAt["get_sampling_frequency(tx)"] = -1;
  // Cleared as well, so that no rate held here can stand in for the failed device read.
  r.modes.tx.txRateSet = 0;
  r.s.gen().FPlusOffCGEN = 5000;
  EXPECT_EQ(r.mod.stepToneOffset(ModControl::Plus, 1), -1);
  EXPECT_EQ(r.s.gen().FPlusOffCGEN, 5000);
}

TEST(ModControl, EverySixthStepOfOneKnobAccelerates) {
  ModRig r;
  r.s.gen().typeomod = 3;
  for (int i = 0; i < 5; ++i) r.mod.stepModToneHz(1);
  r.mod.stepModAmount(1);
  EXPECT_EQ(r.knobAccel, 1);  // each knob counts its own steps
  // The sixth tone step raises knobAccel to 2 but still moves by 1 Hz itself: six steps from 1000
  // end at 1006.
  r.mod.stepModToneHz(1);
  EXPECT_EQ(r.knobAccel, 2);
  r.mod.stepModToneHz(0);  // a turn over the knob's end steps nothing
  EXPECT_EQ(r.s.gen().dGENModToneHz, 1006);
}

TEST(ModControl, CTCSSItemsSetTheirFrequency) {
  ModRig r;
  const auto& items = ModControl::ctcssCaptions();
  ASSERT_EQ(items.size(), 43u);
  EXPECT_STREQ(items[0], "1 - 67.0 Hz");
  EXPECT_STREQ(items[42], "- - 254.1 Hz");
  struct Case {
    const char* caption;
    int result;
    double hz;
  } cases[] = {{"- - 150 Hz", 0, 150}, {"38 - 250.3 Hz", 0, 250.3}, {"CTCSS", -1, 250.3}, {"1 -  67.0 Hz", -1, 250.3}};
  // The cases share one rig and their order matters: the refused captions must leave the 250.3 set
  // just before them. The doubled space in the last one is enough to be refused.
  for (const Case& c : cases) {
    EXPECT_EQ(r.mod.setCTCSS(c.caption), c.result) << c.caption;
    EXPECT_DOUBLE_EQ(r.s.gen().dGENModToneHz, c.hz) << c.caption;
  }
  for (const char* item : items) {
    EXPECT_EQ(r.mod.setCTCSS(item), 0) << item;
    // The lowest tone is 67.0 Hz, so a caption read by its leading number, such as the 1 in the
    // first item, would fail here.
    EXPECT_GT(r.s.gen().dGENModToneHz, 60);
  }
}

// The texts come in the order minus, centre, plus. Three tones get a third of the amplitude each:
// -10 - 9.5 gives -19.5, shown as -20 dBm. Halving the minus level takes off another 6 dB, shown
// as -26, while the centre keeps its third even with plus at 0.
TEST(ModControl, ToneLabelsShareTheLevelOrShowTheNotch) {
  ModRig r;
  r.dev.TXAttGEN = -20;  // -10 dBm out at 0 dB
  r.s.tsa().TXLevOffset = 0;
  r.mod.setTone(ModControl::Minus, true);
  r.mod.setTone(ModControl::Plus, true);
  using T = std::array<std::string, 3>;
  EXPECT_EQ(r.mod.toneLevelTexts(), (T{"-20 dBm", "-20 dBm", "-20 dBm"}));  // 20 log10(1/3) each
  r.mod.setToneLevel(ModControl::Plus, 0);
  r.mod.setToneLevel(ModControl::Minus, 50);
  EXPECT_EQ(r.mod.toneLevelTexts(), (T{"-26 dBm", "-20 dBm", "OFF"}));
  r.s.gen().typeomod = 8;
  r.s.gen().dGENModToneHz = 2000;
  EXPECT_EQ(r.mod.toneLevelTexts(), (T{"250.0 kHz", "500.0 kHz", "OFF"}));
}

TEST(ModTexts, FieldHintsInTheUnitsOfTheDevice) {
  // The expected strings spell out both separators, so they are fixed first.
  numformat::setScreenSeparators({'.', ','});
  GenTXDevice radio;
  EXPECT_EQ(formatFreqHint(&radio, 0.5), "Not valid");
  // A radio's value is in kHz: 433,920 is 433.920 MHz. Larger units are added on top once the
  // value reaches them, as GHz is for 2,400,000.
  EXPECT_EQ(formatFreqHint(&radio, 433'920), "433.920 MHz\n433,920 KHz");
  EXPECT_EQ(formatFreqHint(&radio, 2'400'000), "2.400000 GHz\n2,400.000 MHz\n2,400,000 KHz");
  GenTXDevice light;
  light.category = kCategorySpectrometer;  // picometres
  EXPECT_EQ(formatFreqHint(&light, 532'000), "532.000 nm\n532,000 pm");
  EXPECT_EQ(formatFreqHint(&light, 1'550'000), "1.550000 um\n1,550.000 nm\n1,550,000 pm");
}
