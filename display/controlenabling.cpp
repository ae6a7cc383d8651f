/*
 * Turns the state of the connected devices into lists of changes that a window can replay by name,
 * without touching a window itself. onPowerOn runs the step functions that fit the Inputs, and
 * each appends to the one Out it is handed; onPowerOff takes no input and names a fixed set. The
 * two sides depend on each other: power-on often leaves alone what power-off has disabled, so a
 * control added to one side usually needs an entry on the other. Entries are not removed once
 * added, and the state lookups at the end let the last entry for a name win.
 */
#include "display/controlenabling.h"

#include <initializer_list>

namespace controlenabling {

namespace {

using Names = std::initializer_list<const char*>;

// The builder the rules write into.
struct Out {
  // Each kind of change goes to its own list, so order is kept among the enabled entries and among
  // the calls, but not between them: a call written between two on() lines keeps no trace of that
  // position.
  Changes c;
  // The names are copied into strings here, so a list written in the call may end with the call.
  // Rules pass a condition as state when false has to be recorded as an explicit disable instead
  // of leaving the control untouched.
  void on(Names names, bool state = true) {
    for (const char* n : names) c.enabled.emplace_back(n, state);
  }
  void off(Names names) { on(names, false); }
  void show(Names names, bool state = true) {
    for (const char* n : names) c.visible.emplace_back(n, state);
  }
  void press(const char* n, bool state) { c.down.emplace_back(n, state); }
  void caption(const char* n, const char* text) { c.captions.emplace_back(n, text); }
  void hint(const char* n, const char* text) { c.hints.emplace_back(n, text); }
  // Only the field name is kept; which colour it gets follows from whether onPowerOn or onPowerOff
  // built the list.
  void font(Names names) {
    for (const char* n : names) c.fonts.emplace_back(n);
  }
  void call(const char* n) { c.calls.emplace_back(n); }
};

// Power-on and power-off share these named lists, so a name added to one is switched in both
// directions. Initialise them straight from braces: an initializer_list does not own its elements,
// and the array behind it lives only as long as the object it initialised.
const Names kMarkerMonitor = {"SBMKRMonitor", "mKnobMinMM", "mKnobMaxMM", "SBMMReverse",
                              "mKnobVolumeMM", "CBMMType",   "SBMMVolFixed"};
const Names kVNACalibration = {"SBVNACALS",  "SBVNACALO",     "SBVNACALL",     "SBVNACALT",
                               "SBVNACALI",  "SBVNACALApply", "BVNACALReset",  "BVNALoadCal",
                               "BVNASaveCal", "BEditCalPVNA"};
const Names kDemodulator = {"CBTypeDMD",    "mKnobAFGainDMD", "mKnobVolumeDMD",  "mKnobIFBWDMD",
                            "mKnobAFBWDMD", "mKnobTuningDMD", "mKnobSquelchDMD", "UpDownTuningDMD"};
const Names kModulationMetering = {"RadioModulationMetering1",        "RadioModulationMetering2",
                                   "RadioModulationMeteringLedBar1",  "RadioModulationMeteringLEDBars1",
                                   "FMModulationMeteringCalbration1", "AMModulationMeteringCalbration1",
                                   "FMModulationMeteringCalibration1", "AMModulationMeteringCalibration1"};
const Names kSAMarkers = {"BMDel",         "BMSet",    "BMNext",       "BMPrev",      "mKnobPeakTH", "SBPeakFinder",
                          "SBPeakFinderH", "BSignalTrack", "SBCF2MKR", "SBAllLabels", "CBMarkersUnit"};
const Names kGrid = {"SBXGOFF", "SBYGOFF", "SBXGDots", "SBYGDots"};

// SBTrigger and SBStep get an entry either way: manualTriggerDown false with pauseDown true
// records SBTrigger off and SBStep on.
void triggerGroup(Out& o, const Inputs& in) {
  o.on({"SBManualTrigger"});
  o.on({"SBTrigger"}, in.manualTriggerDown);
  o.on({"SBSweeper", "SBPause"});
  o.on({"SBStep"}, in.pauseDown);
}

void txLevelGroup(Out& o, const Inputs& in) {
  if (in.txHasTXAtt) {
    o.on({"VrNumEditTSATXAtt"});
    o.call("updateTSATXLevelingIndicator");
    o.on({"mKnobTXTSAAtt"});
  } else {
    // Only the number field needs an explicit off. onPowerOff disables mKnobTXTSAAtt but leaves
    // this field enabled, so without this line a transmitter lacking the attenuator would show a
    // live field beside a dead knob.
    o.off({"VrNumEditTSATXAtt"});
  }
}

void stepTSA(Out& o, const Inputs& in) {
  o.on({"CBTSAUnit", "CBDFTCH1", "CBDFTCH2", "CBDFTCH3"});
  o.on(kVNACalibration);
  // The marker names from BMDel to CBMarkersUnit are also in kSAMarkers; they are repeated so that
  // markers work when the devices are TSA capable but not SA capable. If both steps run, the names
  // appear twice with the same state.
  o.on({"LMeterVNAREF", "LMeterVNATEST", "SBVNAMetersEff", "BMDel", "BMSet", "BMNext", "BMPrev", "SBAllLabels",
        "CBMarkersUnit", "PTSA"});
  // Sub-mode 1 alone enables the tab; another value records an explicit off.
  o.on({"TabSheetCh2nd"}, in.tsaSubMode == 1);
  o.on({"SBTSA", "SBTSA_P", "NumEditOffset", "mKnobOffset", "LfOffset", "LSTSAFFact", "LTTSAFFact"});
  o.call("updateTSAModePanels");
  o.on({"SBTSATHRUCalib"});
  triggerGroup(o, in);
  o.on({"LEDRXDrift"});
  o.call("setCalibStates");
  o.call("showTSAStartFreqAvailability");
  o.call("showTSAStopFreqAvailability");
  o.font({"VrNumEditTSARes"});
  if (in.rxHasRXGain) {
    o.on({"VrNumEditTSARXGain"});
    o.call("checkTSARXGainStep");
    o.on({"VrNumEditTSACh2ndRXGain"});
    o.call("checkTSACh2ndRXGainStep");
    o.on({"mKnobRXTSAGain"});
  } else {
    // Both fields come out of onPowerOff enabled, so a receiver without gain control has to switch
    // them off here, while mKnobRXTSAGain is already off.
    o.off({"VrNumEditTSARXGain", "VrNumEditTSACh2ndRXGain"});
  }
  txLevelGroup(o, in);
  o.font({"NumEditOffset"});
  o.on({"SBTXTSAOff", "SetLimit40dBcalibration1", "N40dBcalibrationparameters1", "HarmonicCalculator2", "TSA1",
        "TSA2", "CalData1", "CalibrationData1"});
  // An absent device has category -1 and so fails this test and the next. Neither needs an else
  // branch, because onPowerOff disables all these names.
  if (in.txCategory == 0)
    o.on({"HarmonicTSAIQPhasesettings1", "HarmonicTSAIQPhasesettings2", "HarmonicSWEIQPhasesettings1",
          "HarmonicSWEIQPhasesettings2", "TXDeviceIQBalanceSettings1", "TXDeviceBalanceSettings1"});
  if (in.rxCategory == 0)
    o.on({"RXDeviceBalancesettings1", "DeviceIQBalance1", "CBTSARBW", "CBTSAHRBW", "BTSARBWDefault",
          "CBTSAWindowType"});
  o.on({"Sweeper1", "Sweeper2"});
}

// Serves a generator without TSA ability: the PTSA panel and the triggers work, but no VNA
// calibration, unit or receiver gain control is enabled. It is the alternative to stepTSA, so the
// two do not run together.
void stepSweeperOnly(Out& o, const Inputs& in) {
  o.on({"PTSA"});
  triggerGroup(o, in);
  o.call("showTSAStartFreqAvailability");
  o.call("showTSAStopFreqAvailability");
  o.font({"VrNumEditTSARes"});
  // onPowerOff leaves these three enabled, and stepTSA, which would otherwise decide them, does
  // not run in this case.
  o.off({"VrNumEditTSARXGain", "VrNumEditTSACh2ndRXGain", "NumEditOffset"});
  txLevelGroup(o, in);
  if (in.txCategory == 0)
    o.on({"HarmonicSWEIQPhasesettings1", "HarmonicSWEIQPhasesettings2", "TXDeviceIQBalanceSettings1",
          "TXDeviceBalanceSettings1"});
  o.on({"Sweeper1", "Sweeper2", "LSTSAFFact", "LTTSAFFact", "SBTXTSAOff"});
}

void stepGenerator(Out& o, const Inputs& in) {
  o.on({"PGEN", "SBGEN", "SBGENTXON"});
  // Category 4 without a TX panel is the one combination that disables these. Category 4 with a
  // panel enables them, and category 0 does so whatever the panel flag says.
  o.on({"VrNumEditFGEN", "mKnobfGEN", "LKnobFMGEN"}, !(in.txCategory == 4 && !in.txHasTXPanel));
  if (in.txHasNoTXConverter) o.on({"SBGEN3rd", "SBGEN5rd", "SBGEN7rd", "SBGEN9rd"});
  // Either the enabling or the disabling pair of calls is recorded, so the modulation controls are
  // decided afresh whenever a generator is powered on.
  if (in.txHasTXModulation) {
    o.call("enableModulationControls");
    o.call("enableToneControls");
  } else {
    o.call("disableModulationControls");
    o.call("disableToneControls");
  }
  o.font({"VrNumEditFGEN", "VrNumEditFModGEN", "VrNumEditAModGEN"});
  if (in.txHasTXAtt) {
    o.on({"VrNumEditGENTXAtt"});
    o.call("updateGENTXLevelingIndicator");
    o.on({"mKnobTXGENAtt"});
  } else {
    o.off({"VrNumEditGENTXAtt"});
  }
  if (in.txCategory == 0) o.on({"TXDeviceIQBalanceSettings1", "TXDeviceBalanceSettings1"});
  o.on({"Generator1", "Generator2"});
}

void stepSpectrumAnalyzer(Out& o, const Inputs& in) {
  o.on({"WaterFall1", "WaterFall2", "Irradiance1", "Irradiance2", "SpectrumAnalyzer1", "SpectrumAnalyzer2",
        "PhosphorDisplay1", "DigitalPhosphorDisplay1", "NFGAnalyzer1", "NFGAnalyzer2"});
  o.on(kModulationMetering);
  o.on({"mKnobVF", "SBWFOn", "mKnobMRtimeSA", "SBWFWindow", "SBDPXDisplay"});
  o.call("enableEmbeddedWaterfallControls");
  o.on({"mKnobFiltersSettings", "mKnobSAEFSet"});
  o.on(kSAMarkers);
  // Categories 0 and 1 enable the button; others, such as 4, record an explicit off.
  o.on({"SBCPPSD"}, in.rxCategory == 0 || in.rxCategory == 1);
  o.on({"CBDPXSamplesext", "CBDPXResext", "SBNFStart", "LEDSYSCALMan", "LEDSYSCALAuto", "mKnobNFSmoothing", "PSA"});
  // Category 4 takes its frequency and span controls from two separate flags, so one can be
  // editable while the other is not. Other receivers leave the decision to enableSAFreqControls.
  if (in.rxCategory == 4) {
    o.on({"VrNumEditFSA", "mKnobfSA", "mKnobfSA_P", "LKnobFSA", "LKnobFSA_P"}, in.rxFreqEditable);
    o.on({"VrNumEditSpanSA", "mKnobSpan", "mKnobSampleSAOffset", "mKnobSpan_P"}, in.rxSpanEditable);
    o.on({"SBSARectWindowing"});
    // One button serves two purposes: category 4 labels it Bar Graph, category 0 labels it RWindow
    // further down, and other categories get no caption, hint or enabling from this step.
    o.hint("SBSARectWindowing", "Bar Graph/Gaussian curves");
    o.caption("LRectW", "Bar Graph");
    o.on({"mKnobSPMITime", "CBSPMCalibMode"});
  } else {
    o.call("enableSAFreqControls");
  }
  o.on({"SBSA", "SBSA_P", "SBMaxHold", "SBMinHold"});
  if (in.rxHasFullBand) {
    // The button is released at power-on so that it does not come back pressed from an earlier
    // session.
    o.press("SBFullBand", false);
    o.on({"SBFullBand"});
  }
  if (in.saProcThread) {
    // The release depends on saProcThread alone, while enabling also needs category 0: with
    // category 1 the button is released but not enabled here.
    o.press("SBZeroSpan", false);
    if (in.rxCategory == 0) o.on({"SBZeroSpan"});
  }
  if (in.rxCategory == 0) {
    if (!in.rxHarmonicFilter) o.on({"SBRemoveLOImg"});
    o.on({"SBELOF", "SBSARectWindowing"});
    o.hint("SBSARectWindowing", "FFT Rect Windowing");
    o.caption("LRectW", "RWindow");
    o.on({"SBSpanCouple"});
    o.on(kDemodulator);
    o.on({"CBZeroSpanType", "CBZeroSpanMode", "SBZSTClear"});
    // Modes 1 and 2 enable the field; mode 0 records an explicit off.
    o.on({"CBZeroSpanfDecimIF"}, in.zeroSpanMode == 1 || in.zeroSpanMode == 2);
  }
  o.on({"CBVFType", "LVF"});
  if (in.rxCategory != 4) o.on({"SBBoostST", "SBRTP"});
  o.on({"SBTriggerVideoSA", "mKnobTriggerSATH", "LVT", "LTriggerSATH"});
  o.font({"VrNumEditFSA", "VrNumEditSpanSA"});
  if (in.rxHasRXGain) {
    o.on({"VrNumEditSARXGain"});
    o.call("checkSARXGainStep");
    o.on({"mKnobRXGain"});
    if (in.rxHasRXGainMode) o.on({"CBRXGainModeSA"});
  } else {
    // As with the TSA gain fields, power-off left this one enabled, so its off must be explicit;
    // the gain knob and the mode box are already off.
    o.off({"VrNumEditSARXGain"});
  }
  if (in.rxCategory != 4) o.on({"LRBWv", "mKnobRBW", "LKnobFSA", "LSASFact"});
  if (in.rxCategory == 0) o.on({"RXDeviceBalancesettings1", "DeviceIQBalance1"});
}

void stepLogDetector(Out& o, const Inputs& in) {
  if (in.logDetector) {
    o.show({"VrNumLogDetector", "PanelTop", "LdBmLDT"});
    o.on({"VrNumLogDetector"});
    o.font({"VrNumLogDetector"});
    // The field has been enabled just above; this call then limits it when the offset cannot be
    // edited. The calibration knob does not depend on that flag.
    if (!in.detectorOffsetEditable) o.call("logDetectorReadOnly");
    o.on({"mKnobLDTCal"});
    o.call("showLDTCalFrequency");
    o.call("updatePowerMeterPanel");
  } else {
    o.show({"VrNumLogDetector", "PanelTop", "LdBmLDT"}, false);
  }
}

}  // namespace

// The steps add up: devices that are TSA, generator and SA capable get stepTSA, stepGenerator and
// stepSpectrumAnalyzer, in that order, and then the log detector step.
Changes onPowerOn(const Inputs& in) {
  Out o;
  o.on({"LXYZoom", "SBLegend", "mKnobYZoom", "BReset", "mKnobRBW_P", "mKnobRXGain_P", "mKnobSFTSA_P",
        "mKnobTFTSA_P", "mKnobResTSA_P", "SBCursors"});
  o.on({"Open1", "OpenTSAscan1", "CWKeyer1", "CWKPanel1", "Markers1", "Markers2"});
  o.call("updateToolsMenuEnabling");
  // The old style shows the lock as a released button. Otherwise LZoomDiv is shown in its place,
  // and the hidden SBZLock is set pressed, so whatever reads its down state finds the lock on.
  if (in.xyZoomOldStyle) {
    o.caption("LZReset", "ZReset");
    o.hint("BReset", "Reset X or Y Zoom");
    o.show({"SBZLock", "LZLock"});
    o.press("SBZLock", false);
    o.show({"LZoomDiv"}, false);
  } else {
    o.caption("LZReset", "TFinder");
    o.hint("BReset", "Trace Finder");
    o.show({"SBZLock", "LZLock"}, false);
    o.press("SBZLock", true);
    o.show({"LZoomDiv"});
  }
  // Without devices the result ends here: zoom, cursors and the open and marker menu items are
  // enabled, but no measuring panel, grid button or command line item.
  if (in.local) return o.c;

  o.on({"CommandLine2"});
  o.on(kMarkerMonitor);

  // The TSA step also enables the trigger group and the sweeper menu items, so it takes
  // precedence. A generator with txSpectrometer set gets stepGenerator below but no sweeper.
  if (in.tsaCapable)
    stepTSA(o, in);
  else if (in.genCapable && !in.txSpectrometer)
    stepSweeperOnly(o, in);
  if (in.genCapable) stepGenerator(o, in);
  if (in.saCapable) stepSpectrumAnalyzer(o, in);
  stepLogDetector(o, in);

  o.on({"AdvControls1", "SaveMaxHoldtable1", "ExportMinHoldtable1", "ExportTSAscan1"});
  o.on({"SBHold", "SBZLock", "LedTemp", "LedTemp_2", "LedTemp_3"});
  o.on(kGrid);
  o.call("updateCopyScanButton");
  o.call("refreshScanMemoryTraces");
  return o.c;
}

const std::vector<std::pair<std::string, std::string>>& focusPanels() {
  // Built at the first call and kept to the end of the program, so the returned reference stays
  // valid for callers.
  static const std::vector<std::pair<std::string, std::string>> k = {
      {"VrNumEditFGEN", "PGEN"},      {"VrNumEditGENTXAtt", "PGEN"},  {"VrNumEditFModGEN", "PGEN"},
      {"VrNumEditAModGEN", "PGEN"},   {"VrNumEditFSA", "PSA"},        {"VrNumEditSpanSA", "PSA"},
      {"VrNumEditSARXGain", "PSA"},   {"VrNumEditSFTSA", "PTSA"},     {"VrNumEditTFTSA", "PTSA"},
      {"VrNumEditTSARes", "PTSA"},    {"VrNumEditTSARXGain", "PTSA"}, {"VrNumEditTSATXAtt", "PTSA"},
      {"NumEditOffset", "PTSA"}};
  return k;
}

// Controls are disabled whatever was connected, since a control that was already off simply stays
// off. Some fields are left to their panel: afterwards enabledState("VrNumEditFSA") is -1, while
// PSA, its panel, is 0.
Changes onPowerOff() {
  Out o;
  // 1: menu items.
  o.off({"Markers1", "Markers2", "WaterFall1", "WaterFall2", "AdvControls1", "SetLimit40dBcalibration1",
         "N40dBcalibrationparameters1", "HarmonicTSAIQPhasesettings1", "HarmonicTSAIQPhasesettings2",
         "HarmonicSWEIQPhasesettings1", "HarmonicSWEIQPhasesettings2", "DeviceIQBalance1",
         "RXDeviceBalancesettings1", "CWKeyer1", "CWKPanel1", "SaveMaxHoldtable1", "ExportMaxHoldtable1",
         "ExportMinHoldtable1", "ExportMinHoldtable2", "ExportTSAscan1", "ExportlastcompletedTSAscan1",
         "ExportlastcompletedTSAscantoRXCorrectionTable1", "ExportlastcompletedTSAscantoRXCorrectionTable2",
         "ExportlastcompletedTSAscantoTXCorrectionTable1", "ExportlastcompletedTSAscantoTXCorrectionTable2",
         "TXDeviceIQBalanceSettings1", "TXDeviceBalanceSettings1", "Irradiance1", "Irradiance2", "CalData1",
         "CalibrationData1", "PhosphorDisplay1", "DigitalPhosphorDisplay1", "OpenTSAscan1", "Open1",
         "HarmonicCalculator2", "CommandLine2", "SpectrumAnalyzer1", "SpectrumAnalyzer2", "TSA1", "TSA2",
         "Sweeper1", "Sweeper2", "Generator1", "Generator2", "NFGAnalyzer1", "NFGAnalyzer2"});
  o.off(kModulationMetering);
  // 2: controls.
  o.off({"mKnobOffset", "LfOffset", "LSTSAFFact", "LTTSAFFact", "SBWFOn", "mKnobMinWF", "mKnobMaxWF", "SBWFInfo",
         "SBWFWindow", "SBMaxHoldPlotTimerWFInt", "LUTFilterWFInt", "SBWFResAdapt", "SBDPXDisplay"});
  o.off(kMarkerMonitor);
  o.off(kDemodulator);
  o.off({"LXYZoom"});
  o.off(kSAMarkers);
  o.off({"SBCPPSD"});
  o.off(kVNACalibration);
  o.off({"SBFullBand", "SBZeroSpan", "SBSpanCouple", "SBGEN3rd", "SBGEN5rd", "SBGEN7rd", "SBGEN9rd", "SBGENTXON",
         "LKnobFMGEN", "SBLegend", "SBMaxHold", "SBMinHold", "SBRemoveLOImg", "SBELOF", "SBBoostST",
         "SBTriggerVideoSA", "SBTriggerLineSA", "SBTriggerEXTSA", "mKnobTriggerSATH", "LVT", "LTriggerSATH",
         "mKnobTriggerSATHRange", "LVTRange", "LTriggerSATHRange", "SBSARectWindowing", "mKnobLDTCal",
         "mKnobMeterRange", "CBVFType", "LVF", "SBRTP"});
  o.call("updateToolsMenuEnabling");
  // 3, 4: the scope gives way to the log; fields leave their edit state.
  o.call("hideScope");
  o.call("moveFocusToPanels");
  // The 13 fields of focusPanels and the two added below make 15 font entries; the panel half of
  // each pair is not needed here.
  for (const auto& [field, panel] : focusPanels()) o.c.fonts.push_back(field);
  o.font({"VrNumEditTSACh2ndRXGain", "VrNumLogDetector"});
  // 5.
  o.off({"VrNumLogDetector", "PSA", "PTSA", "PGEN", "TabSheetCh2nd", "SBSA", "SBSA_P", "SBTSA", "SBTSA_P", "SBGEN",
         "SBTSACalib", "SBTSACalibM40", "SBTXTSAOff", "SBTSAEF", "SBTSACalibAvg", "SBTSATHRUCalib",
         "SBManualTrigger", "SBTrigger", "SBSweeper", "SBPause", "SBStep", "mKnobYZoom", "mKnobVF", "mKnobMRtimeSA",
         "mKnobMRtimeWF", "mKnobfSA_P", "mKnobSpan_P", "mKnobRBW_P", "mKnobRXGain_P", "mKnobSFTSA_P",
         "mKnobTFTSA_P", "mKnobResTSA_P", "mKnobSPMITime", "mKnobNFSmoothing", "mKnobFiltersSettings",
         "mKnobSAEFSet", "LKnobFSA_P", "SBHold", "BReset", "SBZLock", "CBTSAUnit", "CBDFTCH1", "CBDFTCH2",
         "CBDFTCH3", "CBTSARBW", "CBTSAHRBW", "BTSARBWDefault", "CBTSAWindowType", "SBCursors"});
  // 6.
  o.off({"LedTemp", "LedTemp_2", "LedTemp_3", "LEDRXDrift"});
  o.call("resetTemperatureLeds");
  o.call("setRXDriftStatusOff");
  // 7, 8, 9.
  o.call("updateCopyScanButton");
  o.call("refreshScanMemoryTraces");
  o.call("resetCalibrationLabels");
  // The same two calls that stepGenerator makes for a transmitter without modulation.
  o.call("disableModulationControls");
  o.call("disableToneControls");
  // 10: the fields keep their own flag on (they come back with their panel).
  o.on({"VrNumEditFModGEN", "VrNumEditAModGEN", "NumEditOffset", "VrNumEditTSARXGain", "VrNumEditTSACh2ndRXGain",
        "VrNumEditTSATXAtt", "VrNumEditGENTXAtt", "VrNumEditSARXGain"});
  // These knobs go off although the matching number fields were just kept on. The explicit off
  // branches in the power-on steps rely on this split.
  o.off({"mKnobRXTSAGain", "mKnobTXTSAAtt", "mKnobTXGENAtt", "mKnobRXGain", "CBRXGainModeSA"});
  // 11.
  o.call("resetSAControlSet");
  o.off({"LRBWv", "mKnobRBW", "LKnobFSA", "LSASFact"});
  // PanelTop returns only through stepLogDetector with logDetector set; onPowerOn has no entry
  // that shows PanelNF.
  o.show({"PanelTop", "PanelNF"}, false);
  // 12.
  o.off(kGrid);
  o.off({"CBDPXSamplesext", "CBDPXResext", "CBSPMCalibMode", "SBCALSYSOFF", "SBCALSYSON", "SBDUTOFF", "SBDUTON",
         "SBCALSYSAUTO", "SBNFStart", "LEDSYSCALMan", "LEDSYSCALAuto", "CBZeroSpanType", "CBZeroSpanMode",
         "SBZSTClear", "CBZeroSpanfDecimIF", "LMeterVNAREF", "LMeterVNATEST", "SBVNAMetersEff"});
  return o.c;
}

namespace {
template <class V>
int lastState(const std::vector<std::pair<std::string, bool>>& list, const V& name) {
  // -1 keeps a name no rule touched apart from one that was switched off. The loop does not stop
  // at a match, because a later entry overrides an earlier one: on followed by off gives 0.
  int r = -1;
  for (const auto& [n, v] : list)
    if (n == name) r = v ? 1 : 0;
  return r;
}
std::string lastText(const std::vector<std::pair<std::string, std::string>>& list, const std::string& name) {
  // An empty result can mean no entry or an entry with empty text; the two cannot be told apart
  // here.
  std::string r;
  for (const auto& [n, v] : list)
    if (n == name) r = v;
  return r;
}
}  // namespace

int Changes::enabledState(const std::string& name) const { return lastState(enabled, name); }
int Changes::visibleState(const std::string& name) const { return lastState(visible, name); }
int Changes::downState(const std::string& name) const { return lastState(down, name); }
std::string Changes::caption(const std::string& name) const { return lastText(captions, name); }
std::string Changes::hint(const std::string& name) const { return lastText(hints, name); }
bool Changes::called(const std::string& name) const {
  // The first match settles it, as neither the order nor the number of calls matters to this
  // question.
  for (const auto& n : calls)
    if (n == name) return true;
  return false;
}

}  // namespace controlenabling
