// Clicks on scope traces: which marker a click asks for, and where.
#include "display/traceclick.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using traceclick::Action;

// A click half-way along a running SA trace. With 1000 points the axis runs from 0 to 999, so x =
// 499.5 is the exact middle and the frequency comes out at 105 MHz without rounding.
traceclick::Inputs sa() {
  traceclick::Inputs in;
  in.saRunning = true;
  in.fStartSA = 100'000'000;
  in.fStopSA = 110'000'000;
  in.saPointCount = 1000;
  in.saPointsExist = true;
  in.xSpan = 999;
  in.begin = in.end = 500;
  in.x = 499.5;
  in.channel = 0;
  return in;
}

// A click in the middle of a completed scan: point 50 of 0 to 100 lies at 1.5 GHz, the base from
// which the expected frequencies of the scan methods are worked out. The channel is left for each
// test to choose.
traceclick::Inputs tsa() {
  traceclick::Inputs in;
  in.tsaRunning = in.tsaScanCompleted = true;
  in.startFreqTSA = 1'000'000'000;
  in.stopFreqTSA = 2'000'000'000;
  in.tsaPointCount = 101;
  in.xSpan = 100;
  in.x = 50;
  in.begin = in.end = 50;
  return in;
}

TEST(TraceClick, LoadedFileChannelsOpenTheChannelMenuEvenWithNothingRunning) {
  traceclick::Inputs in;
  // Channels from 9 on belong to loaded files and need no running scan; 8, the last live channel,
  // does nothing in the same idle state.
  for (int c : {9, 12}) {
    in.channel = c;
    const auto r = traceclick::decide(in);
    EXPECT_EQ(r.action, Action::ChannelMenu) << c;
    EXPECT_EQ(r.channel, c);
  }
  in.channel = 8;
  EXPECT_EQ(traceclick::decide(in).action, Action::None);
  // Right after a click on a marker the same click does nothing.
  in.channel = 9;
  in.markerClickPending = true;
  EXPECT_EQ(traceclick::decide(in).action, Action::None);
}

