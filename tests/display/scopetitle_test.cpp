/*
 * Checks the window titles, mode captions and panel switches that the scopetitle functions derive
 * from plain input values, comparing the texts character by character. Two builder functions
 * supply the inputs of a running scan, and each table row changes a fresh copy through a small
 * function, so no row sees another row's changes. scopeTitle returns an optional string, and the
 * tests keep an absent title apart from an empty one. The later tests pass mode and method numbers
 * directly and need no builder.
 */
#include <gtest/gtest.h>

#include "display/scopetitle.h"

using namespace scopetitle;

namespace {
// The first character is the decimal mark and the second the thousands mark: a centre of 150000
// kHz prints as 150,000 and a gain of 20.5 as 20.50. Passing them explicitly keeps the expected
// texts independent of the default separators.
const numformat::Separators kEn{'.', ','};

TitleInputs saInputs() {
  TitleInputs in;
  in.hasRxDevice = in.hasTxDevice = true;
  in.saRunning = true;
  in.rxCentre = 150000000;
  in.rxSpan = 20000000;
  // The span is divided by this factor and followed by spanUnitText, 20000000 / 1000000 = 20 MHz,
  // so the two have to change together.
  in.SAsFact = 1000000;
  in.spanUnitText = "MHz";
  in.rbw = 12207;
  // Among the rows below only the zero-span titles print this value, as BW. The plain SA titles
  // print rbw instead, and the sweep title prints neither of the two.
  in.bandwidth = 200000;
  in.rxDeviceGain = 20.5;
  in.gainModeText = "manual";
  in.SampleSA = 2000000;
  return in;
}

TitleInputs tsaInputs() {
  TitleInputs in;
  in.hasRxDevice = in.hasTxDevice = true;
  in.tsaRunningOrRestartPending = true;
  in.tsaCalibrated = true;
  // One hertz short of 2000 kHz, so that truncation and rounding give different texts: 1999999 /
  // 1000 prints as 1999, while the harmonic rows print 1999999 * 3 = 5999997 as 6000 kHz.
  in.startFreqTSA = 1999999;
  in.stopFreqTSA = 100000000;
  in.TSAfFact = 1000;
  in.fNStep = 401;
  in.rxHasGain = in.txHasAtt = true;
  in.rxGain = 30;
  // The printed TXPwr. is the sum of reference, attenuation and level offset: 5 - 10 - 0.5 = -5.50
  // dBm. When txHasAtt is false the -10 drops out and 4.50 remains.
  in.txAtt = -10;
  in.txOutputRef = 5;
  in.TXLevOffset = -0.5;
  // Has no effect until a row sets FTXRXOffset to 3 or 4; then the stop frequency of 100 MHz is
  // shown as 300 MHz.
  in.hFactor = 3;
  return in;
}
}  // namespace

TEST(ScopeTitle, SATitleFormats) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the inputs handed to them.
    void (*tweak)(TitleInputs&);
    const char* expected;
  };
  // The gain text depends on two fields. "manual" prints the number, and another mode text is
  // printed as it stands, but only while the mode combo is enabled; once it is disabled the number
  // comes back even for "AGC". The holds row also sets multdevices to show that an SA title
  // ignores it.
  const Case cases[] = {
      {"manual gain", [](TitleInputs&) {},
       "SA - FCent.:150,000 kHz Span:20 MHz RBW:12207 Hz RXGain:20.50 dB"},
      {"automatic gain", [](TitleInputs& i) { i.gainModeText = "AGC fast"; },
       "SA - FCent.:150,000 kHz Span:20 MHz RBW:12207 Hz RXGain:AGC fast"},
      {"gain mode fixed by the device", [](TitleInputs& i) { i.gainModeText = "AGC"; i.gainModeComboEnabled = false; },
       "SA - FCent.:150,000 kHz Span:20 MHz RBW:12207 Hz RXGain:20.50 dB"},
      {"zero span power", [](TitleInputs& i) { i.zeroSpanActive = true; },
       "SA - Freq.:150,000 kHz Zero-Span P-vs-time BW:200000 Hz RXGain:20.50 dB"},
      {"zero span frequency, agc", [](TitleInputs& i) { i.zeroSpanActive = true, i.ZeroSpanType = 1, i.gainModeText = "slow"; },
       "SA - Freq.:150,000 kHz Zero-Span f-vs-time BW:200000 Hz RXGain:slow"},
      {"sweep SA", [](TitleInputs& i) { i.rxCategory = 1; },
       "SA - FCent.:150,000 kHz Span:20 MHz RBW:1000 kHz"},
      {"spectrometer", [](TitleInputs& i) { i.rxCategory = 4, i.rxCentre = 550000000000, i.rxSpan = 400000000; },
       "Spectrometer - Cent.:550,000,000 pm Span:400 nm Gain:20.50 ITime: 56.0 ms"},
      {"both holds, set text only in TSA", [](TitleInputs& i) { i.maxHoldDown = i.minHoldDown = true, i.multdevices = 1; },
       "SA MaxHold MinHold - FCent.:150,000 kHz Span:20 MHz RBW:12207 Hz RXGain:20.50 dB"},
      {"centre in kHz, truncated", [](TitleInputs& i) { i.rxCentre = 1999999; },
       "SA - FCent.:1,999 kHz Span:20 MHz RBW:12207 Hz RXGain:20.50 dB"},
  };
  for (const Case& c : cases) {
    TitleInputs in = saInputs();
    c.tweak(in);
    EXPECT_EQ(scopeTitle(in, kEn), std::optional<std::string>(c.expected)) << c.what;
  }
}

