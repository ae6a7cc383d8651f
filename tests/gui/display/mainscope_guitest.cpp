/*
 * Checks, through a real Scope object, the helper functions that set up, colour, shift and zoom
 * the main scope. The helpers hold no scope of their own: a pure step first computes a palette, a
 * grid style or an axis description, and an apply function then writes it into the Scope passed
 * in, whose public fields the tests read back. Caller-held state, such as the keys and offsets of
 * loaded traces or a saved zoom, travels beside the Scope as separate arguments.
 */
#include <gtest/gtest.h>

#include "gui/display/mainscope_ui.h"
#include "gui/display/scopezoom_ui.h"

using namespace scopechannels;

namespace {
// GoogleTest builds a new fixture for each test, so zooms, extra channels and colours never carry
// over. The setup must run first, because the tests index the fixed channels and cursors directly.
struct MainScope : ::testing::Test {
  Scope s;
  void SetUp() override {
    s.resize(800, 500);
    mainscope::setupMainScope(s);
  }
};
}  // namespace

TEST_F(MainScope, FormSetUp) {
  // Fatal on purpose: the loop below indexes nine channels, and a shorter list would be read past
  // its end.
  ASSERT_EQ(s.channelCount(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(s.channel(i).name, QStringLiteral("Channel%1").arg(i));
    EXPECT_EQ(s.channel(i).yAxis, i / 3);  // three channels per trace slot
  }
  EXPECT_FALSE(s.axis(ScopeAxisId::Y1).visible);
  EXPECT_EQ(s.axis(ScopeAxisId::Y2).caption, "Y Axis 2");
  EXPECT_FALSE(s.mouseZoom || s.wheelZoom || s.keyboardZoom);
  ASSERT_EQ(s.cursors.size(), 5u);
  EXPECT_TRUE(s.cursors[0].draggable && s.cursors[1].draggable && !s.cursors[2].draggable);
  EXPECT_FALSE(s.cursors[0].visible);
  EXPECT_EQ(s.cursorLinks.size(), 4u);
}

TEST_F(MainScope, ColourSchemeHidesEveryChannelAndColoursTheAxes) {
  ScopeColourSettings dark;
  const ScopePalette p = makePalette(dark);
  // Gives the channels visible looks first, so the later check that they all have the background
  // colour shows a real change.
  mainscope::applyChannelLooks(s, saChannels(p, false));
  EXPECT_EQ(s.channel(0).name, "Spectrum");

  ScopeColourSettings light;
  light.ScopeclWhite = true;  // the "W" key while nothing runs
  const ScopePalette lp = makePalette(light);
  mainscope::applyColourScheme(s, lp, schemeExtras(true));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s.channel(i).colour, lp.background) << i;
  EXPECT_EQ(s.background, 0xFFFFFFu);
  EXPECT_EQ(s.axis(ScopeAxisId::Y).captionColour, lp.chOldTSA);
  EXPECT_EQ(s.axis(ScopeAxisId::Y1).captionColour, lp.ch2ndOldTSA);
  EXPECT_EQ(s.axis(ScopeAxisId::Y2).axisColour, lp.ch3rdOldTSA);
  EXPECT_EQ(s.axis(ScopeAxisId::X).gridColour, 0xC0DCC0u);
  EXPECT_EQ(s.axis(ScopeAxisId::X2).captionColour, lp.title);
  EXPECT_EQ(s.axis(ScopeAxisId::X2).numberColour, lp.axis);
  // Colours are stored with red in the lowest byte, so 0x0000FF is red and not blue.
  EXPECT_EQ(s.cursors[0].colour, 0x0000FFu);  // user cursors keep red and lime
  EXPECT_EQ(s.cursors[1].colour, 0x00FF00u);
  EXPECT_EQ(s.cursors[4].colour, lp.axis);
  EXPECT_EQ(s.cursorLinks[1].selectionColour, 0xC0C0C0u);
}

TEST_F(MainScope, GridStyleTakesTheXNumbersAway) {
  const ScopePalette p = makePalette({});
  // The two calls differ in the second and sixth flags only. Numbers are hidden by painting them
  // in the background colour, so showing them again needs the axis colour written back.
  mainscope::applyGridStyle(s, scopegrid::gridStyle(true, false, true, true, true, false), p);
  EXPECT_EQ(s.axis(ScopeAxisId::X).numberColour, p.background);
  EXPECT_FALSE(s.axis(ScopeAxisId::X).gridVisible);
  EXPECT_FALSE(s.axis(ScopeAxisId::Y).gridDotted);
  mainscope::applyGridStyle(s, scopegrid::gridStyle(true, true, true, true, true, true), p);
  EXPECT_EQ(s.axis(ScopeAxisId::X).numberColour, p.axis);
  EXPECT_TRUE(s.axis(ScopeAxisId::X).gridVisible);
}

