// Centre and span kept inside the device's range, full band, the RBW,
// rate-limit, FFT-size and offset knobs, and the analyser's value commands
// with their limits and steps (without a window: the SA panel is the
// recording view below).
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "engine/modecontrol.h"
#include "engine/rbwtexts.h"
#include "modefixture.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

// The window and the SA panel as mode control sees them.
class PanelHost : public RecordingHost, public SAPanelView {
 public:
  using RecordingHost::RecordingHost;
  Journal* j = nullptr;
  // -1 and -999 mean that nothing was shown. The tests rely on this to prove that a refused
  // command leaves the panel alone.
  int64_t shownCenter = -1, shownSpan = -1;
  double shownGain = -999;
  int enabledFreqControls = -1;
  void showValue(SAPanelValue which, double v) override {
    if (which == SAPanelValue::RXGain) shownGain = v;
    // Frequencies arrive as double. Values up to several GHz are whole numbers that a double holds
    // exactly, so the cast back loses nothing.
    if (which == SAPanelValue::Centre) shownCenter = static_cast<int64_t>(v);
    if (which == SAPanelValue::Span) shownSpan = static_cast<int64_t>(v);
  }
  void enableControls(SAPanelControls group, bool on) override {
    if (group == SAPanelControls::Freq) enabledFreqControls = on;
  }
};

// Counts reset requests, so a test can check that a retune asks for exactly one.
class RequestingProc : public RecordingSAProc {
 public:
  using RecordingSAProc::RecordingSAProc;
  int resets = 0;
  void requestReset() override { ++resets; }
};

// Replaces pausing and resuming the processor with journal entries. The number passed in tells
// which command asked for the pause, and a negative stopResult plays a pause that fails. The
// journal pointer has to be set before the first command, since both overrides write through it.
class PanelModes : public ModeControl {
 public:
  using ModeControl::ModeControl;
  Journal* j = nullptr;
  int stopResult = 0, updates = 0;
  int SAProcStop(int op) override {
    j->push_back("SAProcStop " + std::to_string(op));
    return stopResult;
  }
  int SAProcCheck(int op) override {
    j->push_back("SAProcCheck " + std::to_string(op));
    return 0;
  }
};

// Lets a test switch off one capability at a time, to see that a command checks it before it
// changes anything.
class BandDevice : public RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;
  bool fullBand = true, freqEditable = true, spanEditable = true;
  bool hasFullBand() override { return fullBand; }
  bool isFreqEditable() override { return freqEditable; }
  bool isSpanEditable() override { return spanEditable; }
};

struct CenterRig : ModeFlags {
  Journal j;
  PanelHost host{j};
  MainSettings s;
  mvtest::TestDevices devices{nullptr, nullptr};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  std::unique_ptr<BandDevice> dev;
  RequestingProc proc{j};
  PanelModes modes{s, devices, knobAccel, fastCycleDisabled};
  Subscription centreMoved;

  // A device covering 1 MHz .. 6 GHz whose widest chunk is 20 MHz.
  explicit CenterRig(bool withDevice = true) {
    engineDefaults(s);
    host.j = &j;
    modes.j = &j;
    modes.attachPanel(host);
    modes.saProc = &proc;
    modes.acquisition = &host;
    host.state = &modes.state;
    modes.corrections = &host;
    // Turns the centre-moved event into a journal entry, so that it can be checked like a direct
    // call.
    centreMoved = modes.screens.sa.subscribe([this](SAScreen step) {
      if (step == SAScreen::CentreMoved) j.push_back("host.refreshAfterCenterChange");
    });
    // Without a device both pointers stay null, which is the state for the tests of refused
    // commands.
    if (!withDevice) return;
    dev = std::make_unique<BandDevice>(j);
    rx = tx = dev.get();
    dev->fminRX = dev->fminSA = 1'000'000;
    dev->fmaxSA = 6'000'000'000;
    dev->maxSamplingRate = 40'000'000;
    // The chunk is the sampling rate over this ratio: 40 MSPS / 2 = 20 MHz. Half of it, 10 MHz, is
    // how far a sweep may reach past either end of the range, so many expected spans below depend
    // on these two values.
    dev->rateToSpanRatio = 2.0;
    dev->minSpan = 1'000'000;
    dev->maxSpan = 1'000'000'000;
  }
  // Looks for an exact entry anywhere in the journal. It says nothing about order or count; tests
  // that need those compare the whole journal.
  bool did(const std::string& what) const { return std::find(j.begin(), j.end(), what) != j.end(); }
};

