/*
 * Pins the display-format catalogues, the composition of the custom three-trace entry and the
 * lookup of one scalar value by quantity code. Each catalogue test builds its own MainSettings
 * with a DisplayFormats over it; settings changed through s.tsa() after that are picked up by the
 * next call on the same object. Catalogue entries are flattened to text, so one comparison covers
 * labels, channels, quantities and unit groups. The position of an entry matters as much as its
 * content, because the stored selections are indices into these lists.
 */
#include "settings/mainsettings_tsa.h"
#include "engine/displayformats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "settings/mainsettings.h"
#include "dsp/vnaproc.h"

namespace {

// An off slot prints only its channel, so its label and codes are not compared. Otherwise the
// order is label, channel, quantity, unit group: "CH1 Phase/0/2/3" is channel 0, quantity 2, unit
// group 3.
std::string slotText(const TraceSlot& s) {
  return s.off() ? "off(" + std::to_string(s.channel) + ")"
                 : s.label + "/" + std::to_string(s.channel) + "/" + std::to_string(s.quantity) + "/" +
                       std::to_string(s.unitGroup);
}

// Reads three slots by fixed index, so unused ones must be present and show up as off.
std::vector<std::string> catalogueText(const std::vector<dformatcfg>& cat) {
  std::vector<std::string> out;
  for (const dformatcfg& f : cat) {
    out.push_back(f.name + " | " + f.traceNames + " | " + slotText(f.traceSlots[0]) + " | " +
                  slotText(f.traceSlots[1]) + " | " + slotText(f.traceSlots[2]));
  }
  return out;
}

TEST(DisplayFormats, CataloguesAsListed) {
  MainSettings s;
  DisplayFormats d(s);
  EXPECT_EQ(catalogueText(d.dformatCatalog[0]),
            (std::vector<std::string>{"Logmag | Logmag | Logmag/0/0/1 | off(0) | off(0)",
                                      "VSWR | VSWR | VSWR/0/1/2 | off(0) | off(0)"}));
  // Here the CH2 traces also carry channel 0. Only catalogue 2 numbers CH2 as channel 1.
  EXPECT_EQ(catalogueText(d.dformatCatalog[1]),
            (std::vector<std::string>{
                "CH1 Logmag, CH2 Logmag | CH1 Logmag;CH2 Logmag | CH1 Logmag/0/0/1 | CH2 Logmag/0/0/1 | off(0)",
                "CH1 VSWR, CH2 Logmag | CH1 VSWR;CH2 Logmag | CH1 VSWR/0/1/2 | CH2 Logmag/0/0/1 | off(0)",
                "CH1 Logmag, CH2 VSWR | CH1 Logmag;CH2 VSWR | CH1 Logmag/0/0/1 | CH2 VSWR/0/1/2 | off(0)"}));
  // The position in this list is what DFormatSelected_VNA stores: 0 is Custom, empty until traces
  // are composed, and 7 is the first entry on channel 1. An "Off" in the middle keeps the phase
  // trace in the third slot.
  EXPECT_EQ(
      catalogueText(d.dformatCatalog[2]),
      (std::vector<std::string>{
          "Custom | Custom | off(0) | off(0) | off(0)",
          "CH1 Logmag, CH1 Phase | CH1 Logmag;Off;CH1 Phase | CH1 Logmag/0/0/1 | off(0) | CH1 Phase/0/2/3",
          "CH1 SWR, CH1 Phase | CH1 SWR;Off;CH1 Phase | CH1 SWR/0/1/2 | off(0) | CH1 Phase/0/2/3",
          "CH1 Real, CH1 Imaginary | CH1 REAL;CH1 IMAG;Off | CH1 REAL/0/3/5 | CH1 IMAG/0/4/5 | off(0)",
          "CH1 Resistance, CH1 Reactance | CH1 R;CH1 X;Off | CH1 R/0/5/4 | CH1 X/0/6/4 | off(0)",
          "CH1 Real, CH1 Imaginary, CH1 Phase | CH1 REAL;CH1 IMAG;CH1 Phase | CH1 REAL/0/3/5 | CH1 IMAG/0/4/5 | "
          "CH1 Phase/0/2/3",
          "CH1 Resistance, CH1 Reactance, CH1 Phase | CH1 R;CH1 X;CH1 Phase | CH1 R/0/5/4 | CH1 X/0/6/4 | "
          "CH1 Phase/0/2/3",
          "CH2 Logmag, CH2 Phase | CH2 Logmag;Off;CH2 Phase | CH2 Logmag/1/0/1 | off(1) | CH2 Phase/1/2/3",
          "CH1 Logmag, CH2 Logmag, CH2 Phase | CH1 Logmag;CH2 Logmag;CH2 Phase | CH1 Logmag/0/0/1 | "
          "CH2 Logmag/1/0/1 | CH2 Phase/1/2/3",
          "CH2 Logmag, CH2 Quality Factor, CH2 Phase | CH2 Logmag;CH2 QFACTOR;CH2 Phase | CH2 Logmag/1/0/1 | "
          "CH2 QFACTOR/1/7/6 | CH2 Phase/1/2/3"}));
  EXPECT_EQ(d.dformatCount, (std::array<int32_t, 3>{2, 3, 10}));
  // ASSERT, because the lines below index both entries.
  ASSERT_EQ(d.dformatscCount, 2);
  EXPECT_EQ(d.dformatscCatalog[0].shortName, "R+L/C");
  EXPECT_EQ(d.dformatscCatalog[0].code, 100);
  EXPECT_EQ(d.dformatscCatalog[1].name, "Real+Imaginary");
  EXPECT_EQ(d.dformatscCatalog[1].shortName, "Re+Im");
  EXPECT_EQ(d.dformatscCatalog[1].code, 101);
  std::vector<std::string> tch;
  for (const dformatcfgtch& t : d.dformatTchCatalog)
    tch.push_back(t.name + "|" + t.label + "|" + std::to_string(t.channel) + "|" + std::to_string(t.quantity) + "|" +
                  std::to_string(t.unitGroup));
  // DFormatSelectedTCH1 stores an index into this list, so inserting an entry would shift saved
  // choices. "Off" must stay at 0 and carries quantity -1.
  EXPECT_EQ(tch, (std::vector<std::string>{
                     "Off|Off|0|-1|0", "CH1 Logmag|CH1 Logmag|0|0|1", "CH1 Phase|CH1 Phase|0|2|3",
                     "CH1 SWR|CH1 SWR|0|1|2", "CH1 Real|CH1 REAL|0|3|5", "CH1 Imaginary|CH1 IMAG|0|4|5",
                     "CH1 Resistance|CH1 R|0|5|4", "CH1 Reactance|CH1 X|0|6|4",
                     "CH1 Quality Factor|CH1 QFACTOR|0|7|6", "CH2 Logmag|CH2 Logmag|1|0|1",
                     "CH2 Phase|CH2 Phase|1|2|3", "CH2 Real|CH2 REAL|1|3|5", "CH2 Imaginary|CH2 IMAG|1|4|5",
                     "CH2 Quality Factor|CH2 QFACTOR|1|7|6"}));
  EXPECT_EQ(d.dformatTchCount, 14);
}

TEST(DisplayFormats, CustomComposition) {
  struct Case {
    const char* what;
    const char *t1, *t2, *t3;
    VNAPortModes modes;
    const char* names;
    const char* slot3;
    int vnaDirection, smithChannel;
  };
  // The direction follows the channel of trace 1: CH2 gives 1, CH1 gives 0. With all port modes
  // false, a trace on the other channel is turned off, as CH1 Phase is in the first row.
  const Case cases[] = {
      {"single receiver drops the other channel", "CH2 Logmag", "Off", "CH1 Phase", {}, "CH2 Logmag;Off;Off",
       "off(0)", 1, 1},
      {"RF switch keeps it; the Smith channel stays", "CH2 Logmag", "Off", "CH1 Phase", {true, false, false},
       "CH2 Logmag;Off;CH1 Phase", "CH1 Phase/0/2/3", 1, 7},
      {"dual RX keeps it too", "CH2 Logmag", "CH1 Phase", "Off", {false, true, false},
       "CH2 Logmag;CH1 Phase;Off", "off(0)", 1, 7},
      {"off second trace", "CH1 Logmag", "Off", "CH1 Real", {}, "CH1 Logmag;Off;CH1 REAL", "CH1 REAL/0/3/5", 0, 0},
      {"unknown name keeps the selection", "CH1 Phase", "nonsense", "CH1 Real", {}, "CH1 Phase;Off;CH1 REAL",
       "CH1 REAL/0/3/5", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainSettings s;
    // Entry 0 makes Custom the selected format, so the channels checked below come from the
    // composed traces.
    s.tsa().DFormatSelected_VNA = 0;
    DisplayFormats d(s);
    // 7 is no valid channel, so a 7 left afterwards proves that composition did not write the
    // field.
    d.smithChannel = 7;
    d.vnaDirection = 7;
    d.traceFormatChosen(1, c.t1, c.modes, false);
    d.traceFormatChosen(2, c.t2, c.modes, false);
    // The names are compared only after the third call, when all three traces have been chosen.
    // The final false argument rules out a restart request even though Custom is selected.
    const bool restart = d.traceFormatChosen(3, c.t3, c.modes, false);
    EXPECT_FALSE(restart);
    const dformatcfg& custom = d.dformatCatalog[2][0];
    EXPECT_EQ(custom.name, "Custom");
    EXPECT_EQ(custom.traceNames, c.names);
    EXPECT_EQ(slotText(custom.traceSlots[2]), c.slot3);
    EXPECT_EQ(d.vnaDirection, c.vnaDirection);
    EXPECT_EQ(d.smithChannel, c.smithChannel);
  }
}

TEST(DisplayFormats, CompositionAsksForARestartOnlyWhenCustomRunsAndOffTraceOneKeepsTheChannels) {
  MainSettings s;
  DisplayFormats d(s);
  s.tsa().DFormatSelected_VNA = 0;
  // A restart is requested only if both hold: the flag is true and entry 0 is selected. The next
  // call drops the flag, and the one with entry 7 drops the selection.
  EXPECT_TRUE(d.composeVNADisplayFormat({}, true));
  EXPECT_FALSE(d.composeVNADisplayFormat({}, false));
  s.tsa().DFormatSelected_VNA = 7;
  d.vnaDirection = d.smithChannel = 0;
  EXPECT_FALSE(d.composeVNADisplayFormat({}, true));
  EXPECT_EQ(d.vnaDirection, 1);  // entry 7 measures CH2
  // Trace 1 "Off" (a hostile stored choice) leaves both channels alone.
  s.tsa().DFormatSelected_VNA = 0;
  // The direction is still 1 from entry 7, so the check below would catch a reset to 0.
  s.tsa().DFormatSelectedTCH1 = 0;
  d.composeVNADisplayFormat({}, false);
  EXPECT_EQ(d.vnaDirection, 1);
  // Out-of-range stored indices read as entry 0 instead of past the catalogue.
  s.tsa().DFormatSelectedTCH1 = 255;
  s.tsa().DFormatSelected_VNA = 255;
  s.tsa().DFormatSCSelected = 99;
  d.composeVNADisplayFormat({}, false);
  EXPECT_EQ(d.currentFormat(2).name, "Custom");
  EXPECT_EQ(d.currentSmithReadout().code, 100);
}

TEST(DisplayFormats, OfferedVNAEntriesAndChannelSlots) {
  MainSettings s;
  DisplayFormats d(s);
  std::vector<int> offered;
  for (int i = 0; i < 10; ++i)
    if (DisplayFormats::vnaFormatOffered(d.dformatCatalog[2][size_t(i)], i, false)) offered.push_back(i);
  // Entry 8 is the only one that mixes CH1 and CH2 traces, and it is offered only when the last
  // argument is true.
  EXPECT_EQ(offered, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 9}));
  EXPECT_TRUE(DisplayFormats::vnaFormatOffered(d.dformatCatalog[2][8], 8, true));
  s.tsa().DFormatSelected_DCH = 2;
  // The second argument moves in steps of three per slot: 0 reads the first slot, 3 the second and
  // 6 the third, which is off in entry 2 of the two-channel catalogue.
  EXPECT_EQ(d.slotOfChannel(1, 3).label, "CH2 VSWR");
  EXPECT_EQ(d.slotOfChannel(1, 6).quantity, QuantityOff);
  EXPECT_EQ(d.slotOfChannel(1, 0).label, "CH1 Logmag");
}