TEST_F(MainScope, TraceYOffsetsAndLoadedChannels) {
  const std::vector<double> y{-50, -60};
  s.setChannelData(0, y.data(), y.size());
  const int file = s.addChannel("scan.dat");
  s.setChannelData(file, y.data(), y.size());
  // Loaded traces are recognised by channel key, not by index. The file's key sits in slot 1, so
  // its running shift is kept in offsets[1]; channel 0 is in no slot and has no shift to take
  // back.
  mainscope::LoadedKeys keys{-1, s.channel(file).key, -1, -1};
  mainscope::LoadedOffsets offsets{};

  mainscope::addTraceYOffset(s, 0, 10, keys, offsets);
  EXPECT_EQ(s.channel(0).data, (std::vector<double>{-40, -50}));
  mainscope::clearTraceYOffset(s, 0, keys, offsets);  // a live channel keeps its shift
  EXPECT_EQ(s.channel(0).data, (std::vector<double>{-40, -50}));

  mainscope::addTraceYOffset(s, file, 10, keys, offsets);
  mainscope::addTraceYOffset(s, file, -2.5, keys, offsets);
  // Shifts add up: 10 - 2.5 = 7.5. Clearing subtracts that sum, so -42.5 returns to exactly -50.
  EXPECT_DOUBLE_EQ(offsets[1], 7.5);
  mainscope::clearTraceYOffset(s, file, keys, offsets);
  EXPECT_EQ(s.channel(file).data, y);
  EXPECT_DOUBLE_EQ(offsets[1], 0);

  std::vector<int> released;
  auto release = [&](int key) { released.push_back(key); };
  mainscope::clearLoadedScanChannel(s, 2, release);  // fixed channels are ignored
  EXPECT_TRUE(released.empty());
  mainscope::clearLoadedScanChannel(s, file, release);
  EXPECT_TRUE(s.channel(file).data.empty());
  EXPECT_EQ(s.channel(file).name, "scan.dat");  // name and colour stay
  EXPECT_EQ(released, std::vector<int>{keys[1]});

  s.addChannel("second");
  released.clear();
  mainscope::removeExtraScopeChannels(s, release);
  EXPECT_EQ(s.channelCount(), 9);
  // One release for each removed channel, including the one already emptied and released above, so
  // a release callback can get the same key twice.
  EXPECT_EQ(released.size(), 2u);
  mainscope::removeExtraScopeChannels(s, release);  // nine channels: nothing to do
  EXPECT_EQ(released.size(), 2u);
}

TEST_F(MainScope, SAXAxisSetUp) {
  scopetexts::SAXAxisInputs in;
  in.units = {0, false};
  in.sRxBufferSA = 1024;
  in.ratioSA = 1.25;
  in.nspan = 2;
  in.fStartSA = 100000000;
  in.fStopSA = 102000000;
  in.fSAMin = 70000000;
  in.fSAMax = 6000000000;
  in.SampleSA = 2500000;
  const ScopePalette p = makePalette({});
  mainscope::applySAXAxis(s, scopetexts::saXAxisSetup(in), p);
  const ScopeAxis& x = s.axis(ScopeAxisId::X);
  // 1024 / 1.25 = 819.2 points per span, times 2 spans is 1638.4, less 1 for an axis that starts
  // at 0.
  EXPECT_DOUBLE_EQ(x.dataMax, 1637.4);
  EXPECT_DOUBLE_EQ(x.tickMin, 100.0);
  EXPECT_DOUBLE_EQ(x.tickMax, 102.0);
  EXPECT_EQ(x.format, ScopeAxis::NumberFormat::Fixed);
  EXPECT_EQ(x.caption, "MHz");
  EXPECT_EQ(x.captionColour, p.title);
  mainscope::applyXTicks(s, true, 100.0, 102.0);
  EXPECT_NEAR(*s.stepProportion(ScopeAxisId::X), 0.2, 1e-12);

  // 10 MHz is under the 70 MHz minimum while the stop stays in range, so one bad end is enough for
  // the warning.
  in.fStartSA = 10000000;  // far below the device
  mainscope::applySAXAxis(s, scopetexts::saXAxisSetup(in), p);
  EXPECT_EQ(s.axis(ScopeAxisId::X).caption, "(MHz) Out of range!");
  EXPECT_EQ(s.axis(ScopeAxisId::X).captionColour, 0x0000FFu);

  in.units.zeroSpan = true;
  in.saPointCount = 500;
  in.frameTimeSeconds = 0.002;
  const auto z = scopetexts::saXAxisSetup(in);
  EXPECT_DOUBLE_EQ(z.dataMax, 499);
  // 500 points of 0.002 s each last 1 s, shown as 1000 ms.
  EXPECT_DOUBLE_EQ(z.rightTick, 1000);
  EXPECT_EQ(z.base.text, "Time (ms)");
}