TEST(ScopeTitle, TSATitleFormats) {
  struct Case {
    const char* what;
    void (*tweak)(TitleInputs&);
    const char* expected;
  };
  // With TSAfFact at 1000 or 1000000 the range is printed in kHz or MHz; with a factor of 1 the
  // title ends after "TSA - ", trailing blank included. The vnaCalStatus text brings its own
  // leading blank, since it is joined directly to "VNA".
  const Case cases[] = {
      {"kHz, integer division", [](TitleInputs&) {},
       "TSA - From:1999 kHz to:100000 kHz RXGain:30.00 dB TXPwr.:-5.50 dBm Res.:401"},
      {"uncalibrated, MHz", [](TitleInputs& i) { i.tsaCalibrated = false, i.TSAfFact = 1000000; },
       "TSA uncal. - From:1 MHz to:100 MHz RXGain:30.00 dB TXPwr.:-5.50 dBm Res.:401"},
      {"harmonic kHz rounds up", [](TitleInputs& i) { i.FTXRXOffset = 3; },
       "TSA - From:6000 kHz to:300000 kHz RXGain:30.00 dB TXPwr.:-5.50 dBm Res.:401"},
      {"harmonic MHz", [](TitleInputs& i) { i.FTXRXOffset = 4, i.TSAfFact = 1000000; },
       "TSA - From:6 MHz to:300 MHz RXGain:30.00 dB TXPwr.:-5.50 dBm Res.:401"},
      {"two channels dual", [](TitleInputs& i) { i.tsaSubMode = 1, i.multdevices = 1; },
       "TSA2ch Dual - From:1999 kHz to:100000 kHz RXGain:30.00 dB TXPwr.:-5.50 dBm Res.:401"},
      {"two channels uncal triple", [](TitleInputs& i) { i.tsaSubMode = 1, i.tsaCalibrated = false, i.multdevices = 2; },
       "TSA2ch uncal. Triple - From:1999 kHz to:100000 kHz RXGain:30.00 dB TXPwr.:-5.50 dBm Res.:401"},
      {"vna", [](TitleInputs& i) { i.tsaSubMode = 2, i.vnaCalStatus = " SOLT"; },
       "VNA SOLT - From:1999 kHz to:100000 kHz RXGain:30.00 dB TXPwr.:-5.50 dBm Res.:401"},
      {"no gain, no attenuator", [](TitleInputs& i) { i.rxHasGain = i.txHasAtt = false; },
       "TSA - From:1999 kHz to:100000 kHz RXGain:0.00 dB TXPwr.:4.50 dBm Res.:401"},
      {"other unit: no range", [](TitleInputs& i) { i.TSAfFact = 1; }, "TSA - "},
  };
  for (const Case& c : cases) {
    TitleInputs in = tsaInputs();
    c.tweak(in);
    // Comparing whole optionals turns a missing title into an ordinary failure, where
    // dereferencing it would be undefined behaviour.
    EXPECT_EQ(scopeTitle(in, kEn), std::optional<std::string>(c.expected)) << c.what;
  }
}

// No value and an empty string are different answers. A missing device or a held button yields no
// value even though the scan flag is still set, while an idle program with both devices yields an
// empty title.
TEST(ScopeTitle, TitleStaysWithoutDevicesOrWhileHeld) {
  TitleInputs in = saInputs();
  in.hasTxDevice = false;
  EXPECT_FALSE(scopeTitle(in).has_value());
  in = saInputs();
  in.hasRxDevice = false;
  EXPECT_FALSE(scopeTitle(in).has_value());
  in = saInputs();
  in.holdDown = true;
  EXPECT_FALSE(scopeTitle(in).has_value());
  in = saInputs();
  in.saRunning = false;
  EXPECT_EQ(scopeTitle(in), std::optional<std::string>(""));
}

