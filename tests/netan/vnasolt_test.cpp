#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "settings/mainsettings_tsa.h"
#include "bridgerig.h"

using namespace mvtest;
using cplx = std::complex<double>;

namespace {

struct ShownButtons : VNACalView {
  std::vector<VNACalButtons> shown;
  void showVNACalButtons(const VNACalButtons& b) override { shown.push_back(b); }
  const VNACalButtons& last() const { return shown.back(); }
};

// The calibration's processor fed directly: one sweep of a row, every
// point reading v through a unit reference.
void sweepRow(VNAProc& p, int row, int points, cplx v = {0.2, 0.1}) {
  for (int i = 0; i < points; ++i) {
    // (c + jd) / (b - ja) = v with a = 0, b = 1.
    ASSERT_EQ(p.addReading(0, 1, v.real(), v.imag(), row, i), 0);
    ASSERT_EQ(p.finishPoint(row, i, p.getPointFrequency(i)), 0);
  }
}

// A rig whose calibration buttons are shown; the scan is set up without a sweep.
struct CalRig : VNARig {
  ShownButtons view;
  explicit CalRig(int points = 11) : VNARig(points) {
    cal.vnaCalView = &view;
    EXPECT_EQ(cal.setVNAProcPoints(), 0);
  }
  // The standard's button pressed (or released); the state it is left in.
  bool press(int standard, bool down = true) {
    return cal.toggleVNACalStandard(down, standard, uint16_t(1u << standard));
  }
  // One sweep of the standard, each read as a raw value of its own so that
  // the error terms can be solved.
  void collect(int standard) {
    static const cplx raw[] = {{0.05, 0.02}, {0.9, 0.3}, {-0.8, 0.1}, {0.7, -0.2}, {0.01, 0.005}};
    formats.vnaDirection = standard >= VNAThru ? 1 : 0;
    ASSERT_TRUE(press(standard));
    sweepRow(proc, formats.vnaDirection, s.tsa().fNStep, raw[standard]);
  }
};

}  // namespace

// ------------------------------------------------------------ acceptance on the bridge

// Short, open and load through the bridge, then unknown loads: the bridge's
// errors are taken out.
TEST(VNACalibration, ShortOpenLoadOnTheBridgeCorrectsTheDUT) {
  VNARig r(21, 50'000'000, 150'000'000);
  r.s.tsa().DFormatSelected_VNA = 4;  // CH1 Resistance, CH1 Reactance
  r.start();
  struct {
    int standard;
    cplx (VNAProc::*model)(double) const;
  } standards[] = {{VNAShort, &VNAProc::shortModel}, {VNAOpen, &VNAProc::openModel}, {VNALoad, &VNAProc::loadModel}};
  for (const auto& st : standards) {
    // The standards as the kit describes them.
    r.rxDev.dut = [&r, m = st.model](int64_t f) { return (r.proc.*m)(double(f)); };
    ASSERT_TRUE(r.cal.toggleVNACalStandard(true, st.standard, uint16_t(1u << st.standard)));
    ASSERT_EQ(r.sweep(), 1);
    EXPECT_TRUE(r.proc.testCalStatus(uint16_t(1u << st.standard)));
  }
  EXPECT_EQ(r.cal.vnaCalStatusText(), " Uncal.");
  ASSERT_TRUE(r.cal.applyVNACal(true));
  EXPECT_EQ(r.cal.vnaCalStatusText(), " SOL");

  // Uncorrected, the bridge's errors would put 25 ohm far off.
  r.rxDev.dut = [](int64_t) { return gammaOf(25.0); };
  ASSERT_EQ(r.sweep(), 1);
  for (int i = 0; i < 21; ++i) {
    EXPECT_NEAR(r.proc.getR(0, i), 25.0, 0.1) << "point " << i;
    EXPECT_NEAR(r.proc.getX(0, i), 0.0, 0.1) << "point " << i;
  }
  // 50 ohm in series with 10 nH.
  r.rxDev.dut = [](int64_t f) { return gammaOf(cplx(50.0, 2 * std::numbers::pi * double(f) * 10e-9)); };
  ASSERT_EQ(r.sweep(), 1);
  for (int i = 0; i < 21; ++i) {
    const double f = double(r.proc.getPointFrequency(i));
    const double xl = 2 * std::numbers::pi * f * 10e-9;
    EXPECT_NEAR(r.proc.getX(0, i), xl, 0.01 * xl) << f;
    EXPECT_NEAR(r.proc.getR(0, i), 50.0, 0.1) << f;
  }
  EXPECT_EQ(r.proc.getPointFrequency(10), 100'000'000);
  // The format's traces got the corrected values.
  EXPECT_DOUBLE_EQ(r.modes.tx.scan.tsaPoints[10].level[0], r.proc.getR(0, 10));
}

