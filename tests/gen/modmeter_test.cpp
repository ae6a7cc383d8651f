// The modulation meters: the AM percentage and its calibration, the FM
// trackers' slew and sides, and the calibration of the FM figures by reads.
#include "gen/modmeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

void feedAM(ModMeter& m, const std::vector<double>& envelope) {
  for (double v : envelope) m.amSample(v);
}

TEST(ModMeter, AMDepthWithAndWithoutOffset) {
  ModMeter m;
  // The depth of a value comes from the extremes before it: an envelope
  // from 0.5 to 1.5 is 50 % AM.
  feedAM(m, {1.5, 0.5, 1.0});
  EXPECT_NEAR(m.readAMMeter(), 50, 1e-9);
  // An offset of 0.1: the mean of the first two values of a calibration of 3.
  m.startAMCalibration(3);
  feedAM(m, {0.1, 0.1, 0.4});
  EXPECT_FALSE(m.calibrating());
  EXPECT_NEAR(m.amOffset(), 0.1, 1e-12);
  m.readAMMeter();
  feedAM(m, {1.5, 0.5, 1.0});
  EXPECT_NEAR(m.readAMMeter(), 100 * (1.4 - 0.6) / (1.4 + 0.6), 1e-9);
  // A maximum not above the offset gives 0; the percentage stays until the
  // next value, the extremes restart at the read.
  feedAM(m, {0.08, 0.05, 0.06});
  EXPECT_EQ(m.readAMMeter(), 0);
  m.clearAMCalibration();
  EXPECT_EQ(m.amOffset(), 0);
}

TEST(ModMeter, AMRecalibrationStartsAfreshAndNeedsTwoValues) {
  ModMeter m;
  m.startAMCalibration(3);
  feedAM(m, {0.2, 0.2, 0.2});
  EXPECT_NEAR(m.amOffset(), 0.2, 1e-12);
  // A second calibration measures only its own values.
  m.startAMCalibration(3);
  feedAM(m, {0.05, 0.05, 0.05});
  EXPECT_NEAR(m.amOffset(), 0.05, 1e-12);
  // Lengths below 2 would divide by zero: refused, the offset stays.
  for (int n : {1, 0, -4}) {
    m.startAMCalibration(n);
    EXPECT_FALSE(m.calibrating()) << n;
    feedAM(m, {0.3, 0.3});
    EXPECT_NEAR(m.amOffset(), 0.05, 1e-12) << n;
    EXPECT_TRUE(std::isfinite(m.readAMMeter()));
  }
}

TEST(ModMeter, FMTrackersFollowEachSideWithTheirSlew) {
  // The IF at 0.5 rad per sample, 1000 Hz per rad per sample.
  const double phi = 0.5, k = 1000;
  auto hz = [&](double offsetHz) {  // the discriminator value offsetHz from the IF
    return offsetHz >= 0 ? phi + offsetHz / k : -(phi - offsetHz / k);
  };
  struct Case {
    const char* name;
    std::vector<double> offsets;
    double negTune, posTune, abs;
  };
  std::vector<double> alternating, slewing, bothSides;
  for (int i = 0; i < 500; ++i) alternating.push_back(i % 2 ? 3000 : 1000);
  slewing.push_back(1000);
  for (int i = 0; i < 49; ++i) slewing.push_back(3000);  // the top rises 30 Hz per sample from 30
  for (int i = 0; i < 500; ++i) bothSides.push_back(i % 2 ? 2500 : -1500);
  const std::vector<Case> cases = {
      {"settled swing above the IF", alternating, 0, 2000, 1000},
      {"top still climbing", slewing, 0, 30 * 50 - 1000, (30 * 50 - 1500) / 2.0},
      // Each side's tracker sees only its own side; the absolute one sees
      // the whole frequency, IF included (the negative side mirrors it).
      {"one value on each side", bothSides, 0, 0, (1500 + phi * k + 2500 + phi * k) / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModMeter m(30);
    for (double d : c.offsets) m.fmSample(hz(d), phi, k);
    const ModMeter::FMReading r = m.readFMMeters();
    EXPECT_NEAR(r.negTune, c.negTune, 1e-6);
    EXPECT_NEAR(r.posTune, c.posTune, 1e-6);
    EXPECT_NEAR(r.abs, c.abs, 1e-6);
    EXPECT_EQ(r.spare, 0);
    // The read restarts every tracker: one value after it swings nowhere.
    m.fmSample(hz(1000), phi, k);
    const ModMeter::FMReading again = m.readFMMeters();
    EXPECT_EQ(again.posTune, 0);
    EXPECT_EQ(again.abs, 0);
  }
}

TEST(ModMeter, ACTrackersSplitAtZero) {
  ModMeter m(30);
  for (int i = 0; i < 400; ++i) {
    m.acSample(i % 2 ? 800 : 200);
    m.acSample(i % 2 ? -900 : -300);
  }
  const ModMeter::FMReading r = m.readFMMeters();
  EXPECT_NEAR(r.posAC, 600, 1e-9);
  EXPECT_NEAR(r.negAC, 600, 1e-9);
}

TEST(ModMeter, FMCalibrationSumsNReadsAndDividesAtTheNext) {
  ModMeter m(30);
  auto oneInterval = [&](double swing) {
    for (int i = 0; i < 400; ++i) {
      m.fmSample(i % 2 ? 1000 + swing : 1000, 0, 1);
      m.acSample(i % 2 ? 100 + swing : 100);
    }
    return m.readFMMeters();
  };
  m.startFMCalibration(0);  // changes nothing
  EXPECT_FALSE(m.calibrating());
  m.startFMCalibration(12);
  for (int i = 0; i < 12; ++i) {
    const ModMeter::FMReading r = oneInterval(400 + 20 * (i % 2));  // 400 and 420: mean 410
    EXPECT_NEAR(r.posTune, 400 + 20 * (i % 2), 1e-9) << "while calibrating the figures are not offset";
    EXPECT_TRUE(m.calibrating());
  }
  oneInterval(1000);  // the 13th read divides
  EXPECT_FALSE(m.calibrating());
  ModMeter::FMOffsets o = m.fmOffsets();
  EXPECT_NEAR(o.posTune, 410, 1e-9);
  EXPECT_NEAR(o.abs, 205, 1e-9);
  EXPECT_NEAR(o.posAC, 410, 1e-9);
  // Offsets are taken off; a figure below its offset reads 0.
  EXPECT_NEAR(oneInterval(1000).posTune, 590, 1e-9);
  const ModMeter::FMReading low = oneInterval(300);
  EXPECT_EQ(low.posTune, 0);
  EXPECT_EQ(low.posAC, 0);
  m.clearFMCalibration();
  o = m.fmOffsets();
  EXPECT_EQ(o.posTune, 0);
  EXPECT_EQ(o.posAC, 0);
  EXPECT_NEAR(oneInterval(300).posTune, 300, 1e-9);
}

}  // namespace