TEST(ScopeTitle, TSAModeTitles) {
  struct Case {
    int sub, method;
    const char *title, *titleP, *menu, *hint;
    bool harmonic;
  };
  // A method of 3 or more selects the harmonic variant, and the hint names TSA for sub-modes 0 and
  // 1 and VNA for sub-mode 2. The VNA menu text stays "VNA" in the harmonic case, although its
  // window title changes.
  const Case cases[] = {
      {0, 0, "Spectrum Analyzer w/Tracking", "SNA", "SNA", "", false},
      {1, 1, "TSA 2 CH", "SNA", "SNA 2 CH", "", false},
      {2, 2, "VNA", "VNA", "VNA", "", false},
      {0, 3, "TSA Harmonic", "SNA", "SNA Harmonic", "Click to return to the TSA 1st fundamental", true},
      {1, 4, "TSA Harmonic 2 CH", "SNA", "SNA Harmonic 2 CH", "Click to return to the TSA 1st fundamental", true},
      {2, 3, "VNA Harmonic", "VNA", "VNA", "Click to return to the VNA 1st fundamental", true},
  };
  for (const Case& c : cases) {
    const TSAModeTitles t = tsaModeTitles(c.sub, c.method);
    EXPECT_EQ(t.LTSATitle, c.title);
    EXPECT_EQ(t.LTSATitle_P, c.titleP);
    EXPECT_EQ(t.TSA1, c.menu);
    EXPECT_EQ(t.TSA2, c.menu);
    EXPECT_EQ(t.hint, c.hint);
    EXPECT_EQ(t.harmonic, c.harmonic);
  }
}

TEST(ScopeTitle, OffsetControlsAndHarmonicLabel) {
  struct Case {
    int method;
    const char* caption;
    bool mult, field, factor;
  };
  // Method 2 swaps the offset field for the multiplier box; methods 3 and 4 keep the field and add
  // the factor label. The leading blanks in the last two captions are part of the expected text.
  const Case cases[] = {{0, "RX offset kHz", false, true, false},
                        {1, "TX offset kHz", false, true, false},
                        {2, "Mult. offset:", true, false, false},
                        {3, "     H/RX off. kHz", false, true, true},
                        {4, "     H/TX off. kHz", false, true, true}};
  for (const Case& c : cases) {
    const auto o = offsetControls(c.method);
    // Has to be fatal, because the lines after it dereference the optional.
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->LfOffsetCaption, c.caption);
    EXPECT_EQ(o->CBMultOffsetVisible, c.mult);
    EXPECT_EQ(o->offsetFieldVisible, c.field);
    EXPECT_EQ(o->LhFactorVisible, c.factor);
  }
  EXPECT_FALSE(offsetControls(5).has_value());
  EXPECT_EQ(harmonicFactorLabel(3), "3rd");
  EXPECT_EQ(harmonicFactorLabel(5), "5th");
}

TEST(ScopeTitle, TSAModePanels) {
  TSAModePanels p = tsaModePanels(0, true, 0);
  EXPECT_EQ(p.LUnitTSA, "TSA");
  EXPECT_FALSE(p.vnaCalibrationTab || p.vnaMetersTab || p.customDisplayFormatTab || p.ch2ndTab);
  // The optional has three states: true in mode 0, false in mode 2, and no value in mode 0 when
  // the second argument is false. A caller must test for a value before reading it.
  EXPECT_EQ(p.calibControlsEnabled, std::optional<bool>(true));
  EXPECT_FALSE(p.smithChartEnabled);
  EXPECT_EQ(p.LTSAVNAFormat, "Display Format");
  EXPECT_FALSE(tsaModePanels(0, false, 0).calibControlsEnabled.has_value());
  p = tsaModePanels(1, true, 0);
  EXPECT_TRUE(p.ch2ndTab && p.calibrationTab);
  p = tsaModePanels(2, true, 0);
  EXPECT_EQ(p.LUnitTSA, "VNA");
  EXPECT_TRUE(p.vnaCalibrationTab && p.vnaMetersTab && p.customDisplayFormatTab && p.smithChartEnabled);
  EXPECT_EQ(p.calibControlsEnabled, std::optional<bool>(false));
  // The third argument matters too: 3 removes the custom format tab that mode 2 shows with 0.
  EXPECT_FALSE(tsaModePanels(2, true, 3).customDisplayFormatTab);
}