// ------------------------------------------------------------ buttons, apply, status

TEST(VNACalibration, StatusTextByAppliedStandards) {
  struct {
    const char* name;
    std::vector<int> standards;
    bool apply;
    const char* text;
  } cases[] = {
      {"nothing collected", {}, false, " Uncal."},
      {"collected, not applied", {VNAShort, VNAOpen, VNALoad}, false, " Uncal."},
      {"thru alone applied", {VNAThru}, true, " T"},
      {"all five applied", {VNALoad, VNAOpen, VNAShort, VNAThru, VNAIsolation}, true, " SOLTI"},
      {"applied with nothing collected", {}, true, " Uncal."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CalRig r;
    for (int st : c.standards) r.collect(st);
    if (c.apply) {
      ASSERT_TRUE(r.cal.applyVNACal(true));
    }
    EXPECT_EQ(r.cal.vnaCalStatusText(), c.text);
  }
}

// Every refusal returns the clicked button to where it was and changes nothing.
TEST(VNACalibration, RefusalsLeaveTheButtonAsItWas) {
  {
    SCOPED_TRACE("short while trace 1 shows CH2 on a single receiver");
    CalRig r;
    r.formats.vnaDirection = 1;
    EXPECT_FALSE(r.press(VNAShort));
    EXPECT_EQ(r.proc.getCalCollecting(), -1);
  }
  {
    SCOPED_TRACE("a second standard while one is collected");
    CalRig r;
    ASSERT_TRUE(r.press(VNAShort));
    EXPECT_FALSE(r.press(VNAOpen));
    EXPECT_EQ(r.proc.getCalCollecting(), int(VNAShort));
    // Withdrawing the other one is refused too: it goes down again.
    EXPECT_TRUE(r.press(VNAOpen, false));
  }
  {
    SCOPED_TRACE("apply with short and open but no load");
    CalRig r;
    r.collect(VNAShort);
    r.collect(VNAOpen);
    EXPECT_FALSE(r.cal.applyVNACal(true));
    EXPECT_FALSE(r.proc.testCalStatus(VNAProc::calValid));
  }
  {
    SCOPED_TRACE("apply during a collection");
    CalRig r;
    ASSERT_TRUE(r.press(VNALoad));
    EXPECT_FALSE(r.cal.applyVNACal(true));
  }
  {
    SCOPED_TRACE("collect or withdraw while applied");
    CalRig r;
    r.collect(VNAThru);
    ASSERT_TRUE(r.cal.applyVNACal(true));
    r.formats.vnaDirection = 0;
    EXPECT_FALSE(r.press(VNAShort));
    EXPECT_TRUE(r.press(VNAThru, false));
    EXPECT_TRUE(r.proc.testCalStatus(VNAProc::calThru));
  }
  {
    SCOPED_TRACE("error terms that cannot be solved");
    CalRig r;
    r.collect(VNAThru);
    // A point without frequency: the processor answers 300.
    r.proc.setPointFrequency(0, 3);
    EXPECT_FALSE(r.cal.applyVNACal(true));
    EXPECT_EQ(r.cal.vnaCalSnapshot.points, 0);
  }
}

TEST(VNACalibration, ButtonsFollowTheCollection) {
  CalRig r;
  ASSERT_TRUE(r.press(VNAShort));
  r.cal.refreshVNACalButtons();
  {
    SCOPED_TRACE("short in progress keeps its look");
    const VNACalButtons& b = r.view.last();
    EXPECT_TRUE(b.standard[VNAShort].down);
    EXPECT_FALSE(b.standard[VNAShort].calibratedGlyph.has_value());
    EXPECT_FALSE(b.labelAlert[VNAShort].has_value());
    EXPECT_FALSE(b.apply);
  }
  sweepRow(r.proc, 0, r.s.tsa().fNStep);
  r.cal.refreshVNACalButtons();
  {
    SCOPED_TRACE("short collected: open and load asked for in red");
    const VNACalButtons& b = r.view.last();
    EXPECT_TRUE(b.standard[VNAShort].down);
    EXPECT_EQ(b.standard[VNAShort].calibratedGlyph, true);
    EXPECT_EQ(b.labelAlert[VNAShort], false);
    EXPECT_EQ(b.labelAlert[VNAOpen], true);
    EXPECT_EQ(b.labelAlert[VNALoad], true);
    EXPECT_FALSE(b.standard[VNAThru].down);
    EXPECT_EQ(b.standard[VNAThru].calibratedGlyph, false);
  }
  // Withdrawn: back to nothing, no red labels.
  EXPECT_FALSE(r.press(VNAShort, false));
  EXPECT_EQ(r.view.last().standard[VNAShort].calibratedGlyph, false);
  EXPECT_EQ(r.view.last().labelAlert[VNAOpen], false);
}

TEST(VNACalibration, ReleasingApplyKeepsTheStandardsAChangedSweepDropsThem) {
  CalRig r;
  r.collect(VNAShort);
  r.collect(VNAOpen);
  r.collect(VNALoad);
  ASSERT_TRUE(r.cal.applyVNACal(true));
  EXPECT_EQ(r.cal.vnaCalSnapshot.points, 11);
  EXPECT_TRUE(r.view.last().apply);

  EXPECT_FALSE(r.cal.applyVNACal(false));
  EXPECT_EQ(r.cal.vnaCalStatusText(), " Uncal.");
  EXPECT_TRUE(r.view.last().standard[VNAShort].down);
  EXPECT_TRUE(r.view.last().standard[VNALoad].down);

  ASSERT_TRUE(r.cal.applyVNACal(true));
  r.cal.checkCalib_VNA();  // the same sweep: kept
  EXPECT_EQ(r.cal.vnaCalStatusText(), " SOL");
  r.modes.tx.scan.stopFreqTSA += 1'000'000;
  r.cal.checkCalib_VNA();
  EXPECT_EQ(r.cal.vnaCalStatusText(), " Uncal.");
  EXPECT_EQ(r.cal.vnaCalSnapshot.stop, 0);
  for (const auto& st : r.view.last().standard) {
    EXPECT_FALSE(st.down);
    EXPECT_EQ(st.calibratedGlyph, false);
  }
}

// ------------------------------------------------------------ point frequencies

TEST(VNACalibration, ProcessorPointsFollowTheSweep) {
  VNARig r(201, 1'000'000, 3'000'000);
  ASSERT_EQ(r.cal.setVNAProcPoints(), 0);
  for (int i = 0; i < 201; ++i) ASSERT_EQ(r.proc.getPointFrequency(i), 1'000'000 + 10'000 * i) << i;

  // Through the scan method: multiplier 3.
  r.s.tsa().FTXRXOffset = 2;
  r.s.tsa().fRXMultOffset = 3;
  ASSERT_EQ(r.cal.setVNAProcPoints(), 0);
  EXPECT_EQ(r.proc.getPointFrequency(200), 9'000'000);

  struct {
    const char* name;
    int subMode, points, result;
  } cases[] = {
      {"one point", 2, 1, -1},
      {"no point", 2, 0, -1},
      {"negative count", 2, -5, -1},
      {"not the VNA", 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r.s.tsa().rmultiChMode = c.subMode;
    r.s.tsa().fNStep = c.points;
    EXPECT_EQ(r.cal.setVNAProcPoints(), c.result);
    EXPECT_EQ(r.proc.getPointFrequency(200), 9'000'000);  // untouched
  }
}
