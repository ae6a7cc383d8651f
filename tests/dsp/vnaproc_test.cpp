/*
 * Checks VNAProc stage by stage against values worked out by hand. addReading accumulates
 * measurement-to-reference ratios, finishPoint averages them and then applies correction and
 * delay, and a collection armed by startCalCollect also stores the sweep as a standard, from which
 * computeErrorTerms derives the error terms. Row 0 carries reflection and row 1 transmission.
 * Internal terms are seen and planted through the calibration stream: a Payload holds a status
 * word and ten complex terms per point, 0 to 4 for the measured standards and 5 to 9 for what is
 * computed from them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <streambuf>

#include "dsp/vnaproc.h"
#include "dsp/vnarig.h"

using vnatest::cplx;
using vnatest::load;
using vnatest::Payload;
using vnatest::payloadOf;
using vnatest::readingFor;
using vnatest::Rig;

namespace {

constexpr double tol = 1e-12;
const cplx j(0, 1);

// The two parts are compared separately, so each may be off by eps.
void expectNear(cplx got, cplx want, double eps = tol) {
  EXPECT_NEAR(got.real(), want.real(), eps) << "got " << got << " want " << want;
  EXPECT_NEAR(got.imag(), want.imag(), eps) << "got " << got << " want " << want;
}

// Adds one reading of exactly the value v (reference 0 + j·1 gives b − j·a = 1).
int put(VNAProc& proc, int row, int p, cplx v) { return proc.addReading(0, 1, v.real(), v.imag(), row, p); }

}  // namespace

TEST(VNAProcReadings, ErrorsLeaveNothingBehind) {
  VNAProc none(2, 50, true);
  // Before setPointCount the two calls refuse with different codes: addReading reports the absent
  // table, finishPoint a bad point.
  EXPECT_EQ(none.addReading(0, 1, 1, 0, 0, 0), VNAProc::errNoPointTable);
  EXPECT_EQ(none.finishPoint(0, 0, 1), VNAProc::errBadPoint);

  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // a and b are the parts of the reference, c and d those of the measurement. 1e200 is a legal
  // double, but its square, 1e400, lies beyond the largest one, about 1.8e308.
  struct Case {
    const char* what;
    double a, b, c, d;
    int row, point, rc;
  } cases[] = {
      {"row past the last", 0, 1, 1, 0, 2, 0, VNAProc::errBadIndex},
      {"negative row", 0, 1, 1, 0, -1, 0, VNAProc::errBadIndex},
      {"point past the last", 0, 1, 1, 0, 0, 3, VNAProc::errBadIndex},
      {"reference of zero magnitude", 0, 0, 1, 1, 0, 1, VNAProc::errReadingFault},
      {"reference power overflows", 1e200, 1e200, 1, 1, 0, 1, VNAProc::errReadingFault},
      {"ratio overflows", 0, 1e-200, 1e200, 0, 0, 1, VNAProc::errReadingFault},
      {"NaN measurement", 0, 1, nan, 0, 0, 1, VNAProc::errReadingFault},
      {"infinite reference", inf, 1, 1, 0, 0, 1, VNAProc::errReadingFault},
  };
  for (const Case& c : cases) {
    // A fresh processor for each case keeps one refused reading from hiding what another left
    // behind.
    VNAProc proc(2, 50, true);
    proc.setPointCount(3);
    EXPECT_EQ(proc.addReading(c.a, c.b, c.c, c.d, c.row, c.point), c.rc) << c.what;
    // The count did not move: the point has still no reading.
    EXPECT_EQ(proc.finishPoint(0, 1, 5), VNAProc::errNoReading) << c.what;
  }

  // An accumulator that would overflow keeps the readings it had.
  VNAProc proc(2, 50, true);
  proc.setPointCount(1);
  ASSERT_EQ(put(proc, 0, 0, {1e308, 0}), 0);
  // The sum would reach 2e308 and overflow. The reading is refused as a whole, so the average
  // below is still that of one reading, exactly 1e308.
  EXPECT_EQ(put(proc, 0, 0, {1e308, 0}), VNAProc::errReadingFault);
  ASSERT_EQ(proc.finishPoint(0, 0, 1), 0);
  EXPECT_EQ(proc.getRe(0, 0), 1e308);
}

TEST(VNAProcReadings, AveragesRatiosAndRotates) {
  const cplx p(0.3, -0.4), q(-0.1, 0.25);
  for (bool rot : {false, true}) {
    VNAProc proc(2, 50, true);
    proc.setPointCount(2);
    // Rotation multiplies by j. The mean of p and q is (0.1, -0.075), which becomes (0.075, 0.1)
    // when rotated.
    proc.setRotate90(rot);
    // Two readings through different references: what counts is the ratio.
    for (auto [v, r] : {std::pair{p, cplx(0.7, 0.2)}, std::pair{q, cplx(-1.5, 3.0)}}) {
      // readingFor builds raw parts whose ratio is v over the reference r. The references differ
      // in size, so dividing summed measurements by summed references would weight q more than p
      // and miss the expected mean.
      vnatest::Reading rd = readingFor(v, r);
      ASSERT_EQ(proc.addReading(rd.a, rd.b, rd.c, rd.d, 1, 1), 0);
    }
    ASSERT_EQ(proc.finishPoint(1, 1, 1000), 0);
    expectNear({proc.getRe(1, 1), proc.getIm(1, 1)}, (rot ? j : 1.0) * (p + q) / 2.0);
  }
}

TEST(VNAProcReadings, FinishingWithoutReadingsChangesNothing) {
  Rig rig(3, true);
  ASSERT_EQ(put(rig.proc, 0, 1, {0.5, 0.5}), 0);
  // Armed so that the refused finish below can be seen to leave the collection running.
  ASSERT_EQ(rig.proc.startCalCollect(0, 0), 0);
  // Row 1 has no reading: that comes before the single-path row check.
  EXPECT_EQ(rig.proc.finishPoint(1, 1, rig.freq[1]), VNAProc::errNoReading);
  EXPECT_EQ(rig.proc.getCalCollecting(), 0);
  // A good finish consumes the readings of its point, which is why the same call fails the second
  // time and the stored value stays as it was.
  ASSERT_EQ(rig.proc.finishPoint(0, 1, rig.freq[1]), 0);
  expectNear(rig.value(0, 1), {0.5, 0.5});
  EXPECT_EQ(rig.proc.finishPoint(0, 1, rig.freq[1]), VNAProc::errNoReading);
  expectNear(rig.value(0, 1), {0.5, 0.5});
}

TEST(VNAProcCollection, ArmedMidSweepStartsAtPointZero) {
  Rig rig(4, true);
  auto val = [](int p) { return cplx(0.1 * (p + 1), -0.05 * p); };
  for (int p = 0; p < 2; ++p) {
    // 9 + 9j is a marker unlike any value of val, so it would stand out if a point measured too
    // early reached the standard.
    ASSERT_EQ(rig.feed(0, p, {9, 9}), 0);
    ASSERT_EQ(rig.proc.finishPoint(0, p, rig.freq[p]), 0);
  }
  // Arming between points 1 and 2 leaves a sweep that can only deliver its second half.
  ASSERT_EQ(rig.proc.startCalCollect(1, 0), 0);
  for (int p = 2; p < 4; ++p) {
    ASSERT_EQ(rig.feed(0, p, {9, 9}), 0);
    ASSERT_EQ(rig.proc.finishPoint(0, p, rig.freq[p]), 0);
  }
  // Reaching the last point is not enough: the sweep must have begun at point 0 after arming. The
  // collection stays armed and term 1, the open, is still empty.
  EXPECT_FALSE(rig.proc.testCalStatus(VNAProc::calOpen));
  EXPECT_EQ(rig.proc.getCalCollecting(), 1);
  Payload before = Payload::parse(payloadOf(rig.proc), 4);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(before.at(1, p), cplx(0, 0)) << p;

  // The next full sweep is taken. Its last point sets the status bit and ends the collection.
  ASSERT_EQ(rig.sweep(0, val), 0);
  EXPECT_TRUE(rig.proc.testCalStatus(VNAProc::calOpen));
  EXPECT_EQ(rig.proc.getCalCollecting(), -1);
  Payload after = Payload::parse(payloadOf(rig.proc), 4);
  for (int p = 0; p < 4; ++p) expectNear(after.at(1, p), val(p));
}

// With the single-path check, standards 0 to 2 must be collected on row 0 and the higher ones on
// row 1; without it either row is accepted. A refused start leaves nothing armed.
TEST(VNAProcCollection, RowChecks) {
  // startCalCollect(standard, row) with and without the single-path check.
  struct Start {
    int standard, row;
    bool singlePath;
    int rc;
  } starts[] = {
      {3, 0, true, VNAProc::errWrongRow}, {3, 0, false, 0}, {3, 1, true, 0},   {0, 1, true, VNAProc::errWrongRow},
      {4, 1, true, 0},                    {2, 0, true, 0},  {7, 0, true, VNAProc::errWrongRow},
  };
  for (const Start& s : starts) {
    VNAProc proc(2, 50, s.singlePath);
    EXPECT_EQ(proc.startCalCollect(s.standard, s.row), s.rc) << s.standard << "/" << s.row;
    EXPECT_EQ(proc.getCalCollecting(), s.rc == 0 ? s.standard : -1);
  }
  VNAProc busy(2, 50, false);
  ASSERT_EQ(busy.startCalCollect(0, 0), 0);
  // A second start is refused and does not replace the collection in progress.
  EXPECT_EQ(busy.startCalCollect(1, 0), VNAProc::errAlreadyCollecting);
  EXPECT_EQ(busy.getCalCollecting(), 0);

  // A point of row 1 finished while the load is being collected.
  for (bool singlePath : {true, false}) {
    Rig rig(3, singlePath);
    // The delay makes the early exit visible: a finish that ran to its end would turn the stored
    // value away from (0.5, 0).
    rig.proc.setPEDelay(1000);
    ASSERT_EQ(rig.proc.startCalCollect(0, 0), 0);
    ASSERT_EQ(rig.feed(0, 0, {0.2, 0}), 0);
    ASSERT_EQ(rig.proc.finishPoint(0, 0, rig.freq[0]), 0);
    ASSERT_EQ(rig.feed(1, 0, {0.5, 0}), 0);
    int rc = rig.proc.finishPoint(1, 0, rig.freq[0]);
    if (singlePath) {
      EXPECT_EQ(rc, VNAProc::errWrongRow);
      EXPECT_EQ(rig.proc.getCalCollecting(), -1);
      expectNear(rig.value(1, 0), {0.5, 0});  // averaged, not delayed
      // The wrong row has ended the collection, so even a complete row 0 sweep no longer yields a
      // load standard.
      ASSERT_EQ(rig.sweep(0, [](int) { return cplx(0.2, 0); }), 0);
      EXPECT_FALSE(rig.proc.testCalStatus(VNAProc::calLoad));
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(rig.proc.getCalCollecting(), 0);
      // Without the single-path check the row 1 point is simply passed over. Point 0 of the load
      // is already in, so points 1 and 2 complete it.
      for (int p = 1; p < 3; ++p) {
        ASSERT_EQ(rig.feed(0, p, {0.2, 0}), 0);
        ASSERT_EQ(rig.proc.finishPoint(0, p, rig.freq[p]), 0);
      }
      EXPECT_TRUE(rig.proc.testCalStatus(VNAProc::calLoad));
    }
  }
}

TEST(VNAProcCollection, ClearingDisarmsAndDropsBits) {
  Rig rig(2, true);
  ASSERT_EQ(rig.sweep(0, [](int) { return cplx(0.1, 0); }), 0);
  ASSERT_EQ(rig.proc.startCalCollect(0, 0), 0);
  ASSERT_EQ(rig.sweep(0, [](int) { return cplx(0.1, 0); }), 0);
  // A load alone cannot determine the reflection terms, so the computation is refused until open
  // and short are there too or no reflection standard is left.
  ASSERT_EQ(rig.proc.computeErrorTerms(), VNAProc::errPartialReflection);
  ASSERT_EQ(rig.proc.startCalCollect(1, 0), 0);
  // Clearing the load also ends the collection of the open, although that is a different standard.
  rig.proc.clearCalStandard(VNAProc::calLoad);
  EXPECT_EQ(rig.proc.getCalCollecting(), -1);
  EXPECT_FALSE(rig.proc.testCalStatus(VNAProc::calLoad));
  // With the load bit gone no reflection standard remains, which counts as uncalibrated rather
  // than partial and is accepted.
  ASSERT_EQ(rig.proc.computeErrorTerms(), 0);
  EXPECT_TRUE(rig.proc.testCalStatus(VNAProc::calValid));
  // Only the correction is switched off here; computing again brings it back.
  rig.proc.disableCorrection();
  EXPECT_FALSE(rig.proc.testCalStatus(VNAProc::calValid));
  ASSERT_EQ(rig.proc.computeErrorTerms(), 0);
  // 0x1FF covers all nine status bits, the five standards and the four computed ones.
  rig.proc.clearCal();
  EXPECT_FALSE(rig.proc.testCalStatus(0x1FF));
}

// With no standard collected the terms must act as an identity: correction is on and yet each
// value comes out as measured, while the bits for source match, tracking and transmission stay
// clear.
TEST(VNAProcErrorTerms, WithoutStandardsEveryModelPassesValuesThrough) {
  for (int model : {0, 1, 2}) {
    for (bool singlePath : {true, false}) {
      Rig rig(3, singlePath);
      rig.proc.setCorrectionModel(model);
      ASSERT_EQ(rig.proc.computeErrorTerms(), 0);
      EXPECT_TRUE(rig.proc.testCalStatus(VNAProc::calValid));
      EXPECT_FALSE(rig.proc.testCalStatus(VNAProc::calSourceMatch | VNAProc::calTracking |
                                          VNAProc::calTransmission));
      auto s11 = [](int p) { return cplx(0.3 - 0.1 * p, 0.2); };
      auto s21 = [](int p) { return cplx(-0.4, 0.05 * p); };
      ASSERT_EQ(rig.sweepBoth(s11, s21), 0);
      for (int p = 0; p < 3; ++p) {
        expectNear(rig.value(0, p), s11(p));
        expectNear(rig.value(1, p), s21(p));
      }
    }
  }
}

TEST(VNAProcErrorTerms, RefusedWithoutFrequenciesOrWithPartialReflection) {
  VNAProc empty(2, 50, true);
  EXPECT_EQ(empty.computeErrorTerms(), VNAProc::errMissingFrequency);

  Rig zeroFreq(3, true);
  // One point without a frequency is enough to refuse the whole computation.
  zeroFreq.proc.setPointFrequency(0, 2);
  EXPECT_EQ(zeroFreq.proc.computeErrorTerms(), VNAProc::errMissingFrequency);
  EXPECT_FALSE(zeroFreq.proc.testCalStatus(VNAProc::calValid));

  // The two ways of being partial: open and short without the load, and the load without the
  // others.
  for (uint16_t have : {uint16_t(VNAProc::calOpen | VNAProc::calShort), uint16_t(VNAProc::calLoad)}) {
    Rig rig(2, true);
    Payload pl(have | VNAProc::calIsolation, 2);
    for (int p = 0; p < 2; ++p) {
      // The imaginary part carries the point number and terms 5 and 9 start as 7 + 7j, so a copy
      // that did not happen or went to the wrong point would show.
      pl.at(0, p) = {0.01, double(p)};
      pl.at(4, p) = {0.002, double(p)};
      pl.at(5, p) = {7, 7};
      pl.at(9, p) = {7, 7};
    }
    ASSERT_EQ(load(rig.proc, pl), 0);
    // The refusal comes after terms 0 and 4 have been copied to 5 and 9. Term 0 is copied even
    // when the load bit is clear.
    EXPECT_EQ(rig.proc.computeErrorTerms(), VNAProc::errPartialReflection);
    EXPECT_FALSE(rig.proc.testCalStatus(VNAProc::calValid));
    Payload after = Payload::parse(payloadOf(rig.proc), 2);
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(after.at(5, p), pl.at(0, p));  // copies made before the refusal
      EXPECT_EQ(after.at(9, p), pl.at(4, p));
    }
  }
}

TEST(VNAProcErrorTerms, ThruWithoutIsolationAndUnknownModels) {
  const cplx Mt(0.6, -0.3);
  Rig rig(2, true);
  Payload pl(VNAProc::calThru, 2);
  for (int p = 0; p < 2; ++p) {
    // Scaling by p + 1 gives each point its own thru, 0.6 - 0.3j and then 1.2 - 0.6j, so mixed-up
    // points would be noticed.
    pl.at(3, p) = Mt * double(p + 1);
    pl.at(4, p) = {0.1, 0.1};  // stale isolation data whose bit is clear
  }
  ASSERT_EQ(load(rig.proc, pl), 0);
  rig.proc.setCorrectionModel(0);
  ASSERT_EQ(rig.proc.computeErrorTerms(), 0);
  EXPECT_TRUE(rig.proc.testCalStatus(VNAProc::calTransmission));
  Payload after = Payload::parse(payloadOf(rig.proc), 2);
  for (int p = 0; p < 2; ++p) {
    // A clear isolation bit means zero leakage whatever term 4 holds. Term 8 is then the inverse
    // of the thru, 1.333 + 0.667j at point 0.
    EXPECT_EQ(after.at(9, p), cplx(0, 0));
    expectNear(after.at(8, p), 1.0 / pl.at(3, p));
  }

  // Models other than 0, 1, 2: terms 6 to 8 stay, nothing is corrected.
  for (bool singlePath : {true, false}) {
    Rig r3(2, singlePath);
    Payload kit(VNAProc::calLoad | VNAProc::calOpen | VNAProc::calShort | VNAProc::calThru, 2);
    for (int p = 0; p < 2; ++p) {
      kit.at(0, p) = {0.05, 0.01};
      kit.at(1, p) = {0.9, 0.2};
      kit.at(2, p) = {-0.8, 0.1};
      kit.at(3, p) = {0.7, -0.2};
      // 11, 12 and 13 are markers for terms that the computation must leave alone under a model it
      // does not know.
      kit.at(6, p) = {11, double(p)};
      kit.at(7, p) = {12, double(p)};
      kit.at(8, p) = {13, double(p)};
    }
    ASSERT_EQ(load(r3.proc, kit), 0);
    r3.proc.setCorrectionModel(3);
    ASSERT_EQ(r3.proc.computeErrorTerms(), 0);
    EXPECT_TRUE(r3.proc.testCalStatus(VNAProc::calValid));
    EXPECT_FALSE(r3.proc.testCalStatus(VNAProc::calSourceMatch | VNAProc::calTransmission));
    Payload got = Payload::parse(payloadOf(r3.proc), 2);
    for (int p = 0; p < 2; ++p)
      for (int t : {6, 7, 8}) EXPECT_EQ(got.at(t, p), kit.at(t, p)) << "term " << t;
    ASSERT_EQ(r3.sweepBoth([](int) { return cplx(0.4, 0.3); }, [](int) { return cplx(0.2, -0.6); }), 0);
    expectNear(r3.value(0, 1), {0.4, 0.3});
    expectNear(r3.value(1, 1), {0.2, -0.6});
  }
}

TEST(VNAProcErrorTerms, FaultsStopWithTheirCodes) {
  const uint16_t refl = VNAProc::calLoad | VNAProc::calOpen | VNAProc::calShort;
  // Each case plants its standards through a stream, so a status bit can claim a standard whose
  // data is unusable.
  struct Case {
    const char* what;
    int model;
    uint16_t status;
    std::function<void(Payload&)> fill;
    int rc;
    uint16_t setBits;  // bits the computation gained before the fault
  } cases[] = {
      {"model 0: nothing measured", 0, refl, [](Payload&) {}, VNAProc::errReflectionTermFault, 0},
      {"model 1: nothing measured", 1, refl, [](Payload&) {}, VNAProc::errReflectionTermFault, 0},
      {"model 2: nothing measured", 2, refl, [](Payload&) {}, VNAProc::errReflectionTermFault, 0},
      {"model 0: tracking overflows", 0, refl,
       [](Payload& pl) {
         // Open and short lie two representable steps apart. Their difference is small but not
         // zero, so the source match is still found and its bit set, and the fault appears only in
         // the tracking term.
         for (int p = 0; p < pl.n; ++p) {
           pl.at(2, p) = {1e300, 0};
           pl.at(1, p) = {std::nextafter(std::nextafter(1e300, 2e300), 2e300), 0};
         }
       },
       VNAProc::errTrackingTermFault, VNAProc::calSourceMatch},
      {"thru equals isolation at the last point", 0, VNAProc::calThru | VNAProc::calIsolation,
       [](Payload& pl) {
         // Point 0 is good, with a transmission term of 1/0.5 = 2. At point 1 thru minus isolation
         // is zero and cannot be inverted.
         pl.at(3, 0) = {0.5, 0};
         pl.at(3, 1) = pl.at(4, 1) = {0.25, 0.1};
       },
       VNAProc::errTransmissionTermFault, 0},
  };
  for (const Case& c : cases) {
    Rig rig(2, true);
    Payload pl(c.status, 2);
    c.fill(pl);
    ASSERT_EQ(load(rig.proc, pl), 0) << c.what;
    rig.proc.setCorrectionModel(c.model);
    EXPECT_EQ(rig.proc.computeErrorTerms(), c.rc) << c.what;
    EXPECT_FALSE(rig.proc.testCalStatus(VNAProc::calValid)) << c.what;
    EXPECT_EQ(rig.proc.testCalStatus(VNAProc::calSourceMatch), (c.setBits & VNAProc::calSourceMatch) != 0);
    EXPECT_FALSE(rig.proc.testCalStatus(VNAProc::calTransmission)) << c.what;
    Payload got = Payload::parse(payloadOf(rig.proc), 2);
    // A fault may leave earlier points computed, but it must never leave an infinity or a NaN in
    // the table, where later corrections would pick it up.
    for (const cplx& v : got.terms) EXPECT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag())) << c.what;
    if (c.rc == VNAProc::errTransmissionTermFault) expectNear(got.at(8, 0), 1.0 / cplx(0.5, 0));  // done before
  }
}

TEST(VNAProcCorrection, FaultsKeepTheLastGoodValue) {
  // Terms that make the model 1 reflection denominator M·e11 − Δ vanish at M = 0.5.
  Rig rig(1, true, 1, 250'000'000);
  // The terms are planted together with the valid bit, so correction is on without a call to
  // computeErrorTerms. At M = 0.5 the denominator is 0.5 * 2 - 1 = 0.
  Payload pl(VNAProc::calValid, 1);
  pl.at(5, 0) = {0.1, 0};
  pl.at(6, 0) = {2, 0};
  pl.at(7, 0) = {1, 0};
  ASSERT_EQ(load(rig.proc, pl), 0);
  rig.proc.setCorrectionModel(1);
  ASSERT_EQ(put(rig.proc, 0, 0, {0.5, 0}), 0);
  EXPECT_EQ(rig.proc.finishPoint(0, 0, 250'000'000), VNAProc::errCorrectionFault);
  // The fault comes after averaging, so the plain average remains as the value.
  expectNear(rig.value(0, 0), {0.5, 0});

  // A delay so large the phase overflows: the corrected value stays.
  ASSERT_EQ(put(rig.proc, 0, 0, {0.6, 0}), 0);
  rig.proc.setPEDelay(1e308);
  EXPECT_EQ(rig.proc.finishPoint(0, 0, 250'000'000), VNAProc::errDelayFault);
  // Correction runs before the delay. For M = 0.6 it gives 0.5 / 0.2 = 2.5, and that result
  // survives the failed rotation.
  expectNear(rig.value(0, 0), (0.6 - 0.1) / (0.6 * 2 - 1.0));
}

TEST(VNAProcCorrection, PortExtensionTurnsBothRowsByTheStoredFrequency) {
  Rig rig(2, false, 1, 250'000'000, 250'000'000);
  rig.proc.setPointFrequency(0, 1);  // point 1 has measured nothing yet
  rig.proc.setPEDelay(1000);  // 1 ns at 250 MHz: a quarter turn
  // A quarter turn multiplies by j: g becomes (0.2, 0.3) and t becomes (-0.1, -0.5).
  const cplx g(0.3, -0.2), t(-0.5, 0.1);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(rig.sweepBoth([&](int) { return g; }, [&](int) { return t; }), 0);
    expectNear(rig.value(0, 0), j * g);
    expectNear(rig.value(1, 0), j * t);
    // Point 1 turns only once a finished point has stored its frequency:
    // on the first pass row 0 stores it and row 1 already uses it.
    expectNear(rig.value(0, 1), pass == 0 ? g : j * g);
    expectNear(rig.value(1, 1), j * t);
  }
}

TEST(VNAProcKit, StandardModels) {
  const double z0 = 50;
  VNAProc proc(2, z0, true);
  for (double f : {1e6, 250e6, 3e9}) {
    const double w = 2 * M_PI * f;
    // All-zero kit: a 50 fF open, an ideal short and an ideal 50 ohm load.
    const cplx y(0, w * 50e-15 * z0);
    // Written with the admittance y scaled by z0, which equals (Z - z0) / (Z + z0) for the same
    // capacitor. At 3 GHz y is about 0.047j.
    expectNear(proc.openModel(f), (1.0 - y) / (1.0 + y), 1e-15);
    // Ideal standards are compared exactly: with an all-zero kit no rounding may creep in at any
    // frequency.
    EXPECT_EQ(proc.shortModel(f), cplx(-1, 0));
    EXPECT_EQ(proc.loadModel(f), cplx(0, 0));
    EXPECT_EQ(proc.thruModel(f), cplx(1, 0));
  }

  // A full kit against the impedances the standards present.
  proc.setCalKit(20, 300, 40, 5, 8, 12, 700, 60, 9, 3, 11, 14, 6, 25, -1, 0, -0.5, 0.1, 47);
  // The kit arguments -1, 0, -0.5 and 0.1 enter none of the expected values below.
  for (double f : {1e6, 250e6, 3e9}) {
    const double w = 2 * M_PI * f;
    // A reflection passes the delay line twice, hence the factor 2 in the phase; delays are in
    // picoseconds.
    auto gamma = [&](cplx Z, double delayPs) {
      return (Z - z0) / (Z + z0) * std::exp(cplx(0, -2 * w * delayPs * 1e-12));
    };
    // The coefficients multiply rising powers of the frequency in hertz. At 3 GHz the capacitance
    // is 20 + 0.9 + 0.36 + 0.135 = 21.395 fF.
    const double C = 20e-15 + 300e-27 * f + 40e-36 * f * f + 5e-45 * f * f * f;
    const double L = 12e-12 + 700e-24 * f + 60e-33 * f * f + 9e-42 * f * f * f;
    // The load is 47 ohm in parallel with 8 fF, followed by 3 pH in series.
    const cplx load = 1.0 / (1.0 / 47.0 + cplx(0, w * 8e-15)) + cplx(0, w * 3e-12);
    expectNear(proc.openModel(f), gamma(1.0 / cplx(0, w * C), 11));
    expectNear(proc.shortModel(f), gamma(cplx(0, w * L), 14));
    expectNear(proc.loadModel(f), gamma(load, 6));
    // The wave crosses the thru only once, so its phase has no factor 2.
    expectNear(proc.thruModel(f), std::exp(cplx(0, -w * 25e-12)));
  }
}

TEST(VNAProcReadouts, DerivedQuantities) {
  const double big = VNAProc::unbounded;
  // For g = 0.5j the squared distance from 1 is 1.25, so R = 50 * 0.75 / 1.25 = 30, X = 50 * 1 /
  // 1.25 = 40, VSWR = 1.5 / 0.5 = 3 and Q = 40 / 30. The other rows are edge cases: VSWR stops at
  // 100 once |g| reaches 1, a negative zero still gives +180 degrees, and a zero R gives an
  // unbounded Q unless X is zero too.
  struct Case {
    cplx g;
    double dB, phase, R, X, vswr, Q;
  } cases[] = {
      {{0, 0}, VNAProc::floordB, 0, 50, 0, 1, 0},
      {{-1, 0}, 0, 180, 0, 0, 100, 0},
      {{-1, -0.0}, 0, 180, 0, 0, 100, 0},
      {{0, -1}, 0, -90, 0, -50, 100, big},
      {{1.0 / 3, 0}, 10 * std::log10(1.0 / 9), 0, 100, 0, 2, 0},
      {{0, 0.5}, 10 * std::log10(0.25), 90, 30, 40, 3, 4.0 / 3},
      {{1, 0}, 0, 0, big, 0, 100, 0},
      {{1.2, 0}, 10 * std::log10(1.44), 0, -50 * 0.44 / 0.04, 0, 100, 0},
  };
  for (const Case& c : cases) {
    VNAProc proc(2, 50, true);
    proc.setPointCount(1);
    // No correction is active, so finishPoint stores the value as it was put in.
    ASSERT_EQ(put(proc, 0, 0, c.g), 0);
    ASSERT_EQ(proc.finishPoint(0, 0, 1), 0);
    EXPECT_NEAR(proc.getdB(0, 0), c.dB, 1e-9) << c.g;
    EXPECT_NEAR(proc.getPhase(0, 0), c.phase, 1e-9) << c.g;
    EXPECT_NEAR(proc.getR(0, 0), c.R, 1e-9) << c.g;
    EXPECT_NEAR(proc.getX(0, 0), c.X, 1e-9) << c.g;
    EXPECT_NEAR(proc.getVSWR(0, 0), c.vswr, 1e-9) << c.g;
    EXPECT_NEAR(proc.getQ(0, 0), c.Q, 1e-9) << c.g;
    EXPECT_EQ(proc.calcR(c.g), proc.getR(0, 0));
    EXPECT_EQ(proc.calcX(c.g), proc.getX(0, 0));
    // Every readout answers 0 for a row or point outside the table, on either side.
    for (auto [row, p] : {std::pair{2, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      for (double v : {proc.getRe(row, p), proc.getIm(row, p), proc.getdB(row, p), proc.getPhase(row, p),
                       proc.getR(row, p), proc.getX(row, p), proc.getVSWR(row, p), proc.getQ(row, p)})
        EXPECT_EQ(v, 0.0) << row << "," << p;
    }
  }
}

namespace {

// A byte stream that accepts only its first `limit` bytes.
class LimitedBuf : public std::streambuf {
 public:
  explicit LimitedBuf(size_t limit) : limit_(limit) {}
  std::string data;

 protected:
  // Takes what still fits and reports that count. A count below n is how the stream learns of the
  // failure, and the bytes taken before it stay in data.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    size_t k = std::min(static_cast<size_t>(n), limit_ - data.size());
    data.append(s, k);
    return static_cast<std::streamsize>(k);
  }
  // No put area is set, so single characters arrive here. The size never passes limit_, which
  // keeps the subtraction in xsputn from wrapping around.
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    if (data.size() >= limit_) return traits_type::eof();
    data.push_back(static_cast<char>(c));
    return c;
  }

 private:
  size_t limit_;
};

// Gives the processor a full calibration: random standards, terms computed.
void calibrate(Rig& rig) {
  // The values come from the rig's own generator, so the seed decides the calibration and rigs
  // with different seeds get different ones.
  std::uniform_real_distribution<double> u(-0.9, 0.9);
  for (int k = 0; k < 5; ++k) {
    // Load, open and short use row 0, thru and isolation row 1, which is valid with and without
    // the single-path check. Each full sweep ends its collection, so the next start is not refused
    // as busy.
    EXPECT_EQ(rig.proc.startCalCollect(k, k < 3 ? 0 : 1), 0);
    EXPECT_EQ(rig.sweepBoth([&](int) { return cplx(u(rig.rng), u(rig.rng)); },
                            [&](int) { return cplx(u(rig.rng), u(rig.rng)); }),
              0);
  }
  EXPECT_EQ(rig.proc.computeErrorTerms(), 0);
}

}  // namespace

TEST(VNAProcPayload, RoundTripIsBitExact) {
  Rig a(5, false, 7);
  calibrate(a);
  const std::string bytes = payloadOf(a.proc);
  // Two status bytes, then ten complex values of 16 bytes for each point, 802 bytes for five
  // points.
  ASSERT_EQ(bytes.size(), 2u + 160u * 5);
  // The status is stored low byte first. The casts keep a byte of 0xFF from turning negative
  // before it is combined.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8, 0x1FF);

  Rig b(5, false, 99);
  std::istringstream in(bytes);
  ASSERT_EQ(b.proc.readCalTerms(&in), 0);
  // The valid bit travels with the payload, so correction is on after reading without computing
  // anything.
  EXPECT_TRUE(b.proc.testCalStatus(VNAProc::calValid));
  EXPECT_EQ(payloadOf(b.proc), bytes);

  // The stream position is the caller's: the payload goes after a header.
  std::ostringstream withHeader;
  withHeader << "HEADER";
  ASSERT_EQ(a.proc.writeCalTerms(&withHeader), 0);
  EXPECT_EQ(withHeader.str(), "HEADER" + bytes);
}

TEST(VNAProcPayload, WriteFailures) {
  Rig rig(3, false, 3);
  calibrate(rig);
  const size_t whole = 2 + 160 * 3;
  // Limits 0 and 1 cut the status, 2 ends right after it, 13 stops inside the second double, and
  // 481 misses the last byte of 482.
  struct Case {
    size_t limit;
    int rc;
  } cases[] = {{0, VNAProc::errStatusNotWritten}, {1, VNAProc::errStatusNotWritten},
               {2, VNAProc::errTermNotWritten},   {13, VNAProc::errTermNotWritten},
               {whole - 1, VNAProc::errTermNotWritten}, {whole, 0}};
  for (const Case& c : cases) {
    LimitedBuf buf(c.limit);
    std::ostream out(&buf);
    EXPECT_EQ(rig.proc.writeCalTerms(&out), c.rc) << c.limit;
  }
  EXPECT_EQ(rig.proc.writeCalTerms(nullptr), VNAProc::errNoStream);
  VNAProc unsized(2, 50, true);
  std::ostringstream out;
  EXPECT_EQ(unsized.writeCalTerms(&out), VNAProc::errNoCalTable);
  std::istringstream in(std::string(2, '\0'));
  EXPECT_EQ(unsized.readCalTerms(&in), VNAProc::errNoCalTable);
  // A null stream is reported ahead of the absent table.
  EXPECT_EQ(unsized.readCalTerms(nullptr), VNAProc::errNoStream);
}

TEST(VNAProcPayload, ShortOrDamagedPayloadKeepsThePreviousCalibration) {
  Rig rig(3, false, 11);
  calibrate(rig);
  const std::string before = payloadOf(rig.proc);
  Rig other(3, false, 12);
  calibrate(other);
  std::string good = payloadOf(other.proc);
  good[0] = 0x0F;  // status without the correction bit: it must not arrive
  good[1] = 0x00;

  std::string badStatus = good;
  badStatus[1] = 0x02;  // bit 0x200 is no status bit
  std::string nanTerm = good;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Double 17 starts at byte 138, so a run of good values comes before the bad one. It is copied
  // as bytes because that offset is not aligned for a double.
  std::memcpy(&nanTerm[2 + 8 * 17], &nan, 8);

  struct Case {
    const char* what;
    std::string bytes;
    int rc;
  } cases[] = {
      {"empty", "", VNAProc::errStatusNotRead},
      {"one byte", good.substr(0, 1), VNAProc::errStatusNotRead},
      {"status only", good.substr(0, 2), VNAProc::errTermNotRead},
      {"half a double", good.substr(0, 6), VNAProc::errTermNotRead},
      {"one byte short", good.substr(0, good.size() - 1), VNAProc::errTermNotRead},
      {"unknown status bit", badStatus, VNAProc::errStatusNotRead},
      {"NaN term", nanTerm, VNAProc::errTermNotRead},
  };
  // All cases run on the same rig. A refused payload must change neither status nor terms, even
  // when the fault lies in the last byte, so nothing may reach the table before everything has
  // been read.
  for (const Case& c : cases) {
    std::istringstream in(c.bytes);
    EXPECT_EQ(rig.proc.readCalTerms(&in), c.rc) << c.what;
    EXPECT_TRUE(rig.proc.testCalStatus(VNAProc::calValid)) << c.what;
    EXPECT_EQ(payloadOf(rig.proc), before) << c.what;
  }
  std::istringstream in(good);
  ASSERT_EQ(rig.proc.readCalTerms(&in), 0);
  // An accepted payload replaces the whole status, so one without the valid bit turns correction
  // off.
  EXPECT_FALSE(rig.proc.testCalStatus(VNAProc::calValid));
  EXPECT_EQ(payloadOf(rig.proc), good);
}

TEST(VNAProcPointCount, SameCountKeepsNewCountStartsClean) {
  Rig rig(4, false, 5);
  calibrate(rig);
  ASSERT_EQ(rig.sweepBoth([](int) { return cplx(0.2, 0.2); }, [](int) { return cplx(0.1, 0); }), 0);
  const std::string cal = payloadOf(rig.proc);
  // Setting the count it already has must not cost the user the calibration.
  rig.proc.setPointCount(4);
  EXPECT_EQ(payloadOf(rig.proc), cal);
  EXPECT_TRUE(rig.proc.testCalStatus(VNAProc::calValid));

  // A reading in progress, then a new count.
  ASSERT_EQ(rig.feed(0, 1, {0.3, 0}), 0);
  rig.proc.setPointCount(6);
  EXPECT_FALSE(rig.proc.testCalStatus(0x1FF));
  // Point 1 exists under both counts, so this code shows that the pending reading was dropped, not
  // that the index is out of range.
  EXPECT_EQ(rig.proc.finishPoint(0, 1, 1000), VNAProc::errNoReading);
  for (int row = 0; row < 2; ++row)
    for (int p = 0; p < 6; ++p) EXPECT_EQ(rig.value(row, p), cplx(0, 0));
  const std::string fresh = payloadOf(rig.proc);
  // Status and terms are all zero bytes after the change, 962 of them for six points.
  EXPECT_EQ(fresh, std::string(2 + 160 * 6, '\0'));
  EXPECT_EQ(rig.proc.computeErrorTerms(), VNAProc::errMissingFrequency);  // frequencies are zero again
  // Points run from 0 to 5, so 6 is the first one refused. Without a table the code is a different
  // one.
  EXPECT_EQ(rig.proc.setPointFrequency(1, 6), VNAProc::errBadPoint);
  VNAProc unsized(2, 50, true);
  EXPECT_EQ(unsized.setPointFrequency(1, 0), VNAProc::errNoFrequencyTable);
}
