#include "settings/mainsettings_tsa.h"
#include "netan/netcalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "settings/mainsettings.h"
#include "engine/tsapoint.h"
#include "peers/logcapture.h"

using namespace mvtest;

namespace {

// The calibration buttons as speed buttons behave: a press puts one down,
// the handler decides; glyphs and the label look are recorded.
struct Buttons : NetCalibrationView {
  // The TSA's switches, which the buttons show.
  Switches<TSAOption> opts;
  std::map<CalButton, bool> allowAllUp, done;
  std::vector<CalibReqLook> looks;
  bool panelEnabled = true;

  bool buttonAllowAllUp(CalButton b) { return allowAllUp.count(b) ? allowAllUp[b] : true; }
  void setButtonAllowAllUp(CalButton b, bool a) override { allowAllUp[b] = a; }
  void setButtonDone(CalButton b, bool d) override { done[b] = d; }
  bool tsaPanelEnabled() override { return panelEnabled; }
  void showCalibReq(const CalibReqLook& l) override { looks.push_back(l); }
  // A press: down (or kept down while all-up is not allowed).
  bool down(CalButton b) const { return opts.on(calOption(b)); }
  void press(CalButton b) { opts.set(calOption(b), !(down(b) && buttonAllowAllUp(b))); }
};

struct Cal {
  MainSettings s;
  TSAScan scan;
  Buttons view;
  NetCalibration cal{s, scan, view.opts};

  explicit Cal(int points = 4) {
    s.tsa().fNStep = points;
    s.tsa().M40CalAlgorithm = 0;
    s.tsa().M40threshold = -60;
    s.tsa().M40minApp = -10;
    s.tsa().M40maxApp = 10;
    scan.startFreqTSA = 1'000'000;
    scan.stopFreqTSA = 2'000'000;
    cal.attachView(view);
    cal.createTSACalBuffers();
  }
  // One sweep through the calibration with the levels given.
  std::vector<double> sweep(const std::vector<double>& levels) {
    std::vector<double> out;
    for (size_t i = 0; i < levels.size(); ++i) {
      double p = levels[i];
      EXPECT_TRUE(cal.applyLevel(int(i), p));
      out.push_back(p);
    }
    cal.sweepEnd();
    return out;
  }
  void arm(CalButton b) {
    view.press(b);
    switch (b) {
      case CalButton::SBTSACalib: cal.SBTSACalibClick(); break;
      case CalButton::SBTSACalibM40: cal.SBTSACalibM40Click(); break;
      case CalButton::SBTSACalibAvg: cal.SBTSACalibAvgClick(); break;
      case CalButton::SBTSATHRUCalib: cal.SBTSATHRUCalibClick(); break;
    }
  }
};

TEST(TSACalibration, ZeroDBSweepNormalisesTheNextSweeps) {
  Cal c;
  c.arm(CalButton::SBTSACalib);
  EXPECT_TRUE(c.view.down(CalButton::SBTSACalib));
  EXPECT_FALSE(c.view.allowAllUp[CalButton::SBTSACalib]);
  // The recording sweep passes its levels on unchanged.
  EXPECT_EQ(c.sweep({-12.5, -10, -8, -30}), (std::vector<double>{-12.5, -10, -8, -30}));
  EXPECT_EQ(c.cal.calibState, 2);
  EXPECT_FALSE(c.view.down(CalButton::SBTSACalib));
  EXPECT_TRUE(c.view.done[CalButton::SBTSACalib]);
  EXPECT_EQ(c.view.looks.back(), (CalibReqLook{false, false}));
  const auto out = c.sweep({-12.5, -11, -8, -40});
  EXPECT_NEAR(out[0], 0.0, 1e-12);
  EXPECT_NEAR(out[1], -1.0, 1e-12);
  EXPECT_NEAR(out[3], -10.0, 1e-12);
}

TEST(TSACalibration, AverageOfTwoZeroDBSweeps) {
  Cal c;
  c.arm(CalButton::SBTSACalib);
  c.sweep({-12, -12, -12, -12});
  // The average is armed against a valid 0 dB calibration and records raw levels.
  c.arm(CalButton::SBTSACalibAvg);
  ASSERT_TRUE(c.view.down(CalButton::SBTSACalibAvg));
  c.sweep({-14, -14, -14, -14});
  EXPECT_TRUE(c.cal.calibAvgDone);
  EXPECT_FALSE(c.view.down(CalButton::SBTSACalibAvg));
  // The correction is now 10 log10((10^-1.2 + 10^-1.4) / 2) = -12.88 dB.
  const auto out = c.sweep({0, 0, 0, 0});
  EXPECT_NEAR(out[0], 12.886, 0.0005);
}

TEST(TSACalibration, MinusFortyCorrection) {
  EXPECT_NEAR(m40CorrectionCapped(10, 2), 2.0, 1e-12);   // capped at 10^0
  EXPECT_NEAR(m40CorrectionCapped(-10, 2), 0.2, 1e-12);
  EXPECT_NEAR(m40Correction(10, 2), 20.0, 1e-12);
  struct {
    int algorithm;
    double reading, corrected;
  } cases[] = {
      // Algorithm 0 with a recorded term of 2 dB: full term at or below
      // -40 dB, fading above it, nothing under the -60 dB threshold.
      {0, -50, -52},
      {0, -30, -30.2},
      {0, -70, -70},
      // Algorithm 1 records 10^(e/10) e: a reading equal to the recording
      // gets exactly e back; larger corrections stop at the +10 dB limit.
      {1, -38, -40},
      {1, -59, -69},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.reading);
    Cal c(1);
    c.s.tsa().M40CalAlgorithm = k.algorithm;
    c.cal.calibState = 2;
    c.arm(CalButton::SBTSACalibM40);
    ASSERT_TRUE(c.view.down(CalButton::SBTSACalibM40));
    // The -40 dB sweep reads -38 dB: a term of 2 dB.
    c.cal.calBuf0dB[0] = 0;
    c.sweep({-38});
    ASSERT_TRUE(c.cal.calibM40Done);
    EXPECT_NEAR(c.sweep({k.reading})[0], k.corrected, 1e-9);
  }
}

