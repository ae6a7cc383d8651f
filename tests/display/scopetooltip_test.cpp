// The scope's data tool tip, the loaded-file hints and the unit texts.
#include "display/scopetooltip.h"

#include <gtest/gtest.h>

#include "devices/devicecategory.h"

namespace {

using scopetooltip::ToolTipInputs;

TEST(UnitTexts, QuantityCodes) {
  struct Case {
    int code;
    const char* text;
  };
  // The codes are not contiguous: 0 to 7 and then 100 and 101 are known, and the values around and
  // between them give "Undefined". Codes 1, 3 and 7 give a single blank, not an empty string.
  for (const Case c : {Case{0, "dB"}, Case{1, " "}, Case{2, "\u00B0"}, Case{3, " "}, Case{4, "j"}, Case{5, "OHM"},
                       Case{6, "OHM"}, Case{7, " "}, Case{100, "OHM nH/nF"}, Case{101, "  j"}, Case{-1, "Undefined"},
                       Case{8, "Undefined"}, Case{99, "Undefined"}})
    EXPECT_EQ(scopetooltip::unitTextByCode(c.code), c.text) << c.code;
}

TEST(UnitTexts, MeasureUnitBySourceZeroSpanAndGainMode) {
  struct Case {
    int category;
    bool zeroSpan;
    int zsType;
    const char* gainMode;
    const char* text;
    int kind;
  };
  // The spectrometer category is decided first and overrides zero span. The zero-span type counts
  // only while zero span is on: type 1 gives kHz with it and dBm without it.
  for (const Case c : {Case{kCategorySpectrometer, true, 1, "manual", "I", 2},
                       Case{kCategorySDR, true, 1, "manual", "kHz", 1}, Case{kCategorySDR, true, 0, "manual", "dBm", 0},
                       Case{kCategorySDR, false, 1, "manual", "dBm", 0}, Case{kCategorySDR, false, 0, "AGC", "UNDEF", 0},
                       Case{kCategorySweepAnalyser, false, 0, "", "UNDEF", 0}}) {
    EXPECT_EQ(scopetooltip::currentMeasureUnitText(c.category, c.zeroSpan, c.zsType, c.gainMode), c.text) << c.text;
    // The kind takes no gain mode, so the AGC row has the text "UNDEF" but still kind 0, the same
    // as dBm.
    EXPECT_EQ(scopetooltip::measureUnitKind(c.category, c.zeroSpan, c.zsType), c.kind) << c.text;
  }
}

// Live channels come in threes per trace slot: channel / 3 picks the slot and channel % 3 the
// prefix, which is none, "Live" or "MEM". Channel 8 gives slot 2 and remainder 2, hence "MEM CH2
// SWR".
ToolTipInputs tooltipTsaInputs(int channel) {
  ToolTipInputs in;
  in.tsaRunning = true;
  in.hoverChannel = channel;
  // The number beside the name is a quantity code for the unit: 0 is dB, 2 the degree sign and 1 a
  // blank, which is why the SWR text ends in two blanks.
  in.traceSlots = {scopetooltip::TraceSlot{"CH1 Logmag", 0}, scopetooltip::TraceSlot{"CH1 Phase", 2},
              scopetooltip::TraceSlot{"CH2 SWR", 1}};
  // Only channel 9 holds a file, with code 5 for OHM. For other channels the empty result leads to
  // the fallback that the rows for 10 and -1 check.
  in.loadedFileCode = [](int c) -> std::optional<int> {
    if (c == 9) return 5;
    return std::nullopt;
  };
  in.frequencyUnit = "MHz";
  return in;
}

TEST(DataToolTip, TSALabelsAndUnitsByChannel) {
  struct Case {
    int channel;
    const char* text;
  };
  // The frequency field is passed through as text, while the value is rounded to two decimals,
  // -12.345 to -12.35.
  for (const Case c : {Case{0, "CH1 Logmag - 1500.000000 MHz / -12.35 dB"},
                       Case{1, "Live CH1 Logmag - 1500.000000 MHz / -12.35 dB"},
                       Case{2, "MEM CH1 Logmag - 1500.000000 MHz / -12.35 dB"},
                       Case{4, "Live CH1 Phase - 1500.000000 MHz / -12.35 \u00B0"},
                       Case{8, "MEM CH2 SWR - 1500.000000 MHz / -12.35  "},
                       Case{9, "1500.000000 MHz / -12.35 OHM"},   // a loaded file: its own quantity
                       Case{10, "1500.000000 MHz / -12.35 dB"},   // no file there: slot 1
                       Case{-1, "1500.000000 MHz / -12.35 dB"}})
    EXPECT_EQ(scopetooltip::composeDataToolTip("1500.000000:-12.345", tooltipTsaInputs(c.channel)), c.text) << c.channel;
}

TEST(DataToolTip, SAAndIdleUnits) {
  ToolTipInputs in;
  in.frequencyUnit = "MHz";
  in.saRunning = true;
  in.saMeasureUnit = "dBm";
  EXPECT_EQ(scopetooltip::composeDataToolTip("100.250000:-87.50", in), "100.250000 MHz / -87.50 dBm");
  in.saRunning = false;
  EXPECT_EQ(scopetooltip::composeDataToolTip("100.250000:-87.50", in), "100.250000 MHz / -87.50 ?");
  // The reference code supplies the unit when no scan runs. Before it is set the unit is "?", and
  // the saMeasureUnit left over from the scan is not used.
  in.referenceCode = 0;
  // The first field keeps its comma because it is copied, but the second is parsed and written
  // anew, so " -87,5" loses its blank and becomes -87.50.
  EXPECT_EQ(scopetooltip::composeDataToolTip("100.250000:-87.50", in), "100.250000 MHz / -87.50 dB");
  // The scope may write a decimal comma.
  EXPECT_EQ(scopetooltip::composeDataToolTip("100,250000: -87,5", in), "100,250000 MHz / -87.50 dB");
}

TEST(DataToolTip, SpectrometerNamesTheColourOfTheWavelength) {
  ToolTipInputs in;
  in.saRunning = true;
  in.saMeasureUnit = "I";
  in.spectrometer = true;
  in.wavelengthUnit = "nm";
  // Answers only to 532, so the test fails if 531.6 is truncated to 531 instead of rounded. For
  // "abc" the brackets stay empty instead of holding "?", which shows that this function's answer
  // is not used then.
  in.colourName = [](int nm) { return nm == 532 ? std::string("Green") : std::string("?"); };
  EXPECT_EQ(scopetooltip::composeDataToolTip("531.6:1200.25", in), "531.6 nm / 1200.25 I (Green)");
  // A first field that is no number has no colour, and the text still forms.
  EXPECT_EQ(scopetooltip::composeDataToolTip("abc:1200.25", in), "abc nm / 1200.25 I ()");
}

TEST(DataToolTip, TextsThatAreNotAPointStayUnchanged) {
  ToolTipInputs in;
  in.saRunning = true;
  // A point needs exactly two fields and a numeric second one. The list breaks that with too few
  // fields, too many, a word and an empty value.
  for (const char* raw : {"", "100.0", "1:2:3", "100.0:abc", "100.0:"})
    EXPECT_EQ(scopetooltip::composeDataToolTip(raw, in), raw) << raw;
}

// Stands in for the unit lookup and receives a scale factor, not a frequency. An unexpected factor
// would show up as "Hz" in the hint.
std::string freqUnit(int64_t f) { return f == 1000 ? "kHz" : f == 1000000 ? "MHz" : "Hz"; }

TEST(LoadedFileHint, VersionZeroAndVersionOne) {
  scopetooltip::LoadedFile f;
  f.fileName = "scan1.scn";
  f.saveTime = "16/12/2026 11:30:05";
  f.startFrequency = 1'000'000'000;
  f.stopFrequency = 2'000'000'500;  // rounds up to the next whole unit
  f.points = 401;
  f.yOffset = -1.5;
  EXPECT_EQ(scopetooltip::loadedFileHint(f, freqUnit),
            "scan1.scn\n16/12/2026 11:30:05\nStart 1,000 MHz\nStop 2,001 MHz\nRes. 401\n\nYOffset -1.5000");
  // Version 1 adds the unit, gain, level, method and offset lines. With harmonic factor 5 the stop
  // is 2,000,000,500 * 5 = 10,000,002,500 Hz, which rounds up to 10,001 MHz.
  f.version = 1;
  f.quantityCode = -1;
  f.rxGain = 1234.5;
  f.txLevel = -10;
  // Truncated, unlike the stop frequency: 10,700,999 / 1000 prints as 10,700 kHz.
  f.frequencyOffset = 10'700'999;
  f.scanMethod = 4;
  f.harmonicFactor = 5;
  EXPECT_EQ(scopetooltip::loadedFileHint(f, freqUnit),
            "scan1.scn\n16/12/2026 11:30:05\nStart 5,000 MHz\nStop 10,001 MHz\nRes. 401\nUnit Undefined\n"
            "RXGain 1,234.50 dB\nTXPwr -10.00 dBm\nMod. 5th Harmonic Offset TX\nOffset 10,700 kHz\n\n"
            "YOffset -1.5000 Undefined");
}

TEST(LoadedFileHint, MethodLabels) {
  struct Case {
    int method, factor;
    const char* text;
  };
  // The factor enters the label only for methods 3 and 4, as an ordinal; 0, 1 and 3 differ from
  // their partners in the RX or TX ending.
  for (const Case c : {Case{0, 1, "Std Offset RX"}, Case{1, 1, "Std Offset TX"}, Case{2, 1, "Offset Mult."},
                       Case{3, 3, "3rd Harmonic Offset RX"}, Case{4, 3, "3rd Harmonic Offset TX"},
                       Case{3, 4, "4th Harmonic Offset RX"}, Case{4, 5, "5th Harmonic Offset TX"}})
    EXPECT_EQ(scopetooltip::scanMethodLabel(c.method, c.factor), c.text) << c.method << " " << c.factor;
}

}  // namespace