// The rig at 3 GHz with a 10 MHz span, gains of -10 .. 60 dB in 1 dB steps.
struct ControlRig : CenterRig {
  ControlRig() {
    modes.folding = &host;
    dev->RXGainMin = -10;
    dev->RXGainMax = 60;
    dev->RXGainStep = 1;
    dev->fSA = 3'000'000'000;
    dev->SpanSA = 10'000'000;
  }
};

}  // namespace

TEST(SACenter, SpanIsNarrowedToTheDeviceRangeWidenedByHalfAChunk) {
  // The top edge is 6 GHz plus 10 MHz. A centre of 5.99 GHz leaves 20 MHz on the upper side, hence
  // a span of 40 MHz. At the bottom 1 MHz less 10 MHz would be negative, so the edge is 0 and a
  // centre of 10 MHz allows 20 MHz. At 6.0099 GHz only 0.2 MHz would be left, under the 1 MHz
  // minimum, and the span stays unchanged.
  struct Case {
    const char* what;
    int64_t fSA, span;
    int64_t wantSpan;
  };
  const Case cases[] = {
      {"inside", 3'000'000'000, 100'000'000, 100'000'000},
      {"over the top", 5'990'000'000, 100'000'000, 40'000'000},
      {"under the bottom (edge at 0)", 10'000'000, 30'000'000, 20'000'000},
      {"the new span would be below the smallest", 6'009'900'000, 100'000'000, 100'000'000},
  };
  for (const Case& c : cases) {
    CenterRig r;
    r.dev->fSA = c.fSA;
    r.dev->SpanSA = c.span;
    EXPECT_EQ(r.modes.limitSpanSAToDeviceRange(), 0) << c.what;
    EXPECT_EQ(r.dev->SpanSA, c.wantSpan) << c.what;
    // The processor is paused just when the span really changes.
    EXPECT_EQ(r.did("SAProcStop 140"), c.span != c.wantSpan) << c.what;
    if (c.span != c.wantSpan) {
      EXPECT_EQ(r.host.shownSpan, c.wantSpan) << c.what;
    }
  }
  CenterRig none(false);
  EXPECT_EQ(none.modes.limitSpanSAToDeviceRange(), -1);
}

TEST(SACenter, SetSpanPausesTheProcessorAndReportsAFailedPause) {
  CenterRig r;
  r.dev->fSA = 3'000'000'000;
  EXPECT_EQ(r.modes.setSpanSA(8'000'000), 0);
  EXPECT_EQ(r.dev->SpanSA, 8'000'000);
  EXPECT_EQ(r.j, (Journal{"SAProcStop 140", "SAProcCheck 140"}));
  // The caller gets -2, not the -5 of the pause itself.
  r.modes.stopResult = -5;
  EXPECT_EQ(r.modes.setSpanSA(9'000'000), -2);
}

TEST(SACenter, ApplyCenterRetunesOnlyARunningSA) {
  CenterRig r;
  r.dev->fSA = 100'000'000;
  // The failing tune result is set before the first call on purpose: a result of 0 then proves
  // that a stopped SA never reached the tuner.
  r.dev->tuneResult = -3;
  EXPECT_EQ(r.modes.applyCenterSA(), 0);
  EXPECT_TRUE(r.j.empty());

  r.host.saDrive = true;
  r.proc.running = true;
  EXPECT_EQ(r.modes.applyCenterSA(), -3);  // the retune result
  EXPECT_TRUE(r.did("dev.setfLORXSADirect"));
  EXPECT_TRUE(r.did("host.refreshAfterCenterChange"));
  // The refresh and the reset still happen although the tune reported -3; the result is handed
  // back, but it does not cut the work short.
  EXPECT_EQ(r.proc.resets, 1);
  // The sweep covers the chunks around the new centre.
  const SALayout& l = r.modes.layout();
  // One chunk's used width is the rate over the ratio, divided once more by SASDivRett, and the
  // sweep is nspan such widths. The cast comes before the multiplication, so the width is cut to
  // whole Hz first. With a rate of 40 MSPS, a divisor of 1 and 3 chunks, this gives 60 MHz, 30 MHz
  // to each side.
  const int64_t covered = int64_t(double(l.SampleSA) / r.dev->rateToSpanRatio / l.SASDivRett) * l.nspan;
  EXPECT_EQ(l.fStartSA, r.dev->fSA - covered / 2);
  EXPECT_EQ(l.fStopSA, r.dev->fSA + covered / 2);

  // The journal still holds the tune from the call above and must be emptied, or the check for no
  // tune would fail.
  r.j.clear();
  r.dev->category = 1;  // a sweep analyzer running its own chunk sweep
  EXPECT_EQ(r.modes.applyCenterSA(), 0);
  EXPECT_FALSE(r.did("dev.setfLORXSADirect"));
}

TEST(SACenter, FullBandSavesAndRestores) {
  CenterRig r;
  r.dev->fSA = 100'000'000;
  r.dev->SpanSA = 10'000'000;
  r.dev->fSAFullBand = 3'000'000'000;
  r.dev->SpanSAFullBand = 1'000'000'000;
  // These values all differ from those the full band sets (512, 0 and 2), so the checks after the
  // stop show a real restore.
  r.s.sa().FFTSizeSA = 4096;
  r.s.sa().VFType = 1;
  r.modes.rnVF = 5;

  r.modes.sa.enterFullBand();
  EXPECT_EQ(r.dev->fSA, 3'000'000'000);
  EXPECT_EQ(r.dev->SpanSA, 1'000'000'000);
  EXPECT_EQ(r.s.sa().FFTSizeSA, 512);
  EXPECT_EQ(r.s.sa().VFType, 0);
  EXPECT_EQ(r.modes.rnVF, 2);
  EXPECT_EQ(r.host.enabledFreqControls, 0);

  // Stopping the SA leaves the full band and raises its button.
  r.host.press(ModeSwitch::FullBand);
  r.host.saDrive = true;
  r.modes.sa_stop();
  EXPECT_FALSE(r.host.down(ModeSwitch::FullBand));
  EXPECT_EQ(r.dev->fSA, 100'000'000);
  EXPECT_EQ(r.dev->SpanSA, 10'000'000);
  EXPECT_EQ(r.s.sa().FFTSizeSA, 4096);
  EXPECT_EQ(r.s.sa().VFType, 1);
  EXPECT_EQ(r.modes.rnVF, 5);
  EXPECT_EQ(r.modes.fullBandActive, 0);
  EXPECT_EQ(r.host.enabledFreqControls, 1);

  // A device without a full band keeps its centre and span.
  r.dev->fullBand = false;
  r.modes.sa.enterFullBand();
  EXPECT_EQ(r.modes.fullBandActive, 0);
  EXPECT_EQ(r.dev->fSA, 100'000'000);
  EXPECT_EQ(r.s.sa().FFTSizeSA, 4096);
}

TEST(SACenter, MinimumTSASpan) {
  CenterRig r;
  // 21000 is 21 times the factor. With the larger factor the same product would be 21 MHz, but the
  // expected result is 1 MHz, equal to the smallest span this rig's device has.
  r.s.tsa().TSAfFact = 1000;
  EXPECT_EQ(r.modes.tsa.minTSASpan(), 21000);
  r.s.tsa().TSAfFact = 1000000;
  EXPECT_EQ(r.modes.tsa.minTSASpan(), 1000000);
}

TEST(SARBW, RateLimitStepsStopAtTheDeviceLimitsAndTwiceTheSpan) {
  // A step is 1 MHz times the acceleration. A step that would pass a limit is refused as a whole
  // and not shortened: 40 + 1 MHz exceeds both twice a 20 MHz span and the device's 40 MSPS, and 1
  // - 1 MHz is below the 200 kHz minimum. The limit then keeps its value and the call returns
  // false.
  struct Case {
    const char* what;
    int64_t limit, span;
    int accel;
    bool up, ok;
    int64_t want;
  };
  const Case cases[] = {
      {"up", 10'000'000, 20'000'000, 1, true, true, 11'000'000},
      {"up accelerated", 10'000'000, 20'000'000, 3, true, true, 13'000'000},
      {"up to twice the span", 40'000'000, 20'000'000, 1, true, false, 40'000'000},
      {"up past the device", 40'000'000, 100'000'000, 1, true, false, 40'000'000},
      {"down", 10'000'000, 20'000'000, 1, false, true, 9'000'000},
      {"down past the minimum", 1'000'000, 20'000'000, 1, false, false, 1'000'000},
  };
  for (const Case& c : cases) {
    CenterRig r;
    r.dev->SpanSA = c.span;
    r.dev->minSamplingRate = 200'000;
    editLayout(r.modes, [&](SALayout& l) { l.fCampLimitSA = c.limit; });
    r.modes.knobAccel = c.accel;
    EXPECT_EQ(c.up ? r.modes.sa.stepCampLimitSA(true) : r.modes.sa.stepCampLimitSA(false), c.ok) << c.what;
    EXPECT_EQ(r.modes.layout().fCampLimitSA, c.want) << c.what;
    if (c.ok) {
      EXPECT_EQ(r.s.sa().fCampLimitSA, c.want) << c.what;  // the uncoupled limit follows
    }
  }
}

TEST(SARBW, FFTSizeStopsAtTheUsersAndTheDevicesLimit) {
  struct Case {
    int max, deviceBuffer, last;
  };
  // A device buffer of 0 sets no limit. A buffer of 16384 ends the climb at 8192, one size short
  // of the buffer itself.
  const Case cases[] = {{8192, 0, 8192}, {65536, 16384, 8192}, {65536, 0, 65536}};
  for (const Case& c : cases) {
    CenterRig r;
    r.s.sa().MaxFFTSizeSA = c.max;
    r.dev->maxFFTBuffer = c.deviceBuffer;
    r.s.sa().FFTSizeSA = 512;
    // neighbourFFTSize only names the next size, so the loop stores it, and it answers 0 at the
    // end of the list. Going from 512 to 65536 takes 7 doublings, so 20 rounds leave plenty to
    // show that the size stops.
    for (int i = 0; i < 20; ++i)
      if (const int next = r.modes.sa.neighbourFFTSize(true)) r.s.sa().FFTSizeSA = next;
    EXPECT_EQ(r.s.sa().FFTSizeSA, c.last) << c.max << " " << c.deviceBuffer;
  }
  CenterRig r;
  r.s.sa().FFTSizeSA = 512;
  EXPECT_EQ(r.modes.sa.neighbourFFTSize(false), 0);
  r.s.sa().FFTSizeSA = 1000;  // not in the list
  EXPECT_EQ(r.modes.sa.neighbourFFTSize(false), 0);
  EXPECT_EQ(r.modes.sa.neighbourFFTSize(true), 0);
}

TEST(SARBW, RBWKnobShortensTheFFTOnEverySixteenthEventOnceTheLimitIsAtItsEnd) {
  CenterRig r;
  r.dev->SpanSA = 10'000'000;
  // With the limit already at twice the span it cannot rise any further, which is what makes the
  // upward knob turn to the FFT size.
  editLayout(r.modes, [&](SALayout& l) { l.fCampLimitSA = 20'000'000; });  // twice the span
  r.s.sa().FFTSizeSA = 2048;
  int restarts = 0;
  std::vector<int> sizes;
  for (int i = 1; i <= 64; ++i) {
    // Emptied on each event, so that a restart is counted for the event that caused it.
    r.j.clear();
    r.modes.sa.stepRBW(i % 5 == 0 ? 0 : 1);  // a wrap (0) is not counted
    if (r.did("SAProcStop 129")) ++restarts;
    sizes.push_back(r.s.sa().FFTSizeSA);
  }
  // Of the 64 events 12 are wraps, which leaves 52 counted ones. The 16th and 32nd shorten the
  // FFT; the 48th finds it at 512, the smallest size, and does not pause the processor.
  EXPECT_EQ(restarts, 2);  // 2048 -> 1024 -> 512, then no restart
  EXPECT_EQ(r.s.sa().FFTSizeSA, 512);
  EXPECT_EQ(r.modes.keepFFTSizeSA, 1);  // the resource monitor leaves it
  EXPECT_EQ(sizes[17], 2048);  // 15 counted events
  EXPECT_EQ(sizes[18], 1024);  // the 16th

  // Down lowers the limit first, on every fourth event.
  r.j.clear();
  for (int i = 0; i < 4; ++i) r.modes.sa.stepRBW(-1);
  EXPECT_EQ(r.modes.layout().fCampLimitSA, 19'000'000);
  EXPECT_EQ(r.j, (Journal{"SAProcStop 130", "SAProcCheck 130"}));
}

// The two knobs keep separate counters for acting and for accelerating. Wraps count towards the
// acceleration: the rate knob's 4 turns and 2 wraps make its sixth event and raise it to 3, while
// the FFT knob is then at 9 events, short of its twelfth.
TEST(SARBW, RateLimitAndFFTKnobsActOnTheirNthEventAndAccelerate) {
  CenterRig r;
  r.dev->SpanSA = 100'000'000;
  editLayout(r.modes, [&](SALayout& l) { l.fCampLimitSA = 10'000'000; });
  for (int i = 0; i < 4; ++i) r.modes.sa.mKnobFSampLimitStep(1);
  EXPECT_EQ(r.modes.layout().fCampLimitSA, 11'000'000);
  EXPECT_EQ(r.j, (Journal{"SAProcStop 125", "SAProcCheck 125"}));
  r.j.clear();
  for (int i = 0; i < 7; ++i) r.modes.sa.mKnobFFTSizeStep(-1);
  EXPECT_EQ(r.s.sa().FFTSizeSA, 512);
  // Comparing the whole journal shows that seven events led to a single restart.
  EXPECT_EQ(r.j, (Journal{"SAProcStop 128", "SAProcCheck 128"}));
  EXPECT_EQ(r.modes.knobAccel, 2);  // the FFT knob's sixth event; each knob counts its own
  r.modes.sa.mKnobFFTSizeStep(0);
  r.modes.sa.mKnobFFTSizeStep(0);
  r.modes.sa.mKnobFSampLimitStep(0);
  r.modes.sa.mKnobFSampLimitStep(0);
  EXPECT_EQ(r.modes.knobAccel, 3);
}

TEST(SARBW, SampleRateOffsetStaysWithin0And100kHz) {
  CenterRig r;
  // The start values lie 50 Hz from either limit, so one step reaches it and is held there.
  r.modes.fSampleOffsetSA = 99950;
  r.modes.sa.stepSampleSAOffset(1);
  EXPECT_EQ(r.modes.fSampleOffsetSA, 100000);
  r.modes.sa.stepSampleSAOffset(1);
  EXPECT_EQ(r.modes.fSampleOffsetSA, 100000);
  r.modes.fSampleOffsetSA = 50;
  r.j.clear();
  r.modes.sa.stepSampleSAOffset(-1);
  EXPECT_EQ(r.modes.fSampleOffsetSA, 0);
  EXPECT_EQ(r.j, (Journal{"SAProcStop 133", "SAProcCheck 133"}));
  r.j.clear();
  r.modes.sa.stepSampleSAOffset(0);  // a wrap still restarts
  // The two entries are the pause and the resume.
  EXPECT_EQ(r.j.size(), 2u);
}

TEST(SARBW, DoubleClickTogglesASweepAnalyzersRate) {
  CenterRig r;
  r.dev->maxSamplingRate = 2'000'000;
  r.dev->minSamplingRate = 100'000;
  // 500 kHz is neither limit. The first double click therefore goes to the highest rate, and the
  // next one, starting from the highest, to the lowest.
  editLayout(r.modes, [&](SALayout& l) { l.fCampLimitSA = 500'000; });
  r.modes.sa.LRBWvDblClick();  // an SDR: nothing
  EXPECT_EQ(r.modes.layout().fCampLimitSA, 500'000);
  r.dev->category = 1;
  r.modes.sa.LRBWvDblClick();
  EXPECT_EQ(r.modes.layout().fCampLimitSA, 2'000'000);
  r.modes.sa.LRBWvDblClick();
  EXPECT_EQ(r.modes.layout().fCampLimitSA, 100'000);
  EXPECT_TRUE(r.did("SAProcStop 131"));
}

TEST(SARBWTexts, ReadOuts) {
  EXPECT_EQ(formatFreqAuto(999), "999.0 Hz");
  EXPECT_EQ(formatFreqAuto(12500), "12.5 kHz");
  EXPECT_EQ(formatFreqAuto(2'500'000), "2.5 MHz");
  EXPECT_EQ(formatFreqAuto(1'000'000'000), "1.0 GHz");

  // For category 1 the RBW shown is half the rate: 600 kHz gives 300 kHz.
  EXPECT_EQ(rbwLabel(1, false, 600'000, 0).caption, "RBW:300 kHz");
  EXPECT_EQ(rbwLabel(0, true, 0, 5000).caption, "BW:5.0 kHz");
  EXPECT_EQ(rbwLabel(0, true, 0, 5000).hint, "Bandwidth");
  EXPECT_EQ(rbwLabel(0, false, 0, 2930).caption, "RBW:2.9 kHz");

  // Rates below ten keep one decimal in these cases, larger ones none: 3.125001 MSPS reads 3.1 and
  // 12.5 MSPS reads 12.
  EXPECT_EQ(fSampLimitReadout(false, 0, 3'125'001).value, "3.1");
  EXPECT_EQ(fSampLimitReadout(false, 0, 12'500'000).value, "12");
  EXPECT_EQ(fSampLimitReadout(true, 2'000'000, 0).unit, "MSPS");

  // The second size appears in brackets only when it differs from the first.
  const FFTSizeReadout f = fftSizeReadout(false, 0, 1, 4096, 512);
  EXPECT_EQ(f.value, "4K\n(512)");
  EXPECT_EQ(fftSizeReadout(false, 0, 1, 512, 512).value, "512");
  EXPECT_EQ(fftSizeReadout(true, 0, 3, 4096, 0).value, "3\nbin");
  EXPECT_EQ(fftSizeReadout(true, 1, 3, 4096, 0).value, "");

  RBWHintInputs h;
  EXPECT_EQ(rbwHint(h), "Click to switch to extended controls");
  h.saRunning = true;
  h.SampleSA = 2'000'000;
  // The FFT size in the hint follows from the two values set here: 2,000,000 / 1953 is about 1024,
  // shown as 1 K.
  h.rbwOrBandwidth = 1953;
  h.nspan = 3;
  EXPECT_EQ(rbwHint(h),
            "Resolution Bandwidth 1953 Hz\nSampling rate 2.0 MSPS\nFFT size 1 K\nNumber of chunks 3\n\n"
            "Click to switch to extended controls");
  h.category = 1;
  h.saControlSet = 1;
  EXPECT_EQ(rbwHint(h), "Resolution Bandwidth 1000 kHz\nNumber of steps 3");
}

TEST(SARBW, CompactRBWKnobActsOnEveryFourthStepOnlyWhileTheSARuns) {
  CenterRig r;
  r.dev->SpanSA = 100'000'000;
  editLayout(r.modes, [&](SALayout& l) { l.fCampLimitSA = 10'000'000; });
  for (int i = 0; i < 8; ++i) r.modes.sa.mKnobRBW_PStep(1);
  EXPECT_TRUE(r.j.empty());  // SA stopped
  EXPECT_EQ(r.modes.layout().fCampLimitSA, 10'000'000);

  // The eight events above left no trace: the first step that acts below moves the limit by 1 MHz,
  // so the acceleration was not raised while the SA stood still.
  r.host.saDrive = true;
  // Three steps in mixed directions and a wrap do nothing; the fourth step acts in its own direction.
  for (int dir : {1, -1, 0, 1}) r.modes.sa.mKnobRBW_PStep(dir);
  EXPECT_TRUE(r.j.empty());
  r.modes.sa.mKnobRBW_PStep(-1);
  EXPECT_EQ(r.modes.layout().fCampLimitSA, 9'000'000);
  // The pause must come first and the resume last, with whatever the restart does in between. The
  // size check guards front and back.
  ASSERT_GE(r.j.size(), 2u);
  EXPECT_EQ(r.j.front(), "SAProcStop 137");
  EXPECT_EQ(r.j.back(), "SAProcCheck 137");

  // Up, with a failing pause: the restart ends there (the failure stops the SA).
  r.j.clear();
  r.modes.stopResult = -5;
  // Five events came before, so the first of these is the sixth and doubles the acceleration. The
  // fourth one acts: 9 + 2 = 11 MHz. The limit is already written when the pause fails, which is
  // why it is checked together with the missing resume.
  for (int i = 0; i < 4; ++i) r.modes.sa.mKnobRBW_PStep(1);
  EXPECT_EQ(r.modes.knobAccel, 2);  // every event counts: the sixth raised the acceleration
  EXPECT_EQ(r.modes.layout().fCampLimitSA, 11'000'000);
  ASSERT_FALSE(r.j.empty());
  EXPECT_EQ(r.j.front(), "SAProcStop 136");
  EXPECT_FALSE(r.did("SAProcCheck 136"));
}

// Whoever sets the centre (the field, a marker that the centre follows, a
// tune to a marker, a remote client), it is clamped to the SA range and the
// span narrows to stay within the range widened by half a chunk.
TEST(SAControl, CentreIsClampedAndTheSpanNarrowsAtTheEdges) {
  // The centre is clamped first, and the span is then fitted around the clamped value. 500 kHz
  // becomes 1 MHz, and twice its distance to 0 Hz is 2 MHz. 6.02 GHz becomes 6 GHz, which is 10
  // MHz from the widened edge, hence 20 MHz. A refused value leaves the rig's 3 GHz in place and
  // shows nothing.
  struct Case {
    const char* what;
    int64_t f, span;
    int result;
    int64_t wantCentre, wantSpan;
  };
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
    ControlRig r;
    r.dev->SpanSA = c.span;
    EXPECT_EQ(r.modes.sa.setCentre(c.f), c.result);
    EXPECT_EQ(r.dev->fSA, c.wantCentre);
    EXPECT_EQ(r.dev->SpanSA, c.wantSpan);
    EXPECT_EQ(r.host.shownCenter, c.result == 0 ? c.wantCentre : -1);
  }
}

TEST(SAControl, CentreIsRefusedWithoutADeviceThatTakesIt) {
  CenterRig none(false);
  EXPECT_EQ(none.modes.sa.setCentre(100'000'000), SAControl::kRefused);
  for (bool freq : {false, true}) {
    ControlRig r;
    // Exactly one of the two abilities is on in each round, so either one missing is enough for a
    // refusal.
    r.dev->freqEditable = freq;
    r.dev->spanEditable = !freq;
    EXPECT_EQ(r.modes.sa.setCentre(100'000'000), SAControl::kRefused);
    EXPECT_EQ(r.dev->fSA, 3'000'000'000);
    EXPECT_TRUE(r.j.empty());
  }
}

TEST(SAControl, CentreReportsTheFirstFailedStep) {
  // The span limit pauses the processor; a failed pause ends the command.
  ControlRig limit;
  // At 5.99 GHz a span of 100 MHz has to be narrowed, and narrowing is what needs the pause that
  // fails here.
  limit.dev->SpanSA = 100'000'000;
  limit.modes.stopResult = -5;
  EXPECT_EQ(limit.modes.sa.setCentre(5'990'000'000), SAControl::kLimitFailed);

  // A running SA retunes; a refused retune ends it before the scan points.
  ControlRig retune;
  // The rig's 10 MHz span fits around 100 MHz without narrowing, so the failure can come only from
  // the tuner.
  retune.host.saDrive = true;
  retune.dev->tuneResult = -3;
  EXPECT_EQ(retune.modes.sa.setCentre(100'000'000), SAControl::kApplyFailed);
  EXPECT_FALSE(retune.did("proc.setCorrectionTables"));
}

TEST(SAControl, CentreEndsTheFullBand) {
  ControlRig r;
  // The full band state is set by hand. The saved span of 20 MHz comes back, but the saved centre
  // of 1 GHz gives way to the requested one, so the full band has to be left before the new centre
  // is written.
  r.modes.fullBandActive = 1;
  r.modes.fullBandSavedCenter = 1'000'000'000;
  r.modes.fullBandSavedSpan = 20'000'000;
  r.modes.fullBandSavedFFTSize = 1024;
  r.modes.fullBandSavedRnVF = 1;
  r.host.press(ModeSwitch::FullBand);
  EXPECT_EQ(r.modes.sa.setCentre(433'920'000), 0);
  EXPECT_EQ(r.modes.fullBandActive, 0);
  EXPECT_FALSE(r.host.down(ModeSwitch::FullBand));
  EXPECT_EQ(r.dev->fSA, 433'920'000);
  EXPECT_EQ(r.dev->SpanSA, 20'000'000);
}

TEST(SAControl, SpanIsClampedAndAppliedWithTheProcessorPaused) {
  // The span is first held between 1 MHz and 1 GHz and then narrowed at the edges of the range, as
  // for the centre. Zero is refused rather than raised to the minimum, and does not pause the
  // processor.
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
    ControlRig r;
    r.dev->fSA = c.centre;
    EXPECT_EQ(r.modes.sa.setSpan(c.span), c.result);
    EXPECT_EQ(r.dev->SpanSA, c.wantSpan);
    EXPECT_EQ(r.did("SAProcStop 132"), c.result == 0);
    EXPECT_EQ(r.did("SAProcCheck 132"), c.result == 0);
    if (c.result == 0) EXPECT_EQ(r.host.shownSpan, c.wantSpan);
  }
  ControlRig failing;
  // When the pause fails, the command ends without the resume.
  failing.modes.stopResult = -5;
  EXPECT_EQ(failing.modes.sa.setSpan(8'000'000), SAControl::kApplyFailed);
  EXPECT_FALSE(failing.did("SAProcCheck 132"));
}

TEST(SAControl, GainIsClampedToTheSweepRangeAndReachesARunningManualSA) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double sweepMin, sweepMax, g;
    double want;
  };
  // A sweep range of 0 to 0 counts as not known yet, so the device's -10 to 60 dB applies. Not a
  // number needs care because every ordered comparison with it is false, and a plain clamp could
  // let it through to the device.
  const Case cases[] = {
      {"inside the device range", 0, 0, 30.5, 30.5},
      {"above the device range", 0, 0, 100, 60},
      {"below the device range", 0, 0, -50, -10},
      {"not a number gives the minimum", 0, 0, nan, -10},
      {"the sweep's range once known", 5, 40, 100, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ControlRig r;
    r.modes.saRXGainMin = c.sweepMin;
    r.modes.saRXGainMax = c.sweepMax;
    EXPECT_EQ(r.modes.sa.setRXGain(c.g), 0);
    EXPECT_EQ(r.dev->RXGainSA, c.want);
    EXPECT_EQ(r.host.shownGain, c.want);
    EXPECT_FALSE(r.did("dev.setRXGain"));  // the SA does not run
  }
  ControlRig running;
  // The gain goes to the hardware at once only with the SA running and its gain set to manual;
  // otherwise it is just stored and shown.
  running.host.saDrive = true;
  running.modes.saGainManual = true;
  EXPECT_EQ(running.modes.sa.setRXGain(20), 0);
  EXPECT_EQ(running.did("dev.setRXGain"), running.dev->hasRXGain());

  ControlRig knob;
  // The step is held at the maximum: 59.5 + 1 ends at 60, and one step down from there gives 59,
  // not 58.5.
  knob.dev->RXGainSA = 59.5;
  EXPECT_EQ(knob.modes.sa.stepRXGain(1), 0);
  EXPECT_EQ(knob.dev->RXGainSA, 60);
  EXPECT_EQ(knob.modes.sa.stepRXGain(-1), 0);
  EXPECT_EQ(knob.dev->RXGainSA, 59);

  CenterRig none(false);
  EXPECT_EQ(none.modes.sa.setRXGain(10), SAControl::kRefused);
  ControlRig offline;
  offline.dev->connected = false;
  EXPECT_EQ(offline.modes.sa.setRXGain(10), SAControl::kLimitFailed);
  // The failed command must not leave the requested gain stored.
  EXPECT_NE(offline.dev->RXGainSA, 10);
}

// The RBW is the sample rate over the FFT size: a requested RBW chooses the
// size, within the sizes the user and the device allow.
TEST(SAControl, RBWChoosesTheFFTSize) {
  ControlRig r;
  r.s.sa().MaxFFTSizeSA = 16384;
  struct Case {
    int64_t rbw;
    int wantSize;
  };
  // The size wanted is the rate over the RBW. For 7 kHz that is about 1170, and 1024 points (8
  // kHz) come nearer than 2048 (4 kHz). 1 Hz would need 8,192,000 points and stops at the user's
  // 16384; 1 MHz would need 8 and stops at 512.
  const Case cases[] = {
      {2'000, 4096},   // 8.192 MHz / 4096
      {7'000, 1024},   // nearest to 8 kHz
      {1, 16384},      // the user's largest
      {1'000'000, 512},  // the smallest size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rbw);
    // The new layout sets a rate of its own: each case starts from this one.
    editLayout(r.modes, [](SALayout& l) { l.SampleSA = 8'192'000; });
    EXPECT_EQ(r.modes.sa.setRBW(c.rbw), 0);
    EXPECT_EQ(r.s.sa().FFTSizeSA, c.wantSize);
    EXPECT_TRUE(r.modes.keepFFTSizeSA);
  }
  EXPECT_EQ(r.modes.sa.setRBW(0), SAControl::kRefused);
  EXPECT_EQ(r.modes.sa.setFFTSize(1000), SAControl::kRefused);  // not a size of the list
  EXPECT_EQ(r.modes.sa.setFFTSize(32768), SAControl::kRefused);  // above the user's largest
  // 512 is left over from the last case, so neither refusal changed the size.
  EXPECT_EQ(r.s.sa().FFTSizeSA, 512);

  // In zero span even a valid size and a valid RBW are refused.
  r.modes.zeroSpanActive = 1;
  EXPECT_EQ(r.modes.sa.setFFTSize(2048), SAControl::kRefused);
  EXPECT_EQ(r.modes.sa.setRBW(4'000), SAControl::kRefused);
  EXPECT_EQ(r.s.sa().FFTSizeSA, 512);
}

TEST(SAControl, StartAndStopArePairedAndIdempotent) {
  ControlRig r;
  ASSERT_EQ(r.modes.sa.start(), 0);
  EXPECT_TRUE(r.modes.isSARunning());
  EXPECT_TRUE(r.host.down(ModeSwitch::SA));
  // Emptied so that the check below sees only what the second start does.
  r.j.clear();
  EXPECT_EQ(r.modes.sa.start(), 0);  // already running: nothing more
  EXPECT_FALSE(r.did("dev.startRX"));

  EXPECT_EQ(r.modes.sa.stop(), 0);
  EXPECT_FALSE(r.modes.isSARunning());
  EXPECT_FALSE(r.host.down(ModeSwitch::SA));
  r.j.clear();
  EXPECT_EQ(r.modes.sa.stop(), 0);  // not running: nothing to do
  EXPECT_TRUE(r.j.empty());

  ControlRig failing;
  // A start that fails must leave nothing behind: the SA is not running and its button is up
  // again.
  failing.dev->connected = false;
  EXPECT_NE(failing.modes.sa.start(), 0);
  EXPECT_FALSE(failing.modes.isSARunning());
  EXPECT_FALSE(failing.host.down(ModeSwitch::SA));

  CenterRig none(false);
  EXPECT_EQ(none.modes.sa.start(), SAControl::kRefused);
}
