// The analyser's value commands: their limits, steps and results, without a
// window (the SA panel is the recording view below).
#include "engine/sacontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/modecontrol.h"
#include "engine/saspan.h"
#include "modefixture.h"

using namespace mvtest;

namespace {

// Keeps the last value sent to each panel field. The starting values of -1 and -999 are ones no
// command in these tests shows, so a field that still holds its start value was not touched.
class PanelHost : public RecordingHost, public SAPanelView {
 public:
  using RecordingHost::RecordingHost;
  int64_t shownCentre = -1, shownSpan = -1;
  double shownGain = -999;
  void setFSAEdit(int64_t hz) override { shownCentre = hz; }
  void setSpanSAEdit(int64_t span) override { shownSpan = span; }
  void showSARXGain(double dB) override { shownGain = dB; }
};

// Replaces the pause and resume of the processor with journal entries. A nonzero stopResult makes
// the pause fail, which lets a test see which error code the command turns it into.
class PanelModes : public ModeControl {
 public:
  using ModeControl::ModeControl;
  // Must be set before a command pauses the processor, because both overrides write through it
  // without a null check.
  Journal* j = nullptr;
  int stopResult = 0;
  int SAProcStop(int op) override {
    j->push_back("SAProcStop " + std::to_string(op));
    return stopResult;
  }
  int SAProcCheck(int op) override {
    j->push_back("SAProcCheck " + std::to_string(op));
    return 0;
  }
};

class EditableDevice : public RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;
  bool freqEditable = true, spanEditable = true;
  bool isFreqEditable() override { return freqEditable; }
  bool isSpanEditable() override { return spanEditable; }
  bool hasFullBand() override { return true; }
};

// A device covering 1 MHz .. 6 GHz whose widest chunk is 20 MHz, spans of
// 1 MHz .. 1 GHz, gains of -10 .. 60 dB.
struct Rig : ModeFlags {
  // The journal comes first because the host, the processor and the device are all built on a
  // reference to it. In the same way dev stands before modes, so the device is destroyed after the
  // object that works with it.
  Journal j;
  PanelHost host{j};
  MainSettings s;
  sdrdevice* rx = nullptr;
  sdrdevice* tx = nullptr;
  std::unique_ptr<EditableDevice> dev;
  RecordingSAProc proc{j};
  PanelModes modes{s, host, rx, tx, knobAccel, fastCycleDisabled};
  SAControl& sa = modes.sa;

  explicit Rig(bool withDevice = true) {
    engineDefaults(s);
    modes.j = &j;
    modes.attachPanel(host);
    modes.saProc = &proc;
    modes.acquisition = &host;
    modes.corrections = &host;
    modes.folding = &host;
    // Without a device rx and tx stay null while the panel, processor and host hooks are in place,
    // so a refusal in that state comes from the missing device alone.
    if (!withDevice) return;
    dev = std::make_unique<EditableDevice>(j);
    rx = tx = dev.get();
    dev->fminRX = dev->fminSA = 1'000'000;
    dev->fmaxSA = 6'000'000'000;
    // A rate of 40 MS/s over the ratio of 2 gives the 20 MHz chunk, and half of it is the 10 MHz
    // by which a sweep may pass the highest centre.
    dev->maxSamplingRate = 40'000'000;
    dev->rateToSpanRatio = 2.0;
    dev->minSpan = 1'000'000;
    dev->maxSpan = 1'000'000'000;
    dev->RXGainMin = -10;
    dev->RXGainMax = 60;
    dev->RXGainStep = 1;
    dev->fSA = 3'000'000'000;
    dev->SpanSA = 10'000'000;
  }
  bool did(const std::string& what) const { return std::find(j.begin(), j.end(), what) != j.end(); }
};

}  // namespace

