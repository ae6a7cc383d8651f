/*
 * Checks the texts and numbers along the scope's axes. Small functions turn measured values into
 * pieces such as the division, the visible span and the sample use, and xAxisLabel joins those
 * that fit the mode and device. padXAxisLabel then steadies the length of a title between updates;
 * it is the one tested here that carries state from call to call, in the caller's width variable.
 * Missing values become an empty text, a marker value or a left-out piece rather than an error.
 */
#include <gtest/gtest.h>

#include "display/scopetexts.h"

using namespace scopetexts;

namespace {
// The first member is the device category and the second the zero span flag. Together they decide
// whether a number is read as a frequency, a time or a wavelength.
const UnitContext kRadio{0, false};
const UnitContext kZeroSpan{0, true};
const UnitContext kSpectrometer{4, false};
// The decimal mark comes first, then the thousands mark; the swapped pair {',', '.'} below turns
// 1234.5 into 1.234,5.
const numformat::Separators kEnglish{'.', ','};
}  // namespace

TEST(ScopeTexts, XDivisionText) {
  struct Case {
    bool saRunning;
    double gridMin, gridMax;
    std::optional<double> v;
    UnitContext u;
    const char* expected;
  };
  // The step's unit depends on the context: Hz for the radio, nanoseconds in zero span (5e6 is 5
  // ms) and femtometres for the spectrometer (50e6 is 50 nm). The grid limits matter only for the
  // "no div" test.
  const Case cases[] = {
      // one tenth of 100.000..100.001 MHz is 100 Hz, not above 100: no grid
      {true, 100.000, 100.001, 1e2, kRadio, "no div"},
      {false, 100.000, 100.001, 1e2, kRadio, "100 Hz/div"},  // the test applies only while the SA runs
      {true, 100, 200, std::nullopt, kRadio, ""},             // scope could not give a step
      {true, 100, 200, 10e6, kRadio, "10 MHz/div"},
      {true, 100, 200, 2.5e6, kRadio, "2.5 MHz/div"},
      {true, 100, 200, 1.04e6, kRadio, "1 MHz/div"},          // fraction below 0.1: no decimal
      {true, 100, 200, 1.5e9, kRadio, "1,500 MHz/div"},
      {true, 100, 200, 250e3, kRadio, "250 kHz/div"},
      {true, 100, 200, 12345, kRadio, "12,345 Hz/div"},
      {true, 0, 10, 2e9, kZeroSpan, "2.0 sec/div"},
      {true, 0, 10, 5e6, kZeroSpan, "5.0 ms/div"},
      {true, 0, 10, 4000, kZeroSpan, "4 us/div"},
      {true, 0, 10, 800, kZeroSpan, "800 ns/div"},
      {true, 400, 700, 50e6, kSpectrometer, "50 nm/div"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(xDivisionText(c.saRunning, c.gridMin, c.gridMax, c.v, c.u, kEnglish), c.expected)
        << (c.v ? *c.v : -1.0);
}

TEST(ScopeTexts, VisibleSpanAndRangeTexts) {
  EXPECT_EQ(visibleSpanText(5e6, kRadio, kEnglish), "5.0 MHz");
  EXPECT_EQ(visibleSpanText(1234.5e6, kRadio, {',', '.'}), "1.234,5 MHz");
  EXPECT_EQ(visibleSpanText(250000, kRadio, kEnglish), "250 kHz");
  EXPECT_EQ(visibleSpanText(99999, kRadio, kEnglish), "99,999 Hz");
  // The unit is chosen by size without the sign; otherwise a negative span would always end up in
  // Hz.
  EXPECT_EQ(visibleSpanText(-2e6, kRadio, kEnglish), "-2.0 MHz");
  // 1000 points over a 10 MHz span, half of them visible
  EXPECT_DOUBLE_EQ(visibleSpanHz(250, 750, 10000000, 1000), 5e6);

  // 1000 points cover 1000 to 2000, one unit per point, so points 100 and 200 lie at 1100 and
  // 1200.
  const auto [l, r] = visibleXRange(100, 200, 1000, 2000, 1000);
  EXPECT_DOUBLE_EQ(l, 1100);
  EXPECT_DOUBLE_EQ(r, 1200);
  EXPECT_EQ(visibleRangeText(l, r, "kHz", kEnglish), "VRange: 1,100 kHz 1,200 kHz");
}

TEST(ScopeTexts, DivisionValueInHz) {
  EXPECT_DOUBLE_EQ(xAxisDivisionValue(0.5, 1000000), 500000.0);
  // -1 marks a missing step, which a real division width cannot be.
  EXPECT_DOUBLE_EQ(xAxisDivisionValue(std::nullopt, 1000000), -1.0);
}

TEST(ScopeTexts, YDivisionText) {
  EXPECT_EQ(yDivisionText(10.0, std::string("dBm")), "10 dBm/div");
  EXPECT_EQ(yDivisionText(0.123456, std::string("dB")), "0.1235 dB/div");
  EXPECT_EQ(yDivisionText(std::nullopt, std::string("dB")), "");
  EXPECT_EQ(yDivisionText(10.0, std::nullopt), "");
}

TEST(ScopeTexts, SAAxisBaseKnowsTheDeviceRange) {
  // usable bandwidth 2 MHz: the sweep may start up to 1 MHz below the device minimum
  const int64_t rate = 2500000;
  // 2500000 / 1.25 is the 2 MHz of usable bandwidth. Half of it lowers the limit from 70 to 69
  // MHz, so a start at 69.5 MHz passes and one at 68 MHz does not.
  const double ratio = 1.25;
  EXPECT_EQ(saXAxisBase(kRadio, rate, ratio, 1.0, 70000000, 6000000000, 69500000, 80000000).text, "MHz");
  const XAxisBase out = saXAxisBase(kRadio, rate, ratio, 1.0, 70000000, 6000000000, 68000000, 80000000);
  EXPECT_TRUE(out.outOfRange);
  EXPECT_EQ(out.text, "(MHz) Out of range!");
  EXPECT_TRUE(saXAxisBase(kRadio, rate, ratio, 1.0, 70000000, 6000000000, 5990000000, 6002000000).outOfRange);
  // In zero span the axis shows time, so the zero frequencies and device limits passed here do not
  // lead to a range warning.
  EXPECT_EQ(saXAxisBase(kZeroSpan, rate, ratio, 1.0, 0, 0, 0, 0).text, "Time (ms)");
  EXPECT_EQ(saXAxisBase(kSpectrometer, rate, ratio, 1.0, 0, 1000000000, 1, 2).text, "nm");
}

TEST(ScopeTexts, AxisNumbers) {
  // 1024 / 1.25 = 819.2 usable points, less 1 because the axis starts at 0. With four spans it is
  // 3276.8 - 1 = 3275.8.
  EXPECT_DOUBLE_EQ(xAxisDataMaxSA(1024, 1.25, 1.0, 1), 818.2);
  EXPECT_DOUBLE_EQ(xAxisDataMaxSA(1024, 1.25, 1.0, 4), 3275.8);
  // 1 / 1.25 - 1 would be -0.2, so the lower limit of 1 keeps the axis from having no width.
  EXPECT_DOUBLE_EQ(xAxisDataMaxSA(1, 1.25, 1.0, 1), 1.0);  // at least 1
  EXPECT_DOUBLE_EQ(zeroSpanRightTickMs(0.001, 500), 500.0);

  // fixed precision 3, right tick "100.0": the font fits ten labels into the width
  EXPECT_EQ(fitXAxisFontSize(1000, 100.0, 3), 12);
  // Ten labels share 600 pixels, 60 each, against 100 each in the case above. The next case has
  // one more digit in the tick and drops a further size.
  EXPECT_EQ(fitXAxisFontSize(600, 100.0, 3), 8);
  EXPECT_EQ(fitXAxisFontSize(600, 2400.0, 3), 7);
  EXPECT_EQ(fitXAxisFontSize(600, 100.0, std::nullopt), 8);

  // zoom window inside the sweep is divided; a zoom reaching before the start is not
  EXPECT_EQ(xGridRange(false, 150, 160, 100, 200, 100000000), std::make_pair(150.0, 160.0));
  // The range is not clipped to the overlap: the right end goes back to 200 as well, although 160
  // lies inside the sweep.
  EXPECT_EQ(xGridRange(false, 99, 160, 100, 200, 100000000), std::make_pair(100.0, 200.0));
  EXPECT_EQ(xGridRange(true, -1, 5, 0, 10, 0), std::make_pair(0.0, 10.0));
  EXPECT_EQ(xGridRange(true, 2, 5, 0, 10, 0), std::make_pair(2.0, 5.0));
}

TEST(ScopeTexts, BytesPerSampleAndSampleUse) {
  EXPECT_EQ(bytesPerSample(false, 1 << 20), 2);
  EXPECT_EQ(bytesPerSample(true, 256), 2);
  // The size doubles when the count no longer fits one byte (256 values) and again when it no
  // longer fits two (65536). Without the flag it stays 2 whatever the count.
  EXPECT_EQ(bytesPerSample(true, 257), 4);
  EXPECT_EQ(bytesPerSample(true, 65536), 4);
  EXPECT_EQ(bytesPerSample(true, 65537), 8);
  // 100000 samples per 100 ms at 2 MS/s: half the samples are used
  EXPECT_DOUBLE_EQ(sampleUsePercent(100000, 100, 2000000, 4), 50.0);
  // 300000 of the 200000 samples that fit into 100 ms would be 150%, so the result is capped at
  // 100.
  EXPECT_DOUBLE_EQ(sampleUsePercent(300000, 100, 2000000, 4), 100.0);
}

TEST(ScopeTexts, XAxisLabelByModeAndDevice) {
  // The base case is a running radio with every piece filled in, so a row of the table only has to
  // name what differs.
  XLabelInputs base;
  base.saRunning = true;
  base.hasDevice = true;
  base.deviceCategory = 0;
  base.cyclePeriodMs = 50;
  base.cycleTimeMs = 12.3456;
  base.sampleUse = 42.5;
  base.base = "MHz";
  base.visibleSpan = "5.0 MHz";
  base.division = "500 kHz/div";
  base.visibleRange = "VRange: 1 MHz 2 MHz";

  struct Case {
    const char* what;
    void (*tweak)(XLabelInputs&);
    const char* expected;
  };
  // Zero span drops the visible span, and a trigger drops the sample use. The overrun count
  // appears only above zero, and the timing part needs both a cycle period and a cycle time.
  // Category 0 shows the time with three decimals, categories 1 and 4 with two. The trailing
  // blanks belong to the expected texts.
  const Case cases[] = {
      {"sdr", [](XLabelInputs&) {}, "MHz - VSpan: 5.0 MHz - 500 kHz/div - CT: 12.346ms - SU: 42.50% "},
      {"sdr overruns swept", [](XLabelInputs& i) { i.overruns = 3, i.nspan = 4; },
       "MHz - VSpan: 5.0 MHz - 500 kHz/div - CT: 12.346ms - SU: 42.50% OF: 3 Swept-mode"},
      {"sdr zero span", [](XLabelInputs& i) { i.zeroSpan = true; },
       "MHz - 500 kHz/div - CT: 12.346ms - SU: 42.50% "},
      {"sdr zero span overruns", [](XLabelInputs& i) { i.zeroSpan = true, i.overruns = 1; },
       "MHz - 500 kHz/div - CT: 12.346ms - SU: 42.50% OF: 1 "},
      {"trigger", [](XLabelInputs& i) { i.triggerLineOrExt = true; },
       "MHz - VSpan: 5.0 MHz - 500 kHz/div - CT: 12.346ms "},
      {"trigger zero span", [](XLabelInputs& i) { i.triggerLineOrExt = true, i.zeroSpan = true; },
       "MHz - 500 kHz/div - CT: 12.346ms "},
      {"sweep SA", [](XLabelInputs& i) { i.deviceCategory = 1; },
       "MHz - VSpan: 5.0 MHz - 500 kHz/div - Sweep Time: 12.35ms"},
      {"spectrometer", [](XLabelInputs& i) { i.deviceCategory = 4; },
       "MHz - VSpan: 5.0 MHz - 500 kHz/div - Sweep Time: 12.35ms"},
      {"log detector", [](XLabelInputs& i) { i.deviceCategory = 2; }, ""},
      {"no device", [](XLabelInputs& i) { i.hasDevice = false; }, ""},
      {"not yet measured", [](XLabelInputs& i) { i.cyclePeriodMs = 0; }, "MHz - VSpan: 5.0 MHz - 500 kHz/div"},
      {"not yet measured zero span", [](XLabelInputs& i) { i.cycleTimeMs = 0, i.zeroSpan = true; },
       "MHz - 500 kHz/div"},
      {"idle", [](XLabelInputs& i) { i.saRunning = false; }, "MHz"},
      {"tsa", [](XLabelInputs& i) { i.saRunning = false, i.tsaRunning = true; },
       "MHz - VRange: 1 MHz 2 MHz - 500 kHz/div"},
      {"scan file", [](XLabelInputs& i) { i.saRunning = false, i.scanShown = true; },
       "MHz - VRange: 1 MHz 2 MHz - 500 kHz/div"},
  };
  for (const Case& c : cases) {
    // Each row works on a fresh copy, so one tweak cannot leak into the next row.
    XLabelInputs in = base;
    c.tweak(in);
    EXPECT_EQ(xAxisLabel(in), c.expected) << c.what;
  }
}

TEST(ScopeTexts, SampleUseAboveAllShowsOneHundred) {
  XLabelInputs in;
  in.saRunning = in.hasDevice = true;
  in.cyclePeriodMs = 10;
  in.cycleTimeMs = 5;
  // 10 ms at 1 MS/s holds only 10000 samples, so a million must be capped before the label prints
  // it.
  in.sampleUse = sampleUsePercent(1000000, 10, 1000000, 2);
  in.base = "MHz";
  EXPECT_NE(xAxisLabel(in).find("SU: 100.00%"), std::string::npos);
}

TEST(ScopeTexts, TitleNeverShrinksByOneOrTwoCharacters) {
  // The calls share this width and their order matters: each one compares its text with the width
  // left by the one before.
  int width = 0;
  EXPECT_EQ(padXAxisLabel("abcde", width), "abcde");
  EXPECT_EQ(padXAxisLabel("abcdefghij", width), "abcdefghij");  // grows by 5
  EXPECT_EQ(padXAxisLabel("abcdefgh", width), "abcdefgh  ");    // shrinks by 2: keeps its width
  EXPECT_EQ(width, 10);
  // The shrink is counted from the kept width of 10, not from the 8 characters of the previous
  // text, so 7 is a drop of 3 and is let through.
  EXPECT_EQ(padXAxisLabel("abcdefg", width), "abcdefg");        // shrinks by 3: may shrink
  EXPECT_EQ(width, 7);
}

TEST(ScopeTexts, SecondaryAndYTitles) {
  EXPECT_EQ(xAxis2Label(true, "TX MHz", "VRange: 1 MHz 2 MHz"), "TX MHz - VRange: 1 MHz 2 MHz");
  EXPECT_EQ(xAxis2Label(false, "TX MHz", "x"), "TX MHz");
  const std::array<std::string, 3> bases{"dB", "deg", "SWR"};
  EXPECT_EQ(yAxisLabels(true, bases, "10 dB/div", "45 deg/div", "1 /div"),
            (std::array<std::string, 3>{"dB - 10 dB/div", "deg - 45 deg/div", "SWR - 1 /div"}));
  // Without divisions the base texts come back unchanged and the division texts are ignored.
  EXPECT_EQ(yAxisLabels(false, bases, "a", "b", "c"), bases);
}

TEST(ScopeTexts, WaterfallTimeLabel) {
  // The label is the part of a stamp before the first blank; the last entry does not have that
  // form.
  const std::vector<std::string> stamps{"12:00:01 100.0 200.0", "12:00:02 100.0 200.0", "broken stamp"};
  EXPECT_EQ(extWaterfallTimeLabel(stamps, 3, 3.0), "12:00:01");
  // The fraction is cut off, not rounded: 2.7 becomes 2 and picks entry 3 - 2 = 1. Rounding to 3
  // would give the first stamp again.
  EXPECT_EQ(extWaterfallTimeLabel(stamps, 3, 2.7), "12:00:02");
  // Entry 3 - 1 = 2 exists but cannot be read, which gives 14 blanks. The two checks below fall
  // outside the list, at entries 3 and -1, and give "?" instead.
  EXPECT_EQ(extWaterfallTimeLabel(stamps, 3, 1.0), std::string(14, ' '));
  EXPECT_EQ(extWaterfallTimeLabel(stamps, 3, 0.0), "?");
  EXPECT_EQ(extWaterfallTimeLabel(stamps, 3, 4.0), "?");
}
