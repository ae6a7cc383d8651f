/*
 * Checks how the generator and the sweeper set up a fake transmitter: which harmonic is used,
 * where the LO goes, at what rate the samples run and when the output is switched. The tests write
 * the settings, run the mode or call the generator directly, then read back what the fake
 * recorded. Most cases get a new rig, because the device state and the chosen harmonic carry over
 * from one call to the next.
 */
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "gen/generator.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/modecontrol.h"
#include "settings/settingskeys.h"
#include "engine/housekeeping.h"
#include "engine/modefixture.h"
#include "gen/genbuttons.h"
#include "genrig.h"

using namespace mvtest;

using Rig = GenRig;

// Frequency and offset are each divided by h and cut before they are combined. For h = 7 that is 1
// 285 714 285 + 142 857 = 1 285 857 142. Harmonics 3 and 7 add the offset, 1, 5 and 9 subtract it,
// and a negative offset turns the side round.
TEST(Generator, HarmonicLOSitsAtTheOutputsFractionWithTheToneOffset) {
  struct Case {
    int h;
    int64_t off, f, lo;
  } cases[] = {
      {3, 1'000'000, 9'000'000'000, 3'000'333'333},
      {5, 1'000'000, 9'000'000'000, 1'799'800'000},
      {7, 1'000'000, 9'000'000'000, 1'285'857'142},
      {9, 1'000'000, 9'000'000'000, 999'888'889},
      {1, 1'000'000, 100'000'000, 99'000'000},
      {1, -1'000'000, 100'000'000, 101'000'000},  // lower side
  };
  for (const auto& c : cases) EXPECT_EQ(Generator::calcHarmonicfLO(c.h, c.off, c.f), c.lo) << c.h << " " << c.off;
}

TEST(Generator, HarmonicIsChosenOnlyWhenTheDeviceCannotReachTheFrequency) {
  struct Case {
    const char* name;
    bool noConverter;
    int wanted;
    int64_t f;
    // For 12 GHz the third harmonic needs an LO of 4 GHz, which is in reach. For 60 GHz even the
    // ninth needs 6.67 GHz, so the result is -1.
    int h;
  } cases[] = {
      {"reached directly, whatever is wanted", true, 5, 5'000'000'000, 1},
      {"the wanted one reaches it", true, 5, 12'000'000'000, 5},
      {"the first that reaches it", true, 1, 12'000'000'000, 3},
      {"beyond the ninth", true, 1, 60'000'000'000, -1},
      {"a TX converter takes no harmonic", false, 1, 12'000'000'000, -1},
  };
  for (const auto& c : cases) {
    Rig r;
    r.dev.noConverter = c.noConverter;
    EXPECT_EQ(r.gen.chooseGENHarmonic(c.wanted, c.f), c.h) << c.name;
  }
}

TEST(Generator, GeneratorLOFollowsTheHarmonicAndTheSide) {
  Rig r;
  r.dev.fGEN = 9'000'000'000;
  r.modes.tx.cw.cwOffsetGEN = 1'000'000;
  r.modes.tx.cw.cwSideLSB = 0;
  r.s.gen().hFactorGEN = 3;
  ASSERT_EQ(r.gen.setGENfLOTX(), 0);
  EXPECT_EQ(r.dev.txLO, 3'000'333'333);
  // The prediction must agree with what was really set, tone offset included.
  EXPECT_EQ(r.gen.predictGENfLOTX(), 3'000'333'333);
  // DC carries no tone offset.
  r.s.gen().typeomod = 4;
  ASSERT_EQ(r.gen.setGENfLOTX(), 0);
  EXPECT_EQ(r.dev.txLO, 3'000'000'000);
}

TEST(Generator, SweeperLevelFailureIsAnError) {
  Rig r;
  r.dev.failAt["setTXAtt"] = -1;
  // The result is the code of the failed step, not the -1 that the device returned.
  EXPECT_EQ(r.gen.setupTXForSweeper(8'000'000), -4);
}

// The generator's carrier-on chooses the TX rate by modulation: slow
// modulations at the lowest DDS rate, the noise at its own rate (raised to
// what the device can, capped at 20 MS/s, the field showing the kHz), the
// rest at fSamplingGEN.
TEST(Generator, CarrierOnRunsTheTXAtTheRateTheModulationNeeds) {
  struct Case {
    const char* name;
    int type;
    // For the noise, type 8, this field is in kHz: 30'000 asks for 30 MS/s, is capped at 20 MS/s
    // and written back as 20'000. For the other types it is the tone in Hz, where 20 counts as
    // slow and 50 no longer does.
    double modHz;
    int64_t ddsLow;
    // A slow modulation lowers the rate alone and leaves the bandwidth at 8 MHz. The noise sets
    // both to its own rate.
    int64_t rate, bandwidth;
    double modShown;
  } cases[] = {
      {"CW at the generator rate", 0, 1000, 2'500'000, 8'000'000, 8'000'000, 1000},
      {"slow FM at the lowest DDS rate", 1, 20, 2'500'000, 2'500'000, 8'000'000, 20},
      {"slow AM without a DDS range: unchanged", 3, 20, 0, 8'000'000, 8'000'000, 20},
      {"FM at the threshold", 1, 50, 2'500'000, 8'000'000, 8'000'000, 50},
      {"noise below the lowest rate is raised", 8, 150.5, 0, 2'083'333, 2'083'333, 2083},
      {"noise raised to the lowest DDS rate", 8, 1000, 2'500'000, 2'500'000, 2'500'000, 2500},
      {"noise capped at 20 MS/s", 8, 30'000, 0, 20'000'000, 20'000'000, 20'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.dev.minSamplingRate = 2'083'333;
    r.dev.ddsLow = c.ddsLow;
    r.s.gen().typeomod = c.type;
    r.s.gen().dGENModToneHz = c.modHz;
    std::vector<double> shown;
    // Subscribed before the start, since the corrected noise rate is announced while the carrier
    // is switched on.
    auto sub = r.gen.modToneShown.subscribe([&](const ModToneShown& m) { shown.push_back(m.value); });
    r.host.press(ModeSwitch::GEN);
    ASSERT_EQ(r.modes.gen_start(), 0);
    EXPECT_EQ(r.dev.txRate, c.rate);
    EXPECT_EQ(r.dev.bandwidth, c.bandwidth);
    EXPECT_EQ(r.s.gen().dGENModToneHz, c.modShown);
    EXPECT_EQ(shown.empty(), c.type != 8);
    EXPECT_FALSE(r.dev.txBuffer.empty());
  }
}

TEST(Generator, SweeperRefusesSlowModulationOnAHarmonic) {
  Rig r;
  r.s.gen().typeomod = 1;
  r.s.gen().dGENModToneHz = 20;
  r.s.tsa().FTXRXOffset = 3;
  r.s.tsa().hFactor = 3;
  r.host.press(ModeSwitch::Sweeper);
  EXPECT_NE(r.modes.sweeper_start(), 0);
  // A refused start must not leave the carrier on.
  EXPECT_FALSE(r.dev.carrierOn());
}

// The sweep point f is the fundamental of the scan's harmonic h.
TEST(Generator, SweeperLOOnTheFundamentalOrTheMixersHarmonic) {
  // On the fundamental the LO is f - 2 MHz, but 2.5 MHz would leave only 0.5 MHz, so it goes
  // above, to 4.5 MHz. If the device reaches 3f it is tuned there, 3 GHz - 2 MHz. Otherwise the LO
  // stays near f with the offset divided by h: 2 500 000 000 + 666 666 for the third, 2 000 000
  // 000 - 400 000 for the fifth.
  struct Case {
    const char* name;
    int type, h;
    bool preferred;
    int64_t f, lo;
  } cases[] = {
      {"fundamental, upper side", 0, 1, true, 100'000'000, 98'000'000},
      {"fundamental near the bottom, lower side", 0, 1, true, 2'500'000, 4'500'000},
      {"3f reached directly", 0, 3, true, 1'000'000'000, 2'998'000'000},
      {"3f beyond the device", 0, 3, true, 2'500'000'000, 2'500'666'666},
      {"5f beyond the device", 0, 5, true, 2'000'000'000, 1'999'600'000},
      {"third not preferred", 0, 3, false, 1'000'000'000, 1'000'666'666},
      {"DC, 3f reached directly", 4, 3, true, 1'000'000'000, 3'000'000'000},
      {"DC, 3f beyond the device", 4, 3, true, 2'500'000'000, 2'500'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.s.gen().typeomod = c.type;
    r.s.tsa().hFactor = c.h;
    r.s.tsa().TSAFundamentalPreferred = c.preferred;
    r.modes.tx.cw.cwOffsetSWE = 2'000'000;
    r.modes.tx.scan.tsaFreq = c.f;
    ASSERT_EQ(r.gen.setSweepfLOTX(), 0);
    EXPECT_EQ(r.dev.txLO, c.lo);
  }
}

TEST(Generator, HarmonicButtonsChooseWhatReachesTheFrequency) {
  struct Case {
    const char* name;
    int wanted;
    int64_t f;
    GENHarmonicChoice choice;
    int64_t lo;
  } cases[] = {
      {"reached directly", 5, 1'000'000'000, {1, false}, 1'000'000'000},
      {"the fifth asked for", 5, 9'000'000'000, {5, false}, 1'800'000'000},
      {"none pressed: the first that reaches", 1, 9'000'000'000, {3, false}, 3'000'000'000},
      {"beyond the ninth: fundamental, red", 1, 60'000'000'000, {1, true}, 60'000'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.s.gen().typeomod = 4;  // no tone offset: the LO is f / h
    r.dev.fGEN = c.f;
    // The generator has to be on, or the choice would only be stored and the LO not moved.
    r.host.press(ModeSwitch::GEN);
    const GENHarmonicChoice got = selectGENHarmonic(r.s, r.modes, r.gen, &r.dev, c.wanted);
    EXPECT_EQ(got.harmonic, c.choice.harmonic);
    EXPECT_EQ(got.unreachable, c.choice.unreachable);
    EXPECT_EQ(r.s.gen().hFactorGEN, c.choice.harmonic);
    EXPECT_EQ(r.dev.txLO, c.lo) << "the running generator is retuned";
  }
  // Two buttons are down here and the earlier one in the argument order wins. With none down the
  // fundamental is wanted.
  EXPECT_EQ(wantedGENHarmonic(false, true, false, true), 5);
  EXPECT_EQ(wantedGENHarmonic(false, false, false, false), 1);
}

// The frequency keeps the harmonic chosen last while it reaches.
TEST(Generator, FrequencyKeepsTheChosenHarmonic) {
  Rig r;
  r.s.gen().hFactorGEN = 5;
  EXPECT_EQ(r.modes.gen.setFrequency(9'000'000'000), 0);
  EXPECT_EQ(r.s.gen().hFactorGEN, 5);
  r.modes.gen.setFrequency(1'000'000'000);
  EXPECT_EQ(r.s.gen().hFactorGEN, 1);
  r.modes.gen.setFrequency(9'000'000'000);
  // The fifth is not remembered: 1 GHz is reached directly and put the factor back to 1, so the
  // search now takes the first harmonic that reaches 9 GHz.
  EXPECT_EQ(r.s.gen().hFactorGEN, 3);
}

TEST(Generator, TXOnButtonFollowsTheOutputOnlyWhileTheGeneratorRuns) {
  struct Case {
    const char* name;
    bool genOn, pressed;
    int deviceResult;
    // The state the button must show afterwards. While the generator is off a click is undone, so
    // the result is the opposite of pressed. If the device refuses, the button goes back to the
    // output's real state.
    bool shown;
    bool output;
  } cases[] = {
      {"pressed while off", false, true, 0, false, true},
      {"released while off", false, false, 0, true, true},
      {"pressed while on", true, true, 0, true, true},
      {"released while on", true, false, 0, false, false},
      {"device refuses off", true, false, -3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    if (c.genOn) {
      r.host.press(ModeSwitch::GEN);
      ASSERT_EQ(r.modes.gen_start(), 0);
    }
    if (c.deviceResult) r.dev.failAt["setTXOutput(0)"] = c.deviceResult;
    EXPECT_EQ(switchGENTXOutput(r.modes, r.gen, c.pressed), c.shown);
    EXPECT_EQ(r.dev.outputOn, c.output);
  }
  Rig r;
  r.dev.failAt["setTXOutput(1)"] = -7;
  EXPECT_EQ(r.gen.setGENTXOutput(1), -7) << "the device's error as it is";
}

TEST(Generator, DirectLevelOnlyForAConnectedDeviceAndStateSaved) {
  Rig r;
  r.s.gen().fdisconnectedTXAttn = true;
  r.s.gen().disconnectedTXAttn = -40;
  r.dev.connected = false;
  r.gen.reapplyTXAttDirect();
  EXPECT_EQ(r.dev.count("setTXAtt"), 0);
  r.dev.connected = true;
  r.gen.reapplyTXAttDirect();
  EXPECT_EQ(r.dev.count("setTXAtt"), 1);

  r.dev.saveResult = -1;
  EXPECT_EQ(saveGeneratorState(r.modes, &r.dev), -1);
  EXPECT_EQ(saveGeneratorState(r.modes, nullptr), -1);
  // One entry for two calls: the failed save did reach the device, the one with a null device
  // returned -1 without it.
  EXPECT_EQ(r.dev.saved, std::vector<int>{0});
}

TEST(Generator, ModulationChangeIsReappliedOnceItHasRested) {
  Rig r;
  Event<HousekeepingTick> tick;
  r.gen.follow(tick);
  r.host.press(ModeSwitch::GEN);
  ASSERT_EQ(r.modes.gen_start(), 0);
  // The start made a buffer of its own. Clearing the calls leaves only those of the reapply to
  // count.
  r.dev.calls.clear();
  // Due at 1000 + 300 = 1300. The tick at 1200 is too early, the one at exactly 1300 already
  // counts, and the one at 2000 must find nothing left to do.
  r.gen.scheduleModulationReapply(1000, 300);
  tick.emit({1200});
  EXPECT_EQ(r.dev.count("createTXbuf"), 0);
  tick.emit({1300});
  EXPECT_EQ(r.dev.count("destroyTXbuf"), 1);
  EXPECT_EQ(r.dev.count("createTXbuf"), 1);
  tick.emit({2000});
  EXPECT_EQ(r.dev.count("createTXbuf"), 1) << "once";
}