TEST_F(MainScope, XZoomStepsOnTheScope) {
  // 1000 points over 100 .. 105 MHz: visible span 5 MHz
  ScopeAxis& x = s.axis(ScopeAxisId::X);
  x.dataMax = 999;
  x.tickMin = 100;
  x.tickMax = 105;
  // Reads the scope anew at every call, turning the visible point range into Hz.
  auto span = [&] { return (s.currentMax(ScopeAxisId::X) - s.currentMin(ScopeAxisId::X)) * 5e6 / 999; };
  EXPECT_TRUE(scopezoomops::zoomInX(s, span(), 0.9, false));
  // A plain factor of 0.9 would give 4.5 MHz; the step lands on the round 4 MHz instead.
  EXPECT_NEAR(span(), 4e6, 1);
  EXPECT_TRUE(scopezoomops::isScopeXZoomed(s));
  EXPECT_TRUE(scopezoomops::zoomOutX(s, span(), 1.1, false));
  EXPECT_NEAR(span(), 5e6, 1);
  scopezoomops::zoomInX(s, span(), 0.9, false);
  scopezoomops::unzoomXAxis(s, false);
  EXPECT_FALSE(scopezoomops::isScopeXZoomed(s));
  EXPECT_DOUBLE_EQ(s.currentMax(ScopeAxisId::X), 999);
}

TEST_F(MainScope, YZoomStepsAndLimit) {
  s.axis(ScopeAxisId::Y).setRange(-120, 0);
  const auto [in, out] = scopezoom::zoomFactors(1);
  EXPECT_TRUE(scopezoomops::zoomInY(s, in));
  EXPECT_DOUBLE_EQ(s.zoomMax(ScopeAxisId::Y) - s.zoomMin(ScopeAxisId::Y), 60);  // halves per step
  const int limit = scopezoom::zoomOutYLimit(false, 1000, 65535);
  // The cap of 100 ends the loop if zooming out never reports its limit. With doubling steps the
  // range runs from 60 through 1920 to 3840, between the 2000 and 4000 checked below.
  int steps = 0;
  while (scopezoomops::zoomOutY(s, out, limit) && steps < 100) ++steps;
  const double range = s.zoomMax(ScopeAxisId::Y) - s.zoomMin(ScopeAxisId::Y);
  EXPECT_GT(range, 2000);      // grew until it passed the limit
  EXPECT_LE(range / 2, 2000);  // and not one step further
}

TEST_F(MainScope, RestoredZoomNeedsAnUnchangedAxis) {
  ScopeAxis& x = s.axis(ScopeAxisId::X);
  x.dataMax = 999;
  x.tickMin = 100;
  x.tickMax = 200;
  s.axis(ScopeAxisId::Y).setRange(-120, 0);
  s.ZoomTo(ScopeAxisId::X, 120, 130);
  s.ZoomTo(ScopeAxisId::Y, -90, -10);
  // Must be taken before ZoomOff, which drops the ranges to be saved.
  const scopezoomops::SavedZoom z = scopezoomops::saveScopeZoom(s);
  s.ZoomOff();

  scopezoomops::restoreScopeZoom(s, z);
  EXPECT_DOUBLE_EQ(s.zoomMin(ScopeAxisId::X), 120);
  EXPECT_DOUBLE_EQ(s.zoomMax(ScopeAxisId::Y), -10);

  s.ZoomOff();
  // The X zoom is kept in point numbers: point 120 of 999 read about 112 before and would read
  // about 117 now, so restoring it would show another part of the band.
  x.tickMin = 105;  // the centre frequency changed
  x.tickMax = 205;
  scopezoomops::restoreScopeZoom(s, z);
  EXPECT_FALSE(s.isZoomed(ScopeAxisId::X));  // full span
  EXPECT_DOUBLE_EQ(s.zoomMin(ScopeAxisId::Y), -90);  // the Y zoom still applies
}