TEST(DisplayFormats, ValueByQuantityCallsTheProcessorOnlyForScalarCodes) {
  VNAProc p(2, 50.0, true);
  p.setPointCount(3);
  p.setPointFrequency(1'000'000, 1);
  ASSERT_EQ(p.addReading(0, 1, 0.5, 0.5, 0, 1), 0);  // Γ = 0.5 + 0.5j on row 0, point 1
  ASSERT_EQ(p.finishPoint(0, 1, 1'000'000), 0);
  // Equal real and imaginary parts give 45 degrees. The squared magnitude is 0.25 + 0.25 = 0.5,
  // hence 10·log10(0.5), about -3.01 dB, below.
  EXPECT_NEAR(DisplayFormats::vnaValueByQuantity(p, 0, 1, QuantityPhase), 45.0, 1e-9);
  EXPECT_NEAR(DisplayFormats::vnaValueByQuantity(p, 0, 1, QuantityRe), 0.5, 1e-12);
  EXPECT_NEAR(DisplayFormats::vnaValueByQuantity(p, 0, 1, QuantityLogmag), 10 * std::log10(0.5), 1e-9);
  // -1 is the off code, 8 lies just past the last trace quantity, and 100 and 101 are the Smith
  // readout codes. They have no scalar value and must give exactly 0.
  for (int q : {-1, 8, 100, 101}) EXPECT_EQ(DisplayFormats::vnaValueByQuantity(p, 0, 1, q), 0.0);
}

}  // namespace
