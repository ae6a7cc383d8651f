/*
 * Checks zero span: how a time base becomes a number of points, how the controls step within their
 * limits, and how the mode starts, refuses to start and puts back what it changed. A rig joins the
 * settings, a recording device and a recording processor to one ModeControl, and its host notes
 * the screen steps announced on the way. The tests call the zero-span control directly or through
 * its button handler, then compare settings, device fields and the arguments the processor was
 * started with.
 */
#include <gtest/gtest.h>

#include "settings/mainsettings_sa.h"
#include "engine/modecontrol.h"
#include "modefixture.h"
#include "peers/logcapture.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

// Keeps the last text and control state and counts the tab changes, so a test can check what the
// screen was told without having one.
class ZSHost : public RecordingHost {
 public:
  using RecordingHost::RecordingHost;
  std::string timeBase;
  // -1 means that no such step has arrived, which keeps it apart from a step that switches the
  // controls off.
  int zsControls = -1, tabShown = 0;
  Subscription screen;
  // The zero-span screen steps mode control announces.
  void follow(ModeScreens& screens) {
    screen = screens.zeroSpan.subscribe([this](const ZeroSpanScreen& z) {
      if (z.step == ZeroSpanScreen::TimeBase) timeBase = z.text;
      if (z.step == ZeroSpanScreen::Controls) zsControls = z.on;
      if (z.step == ZeroSpanScreen::Tab) ++tabShown;
    });
  }
};

// The figures in the tests follow from these values: at 1 MHz one millisecond is 1000 samples, an
// FFT frame has 512 of them, and the display accepts 40 to 60000 points.
struct ZSRig : ModeFlags {
  Journal j;
  MainSettings s;
  ZSHost host{j};
  SAProcHost view;
  RecordingDevice dev{j};
  mvtest::TestDevices devices{&dev, &dev};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  RecordingSAProc proc{j};
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};

  ZSRig() {
    engineDefaults(s);
    s.sa().rSAProcThread = true;
    s.sa().FFTSizeZS = 512;
    s.sa().MinSAZeroSpanResolution = 40;
    s.sa().MaxSAZeroSpanResolution = 60000;
    s.sa().ZStimebase = 10;
    s.sa().IFBwZSStep = 1000;
    dev.fCampZeroSpan = 1'000'000;
    dev.fSA = 100'000'000;
    dev.SpanSA = 2'000'000;
    modes.saProc = &proc;
    modes.saProcHost = &view;
    modes.acquisition = &host;
    host.state = &modes.state;
    modes.corrections = &host;
    // Comes last because the screens belong to modes, which must exist before the host can
    // subscribe.
    host.follow(modes.screens);
  }
};

}  // namespace

// Mode 0 gives a point per FFT frame: 10 ms are 10000 samples or 19.5 frames, so 20 points. Mode 1
// gives one per sample plus one for the end, so 10001.
TEST(ZeroSpan, TheTimeBaseGivesOnePointPerFrameOrPerSample) {
  ZSRig r;
  r.s.sa().ZeroSpanMode = 0;
  EXPECT_EQ(r.modes.zeroSpan.timeBaseToPoints(10), 20);
  // 20 points are fewer than the 40 the display needs: back to 10 ms, kept.
  r.s.sa().ZStimebase = 1;
  // 1 ms would give just 2 points. The fallback of 10 ms is taken even though its 20 points miss
  // the minimum as well.
  r.modes.zeroSpan.applyTimeBase();
  EXPECT_EQ(r.s.sa().ZStimebase, 10);
  EXPECT_EQ(r.modes.zsPoints, 20);
  r.s.sa().ZeroSpanMode = 1;
  EXPECT_EQ(r.modes.zeroSpan.timeBaseToPoints(10), 10001);
  r.modes.zeroSpan.applyTimeBase();
  EXPECT_EQ(r.modes.zsPoints, 10001);
  r.rx = nullptr;
  EXPECT_EQ(r.modes.zeroSpan.timeBaseToPoints(10), -1);
}

