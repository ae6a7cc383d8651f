// The controls the devices can serve: device flags in, enabled controls,
// visibility, captions and hints out, at power-on and at power-off.
#include "display/controlenabling.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace controlenabling;

namespace {

// A single radio serving RX and TX with a tracking generator.
Inputs radio() {
  // Baseline that the case table copies and then alters, so a flag changed here shifts the
  // expected results of every case built from it. Both categories are 0 and all three capabilities
  // are on, which is why the unmodified radio gets PTSA, PGEN and PSA enabled together.
  Inputs in;
  in.saCapable = in.tsaCapable = in.genCapable = true;
  in.rxCategory = in.txCategory = 0;
  in.rxHasRXGain = in.rxHasRXGainMode = in.rxHasFullBand = true;
  in.rxFreqEditable = in.rxSpanEditable = true;
  in.txHasTXAtt = in.txHasTXModulation = in.txHasNoTXConverter = in.txHasTXPanel = true;
  in.saProcThread = true;
  return in;
}

// One row of the power-on table. The lists are partial: a control that is not named in them is not
// checked, so an empty list means nothing is asserted, not that nothing changes.
struct Case {
  const char* what;
  Inputs in;
  // name → 1 enabled, 0 disabled, -1 left alone.
  std::vector<std::pair<std::string, int>> enabled;
  // Uses the same numbers as the enabled list, compared against visibleState().
  std::vector<std::pair<std::string, int>> visible;
  std::vector<std::pair<std::string, std::string>> captions;
  std::vector<std::pair<std::string, std::string>> hints;
};

// Feeds both tests: the first compares the listed expectations, the second uses just the inputs
// and looks up what power-on enabled. A new device added here is therefore checked for power-off
// as well.
std::vector<Case> powerOnCases() {
  std::vector<Case> v;

  Inputs r = radio();
  v.push_back({"radio as RX and TX",
               r,
               {{"PTSA", 1}, {"SBTSA", 1}, {"PGEN", 1}, {"PSA", 1}, {"SBZeroSpan", 1}, {"TabSheetCh2nd", 0},
                {"SBSpanCouple", 1}, {"SBGEN3rd", 1}, {"VrNumEditTSATXAtt", 1}, {"SBStep", 0}, {"mKnobRBW", 1},
                {"CBTSARBW", 1}, {"TSA1", 1}, {"Sweeper1", 1}, {"Generator1", 1}, {"SBCursors", 1},
                {"CommandLine2", 1}, {"VrNumLogDetector", -1}},
               {{"VrNumLogDetector", 0}, {"SBZLock", 0}, {"LZoomDiv", 1}},
               {{"LZReset", "TFinder"}, {"LRectW", "RWindow"}},
               {{"BReset", "Trace Finder"}, {"SBSARectWindowing", "FFT Rect Windowing"}}});

  // Three flags change at once, so this case pins their joint result. Against the plain radio,
  // TabSheetCh2nd and SBStep go from 0 to 1, SBZLock becomes visible, LZoomDiv hides, and the
  // LZReset caption switches from TFinder to ZReset.
  Inputs twoCh = radio();
  twoCh.tsaSubMode = 1;
  twoCh.pauseDown = true;
  twoCh.xyZoomOldStyle = true;
  v.push_back({"2-channel TSA, paused, old zoom tools",
               twoCh,
               {{"TabSheetCh2nd", 1}, {"SBStep", 1}},
               {{"SBZLock", 1}, {"LZoomDiv", 0}},
               {{"LZReset", "ZReset"}},
               {{"BReset", "Reset X or Y Zoom"}}});

  // Without a tracking generator the radio only sweeps.
  Inputs sweeper = radio();
  // genCapable stays true, so the PTSA panel still opens, but with SBSweeper and Sweeper1 in place
  // of SBTSA and TSA1. The latter pair expects -1, not 0: power-on must leave them untouched
  // rather than disable them.
  sweeper.tsaCapable = false;
  v.push_back({"sweeper only",
               sweeper,
               {{"PTSA", 1}, {"SBTSA", -1}, {"SBSweeper", 1}, {"NumEditOffset", 0}, {"VrNumEditTSARXGain", 0},
                {"TSA1", -1}, {"CBDFTCH1", -1}, {"Sweeper1", 1}, {"PGEN", 1}, {"PSA", 1}},
               {},
               {},
               {}});

  // Starts from plain Inputs instead of radio(), so flags not set below keep their defaults. With
  // saCapable not set, PSA and SBSA are expected to be left alone while the generator side is
  // enabled.
  Inputs synth;
  synth.genCapable = true;
  synth.txCategory = 3;
  synth.rxCategory = 2;
  synth.logDetector = true;
  synth.detectorOffsetEditable = true;
  v.push_back({"synthesizer with a log detector",
               synth,
               {{"PTSA", 1}, {"SBTSA", -1}, {"SBSweeper", 1}, {"PGEN", 1}, {"VrNumEditGENTXAtt", 0}, {"PSA", -1},
                {"SBSA", -1}, {"SBGEN3rd", -1}, {"VrNumLogDetector", 1}, {"mKnobLDTCal", 1}},
               {{"VrNumLogDetector", 1}, {"PanelTop", 1}, {"LdBmLDT", 1}},
               {},
               {}});

  Inputs spectrometer = radio();
  spectrometer.tsaCapable = spectrometer.genCapable = false;
  spectrometer.rxCategory = 4;
  // Frequency and span are separate permissions: with this one off, VrNumEditFSA and mKnobfSA must
  // be disabled, while VrNumEditSpanSA stays enabled because rxSpanEditable is still true from
  // radio().
  spectrometer.rxFreqEditable = false;
  spectrometer.txCategory = -1;
  v.push_back({"spectrometer",
               spectrometer,
               {{"PSA", 1}, {"VrNumEditFSA", 0}, {"mKnobfSA", 0}, {"VrNumEditSpanSA", 1}, {"mKnobRBW", -1},
                {"SBBoostST", -1}, {"SBCPPSD", 0}, {"SBZeroSpan", -1}, {"mKnobSPMITime", 1}, {"PTSA", -1},
                {"PGEN", -1}},
               {},
               {{"LRectW", "Bar Graph"}},
               {{"SBSARectWindowing", "Bar Graph/Gaussian curves"}}});

  // Has the same capabilities as the sweeper case, yet PTSA goes from 1 to -1 once txCategory is 4
  // and txSpectrometer is set. PGEN still opens, with its frequency controls disabled.
  Inputs light = radio();
  light.tsaCapable = false;
  light.txCategory = 4;
  light.txSpectrometer = true;
  light.txHasTXPanel = false;
  v.push_back({"light source without a TX panel",
               light,
               {{"PTSA", -1}, {"PGEN", 1}, {"VrNumEditFGEN", 0}, {"mKnobfGEN", 0}, {"LKnobFMGEN", 0}},
               {},
               {},
               {}});

  Inputs local = radio();
  // The capabilities from radio() remain true here, so the -1 expected for PTSA, PSA and PGEN
  // shows that local mode takes precedence over them.
  local.local = true;
  v.push_back({"local mode",
               local,
               {{"SBCursors", 1}, {"Open1", 1}, {"CommandLine2", -1}, {"PTSA", -1}, {"PSA", -1}, {"PGEN", -1}},
               {{"SBZLock", 0}},
               {{"LZReset", "TFinder"}},
               {}});
  return v;
}

TEST(ControlEnabling, PowerOnByDevice) {
  for (const Case& c : powerOnCases()) {
    const Changes ch = onPowerOn(c.in);
    // A control that onPowerOn() did not mention reads back as -1, so the table can tell an
    // explicit disable from no change.
    for (const auto& [name, state] : c.enabled) EXPECT_EQ(ch.enabledState(name), state) << c.what << ": " << name;
    for (const auto& [name, state] : c.visible) EXPECT_EQ(ch.visibleState(name), state) << c.what << ": " << name;
    for (const auto& [name, text] : c.captions) EXPECT_EQ(ch.caption(name), text) << c.what << ": " << name;
    for (const auto& [name, text] : c.hints) EXPECT_EQ(ch.hint(name), text) << c.what << ": " << name;
  }
}

// Everything a power-on may enable ends disabled, except the fields that
// keep their own flag inside their disabled panels.
TEST(ControlEnabling, PowerOffUndoesEveryPowerOn) {
  // Takes no inputs, so this single result has to fit whatever device was powered on before.
  const Changes off = onPowerOff();
  // For these names power-off must record 1, if it records anything. Adding a name reverses the
  // expectation below, so it belongs here only if its containing panel is disabled.
  const std::vector<std::string> ownFlag = {"VrNumEditFModGEN",   "VrNumEditAModGEN",        "NumEditOffset",
                                            "VrNumEditTSARXGain", "VrNumEditTSACh2ndRXGain", "VrNumEditTSATXAtt",
                                            "VrNumEditGENTXAtt",  "VrNumEditSARXGain"};
  auto keepsOwnFlag = [&](const std::string& n) {
    for (const auto& o : ownFlag)
      if (o == n) return true;
    return false;
  };
  for (const Case& c : powerOnCases())
    for (const auto& [name, state] : onPowerOn(c.in).enabled) {
      // Controls that power-on itself disabled have nothing to undo.
      if (!state) continue;
      const int after = off.enabledState(name);
      // Controls inside a disabled panel may stay as they are.
      if (after == -1) continue;
      EXPECT_EQ(after, keepsOwnFlag(name) ? 1 : 0) << c.what << ": " << name;
    }
  // The loop above accepts -1, so a panel that power-off forgot would pass it unnoticed. Naming
  // the panels here demands an explicit 0, which the skipped inner controls rely on.
  for (const char* panel : {"PSA", "PTSA", "PGEN", "SBTSA", "SBGEN", "SBSA", "SBSweeper", "Sweeper1", "TSA1"})
    EXPECT_EQ(off.enabledState(panel), 0) << panel;
  EXPECT_EQ(off.visibleState("PanelTop"), 0);
  EXPECT_TRUE(off.called("moveFocusToPanels"));
}

}  // namespace