// Whoever sets the centre (the field, a marker that the centre follows, a
// tune to a marker, a remote client), it is clamped to the SA range and the
// span narrows to stay within the range widened by half a chunk.
TEST(SAControl, CentreIsClampedAndTheSpanNarrowsAtTheEdges) {
  struct Case {
    const char* what;
    int64_t f, span;
    int result;
    int64_t wantCentre, wantSpan;
  };
  // The span is twice the distance from the centre to the nearer edge, if that is less than the
  // span asked for. The upper edge is 6 GHz + 10 MHz, so a centre of 5.99 GHz has 20 MHz of room
  // and gets a span of 40 MHz. The lower edge would be negative and stops at 0 Hz, so a centre of
  // 30 MHz gets 60 MHz.
  const Case cases[] = {
      {"inside", 2'000'000'000, 100'000'000, 0, 2'000'000'000, 100'000'000},
      {"below the range: the lowest centre, the sweep from 0 Hz", 500'000, 50'000'000, 0, 1'000'000, 2'000'000},
      {"near the bottom", 30'000'000, 100'000'000, 0, 30'000'000, 60'000'000},
      {"near the top", 5'990'000'000, 100'000'000, 0, 5'990'000'000, 40'000'000},
      {"beyond the top: the highest centre", 6'020'000'000, 100'000'000, 0, 6'000'000'000, 20'000'000},
      {"zero is refused", 0, 100'000'000, SAControl::kRefused, 3'000'000'000, 100'000'000},
      {"negative is refused", -5, 100'000'000, SAControl::kRefused, 3'000'000'000, 100'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.dev->SpanSA = c.span;
    EXPECT_EQ(r.sa.setCentre(c.f), c.result);
    EXPECT_EQ(r.dev->fSA, c.wantCentre);
    EXPECT_EQ(r.dev->SpanSA, c.wantSpan);
    EXPECT_EQ(r.host.shownCentre, c.result == 0 ? c.wantCentre : -1);
  }
}

TEST(SAControl, CentreIsRefusedWithoutADeviceThatTakesIt) {
  Rig none(false);
  EXPECT_EQ(none.sa.setCentre(100'000'000), SAControl::kRefused);
  // Each round takes away one of the two permissions and leaves the other, so either one missing
  // is enough for a refusal. The empty journal shows that the refusal comes before any recorded
  // step.
  for (bool freq : {false, true}) {
    Rig r;
    r.dev->freqEditable = freq;
    r.dev->spanEditable = !freq;
    EXPECT_EQ(r.sa.setCentre(100'000'000), SAControl::kRefused);
    EXPECT_EQ(r.dev->fSA, 3'000'000'000);
    EXPECT_TRUE(r.j.empty());
  }
}

TEST(SAControl, CentreReportsTheFirstFailedStep) {
  // The span limit pauses the processor; a failed pause ends the command.
  Rig limit;
  // The span has to be too wide for this centre; one that fits would need no narrowing and the
  // failing pause would not be reached.
  limit.dev->SpanSA = 100'000'000;
  limit.modes.stopResult = -5;
  EXPECT_EQ(limit.sa.setCentre(5'990'000'000), SAControl::kLimitFailed);

  // A running SA retunes; a refused retune ends it before the scan points.
  Rig retune;
  // The default span of 10 MHz fits around 100 MHz, so the limit step has nothing to change and
  // the retune is the first step that can fail.
  retune.host.saDrive = true;
  retune.dev->tuneResult = -3;
  EXPECT_EQ(retune.sa.setCentre(100'000'000), SAControl::kApplyFailed);
  EXPECT_FALSE(retune.did("proc.setCorrectionTables"));
}

TEST(SAControl, CentreEndsTheFullBand) {
  Rig r;
  // The full-band state is set by hand instead of being entered by a command. Leaving it brings
  // back the saved span of 20 MHz, but the saved centre of 1 GHz must not win over the centre just
  // asked for.
  r.modes.fullBandActive = 1;
  r.modes.fullBandSavedCenter = 1'000'000'000;
  r.modes.fullBandSavedSpan = 20'000'000;
  r.modes.fullBandSavedFFTSize = 1024;
  r.modes.fullBandSavedRnVF = 1;
  r.host.press(ModeButton::SBFullBand);
  EXPECT_EQ(r.sa.setCentre(433'920'000), 0);
  EXPECT_EQ(r.modes.fullBandActive, 0);
  EXPECT_FALSE(r.host.down(ModeButton::SBFullBand));
  EXPECT_EQ(r.dev->fSA, 433'920'000);
  EXPECT_EQ(r.dev->SpanSA, 20'000'000);
}

TEST(SAControl, SpanIsClampedAndAppliedWithTheProcessorPaused) {
  struct Case {
    const char* what;
    int64_t centre, span;
    int result;
    int64_t wantSpan;
  };
  const Case cases[] = {
      {"inside", 3'000'000'000, 8'000'000, 0, 8'000'000},
      {"below the smallest", 3'000'000'000, 500'000, 0, 1'000'000},
      {"above the largest", 3'000'000'000, 2'000'000'000, 0, 1'000'000'000},
      {"narrowed at the top edge", 5'990'000'000, 100'000'000, 0, 40'000'000},
      {"zero is refused", 3'000'000'000, 0, SAControl::kRefused, 10'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.dev->fSA = c.centre;
    EXPECT_EQ(r.sa.setSpan(c.span), c.result);
    EXPECT_EQ(r.dev->SpanSA, c.wantSpan);
    // Stop and check must carry the same operation number and appear together. A refused span does
    // neither, so a running processor is not disturbed by bad input.
    EXPECT_EQ(r.did("SAProcStop 132"), c.result == 0);
    EXPECT_EQ(r.did("SAProcCheck 132"), c.result == 0);
    if (c.result == 0) EXPECT_EQ(r.host.shownSpan, c.wantSpan);
  }
  // When the pause fails the command ends there, and no check follows for a stop that did not
  // succeed.
  Rig failing;
  failing.modes.stopResult = -5;
  EXPECT_EQ(failing.sa.setSpan(8'000'000), SAControl::kApplyFailed);
  EXPECT_FALSE(failing.did("SAProcCheck 132"));
}

TEST(SAControl, StartAndStopAreCentreAndSpan) {
  struct Case {
    int64_t start, stop;
    int result;
    int64_t wantCentre, wantSpan;
  };
  // The centre is the midpoint and the span the difference: 433 MHz and 435.5 MHz give 434.25 MHz
  // and 2.5 MHz. Equal or reversed ends are refused, not swapped, and leave the device as it was.
  const Case cases[] = {
      {100'000'000, 110'000'000, 0, 105'000'000, 10'000'000},
      {433'000'000, 435'500'000, 0, 434'250'000, 2'500'000},
      {110'000'000, 100'000'000, SAControl::kRefused, 3'000'000'000, 10'000'000},
      {100'000'000, 100'000'000, SAControl::kRefused, 3'000'000'000, 10'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Rig r;
    EXPECT_EQ(r.sa.setStartStop(c.start, c.stop), c.result);
    EXPECT_EQ(r.dev->fSA, c.wantCentre);
    EXPECT_EQ(r.dev->SpanSA, c.wantSpan);
  }
}

TEST(SAControl, GainIsClampedToTheSweepRangeAndReachesARunningManualSA) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double sweepMin, sweepMax, g;
    double want;
  };
  // A sweep range of 0 to 0 counts as not known yet, and the device's own -10 to 60 dB applies.
  // NaN needs a case of its own because its comparisons are false, so an ordinary clamp would pass
  // it through to the device.
  const Case cases[] = {
      {"inside the device range", 0, 0, 30.5, 30.5},
      {"above the device range", 0, 0, 100, 60},
      {"below the device range", 0, 0, -50, -10},
      {"not a number gives the minimum", 0, 0, nan, -10},
      {"the sweep's range once known", 5, 40, 100, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.modes.saRXGainMin = c.sweepMin;
    r.modes.saRXGainMax = c.sweepMax;
    EXPECT_EQ(r.sa.setRXGain(c.g), 0);
    EXPECT_EQ(r.dev->RXGainSA, c.want);
    EXPECT_EQ(r.host.shownGain, c.want);
    EXPECT_FALSE(r.did("dev.setRXGain"));  // the SA does not run
  }
  Rig running;
  running.host.saDrive = true;
  running.modes.saGainManual = true;
  EXPECT_EQ(running.sa.setRXGain(20), 0);
  EXPECT_EQ(running.did("dev.setRXGain"), running.dev->hasRXGain());

  Rig knob;
  // A step of 1 dB from 59.5 would give 60.5 and is cut to 60. The step down then starts from the
  // clamped value and gives 59, not 58.5.
  knob.dev->RXGainSA = 59.5;
  EXPECT_EQ(knob.sa.stepRXGain(1), 0);
  EXPECT_EQ(knob.dev->RXGainSA, 60);
  EXPECT_EQ(knob.sa.stepRXGain(-1), 0);
  EXPECT_EQ(knob.dev->RXGainSA, 59);

  Rig none(false);
  EXPECT_EQ(none.sa.setRXGain(10), SAControl::kRefused);
  // A device that is present but not connected gives a different code from no device at all, and
  // the requested gain is not stored.
  Rig offline;
  offline.dev->connected = false;
  EXPECT_EQ(offline.sa.setRXGain(10), SAControl::kLimitFailed);
  EXPECT_NE(offline.dev->RXGainSA, 10);
}

// The RBW is the sample rate over the FFT size: a requested RBW chooses the
// size, within the sizes the user and the device allow.
TEST(SAControl, RBWChoosesTheFFTSize) {
  Rig r;
  r.s.MaxFFTSizeSA = 16384;
  struct Case {
    int64_t rbw;
    int wantSize;
  };
  // At 8.192 MS/s, 7 kHz falls between 8 kHz (size 1024) and 4 kHz (size 2048) and goes to the
  // nearer width. A width of 1 Hz would need over eight million samples and is held at 16384.
  const Case cases[] = {
      {2'000, 4096},   // 8.192 MHz / 4096
      {7'000, 1024},   // nearest to 8 kHz
      {1, 16384},      // the user's largest
      {1'000'000, 128},  // the smallest size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rbw);
    // The new layout sets a rate of its own: each case starts from this one.
    editLayout(r.modes, [](SALayout& l) { l.SampleSA = 8'192'000; });
    EXPECT_EQ(r.sa.setRBW(c.rbw), 0);
    EXPECT_EQ(r.s.FFTSizeSA, c.wantSize);
    EXPECT_TRUE(r.modes.keepFFTSizeSA);
  }
  // Unlike an RBW, which is moved to the nearest allowed size, an explicit FFT size is refused
  // when it is not a power of two or is too large. The size stays at the 128 left by the last
  // case.
  EXPECT_EQ(r.sa.setRBW(0), SAControl::kRefused);
  EXPECT_EQ(r.sa.setFFTSize(1000), SAControl::kRefused);
  EXPECT_EQ(r.sa.setFFTSize(32768), SAControl::kRefused);  // above the user's largest
  EXPECT_EQ(r.s.FFTSizeSA, 128);

  // 2048 is a size that would be accepted otherwise, so this refusal comes from zero span alone.
  r.modes.zeroSpanActive = 1;
  EXPECT_EQ(r.sa.setFFTSize(2048), SAControl::kRefused);
  EXPECT_EQ(r.sa.setRBW(4'000), SAControl::kRefused);
  EXPECT_EQ(r.s.FFTSizeSA, 128);
}

TEST(SAControl, StartAndStopArePairedAndIdempotent) {
  Rig r;
  ASSERT_EQ(r.sa.start(), 0);
  EXPECT_TRUE(r.modes.isSARunning());
  EXPECT_TRUE(r.host.down(ModeButton::SBSA));
  EXPECT_TRUE(r.host.down(ModeButton::SBSA_P));
  // Clearing the journal separates the two calls: a startRX found after this point could only come
  // from the second start.
  r.j.clear();
  EXPECT_EQ(r.sa.start(), 0);  // already running: nothing more
  EXPECT_FALSE(r.did("dev.startRX"));

  EXPECT_EQ(r.sa.stop(), 0);
  EXPECT_FALSE(r.modes.isSARunning());
  EXPECT_FALSE(r.host.down(ModeButton::SBSA));
  EXPECT_FALSE(r.host.down(ModeButton::SBSA_P));
  r.j.clear();
  EXPECT_EQ(r.sa.stop(), 0);  // not running: nothing to do
  EXPECT_TRUE(r.j.empty());

  // A start that fails must leave neither button down, or the panel would show an analyser that
  // does not run.
  Rig failing;
  failing.dev->connected = false;
  EXPECT_NE(failing.sa.start(), 0);
  EXPECT_FALSE(failing.modes.isSARunning());
  EXPECT_FALSE(failing.host.down(ModeButton::SBSA));
  EXPECT_FALSE(failing.host.down(ModeButton::SBSA_P));

  Rig none(false);
  EXPECT_EQ(none.sa.start(), SAControl::kRefused);
}