TEST(ZeroSpan, TheTimeBaseStepsAlongItsListWithinTheResolutionLimits) {
  ZSRig r;
  r.s.sa().ZeroSpanMode = 1;
  // Steps are refused unless the SA runs, as the end of this test shows.
  r.host.saDrive = true;
  EXPECT_EQ(r.modes.zeroSpan.timeBaseList.size(), 21u);
  EXPECT_EQ(r.modes.zeroSpan.timeBaseList.front(), ZeroSpanControl::timeBaseText(0.001));
  EXPECT_TRUE(r.modes.zeroSpan.nextLongerTimeBase());
  // 20 ms is the next entry of the list and its 20001 points are within the limit, so setting and
  // point count change together.
  EXPECT_EQ(r.s.sa().ZStimebase, 20);
  EXPECT_EQ(r.modes.zsPoints, 20001);
  EXPECT_TRUE(r.modes.zeroSpan.nextLongerTimeBase());  // 50 ms: 50001 points
  EXPECT_FALSE(r.modes.zeroSpan.nextLongerTimeBase());  // 100 ms would take 100001
  EXPECT_EQ(r.s.sa().ZStimebase, 50);
  r.s.sa().ZStimebase = 0.05;                            // 51 points
  EXPECT_FALSE(r.modes.zeroSpan.nextShorterTimeBase());  // 0.02 ms: 21 points
  // A time base that is not on the list cannot step.
  r.s.sa().ZStimebase = 7;
  EXPECT_FALSE(r.modes.zeroSpan.nextLongerTimeBase());
  EXPECT_FALSE(r.modes.zeroSpan.nextShorterTimeBase());
  EXPECT_EQ(r.s.sa().ZStimebase, 7);
  // Only while the SA runs.
  r.host.saDrive = false;
  r.s.sa().ZStimebase = 10;
  EXPECT_FALSE(r.modes.zeroSpan.nextLongerTimeBase());
}

TEST(ZeroSpan, TheTimeBaseLabelPicksItsUnit) {
  // The label takes seconds, whereas ZStimebase is in milliseconds. It shows whole units and has
  // none above ms, so 2.5 s reads 2500ms.
  const std::pair<double, const char*> cases[] = {
      {5e-7, "500ns"}, {2e-6, "2us"}, {9.99e-4, "999us"}, {0.001, "1ms"}, {0.0104, "10ms"}, {2.5, "2500ms"}};
  for (const auto& [t, text] : cases) EXPECT_EQ(ZeroSpanControl::timeBaseLabel(t), text) << t;
}

TEST(ZeroSpan, BinsPerPointStopAtAQuarterOfTheFFTAndTheIFBandwidthAtOneStep) {
  ZSRig r;
  r.host.saDrive = true;
  r.s.sa().ZeroSpanMode = 0;
  r.s.sa().ZeroSpanNBin = 1;
  int steps = 0;
  while (r.modes.zeroSpan.incZeroSpanStep() && steps < 1000) ++steps;
  // From 1 bin, 127 steps reach 128, a quarter of the 512-point FFT. The bound of 1000 in the loop
  // keeps a missing limit from hanging the test.
  EXPECT_EQ(steps, 127);
  EXPECT_EQ(r.s.sa().ZeroSpanNBin, 128);
  // A loaded value beyond the quarter is brought back.
  r.s.sa().ZeroSpanNBin = 4000;
  // The answer is false although the value changes: it was brought back into range, not stepped.
  EXPECT_FALSE(r.modes.zeroSpan.incZeroSpanStep());
  EXPECT_EQ(r.s.sa().ZeroSpanNBin, 128);
  r.s.sa().ZeroSpanNBin = 1;
  EXPECT_FALSE(r.modes.zeroSpan.decZeroSpanStep());
  r.s.sa().ZeroSpanMode = 1;
  r.s.sa().ZSIFBwZS = 3000;
  // The knob's acceleration multiplies the step: 2 x 1000 Hz takes 3000 down to 1000, the lowest
  // value allowed, and back up again.
  r.knobAccel = 2;
  EXPECT_TRUE(r.modes.zeroSpan.decZeroSpanStep());
  EXPECT_EQ(r.s.sa().ZSIFBwZS, 1000);
  EXPECT_FALSE(r.modes.zeroSpan.decZeroSpanStep());
  EXPECT_TRUE(r.modes.zeroSpan.incZeroSpanStep());
  EXPECT_EQ(r.s.sa().ZSIFBwZS, 3000);
  // The zero-span rate keeps to the device's rates.
  r.dev.ZeroSpanSamplingRateStep = 1'000'000;
  r.dev.maxSamplingRate = 2'500'000;
  // The first call goes from 1 to 2 MHz. The second would reach 3 MHz, is held at the device's 2.5
  // MHz and still counts as a step.
  EXPECT_TRUE(r.modes.zeroSpan.raiseZSSampleRate());
  EXPECT_TRUE(r.modes.zeroSpan.raiseZSSampleRate());
  EXPECT_EQ(r.dev.fCampZeroSpan, 2'500'000);
}

