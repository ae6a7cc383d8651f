// The Smith chart's window-free side: the point under a pixel, the held
// copy of the plotted values, and the title line of the window.
#include "netan/smithchart.h"

#include <gtest/gtest.h>

#include "engine/tsapoint.h"

using namespace smith;

// The argument after the scan picks the sweep, 0 for completed and 1 for live. The result is the
// point's index, or -1 both for an empty pixel and for one that two points share.
TEST(SmithChart, APixelNamesOnlyTheOnePointPlottedThere) {
  TSAScan scan;
  EXPECT_EQ(findScanPointAtXY(scan, 0, 0, 0), -1);  // no points yet
  scan.allocate(4);
  const int xy[4][4] = {  // completed x, y; live x, y
      {300, 225, 10, 10},
      {412, 113, 20, 20},
      {350, 200, 20, 20},
      {412, 113, 30, 30}};
  for (int i = 0; i < 4; ++i) {
    TSAPoint& p = scan.tsaPoints[size_t(i)];
    p.smithXCompleted = xy[i][0], p.smithYCompleted = xy[i][1], p.smithXLive = xy[i][2], p.smithYLive = xy[i][3];
  }
  struct Case {
    // As examples, {0, 10, 10} wants -1 because only the live sweep has a point there, and {1, 20,
    // 20} wants -1 because live points 1 and 2 share that pixel.
    int set, x, y, want;
  } cases[] = {
      {0, 300, 225, 0}, {0, 350, 200, 2}, {0, 412, 113, -1},  // two completed points on one pixel
      {0, 10, 10, -1},  {1, 10, 10, 0},   {1, 30, 30, 3},     {1, 20, 20, -1}, {1, 300, 225, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(findScanPointAtXY(scan, c.set, c.x, c.y), c.want) << c.set << " " << c.x;
}

// Four different values show up a copy that mixes real with imaginary or completed with live, and
// as binary fractions they compare exactly. Filling point 1 shows that the copy goes beyond the
// first point.
TEST(SmithChart, HoldCopiesBothSweepsValues) {
  TSAScan scan;
  scan.allocate(2);
  scan.tsaPoints[1].reCompleted = 0.5, scan.tsaPoints[1].imCompleted = -0.25;
  scan.tsaPoints[1].reLive = 0.125, scan.tsaPoints[1].imLive = 0.75;
  copyTSAExtPointsToHeld(scan);
  const TSAPoint& p = scan.tsaPoints[1];
  EXPECT_EQ(p.reCompletedHeld, 0.5);
  EXPECT_EQ(p.imCompletedHeld, -0.25);
  EXPECT_EQ(p.reLiveHeld, 0.125);
  EXPECT_EQ(p.imLiveHeld, 0.75);
}

TEST(SmithChart, TitleLineByUnitScanMethodAndDevices) {
  ChannelTitleInputs base;
  base.vnaRunning = true;
  // Counted from 0, so 1 reads CH2.
  base.smithChannel = 1;
  base.sweepStart = 1'000'000'000;
  base.sweepStop = 2'500'000'000;
  base.rxHasGain = true;
  base.rxGain = 30;
  base.txHasAtt = true;
  base.txAtt = -20;
  // The power shown is the sum of reference, attenuation and offset: 5 - 20 - 1.5 = -16.5 dBm.
  // With txHasAtt false the -20 is left out, which gives 3.5.
  base.txOutputRef = 5;
  base.txLevOffset = -1.5;
  base.points = 201;
  base.calStatus = " SOL";
  struct Case {
    const char* what;
    void (*change)(ChannelTitleInputs&);
    const char* want;
  } cases[] = {
      {"MHz", [](ChannelTitleInputs&) {}, " SOL CH2 1000MHz/2500MHz RXG:30.0dB TXP:-16.5dBm Res:201"},
      {"harmonic 3", [](ChannelTitleInputs& i) { i.scanMethod = 3, i.hFactor = 3; },
       " SOL CH2 3000MHz/7500MHz RXG:30.0dB TXP:-16.5dBm Res:201"},
      {"harmonic rounds up",
       [](ChannelTitleInputs& i) {
         // Times 3 the stop is 3'000'003 Hz, which a harmonic scan rounds up to 4 MHz; the start
         // is exactly 3 MHz and stays.
         i.scanMethod = 4, i.hFactor = 3, i.sweepStart = 1'000'000, i.sweepStop = 1'000'001;
       },
       " SOL CH2 3MHz/4MHz RXG:30.0dB TXP:-16.5dBm Res:201"},
      {"fundamental truncates", [](ChannelTitleInputs& i) { i.sweepStop = 2'500'999'999; },
       " SOL CH2 1000MHz/2500MHz RXG:30.0dB TXP:-16.5dBm Res:201"},
      {"kHz, dual, no gain or attenuator",
       [](ChannelTitleInputs& i) { i.unitFactor = 1000, i.multdevices = 1, i.rxHasGain = i.txHasAtt = false; },
       " SOL Dual CH2 1000000kHz/2500000kHz RXG:0.0dB TXP:3.5dBm Res:201"},
      {"another unit factor: no line", [](ChannelTitleInputs& i) { i.unitFactor = 1, i.multdevices = 2; },
       " SOL Triple "},
      {"VNA not running", [](ChannelTitleInputs& i) { i.vnaRunning = false; }, " SOL "},
  };
  for (const Case& c : cases) {
    ChannelTitleInputs in = base;
    c.change(in);
    EXPECT_EQ(vnaChannelTitle(in), c.want) << c.what;
  }
}
