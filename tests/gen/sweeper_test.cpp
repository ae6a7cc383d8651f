/*
 * Checks the ramp that a frequency sweep sends to a box on a serial port, first as a bare number
 * and then through a running sweep. BasicGenerator::sweepOutValue turns a point index or a
 * frequency into 0..4095; the sweep tests start the sweeper, call its timer by hand and read both
 * the transmit state and the bytes written to a fake port. Each test builds its own rig, so
 * switches, frequency and written bytes start fresh. Bytes sent by the start itself stay in the
 * port until ramp() drains them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "devices/serial/controllerbox.h"
#include "peers/fakeserialport.h"
#include "peers/logcapture.h"
#include "support/fakeclock.h"
#include "support/testenv.h"
#include "genrig.h"

using namespace mvtest;

namespace {

// A sweeper whose ramp goes to an open plain port (a box of firmware 0:
// three-byte frames, seven bits a byte).
struct SweepRig : GenRig {
  FakeClock clock;
  FakeSerialPort port;
  ControllerBox box{s, port};

  SweepRig() {
    port.open();
    // gen keeps the address of a member of this rig, so the rig must stay in place while gen is in
    // use.
    gen.box = &box;
    s.gen().modeSweepOut = 1;
    // Five points from 100 to 200 MHz lie 25 MHz apart.
    s.tsa().fNStep = 5;
    s.tsa().TSAfStart = 100'000'000;
    s.tsa().fEnd = 200'000'000;
  }
  // The ramp values sent since the last call.
  std::vector<int> ramp() {
    std::string w = port.state()->written;
    port.state()->written.clear();
    std::vector<int> out;
    // Testing i + 2 < size drops an incomplete last frame and also works for an empty string,
    // where size() - 2 would wrap around.
    for (size_t i = 0; i + 2 < w.size(); i += 3) {
      // Where char is signed, 0x81 reads as -127, so the comparison needs the cast.
      EXPECT_EQ(static_cast<uint8_t>(w[i]), 0x81);
      // The low seven bits come first: 4095 travels as 127 and 31, and 127 + 128 x 31 = 4095.
      out.push_back(static_cast<uint8_t>(w[i + 1]) + 128 * static_cast<uint8_t>(w[i + 2]));
    }
    return out;
  }
  int64_t freq() const { return modes.tx.scan.tsaFreq; }
  int index() const { return modes.tx.scan.tsaStepIndex; }
  // Returned by reference, so a test flips the very switches held in the mode state.
  Switches<TSAOption>& options() { return modes.state.tsa; }
};

}  // namespace

TEST(SweepOutValue, ByPointIndexOrByFrequencyWithinTheRange) {
  struct Case {
    const char* what;
    bool constrained;
    int n, index;
    int64_t f;
    int value;
    // False when no ramp can be derived, as with one point, where n - 1 is 0; the value is then 0.
    bool defined;
  } cases[] = {
      {"101 points, index 50", false, 101, 50, 0, 2047, true},
      {"last of 5 points", false, 5, 4, 0, 4095, true},
      {"the frequency counts nothing by index", false, 5, 0, 3'000'000'000, 0, true},
      {"a single point has no ramp", false, 1, 0, 0, 0, false},
      {"1 GHz in the default range", true, 0, 0, 1'000'000'000, 653, true},
      {"one step above the range's start", true, 0, 0, 50'000'000 + 1'452'991, 1, true},
      {"just below one step", true, 0, 0, 50'000'000 + 1'452'990, 0, true},
      {"below the range", true, 0, 0, 10'000'000, 0, true},
      {"above the range", true, 0, 0, 9'000'000'000, 4095, true},
  };
  MainSettings s;
  for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
  curvecorr none;
  for (const Case& c : cases) {
    // Off, the value is 4095 x index / (n - 1) cut to a whole number: 50 of 101 gives 2047.5, so
    // 2047. On, the range of 50 MHz to 6 GHz is divided into steps of 5,950,000,000 / 4095 =
    // 1,452,991 Hz, and 1 GHz lies 653 whole steps up.
    s.gen().EXTGenerator = c.constrained;
    const auto r = BasicGenerator::sweepOutValue(s, none, c.n, c.index, c.f);
    EXPECT_EQ(r.value, c.value) << c.what;
    EXPECT_EQ(r.defined, c.defined) << c.what;
  }
}

TEST(SweepOutValue, NarrowRangeAndCorrectionStayWithinTheFrame) {
  MainSettings s;
  for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
  s.gen().EXTGenerator = true;
  curvecorr none;
  // A range narrower than 4095 Hz has no step: 0, not a division by zero.
  s.gen().EXTGENFrom = 1'000'000;
  // The range is 4000 Hz wide, and 4000 / 4095 is 0 in whole numbers.
  s.gen().EXTGENTo = 1'004'000;
  EXPECT_EQ(BasicGenerator::sweepOutValue(s, none, 0, 0, 1'002'000).value, 0);
  EXPECT_FALSE(BasicGenerator::sweepOutValue(s, none, 0, 0, 1'002'000).defined);
  // +6 dB doubles the value; past the top it is held at 4095.
  s.gen().EXTGENFrom = 50'000'000;
  s.gen().EXTGENTo = 6'000'000'000;
  curvecorr plus6;
  // Equal gain at 0 and 10 GHz keeps the correction flat between them. 10^(6.0206 / 20) is 2, so
  // 653 becomes 1306, while 5 GHz gives 3406 x 2 = 6812 and meets the limit.
  plus6.addPoint(0, 6.0206);
  plus6.addPoint(10'000'000'000, 6.0206);
  EXPECT_EQ(BasicGenerator::sweepOutValue(s, plus6, 0, 0, 1'000'000'000).value, 1306);
  EXPECT_EQ(BasicGenerator::sweepOutValue(s, plus6, 0, 0, 5'000'000'000).value, 4095);
}

TEST(Sweeper, FivePointSweepVisitsEveryStepThenWraps) {
  SweepRig r;
  ASSERT_TRUE(r.startSweeper());
  ASSERT_EQ(r.freq(), 100'000'000);
  // Discards what the start sent, so the later ramp() call returns the ticks' values alone.
  r.ramp();
  std::vector<int64_t> seen;
  for (int i = 0; i < 6; ++i) {
    r.gen.TimerSweeperTimer();
    seen.push_back(r.freq());
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{125'000'000, 150'000'000, 175'000'000, 200'000'000, 100'000'000,
                                        125'000'000}));
  // Each tick sends the point reached before stepping; the wrap sends the start again.
  EXPECT_EQ(r.ramp(), (std::vector<int>{0, 1023, 2047, 3071, 4095, 0, 0}));
  EXPECT_TRUE(r.dev.carrierOn());
  EXPECT_TRUE(r.options().on(TSAOption::Trigger));
}

TEST(Sweeper, ManualTriggerEndsEachSweepWithTheCarrierOffUntilPressed) {
  SweepRig r;
  r.options().set(TSAOption::ManualTrigger, true);
  ASSERT_TRUE(r.startSweeper());
  // Four ticks climb from index 0 to 4; the fifth wraps to 0 and takes the carrier and Trigger
  // down.
  for (int i = 0; i < 5; ++i) r.gen.TimerSweeperTimer();
  EXPECT_EQ(r.index(), 0);
  EXPECT_FALSE(r.dev.carrierOn());
  EXPECT_FALSE(r.options().on(TSAOption::Trigger));
  // Held at the start until the trigger is pressed.
  for (int i = 0; i < 3; ++i) r.gen.TimerSweeperTimer();
  EXPECT_EQ(r.freq(), 100'000'000);
  r.gen.latchTrigger(true);
  EXPECT_TRUE(r.dev.carrierOn());
  EXPECT_TRUE(r.options().on(TSAOption::TriggerHeld));
  r.gen.TimerSweeperTimer();
  EXPECT_EQ(r.freq(), 125'000'000);
}

TEST(Sweeper, PauseHoldsThePointAndEachStepPressAdvancesOne) {
  SweepRig r;
  ASSERT_TRUE(r.startSweeper());
  r.options().set(TSAOption::Pause, true);
  r.gen.TimerSweeperTimer();
  EXPECT_EQ(r.index(), 0);
  // One press is good for one step: the first tick advances and clears Step, the second finds only
  // Pause and holds.
  r.options().set(TSAOption::Step, true);
  r.gen.TimerSweeperTimer();
  r.gen.TimerSweeperTimer();
  EXPECT_EQ(r.index(), 1);
  EXPECT_FALSE(r.options().on(TSAOption::Step));
}

TEST(Sweeper, FailingStepStopsTheSweeperWithItsCode) {
  struct Case {
    const char* what;
    std::function<void(SweepRig&)> breakIt;
    const char* line;
  } cases[] = {
      {"device gone", [](SweepRig& r) { r.dev.connected = false; }, ">>>> SweeperElab return (-1)"},
      {"LO refused", [](SweepRig& r) { r.dev.failAt["setfLOTX"] = -5; }, ">>>> SweeperElab return (-3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SweepRig r;
    LogCapture log;
    ASSERT_TRUE(r.startSweeper());
    // Broken only after a successful start, so the failure falls in the tick. The log shows the
    // sweeper's own code: setfLOTX fails with -5, yet -3 is reported.
    c.breakIt(r);
    r.gen.TimerSweeperTimer();
    EXPECT_TRUE(log.has(c.line)) << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_FALSE(r.modes.isSweeperRunning());
  }
}

TEST(SweepOut, NothingIsSentWhileTheRampIsOff) {
  SweepRig r;
  r.s.gen().modeSweepOut = 0;
  // With the ramp on, the last of five points would send 4095.
  r.gen.updateSweepOut(5, 4, 0);
  EXPECT_TRUE(r.port.state()->written.empty());
}

// The generator's ramp follows its output beyond 2^31 Hz, the harmonic's
// side of the tone offset included.
TEST(SweepOut, GeneratorRampFollowsTheOutputOnItsHarmonic) {
  SweepRig r;
  r.s.gen().EXTGenerator = true;
  r.gen.updateSweepOutGEN(1, 0, 3'000'000'000);
  // The first three calls all describe 3 GHz: 3 adds the offset to its frequency and 5 takes it
  // away. 2,950,000,000 / 1,452,991 gives 2030; ignoring the offset would give 2029 and 2031.
  r.gen.updateSweepOutGEN(3, 1'452'991, 3'000'000'000 - 1'452'991);
  r.gen.updateSweepOutGEN(5, 1'452'991, 3'000'000'000 + 1'452'991);
  r.gen.updateSweepOutGEN(0, 0, 0);
  EXPECT_EQ(r.ramp(), (std::vector<int>{2030, 2030, 2030, 0}));
}

TEST(SweepOut, RampCorrectionFileIsLoadedFromItsSetting) {
  SweepRig r;
  LogCapture log;
  r.s.gen().CurveCorrRampOutIni = "";
  EXPECT_EQ(r.gen.loadCurveCorrRampOut(), 0);
  const auto dir = freshDir("rampcurve");
  r.s.gen().CurveCorrRampOutIni = (dir / "absent.ini").string();
  EXPECT_EQ(r.gen.loadCurveCorrRampOut(), 0);
  r.s.gen().CurveCorrRampOutIni = (dir / "CurveCorrRampOut.ini").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the load reads it.
  std::ofstream(r.s.gen().CurveCorrRampOutIni)
      << "[curve_1]\nfreq=100000000\ncordB=1\n[curve_2]\nfreq=900000000\ncordB=2\n";
  // The result counts the points read, one for each section here; the absent file above gave 0.
  EXPECT_EQ(r.gen.loadCurveCorrRampOut(), 2);
  EXPECT_TRUE(log.has("min CurveCorrRampOut(100000000)"));
  EXPECT_TRUE(log.has("max CurveCorrRampOut(900000000)"));
}
