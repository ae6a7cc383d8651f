// The SA sweep layout: its parts as pure functions, and mode control as its
// one owner announcing each new layout.
#include "settings/mainsettings_sa.h"
#include "engine/salayout.h"

#include <gtest/gtest.h>

#include "modefixture.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

TEST(SALayout, TheTransformPartFollowsTheFFTSize) {
  // 1500 is no power of two, so the order is that of the next lower one, 10, and the bins are 2^10
  // = 1024; fftSize() reports those bins, not the size asked for.
  struct Case {
    int size, order, bins;
  } cases[] = {{128, 7, 128}, {1024, 10, 1024}, {65536, 16, 65536}, {1500, 10, 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    SALayout l;
    l.SampleSA = 2'000'000;
    const SALayout t = withFFTSize(l, c.size, -50.5, -40.25);
    EXPECT_EQ(t.saFFTOrder, c.order);
    EXPECT_EQ(t.sRxBufferSA, c.bins);
    EXPECT_EQ(t.fftSize(), c.bins);
    EXPECT_EQ(t.refGainSA, -50.5);
    EXPECT_EQ(t.refGainAutoSA, -40.25);
    EXPECT_EQ(t.SampleSA, 2'000'000);  // the rest stays
  }
}

TEST(SALayout, TheSweepEdgesLieAroundTheCentreAndTheStepIsOneBin) {
  SALayout l;
  l.SampleSA = 2'048'000;
  l.sRxBufferSA = 1024;
  // Half of the odd span 1'000'001 is cut to 500'000 for the start, so the odd hertz lands on the
  // upper edge. The step is 2'048'000 / 1024 = 2000 Hz.
  const SALayout e = withSweepEdges(l, 100'000'000, 1'000'001);
  EXPECT_EQ(e.fStartSA, 99'500'000);
  EXPECT_EQ(e.fStopSA, 100'500'001);
  EXPECT_EQ(e.fStepSA, 2000.0);
  // With no bins the step is 0 instead of a division by zero.
  l.sRxBufferSA = 0;
  EXPECT_EQ(withSweepEdges(l, 100'000'000, 1'000'000).fStepSA, 0.0);
}

TEST(SALayout, ModeControlAnnouncesEachNewLayoutItPutsInForce) {
  Journal j;
  RecordingHost host{j};
  MainSettings s;
  engineDefaults(s);
  RecordingDevice dev{j};
  mvtest::TestDevices devices{&dev, &dev};
  sdrdevice*& rx = devices.rxDevice;
  ModeFlags flags;
  ModeControl modes{s, devices, flags.knobAccel, flags.fastCycleDisabled};
  modes.acquisition = &host;
  host.state = &modes.state;
  modes.corrections = &host;
  std::vector<SALayout> heard;
  Subscription sub = modes.events.layoutChanged.subscribe([&](const SALayout& l) { heard.push_back(l); });

  ASSERT_EQ(modes.sa_start(), 0);
  ASSERT_FALSE(heard.empty());
  // Several announcements during the start are allowed; the last one must be the layout in force.
  EXPECT_EQ(heard.back(), modes.layout());
  EXPECT_EQ(modes.layout().fStartSA, dev.fSA - dev.SpanSA / 2);

  // A larger FFT size reaches the layout in one relayout.
  heard.clear();
  s.sa().FFTSizeSA = 4096;
  ASSERT_EQ(modes.updateSpanSA(), 0);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].sRxBufferSA, 4096);
  EXPECT_EQ(heard[0].saFFTOrder, 12);
  EXPECT_EQ(modes.layout(), heard[0]);
}

}  // namespace

// The chunks cover rate / ratio / division each, whole hertz, never below 0 Hz.
TEST(SALayout, TheCoveredSweepFollowsTheChunks) {
  // With ratio 2 a chunk covers 1 MHz, so three reach 1.5 MHz to both sides of the centre. Around
  // 1 MHz the start would be -0.5 MHz: it is cut to 0, the stop stays at 2.5 MHz, and the step
  // shrinks to 2'500'000 / 1536 points. Zero span puts both edges on the centre with step 0.
  struct {
    int64_t fSA, rate;
    int nspan;
    bool zeroSpan;
    int64_t start, stop;
    double step;
  } cases[] = {
      {100'000'000, 2'000'000, 3, false, 98'500'000, 101'500'000, 3'000'000.0 / (1024 / 2.0 * 3)},
      {1'000'000, 2'000'000, 3, false, 0, 2'500'000, 2'500'000.0 / (1024 / 2.0 * 3)},
      {100'000'000, 2'000'000, 3, true, 100'000'000, 100'000'000, 0},
  };
  for (const auto& c : cases) {
    SALayout l;
    l.SampleSA = c.rate;
    l.nspan = c.nspan;
    l.sRxBufferSA = 1024;
    const SALayout e = withCoveredSweep(l, c.fSA, 2.0, c.zeroSpan);
    EXPECT_EQ(e.fStartSA, c.start) << c.fSA;
    EXPECT_EQ(e.fStopSA, c.stop) << c.fSA;
    EXPECT_DOUBLE_EQ(e.fStepSA, c.step) << c.fSA;
  }
}