TEST(ZeroSpan, RefusedWhileACleaningFilterIsOnAndTheButtonSpringsBack) {
  for (SAOption filter : {SAOption::RemoveLOImg, SAOption::ELOF}) {
    ZSRig r;
    r.host.press(filter);
    EXPECT_EQ(r.modes.zeroSpan.startZeroSpan(), -1);
    // A click has already pushed the button down when the handler runs, so the handler has to
    // release it after a refusal.
    r.host.press(ModeSwitch::ZeroSpan);
    r.modes.zeroSpan.SBZeroSpanClick(true);
    EXPECT_FALSE(r.host.down(ModeSwitch::ZeroSpan));
    EXPECT_EQ(r.modes.zeroSpanActive, 0);
    EXPECT_EQ(r.host.tabShown, 0);
  }
  // Nor without the threaded processor, or with the FFT mode's LO below the device.
  ZSRig noThread;
  noThread.s.sa().rSAProcThread = false;
  EXPECT_EQ(noThread.modes.zeroSpan.startZeroSpan(), -1);
  ZSRig low;
  low.dev.fSA = low.dev.fminRX + 100'000;
  low.s.sa().ZeroSpanMode = 0;
  EXPECT_EQ(low.modes.zeroSpan.startZeroSpan(), -1);
}

TEST(ZeroSpan, StartsTheSAThenRestoresWhatItOverrodeExactlyOnce) {
  ZSRig r;
  r.s.sa().ZeroSpanMode = 1;
  r.s.sa().rnVF = 7;
  r.s.sa().FFTSizeSA = 2048;
  r.host.press(ModeSwitch::ZeroSpan);
  r.modes.zeroSpan.SBZeroSpanClick(true);
  ASSERT_EQ(r.modes.zeroSpanActive, 1);
  EXPECT_TRUE(r.host.down(ModeSwitch::SA));
  // The processor must be told about zero span and its point count at the start; the normal SA
  // layout would not fit the 10001 points.
  EXPECT_TRUE(r.proc.started.zeroSpan);
  EXPECT_EQ(r.proc.started.pointCount, 10001);
  EXPECT_EQ(r.modes.saPointCount, 10001);
  EXPECT_EQ(r.s.sa().rnVF, 1);
  // Zero span works with its own FFT size, so the SA's 2048 is replaced for the time being and
  // must come back on stop.
  EXPECT_EQ(r.s.sa().FFTSizeSA, 512);
  EXPECT_EQ(r.modes.layout().nspan, 1);
  EXPECT_EQ(r.modes.layout().SampleSA, 1'000'000);
  EXPECT_EQ(r.host.zsControls, 1);
  EXPECT_EQ(r.host.tabShown, 1);
  EXPECT_FALSE(r.host.timeBase.empty());
  r.modes.zeroSpan.SBZeroSpanClick(false);
  EXPECT_EQ(r.modes.zeroSpanActive, 0);
  EXPECT_EQ(r.s.sa().rnVF, 7);
  EXPECT_EQ(r.s.sa().FFTSizeSA, 2048);
  EXPECT_EQ(r.dev.SpanSA, 2'000'000);
  EXPECT_EQ(r.host.zsControls, 0);
  // A second stop finds nothing saved.
  r.s.sa().rnVF = 3;
  // Had the saved values been kept, this call would overwrite the user's new 3 with the old 7.
  r.modes.zeroSpan.stopZeroSpan();
  EXPECT_EQ(r.s.sa().rnVF, 3);
}

TEST(ZeroSpan, AProcessorThatCannotTakeTheRateLeavesZeroSpanWithItsMessage) {
  ZSRig r;
  LogCapture log;
  r.s.sa().ZeroSpanMode = 1;
  r.s.sa().MaxInstantMSPS = 500'000;
  // The device reports twice the rate the processor may take, so the start fails after the rate is
  // known and has to undo the mode and release the button.
  r.dev.reportedRate = 1'000'000;
  r.host.press(ModeSwitch::ZeroSpan);
  EXPECT_EQ(r.modes.zeroSpan.startZeroSpan(), -4);
  EXPECT_EQ(r.modes.zeroSpanActive, 0);
  EXPECT_FALSE(r.host.down(ModeSwitch::ZeroSpan));
  // Text and limit must stand in the same log line, so that the user sees which value to change.
  bool said = false;
  for (const std::string& l : log.lines())
    said |= l.find("Time Domain activation failed. Check MaxInstantMSPS in Settings, Extra tab") != std::string::npos &&
            l.find("500000") != std::string::npos;
  EXPECT_TRUE(said);
}