TEST(TSACalibration, MinusFortySweepAboveMinusTwentyAborts) {
  LogCapture log(100);
  Cal c(2);
  c.cal.calibState = 2;
  c.arm(CalButton::SBTSACalibM40);
  double p = -15;
  EXPECT_FALSE(c.cal.applyLevel(0, p));
  EXPECT_TRUE(log.hasSubstring("Calibration -40dB aborted due to an invalid reads"));
  EXPECT_FALSE(c.cal.calibM40Done);
  EXPECT_TRUE(c.view.done.count(CalButton::SBTSACalibM40) && !c.view.done[CalButton::SBTSACalibM40]);
}

// The snapshot follows the configuration: gain, level and offsets make the
// calibration stale (and it comes back), range and points drop it.
TEST(TSACalibration, ChecksAgainstTheSnapshot) {
  Cal c;
  c.arm(CalButton::SBTSACalib);
  c.sweep({-1, -1, -1, -1});
  ASSERT_EQ(c.cal.calibState, 2);
  c.s.tsa().rxGain += 3;
  c.cal.checkCalib();
  EXPECT_EQ(c.cal.calibState, 1);
  EXPECT_EQ(c.view.looks.back(), (CalibReqLook{false, true}));
  c.s.tsa().rxGain -= 3;
  c.cal.checkCalib();
  EXPECT_EQ(c.cal.calibState, 2);
  c.cal.calibM40Done = true;
  c.s.tsa().fNStep = 5;
  c.cal.createTSACalBuffers();
  c.cal.checkCalib();
  EXPECT_EQ(c.cal.calibState, 0);
  EXPECT_FALSE(c.cal.calibM40Done);
  EXPECT_EQ(c.view.looks.back(), (CalibReqLook{true, true}));
  EXPECT_EQ(c.cal.calBuf0dB.size(), 5u);
  // Back to 4 points: the snapshot was cleared, nothing comes back.
  c.s.tsa().fNStep = 4;
  c.cal.checkCalib();
  EXPECT_EQ(c.cal.calibState, 0);
}

TEST(TSACalibration, ButtonsRefuseWhatCannotBeArmed) {
  {
    // -40 dB and average need a 0 dB calibration.
    Cal c;
    for (CalButton b : {CalButton::SBTSACalibM40, CalButton::SBTSACalibAvg}) {
      c.arm(b);
      EXPECT_FALSE(c.view.down(b));
    }
  }
  {
    // THRU only with two channels; the 0 dB button not with -40 dB armed.
    Cal c;
    c.arm(CalButton::SBTSATHRUCalib);
    EXPECT_FALSE(c.view.down(CalButton::SBTSATHRUCalib));
    c.s.tsa().rmultiChMode = 1;
    c.arm(CalButton::SBTSATHRUCalib);
    EXPECT_TRUE(c.view.down(CalButton::SBTSATHRUCalib));
    c.cal.calibState = 2;
    c.arm(CalButton::SBTSACalibM40);
    c.arm(CalButton::SBTSACalib);
    EXPECT_FALSE(c.view.down(CalButton::SBTSACalib));
  }
  {
    // A second press on the armed 0 dB button drops the calibration.
    Cal c;
    c.arm(CalButton::SBTSACalib);
    c.arm(CalButton::SBTSACalib);
    EXPECT_FALSE(c.view.down(CalButton::SBTSACalib));
    EXPECT_TRUE(c.view.allowAllUp[CalButton::SBTSACalib]);
  }
}

TEST(TSACalibration, ThruCorrectsTheSecondChannel) {
  Cal c;
  c.s.tsa().rmultiChMode = 1;
  c.arm(CalButton::SBTSATHRUCalib);
  EXPECT_EQ(c.cal.applyTHRU(0, -7.5), -7.5);
  c.cal.sweepEnd();
  EXPECT_EQ(c.cal.calibStateTHRU, 2);
  EXPECT_NEAR(c.cal.applyTHRU(0, -7.5), 0, 1e-12);
  // Only the second channel's gain makes it stale.
  c.s.tsa().rxGain += 1;
  c.cal.checkCalib_THRU();
  EXPECT_EQ(c.cal.calibStateTHRU, 2);
  c.s.tsa().rxGainCh2nd += 1;
  c.cal.checkCalib_THRU();
  EXPECT_EQ(c.cal.calibStateTHRU, 1);
}

}  // namespace
