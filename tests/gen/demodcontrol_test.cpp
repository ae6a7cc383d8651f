// The demodulator's controls on the marker core: the demod marker and its
// tuning and bandwidth steps, the type change, the knobs' limits and the
// labels; and the meter window's state (layouts, scales, values).
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "gen/demodcontrol.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "gen/demodplan.h"
#include "gen/modmetering.h"
#include "gen/receiver.h"
#include "markers/markerfixture.h"
#include "platform/audio/audioout.h"

namespace {

struct DemodRig : mvtest::MarkerRig {
  // The size to which the type change test below expects 1024 to be raised. That test lowers it by
  // hand after the rig is built.
  DemodRig() { r.s.sa().FFTSizeSA = 4096; }
  Receiver receiver{r.s, r.devices, std::make_unique<NullAudioOutput>()};
  int accel = 1;
  DemodControl demod{r.s, receiver, r.modes, m, r.devices, accel};
  ModMetering metering{r.s, receiver, accel};
  RecordTable& table() { return *m.tables.markerTableSA; }
  // Reads the table's current record, so a check on it also depends on which marker is current. A
  // value that is no number comes back as -1 and fails the comparison instead of throwing.
  double field(int f) { return fieldAsDouble(table().value(f)).value_or(-1); }
};

// ensureDemodMarker returns 0 once the demod marker, known by CalcMode 6, is the current record,
// and -1 when it could not get there. A new marker takes its frequency from fSA and its span from
// the start bandwidth of the type, here 16000 for N-FM.
TEST(DemodControl, DemodMarkerIsFoundOrAppendedWithItsDefaults) {
  DemodRig g;
  g.r.s.gen().DMDType = kDemodNFM;
  g.r.s.gen().DMDIFBwStartNFM = 16000;
  g.r.rx->fSA = 433'920'000;
  ASSERT_EQ(g.demod.ensureDemodMarker(), 0);
  ASSERT_EQ(g.table().recordCount(), 1);
  EXPECT_EQ(g.field(safld::ReqFrequency), 433'920'000);
  EXPECT_EQ(g.field(safld::CalcMode), 6);
  EXPECT_EQ(g.field(safld::markerType), 0);
  EXPECT_EQ(g.field(safld::Span), 16000);
  EXPECT_EQ(g.field(safld::BandWidth), 5000);
  EXPECT_EQ(g.field(safld::Channel), 0);
  // Another marker becomes current: the demod marker is located, not added.
  g.m.addSAMarker(0, 0, 100'000'000);
  ASSERT_EQ(g.table().recordCount(), 2);
  ASSERT_EQ(g.demod.ensureDemodMarker(), 0);
  EXPECT_EQ(g.table().recordCount(), 2);
  // addSAMarker left the second record current, so this reads 6 only if the call moved back to the
  // first one.
  EXPECT_EQ(g.field(safld::CalcMode), 6);
  // While the table is being edited nothing is touched.
  ASSERT_TRUE(g.table().edit());
  EXPECT_EQ(g.demod.ensureDemodMarker(), -1);
  g.table().cancel();
}

// The handler throws in the middle of the insert. ensureDemodMarker has to catch that, cancel the
// half-made record and return -1; a table left in insert state would block the later calls, as the
// edit state does in the test above.
TEST(DemodControl, FailedAppendLeavesTheTableUsable) {
  DemodRig g;
  auto previous = g.table().onNewRecord;
  g.table().onNewRecord = [](RecordTable&) { throw std::runtime_error("no id"); };
  EXPECT_EQ(g.demod.ensureDemodMarker(), -1);
  EXPECT_FALSE(g.table().busy()) << "the insert was cancelled";
  EXPECT_EQ(g.table().recordCount(), 0);
  // With the old handler back, the same call must succeed, which shows that the failure left
  // nothing behind in the control or the table.
  g.table().onNewRecord = previous;
  EXPECT_EQ(g.demod.ensureDemodMarker(), 0);
  EXPECT_EQ(g.table().recordCount(), 1);
}

TEST(DemodControl, TuningAndBandwidthStepsStayOnTheDemodMarker) {
  DemodRig g;
  g.r.s.gen().DMDType = kDemodUSB;
  g.r.rx->fSA = 100'000'000;
  // SSB: the square of the acceleration below 50, else 100 per step.
  struct Case {
    int accel, step;
  } steps[] = {{1, 1}, {7, 49}, {49, 2401}, {50, 5000}};
  // The rows 49 and 50 pin the boundary: 49 * 49 = 2401 is still the square, 50 * 100 = 5000 is
  // already the linear step.
  for (const Case& c : steps) {
    g.accel = c.accel;
    EXPECT_EQ(g.demod.tuningStep(), c.step) << c.accel;
  }
  g.r.s.gen().DMDType = kDemodAM;
  g.accel = 7;
  // AM has no square range: 7 * 100 = 700, where USB gave 49 for the same acceleration.
  EXPECT_EQ(g.demod.tuningStep(), 700);

  // Back to 1, or the first knob step would be 700 Hz. With it the new marker goes from 100 000
  // 000 to 100 000 100.
  g.accel = 1;
  g.demod.mKnobTuningDMDChange(+1);  // creates the marker, then steps it
  EXPECT_EQ(g.field(safld::ReqFrequency), 100'000'100);
  g.demod.tuneMarkerToClick(101'500'000);
  EXPECT_EQ(g.field(safld::ReqFrequency), 101'500'000);
  // The marker was created in AM with a span of 12000, so 12000 - 11999 = 1, the smallest span
  // taken. A step that leaves the range is dropped whole, not cut to the limit, so the span stays
  // at 1 in both refusals below.
  g.demod.stepDemodIFBandwidth(-11'999);  // to 1: taken
  EXPECT_EQ(g.field(safld::Span), 1);
  g.demod.stepDemodIFBandwidth(-1);  // to 0: refused
  EXPECT_EQ(g.field(safld::Span), 1);
  g.demod.stepDemodIFBandwidth(99'999'999);  // to 100 000 000: refused
  EXPECT_EQ(g.field(safld::Span), 1);
  // A time marker of CalcMode 6 takes bandwidth steps but no tuning.
  ASSERT_TRUE(g.table().edit());
  // Only the marker type changes. CalcMode stays 6, so the record is still found as the demod
  // marker and the bandwidth step goes from 1 to 101.
  g.table().setValue(safld::markerType, int32_t(MarkerTime));
  ASSERT_TRUE(g.table().post());
  g.demod.stepDemodTuning(1000);
  g.demod.tuneMarkerToClick(90'000'000);
  EXPECT_EQ(g.field(safld::ReqFrequency), 101'500'000);
  g.demod.stepDemodIFBandwidth(100);
  EXPECT_EQ(g.field(safld::Span), 101);
}

TEST(DemodControl, UpDownRepeatsTheTuningStep) {
  DemodRig g;
  g.r.s.gen().DMDType = kDemodAM;
  g.r.rx->fSA = 100'000'000;
  std::vector<int> repeats;
  for (int i = 0; i < 36; ++i) repeats.push_back(g.demod.UpDownTuningDMDChangingEx(1));
  // Every sixth event adds 2 while below 10.
  EXPECT_EQ(repeats[0], 1);
  EXPECT_EQ(repeats[6], 3);
  EXPECT_EQ(repeats[12], 5);
  // The repeat runs 1, 3, 5, 7, 9, 11. The last addition starts from 9, which is still below 10,
  // so it ends at 11 and then stays there.
  EXPECT_EQ(repeats[35], 11);
  g.demod.relaxUpDown();
  EXPECT_EQ(g.demod.upDownRepeat(), 10);
  // Each call takes one off, 11 to 10 above. Twenty more would lead below zero, so this shows the
  // floor of 1.
  for (int i = 0; i < 20; ++i) g.demod.relaxUpDown();
  EXPECT_EQ(g.demod.upDownRepeat(), 1);
  EXPECT_GT(g.accel, 1) << "the tuning knob's own handler counted the steps";
}

TEST(DemodControl, KnobsStayInTheirRanges) {
  struct Case {
    const char* name;
    // Picks both the setting that is preset and compared and the knob that is turned in the loop.
    // A row for a new setting also needs a line there, or no knob moves.
    double GenSettings::*field;
    double from;
    int dir, accel, type;
    double expect;
  };
  // A volume step is 100 times the acceleration: 32768 - 3 * 100 = 32468. At the top, 65500 + 100
  // would pass 65535, so the step is dropped and the volume stays at 65500 instead of going to the
  // limit.
  const std::vector<Case> cases = {
      {"volume not above 65535", &GenSettings::DMDVolume, 65500, +1, 1, kDemodAM, 65500},
      {"volume by 100", &GenSettings::DMDVolume, 32768, -1, 3, kDemodAM, 32468},
      {"AF gain AM group stops below 45", &GenSettings::DMDAFGainAMSSB, 44.95, +1, 1, kDemodLSB, 44.95},
      {"AF gain FM group by 0.1", &GenSettings::DMDAFGain, 20, +1, 1, kDemodFM, 20.1},
      {"AF gain FM group stops below 30", &GenSettings::DMDAFGain, 29.95, +1, 1, kDemodFM, 29.95},
      {"AF bandwidth stops at 21950", &GenSettings::DMDAFBw, 21950, +1, 1, kDemodFM, 21950},
      {"AF bandwidth not below 10", &GenSettings::DMDAFBw, 15, -1, 1, kDemodFM, 15},
      {"squelch not below 0", &GenSettings::DMDFMSquelch, 0.05, -1, 1, kDemodNFM, 0.05},
      {"squelch up to 200", &GenSettings::DMDFMSquelch, 199, +1, 10, kDemodNFM, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each row, since the knobs change the shared acceleration and the settings.
    DemodRig g;
    g.r.s.gen().DMDType = c.type;
    g.r.s.gen().*c.field = c.from;
    g.accel = c.accel;
    if (c.field == &GenSettings::DMDVolume) g.demod.mKnobVolumeDMDChange(c.dir);
    // One knob serves both gains and the demodulation type decides which is written, so the type
    // of a row must belong to the group of its field.
    if (c.field == &GenSettings::DMDAFGainAMSSB || c.field == &GenSettings::DMDAFGain)
      g.demod.mKnobAFGainDMDChange(c.dir);
    if (c.field == &GenSettings::DMDAFBw) g.demod.mKnobAFBWDMDChange(c.dir);
    if (c.field == &GenSettings::DMDFMSquelch) g.demod.mKnobSquelchDMDChange(c.dir);
    // Steps of 0.1 are not exact in binary, so 20 + 0.1 cannot be compared for equality.
    EXPECT_NEAR(g.r.s.gen().*c.field, c.expect, 1e-9);
  }
  DemodRig g;
  g.r.s.gen().DMDVolume = 65500;
  // 65500 of 65535 is 99.95 percent, which rounds to 100, so the label reads full although the
  // knob cannot step up to the limit from here.
  EXPECT_EQ(g.demod.volumeText(), "100");
}

TEST(DemodControl, Labels) {
  DemodRig g;
  // Type 0 gets the word Tuning although a bandwidth is passed. 12000 keeps one decimal, 150000 is
  // shown in whole kHz and 800 stays in Hz.
  struct Case {
    int type, bandwidth;
    const char* text;
  } bandwidths[] = {{0, 12000, "Tuning"},       {1, 12000, "12.0 kHz"}, {2, 12500, "12.5 kHz"},
                    {3, 150000, "150 kHz"},      {5, 180000, "180 kHz"}, {7, 800, "800 Hz"}};
  for (const Case& c : bandwidths) {
    g.r.s.gen().DMDType = c.type;
    EXPECT_EQ(g.demod.bandwidthText(c.bandwidth), c.text) << c.type;
  }
  // The value is scaled to the largest unit that leaves at least 1 before the point and keeps one
  // decimal: 433 920 000 Hz becomes 433.9 MHz. Below 1000 it stays whole, and zero is a dash.
  struct F {
    int64_t f;
    const char* text;
  } frequencies[] = {{0, "-"},
                     {999, "999\nHz"},
                     {12'345, "12.3\nkHz"},
                     {433'920'000, "433.9\nMHz"},
                     {2'400'000'000, "2.4\nGHz"}};
  for (const F& c : frequencies) EXPECT_EQ(DemodControl::frequencyText(c.f), c.text) << c.f;
  g.r.s.gen().DMDType = kDemodUSB;
  // In USB the gain label reads the AM and SSB gain, so this is the field to set; DMDAFGain
  // belongs to the FM types.
  g.r.s.gen().DMDAFGainAMSSB = 12.34;
  EXPECT_EQ(g.demod.afGainText(), "12.3\ndB");
  g.r.s.gen().DMDAFBw = 15000;
  EXPECT_EQ(g.demod.afBandwidthText(), "15000\nHz");
}

TEST(DemodControl, TypeChangeIsRefusedBySpecialModesAndRaisesTheFFTSize) {
  DemodRig g;
  g.r.s.sa().FFTSizeSA = 1024;
  g.r.modes.state.modes.set(ModeSwitch::ZeroSpan, true);
  // The return value is the type in force after the call, so a refused change hands back the old
  // one. The refusal must come before the FFT size is raised, hence the check that it is still
  // 1024.
  EXPECT_EQ(g.demod.CBTypeDMDChange(kDemodFM), kDemodNone);
  EXPECT_EQ(g.r.s.gen().DMDType, kDemodNone);
  EXPECT_EQ(g.r.s.sa().FFTSizeSA, 1024);
  g.r.modes.state.modes.set(ModeSwitch::ZeroSpan, false);
  g.r.s.gen().DMDIFBwStartWFM = 180000;
  int changes = 0;
  // Subscribed after the refused call, so the count covers the accepted change alone: type, FFT
  // size and marker all change, yet one event is sent.
  Subscription sub = g.demod.changed.subscribe([&](const DemodTabChange&) { ++changes; });
  EXPECT_EQ(g.demod.CBTypeDMDChange(kDemodFM), kDemodFM);
  EXPECT_EQ(g.r.s.gen().DMDType, kDemodFM);
  EXPECT_EQ(g.r.s.sa().FFTSizeSA, 4096);
  EXPECT_EQ(g.field(safld::CalcMode), 6);
  EXPECT_EQ(g.field(safld::Span), 180000) << "the group's remembered bandwidth";
  EXPECT_EQ(changes, 1);
}

// ---- The meter window

TEST(ModMetering, LayoutFollowsTheTypeAndMode) {
  DemodRig g;
  // The type gives the title, unit and full scale, the mode the bars: mode 0 has single bars 32
  // high, modes 1 and 2 add twins and make them 15 high. AM has no negative bar and gets the low
  // window, 178 instead of 336.
  struct Case {
    int type, mode;
    int height;
    const char* title;
    const char* unit;
    const char* caption;
    int maximum, percent, barHeight;
    bool negShown, twins;
  } cases[] = {
      {kDemodAM, 0, 178, "AM Modulation Peak Meter", "%", "Modulation", 100, 100, 32, false, false},
      {kDemodNFM, 0, 336, "FM Narrow Deviation Peak Meter", "Hz", "Absolute", 4500, 66, 32, true, false},
      {kDemodFM, 1, 336, "FM Deviation Peak Meter", "kHz", "Absolute", 112500, 66, 15, true, true},
      {kDemodFM75, 2, 336, "FM Broadcast Deviation Peak Meter", "kHz", "Absolute", 112500, 66, 15, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    g.r.s.gen().DMDType = c.type;
    g.r.s.gen().DMDLBMeterMode = c.mode;
    // The layout is worked out from the settings at each call, so one rig can serve all rows.
    const LedMeterLayout l = g.metering.layoutLedMeter();
    EXPECT_EQ(l.windowHeight, c.height);
    EXPECT_EQ(l.title, c.title);
    EXPECT_EQ(l.bars[0].unit, c.unit);
    EXPECT_EQ(l.bars[0].caption, c.caption);
    EXPECT_EQ(l.bars[0].maximum, c.maximum);
    EXPECT_EQ(l.bars[0].percent1, c.percent);
    EXPECT_EQ(l.bars[0].height, c.barHeight);
    EXPECT_EQ(l.bars[1].shown, c.negShown);
    EXPECT_EQ(l.bars[0].twinShown, c.twins);
    // Twins alone are not enough here: the bar must belong to the type as well.
    EXPECT_EQ(l.bars[4].twinShown, c.twins && c.negShown);
  }
}

TEST(ModMetering, ScaleKnobsKeepThresholdWithinFullScale) {
  DemodRig g;
  g.r.s.gen().DMDType = kDemodNFM;
  // One step is 10 Hz: the first turn gives 6000, the second would give 6010 and changes nothing.
  g.r.s.gen().DMDFMNMeterMax = 5990;
  g.metering.mKnobMaxChange(+1);
  g.metering.mKnobMaxChange(+1);
  EXPECT_EQ(g.r.s.gen().DMDFMNMeterMax, 6000) << "N-FM stops at 6000 Hz";
  g.r.s.gen().DMDFMNMeterThr = 3000;
  g.r.s.gen().DMDFMNMeterMax = 3005;
  // 3005 - 10 = 2995 falls below the threshold of 3000, so the threshold has to follow to keep it
  // within the full scale.
  g.metering.mKnobMaxChange(-1);
  EXPECT_EQ(g.r.s.gen().DMDFMNMeterMax, 2995);
  EXPECT_EQ(g.r.s.gen().DMDFMNMeterThr, 2995) << "dragged down with the full scale";
  g.metering.mKnobThresholdChange(+1);
  EXPECT_EQ(g.r.s.gen().DMDFMNMeterThr, 2995) << "not above the full scale";
  g.r.s.gen().DMDFMNMeterThr = 5;
  g.metering.mKnobThresholdChange(-1);
  EXPECT_EQ(g.r.s.gen().DMDFMNMeterThr, 1);
  EXPECT_EQ(g.metering.thresholdText(), "1\nHz");
  // Each type keeps its own full scale, so the N-FM figures set above do not show here.
  g.r.s.gen().DMDType = kDemodFM;
  EXPECT_EQ(g.metering.maxText(), "112.5\nkHz");
  g.r.s.gen().DMDType = kDemodAM;
  EXPECT_EQ(g.metering.thresholdText(), "100%");
  // The integration time: 1..60 s.
  g.r.s.gen().DMDLBMeterITime = 59;
  g.accel = 5;
  // 59 + 5 = 64 is cut to 60, unlike the volume, where such a step is dropped. Two steps down then
  // give 50.
  g.metering.mKnobITimeChange(+1);
  EXPECT_EQ(g.r.s.gen().DMDLBMeterITime, 60);
  g.metering.mKnobITimeChange(-1);
  g.metering.mKnobITimeChange(-1);
  EXPECT_EQ(g.r.s.gen().DMDLBMeterITime, 50);
  EXPECT_EQ(g.metering.iTimeText(), "50\nSec");
  g.metering.CBModeChange(1);
  EXPECT_EQ(g.metering.iTimeText(), "50 (0)\nSec");
  EXPECT_TRUE(g.metering.iTimeEnabled());
}

TEST(ModMetering, ValuesBecomeNumbersAndBarPositions) {
  DemodRig g;
  g.r.s.gen().DMDType = kDemodFM;
  // The list holds five main values and then their five twins. In FM the number is shown in kHz,
  // 75400 as 75.4, while the bar position stays in Hz to match the full scale of 112500.
  LedMeterValues v = g.metering.showLedMeterValues({75400, 1, 2, 3, 4, 70000, 0, 0, 0, 0});
  EXPECT_TRUE(v.main);
  EXPECT_EQ(v.numbers[0], "75.4");
  EXPECT_EQ(v.positions[0], 75400);
  EXPECT_EQ(v.twinPositions[0], 70000);
  // -1 first keeps the main display: only the twins move.
  v = g.metering.showLedMeterValues({-1, 0, 0, 0, 0, 61000.7, 1, 1, 1, 1});
  EXPECT_FALSE(v.main);
  EXPECT_FALSE(v.numberShown[0]);
  EXPECT_EQ(v.twinPositions[0], 61000);
  g.r.s.gen().DMDType = kDemodNFM;
  EXPECT_EQ(g.metering.showLedMeterValues({2999.6, 0, 0, 0, 0, 0, 0, 0, 0, 0}).numbers[0], "3000");
  g.r.s.gen().DMDType = kDemodAM;
  // AM rounds the number to one decimal but takes the bar up to the next whole percent: 33.33
  // gives 33.3 and 34, 20.2 gives 21. FM positions are cut instead, 61000.7 to 61000 above.
  v = g.metering.showLedMeterValues({33.33, 0, 0, 0, 0, 20.2, 0, 0, 0, 0});
  EXPECT_EQ(v.numbers[0], "33.3");
  EXPECT_EQ(v.positions[0], 34);
  EXPECT_EQ(v.twinPositions[0], 21);
  EXPECT_FALSE(v.numberShown[1]);
}

TEST(ModMetering, MenuSwitchesMeteringAndCalibrates) {
  DemodRig g;
  g.r.s.gen().DMDMetering = false;
  g.metering.RadioModulationMeteringLedBar1Click();
  EXPECT_TRUE(g.r.s.gen().DMDMetering);
  EXPECT_TRUE(g.metering.windowOpen);
  // The setting, the window and the receiver must switch together; the second menu item has to
  // undo all three.
  EXPECT_TRUE(g.receiver.radio.metering());
  g.metering.RadioModulationMetering1Click();
  EXPECT_FALSE(g.r.s.gen().DMDMetering);
  EXPECT_FALSE(g.metering.windowOpen) << "switching metering off closes the window";
  EXPECT_FALSE(g.receiver.radio.metering());
  // 3000 ms over 250 ms reads: twelve reads summed.
  g.metering.FMDMDMetCalStart1Click();
  EXPECT_TRUE(g.receiver.radio.meter().calibrating());
  g.metering.FMDMDMetCalClear1Click();
  EXPECT_FALSE(g.receiver.radio.meter().calibrating());
  // The AM calibration reports through the same flag as the FM one, so each is cleared before the
  // next start, or the check could not tell them apart.
  g.metering.FMDMDAMMetCalStart1Click();
  EXPECT_TRUE(g.receiver.radio.meter().calibrating());
  g.metering.FMDMDAMMetCalClear1Click();
  EXPECT_FALSE(g.receiver.radio.meter().calibrating());
}

}  // namespace