TEST(TraceClick, SAClickAddsTimeMarkerTunesDemodulatorOrAddsMarker) {
  struct Case {
    const char* what;
    void (*adjust)(traceclick::Inputs&);
    Action action;
  };
  // Both indexes must lie within 0 to 999, so -1 and 1000 are refused. The band marker lookup gets
  // the clicked channel and frequency; its first row matches because 105 MHz is above 104 MHz, and
  // the second does not because the click is on channel 0.
  const Case cases[] = {
      {"plain click", [](traceclick::Inputs&) {}, Action::SAMarker},
      {"zero span", [](traceclick::Inputs& i) { i.zeroSpan = true; }, Action::TimeMarker},
      {"demodulator", [](traceclick::Inputs& i) { i.demodActive = true; }, Action::TuneDemod},
      {"marker click pending", [](traceclick::Inputs& i) { i.markerClickPending = true; }, Action::None},
      {"no scan points", [](traceclick::Inputs& i) { i.saPointsExist = false; }, Action::None},
      {"end past the points", [](traceclick::Inputs& i) { i.end = 1000; }, Action::None},
      {"begin before the points", [](traceclick::Inputs& i) { i.begin = -1; }, Action::None},
      {"band marker there",
       [](traceclick::Inputs& i) { i.bandMarkerAt = [](int c, int64_t f) { return c == 0 && f > 104'000'000; }; },
       Action::None},
      {"band marker elsewhere",
       [](traceclick::Inputs& i) { i.bandMarkerAt = [](int c, int64_t) { return c == 1; }; }, Action::SAMarker},
  };
  for (const Case& c : cases) {
    auto in = sa();
    c.adjust(in);
    EXPECT_EQ(traceclick::decide(in).action, c.action) << c.what;
  }
  auto in = sa();
  const auto r = traceclick::decide(in);
  EXPECT_EQ(r.frequency, 105'000'000);  // half-way across 100..110 MHz
  EXPECT_EQ(r.channel, 0);
  in.zeroSpan = true;
  in.frameTimeSA = 1e-6;  // 1 us per point, 1000 points: the click at half is 500 us
  // The result is in nanoseconds although frameTimeSA is given in seconds per point.
  EXPECT_NEAR(traceclick::decide(in).timeNs, 500'000.0, 1e-6);
}

TEST(TraceClick, TSAFrequencyFollowsTheScanMethod) {
  struct Case {
    int method;
    int hFactor;
    int64_t offset;
    double mult;
    int64_t f;
  };
  // Methods 3 and 4 multiply after adding the offset: (1500 + 10) MHz * 2 = 3020 MHz, not 3010.
  // Method 0 only adds the offset, and method 2 multiplies by fRXMultOffset.
  for (const Case c : {Case{0, 1, 0, 1, 1'500'000'000}, Case{3, 3, 0, 1, 4'500'000'000},
                       Case{4, 2, 10'000'000, 1, 3'020'000'000}, Case{0, 1, 10'000'000, 1, 1'510'000'000},
                       Case{2, 1, 0, 2, 3'000'000'000}}) {
    auto in = tsa();
    in.channel = 0;
    in.FTXRXOffset = c.method;
    in.hFactor = c.hFactor;
    in.fRXOffset = c.offset;
    in.fRXMultOffset = c.mult;
    const auto r = traceclick::decide(in);
    EXPECT_EQ(r.action, Action::TSAMarker) << c.method;
    EXPECT_EQ(r.frequency, c.f) << c.method;
  }
}

TEST(TraceClick, LiveTSAChannelsMarkTheFirstChannelOnlyWithin5Hundredths) {
  struct Case {
    int channel;
    double value, first;
    Action action;
    int markerChannel;
  };
  // Channels 0, 3 and 6 are marked directly. Channels 1, 4 and 7 hand the marker to the channel
  // before them if the two values differ by at most 0.05, and 2, 5 and 8 take none. A difference
  // of 0.05 has to count even though 20 - 19.95 comes out slightly larger in double arithmetic.
  for (const Case c : {Case{0, 0, 0, Action::TSAMarker, 0}, Case{3, 0, 0, Action::TSAMarker, 3},
                       Case{6, 0, 0, Action::TSAMarker, 6}, Case{1, -19.95, -20.0, Action::TSAMarker, 0},
                       Case{1, -20.05, -20.0, Action::TSAMarker, 0}, Case{1, -19.94, -20.0, Action::None, -1},
                       Case{4, 3.06, 3.0, Action::None, -1}, Case{4, 3.05, 3.0, Action::TSAMarker, 3},
                       Case{7, 1.0, 1.0, Action::TSAMarker, 6}, Case{2, 0, 0, Action::None, -1},
                       Case{5, 0, 0, Action::None, -1}, Case{8, 0, 0, Action::None, -1}}) {
    auto in = tsa();
    in.channel = c.channel;
    // Holds the clicked channel and the one before it, the only pair that the distance check
    // needs.
    std::map<int, double> drawn{{c.channel, c.value}, {c.channel - 1, c.first}};
    // Captures the map by reference, so the map must outlive the decide call. Values exist only at
    // point 50, and a lookup at another index finds nothing.
    in.valueAt = [&](int ch, int i) -> std::optional<double> {
      if (i != 50 || !drawn.count(ch)) return std::nullopt;
      return drawn[ch];
    };
    const auto r = traceclick::decide(in);
    EXPECT_EQ(r.action, c.action) << c.channel << " " << c.value;
    if (c.action == Action::TSAMarker) {
      // A refused click has no meaningful channel, so the -1 in those rows is not compared.
      EXPECT_EQ(r.channel, c.markerChannel) << c.channel;
    }
  }
}

TEST(TraceClick, TSAClickWaitsForACompletedScanInsideThePoints) {
  auto in = tsa();
  in.channel = 0;
  in.tsaScanCompleted = false;
  EXPECT_EQ(traceclick::decide(in).action, Action::None);
  in = tsa();
  in.channel = 0;
  // With 101 points the last valid index is 100.
  in.end = 101;  // a stretched trace end
  EXPECT_EQ(traceclick::decide(in).action, Action::None);
  in = tsa();
  in.channel = 0;
  in.markerClickPending = true;
  EXPECT_EQ(traceclick::decide(in).action, Action::None);
}

}  // namespace
