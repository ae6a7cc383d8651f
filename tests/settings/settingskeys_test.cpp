/*
 * Checks the table of settings keys against a second, hand-written copy, then the helpers that
 * work on loaded values. In the first five tests each group's expected rows go through checkGroup,
 * which pairs them by position with the entries of that group in mainKeys() and compares the
 * traits and the computed default. The later tests cover what a group cannot show: totals and
 * lookup over the whole table, defaults computed from other settings, narrowing conversions, and
 * the limits a loaded value must meet. The tests share no state, since each one builds its own
 * MainSettings where it needs one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_tsa.h"
#include "settings/settingskeys.h"

// Every key of each group as the program must know it: name, type, default,
// whether the save writes it and the block of the load that reads it, in
// reading order. Defaults: "{settings}" and "{documents}" stand for the
// folders; "=..." marks a default made of other keys (checked elsewhere).

using namespace mvkey;

namespace {

// One expected key, written as plain text so that a table row reads like the settings themselves
// and a failure prints words, not enum numbers. The rows repeat what the key table says on
// purpose: a change there has to be made here too, or the test of its group fails.
struct Row {
  const char* name;
  const char* type;
  // Expected default in text form, read by checkGroup according to the key's own type: as a number
  // through strtod, as the word "true" for a Bool, as exact text for a String. A leading "=" means
  // that only the derived flag is compared and the rest of the text serves the reader.
  const char* def;
  // Follows the block with three exceptions: W rows are saved and Alt rows are not, while Main
  // rows are saved except RXOffset, TXOffset and harmonicLevelC, which are read but not written
  // back.
  bool saved;
  // Must be one of the texts that blockName returns. Inside each group the rows run Main, then W,
  // then Alt.
  const char* block;
};

// Turns the enum into the word used in the rows. The switch has no default branch, so a compiler
// that warns about unhandled enum values can point here when a type is added.
const char* typeName(KeyType t) {
  switch (t) {
    case KeyType::String: return "String";
    case KeyType::Int: return "Int";
    case KeyType::Bool: return "Bool";
    case KeyType::Double: return "Double";
    case KeyType::Int64: return "Int64";
    case KeyType::Int16: return "Int16";
  }
  // Reached just for a value without a case above. No row uses "?" as its type, so such a key
  // fails its comparison and does not slip through.
  return "?";
}

// Whatever is neither Main nor W is named Alt, so a fourth block would need its own name here
// before the rows could tell it apart.
const char* blockName(Block b) { return b == Block::Main ? "Main" : b == Block::W ? "W" : "Alt"; }

// Compares one group with its rows. It first gathers the group's keys in table order, then walks
// both lists with one index, so position carries the pairing and names are compared, not searched.
// A key inserted in the middle without its row stops at the size check; two swapped keys show up
// as name mismatches at both places.
void checkGroup(Group g, const std::vector<Row>& rows) {
  // Holds pointers into the list behind mainKeys(), so that list has to stay alive and unmoved
  // until the loop below has finished.
  std::vector<const KeyDef*> keys;
  for (const KeyDef& k : mainKeys())
    if (k.group == g) keys.push_back(&k);
  // Must be an ASSERT, because the loop indexes keys with the row number and would run past the
  // end if there were fewer keys than rows. The ASSERT leaves just this function, which is why the
  // function returns void and why it is the last thing each caller does.
  ASSERT_EQ(keys.size(), rows.size());
  const DefaultFolders folders{"/S/", "/D/"};
  // Left in its initial state: defaultValue takes the settings as an argument, but the rows that
  // depend on them are marked with "=" and skipped before it is called.
  MainSettings s;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const KeyDef& k = *keys[i];
    // Adds the row's name to each failure inside this pass; without it a failed flag or block
    // comparison would not say which key it belongs to.
    SCOPED_TRACE(r.name);
    // The STREQ form compares characters. Both sides are char pointers, so a plain EXPECT_EQ would
    // compare addresses and could fail for equal names.
    EXPECT_STREQ(k.name, r.name);
    EXPECT_STREQ(typeName(k.type), r.type);
    EXPECT_EQ(k.saved, r.saved);
    EXPECT_STREQ(blockName(k.block), r.block);
    std::string def = r.def;
    // Searching backwards from position 0 can match only at the very start, so this reads as
    // "starts with". An empty default finds nothing and counts as not derived. The check works
    // both ways: a derived key without "=" in its row fails, and so does a plain key that has one.
    EXPECT_EQ(k.derived, def.rfind("=", 0) == 0);
    // A derived key's row holds a formula in words, which cannot be compared with a value. The
    // numbers are checked in DefaultsMadeOfOtherKeys.
    if (k.derived) continue;
    // The branches below choose the alternative to read from the key's own type, not the row's,
    // because std::get throws when the value holds another alternative. A wrong type in a row is
    // therefore reported above and the value can still be read.
    const KeyValue v = k.defaultValue(s, folders);
    if (k.type == KeyType::String) {
      // The marker is 10 characters long, so "{settings}CurveCorrTX.ini" becomes
      // "/S/CurveCorrTX.ini". The number has to change together with the marker's spelling.
      if (def.rfind("{settings}", 0) == 0) def = "/S/" + def.substr(10);
      // Here the marker has 11 characters: "{documents}Export" becomes "/D/Export". A default
      // already rewritten by the line above starts with "/S/" and cannot match again.
      if (def.rfind("{documents}", 0) == 0) def = "/D/" + def.substr(11);
      EXPECT_EQ(std::get<std::string>(v), def);
    } else if (k.type == KeyType::Bool) {
      EXPECT_EQ(std::get<bool>(v), def == "true");
    } else {
      // One comparison serves Int, Int64, Int16 and Double: both texts are parsed to double, so
      // differences in notation such as "1" against "1.0" do not matter. The whole numbers in the
      // rows, up to 6001000000, are far below the point where a double loses exactness. Fractions
      // such as 0.0001 need valueText to write enough digits to parse back to the same double.
      EXPECT_EQ(std::strtod(valueText(v).c_str(), nullptr), std::strtod(def.c_str(), nullptr));
    }
  }
}

}  // namespace

// 111 rows: 92 Main, 1 W and 18 Alt. The two rows subModel_LORX and subModel_LOTX default to 36,
// and their ref_frequency rows to 25000000, which is the same figure that defaultRefFrequency(36)
// gives in a later test, so the two places have to change together.
TEST(SettingsKeys, FrameDevicesAndConverters) {
  checkGroup(Group::Frame, {
      {"WA_iio_channel_attr_write_double", "Bool", "false", true, "Main"},
      {"toolbarType", "Int", "0", true, "Main"},
      {"multdevices", "Int", "0", true, "Main"},
      {"deviceDesc_1", "String", "", true, "Main"},
      {"deviceDesc_2", "String", "", true, "Main"},
      {"deviceDesc_3", "String", "", true, "Main"},
      {"ConsoleUserC_1", "String", "", true, "Main"},
      {"ConsolePwC_1", "String", "", true, "Main"},
      {"ConsoleUserC_2", "String", "", true, "Main"},
      {"ConsoleUserC_3", "String", "", true, "Main"},
      {"ConsolePwC_2", "String", "", true, "Main"},
      {"ConsolePwC_3", "String", "", true, "Main"},
      {"disciplineXOTX", "Bool", "false", true, "Main"},
      {"sdrdevModel", "Int", "0", true, "Main"},
      {"sdrdevModel_2", "Int", "0", true, "Main"},
      {"sdrdevModel_3", "Int", "0", true, "Main"},
      {"fOffsetRX", "Int64", "0", true, "Main"},
      {"fOffsetRX_2", "Int64", "0", true, "Main"},
      {"fOffsetRX_3", "Int64", "0", true, "Main"},
      {"fOffsetTX", "Int64", "0", true, "Main"},
      {"fOffsetTX_2", "Int64", "0", true, "Main"},
      {"fOffsetTX_3", "Int64", "0", true, "Main"},
      {"realTimeDev1", "Bool", "true", true, "Main"},
      {"calibAutoDev1", "Bool", "false", true, "Main"},
      {"calibAutoDev2", "Bool", "false", true, "Main"},
      {"LDTCalFrequency", "Int64", "100000000", true, "Main"},
      {"SBITool", "Bool", "true", true, "Main"},
      {"SBToolbar", "Bool", "true", true, "Main"},
      {"SAHarmonicMode", "Bool", "false", true, "Main"},
      {"mainWindowFontSizeR", "Int", "0", true, "Main"},
      {"ConverterUnit", "Int", "1", true, "Main"},
      {"DefaultRXCh", "Int", "1", true, "Main"},
      {"DefaultTXCh", "Int", "1", true, "Main"},
      {"DefaultTXCh_2", "Int", "1", true, "Main"},
      {"PTSCVType", "Int", "0", true, "Main"},
      {"PTSCVType_2", "Int", "0", true, "Main"},
      {"PTSCVType_3", "Int", "0", true, "Main"},
      {"rPanel3Close", "Bool", "false", true, "Main"},
      {"MainMenuEnabled", "Bool", "true", true, "Main"},
      {"rfPOWERON", "Bool", "false", true, "Main"},
      {"rfSSA", "Bool", "false", true, "Main"},
      {"rfSTSA", "Bool", "false", true, "Main"},
      {"rfSSWE", "Bool", "false", true, "Main"},
      {"rfSGEN", "Bool", "false", true, "Main"},
      {"rfMinimized", "Bool", "false", true, "Main"},
      {"rWTop", "Int", "114", true, "Main"},
      {"rWLeft", "Int", "199", true, "Main"},
      {"rWHeight", "Int", "682", true, "Main"},
      {"rWWidth", "Int", "1032", true, "Main"},
      {"rWState", "Int", "0", true, "Main"},
      {"rAppMinTaskBar", "Bool", "false", true, "Main"},
      {"rWSPSRestore", "Bool", "false", true, "Main"},
      {"GestureEnabled", "Bool", "true", true, "Main"},
      {"GestureReversed", "Bool", "false", true, "Main"},
      {"directSamplingMode", "Int", "0", true, "Main"},
      {"MaxRxSamplingRateDev1Enabled", "Bool", "false", true, "Main"},
      {"GPIBClear", "Bool", "true", true, "Main"},
      {"GPIBClearDev2", "Bool", "true", true, "Main"},
      {"noiseinjectenable", "Bool", "true", true, "Main"},
      {"EXTRXMixerDev1", "Bool", "false", true, "Main"},
      {"EXTTXMixerDev1", "Bool", "false", true, "Main"},
      {"EXTTXMixerDev2", "Bool", "false", true, "Main"},
      {"subModel_LORX", "Int", "36", true, "Main"},
      {"deviceDesc_LORX", "String", "", true, "Main"},
      {"ConnectionStringOverride_LORX", "String", "", true, "Main"},
      {"ref_frequency_LORX", "Int64", "25000000", true, "Main"},
      {"Hz_corr_LORX", "Int", "0", true, "Main"},
      {"IFFreq_LORX", "Int64", "100000000", true, "Main"},
      {"hfactor_LORX", "Int", "1", true, "Main"},
      {"txAtt_LORX", "Double", "0", true, "Main"},
      {"upconversion_LORX", "Bool", "false", true, "Main"},
      {"FixedLO_LORX", "Bool", "false", true, "Main"},
      {"FixedLOFrequency_LORX", "Int64", "100000000", true, "Main"},
      {"IFBandwidth_LORX", "Int64", "100000000", true, "Main"},
      {"IFNegative_LORX", "Bool", "false", true, "Main"},
      {"subModel_LOTX", "Int", "36", true, "Main"},
      {"deviceDesc_LOTX", "String", "", true, "Main"},
      {"ConnectionStringOverride_LOTX", "String", "", true, "Main"},
      {"ref_frequency_LOTX", "Int64", "25000000", true, "Main"},
      {"Hz_corr_LOTX", "Int", "0", true, "Main"},
      {"RFFreq_LOTX", "Int64", "100000000", true, "Main"},
      {"hfactor_LOTX", "Int", "1", true, "Main"},
      {"txAtt_LOTX", "Double", "0", true, "Main"},
      {"upconversion_LOTX", "Bool", "false", true, "Main"},
      {"FixedLO_LOTX", "Bool", "false", true, "Main"},
      {"FixedLOFrequency_LOTX", "Int64", "100000000", true, "Main"},
      {"IFBandwidth_LOTX", "Int64", "100000000", true, "Main"},
      {"shared_LORXTX", "Bool", "false", true, "Main"},
      {"TXMultiplier", "Int", "1", true, "Main"},
      {"TXMultiplier_2", "Int", "1", true, "Main"},
      {"PathNameHFACTOREXTTXMIXERTAB", "String", "", true, "Main"},
      {"PathNameHFACTOREXTRXMIXERTAB", "String", "", true, "Main"},
      {"maxdeltaTemp", "Double", "1", true, "W"},
      {"offsetTuningCorrectionFactor", "Double", "2", false, "Alt"},
      {"SDRPlayServiceName", "String", "SDRplayAPIService", false, "Alt"},
      {"corrdBLOTX", "Bool", "true", false, "Alt"},
      {"MINConverterValue", "Int64", "-93000000", false, "Alt"},
      {"MAXConverterValue", "Int64", "93000000", false, "Alt"},
      {"corrdBLORX", "Bool", "true", false, "Alt"},
      {"tdeltaTemp", "Int", "60", false, "Alt"},
      {"countdeltaTemp", "Int", "3", false, "Alt"},
      {"deltaErrTemp", "Double", "5", false, "Alt"},
      {"SleepBeforeClose", "Int", "1000", false, "Alt"},
      {"ConsoleUser", "String", "root", false, "Alt"},
      {"ConsolePw", "String", "kestru", false, "Alt"},
      {"dBFloorMultDevice", "Double", "-70", false, "Alt"},
      {"mindBXOCorrection", "Double", "-60", false, "Alt"},
      {"mindBXOCorrectionF", "Double", "-30", false, "Alt"},
      {"HzStepXOCorrectionL", "Int", "10", false, "Alt"},
      {"minDriftXOCorrection", "Int", "500", false, "Alt"},
      {"fcorrXODiv", "Double", "10", false, "Alt"},
  });
}

// 161 rows: 126 Main, none in W and 35 Alt. It has the only two Int16 keys, dpxphogrd and
// maxdpxHits. The last rows include two derived keys, genericMinValuedBm and genericMaxValuedBm,
// whose source outOfScaledB belongs to the IO group, so a default may reach across groups.
TEST(SettingsKeys, SAAcquisitionAndDisplay) {
  checkGroup(Group::SA, {
      {"SASubRXGain", "Bool", "true", true, "Main"},
      {"clChSA", "Int", "16776960", true, "Main"},
      {"clChMaxHoldSA", "Int", "255", true, "Main"},
      {"clChMinHoldSA", "Int", "32768", true, "Main"},
      {"clChActTSA", "Int", "16776960", true, "Main"},
      {"clChOldTSA", "Int", "16777215", true, "Main"},
      {"FFTSizeSA", "Int", "1024", true, "Main"},
      {"RXGainModeSA", "Int", "0", true, "Main"},
      {"fRXCalibSA", "Bool", "true", true, "Main"},
      {"clMarkerSA", "Int", "65535", true, "Main"},
      {"fCampLimitSA", "Int64", "3125001", true, "Main"},
      {"MaxFFTSizeSA", "Int", "65536", true, "Main"},
      {"clMarkerTSA", "Int", "65535", true, "Main"},
      {"clChCopyTSA", "Int", "65280", true, "Main"},
      {"rnVF", "Int", "1", true, "Main"},
      {"RemoveSALOImage", "Bool", "false", true, "Main"},
      {"clPeakMarkerSA", "Int", "16711935", true, "Main"},
      {"WFON", "Bool", "false", true, "Main"},
      {"minWF", "Double", "-100", true, "Main"},
      {"maxWF", "Double", "10", true, "Main"},
      {"WFInfoView", "Int", "0", true, "Main"},
      {"boostSA", "Bool", "true", true, "Main"},
      {"timerOverlapFactorSA", "Int", "10", true, "Main"},
      {"useVrSAThread", "Bool", "true", true, "Main"},
      {"triggerSATH", "Int", "0", true, "Main"},
      {"SDON", "Bool", "true", true, "Main"},
      {"triggerLFSATH", "Int", "0", true, "Main"},
      {"triggerLineExtReq", "Int", "0", true, "Main"},
      {"SSAUseEXTSweep", "Bool", "true", true, "Main"},
      {"ScopeclWhite", "Bool", "false", true, "Main"},
      {"fupdateMarkerSASync", "Bool", "true", true, "Main"},
      {"RXHarmonicFilter", "Bool", "false", true, "Main"},
      {"RXHFDiscriminatorLevel", "Double", "0.5", true, "Main"},
      {"SpanCoupled", "Bool", "true", true, "Main"},
      {"SAXScaleMode", "Int", "1", true, "Main"},
      {"XAxisScalePrec", "Int", "3", true, "Main"},
      {"VLinesON", "Bool", "true", true, "Main"},
      {"HLinesON", "Bool", "true", true, "Main"},
      {"VLinesDots", "Bool", "true", true, "Main"},
      {"HLinesDots", "Bool", "true", true, "Main"},
      {"minUpdateTimeFW", "Int", "100", true, "Main"},
      {"minUpdateTimeSAScope", "Int", "100", true, "Main"},
      {"clCh2ndActTSA", "Int", "-2147483635", true, "Main"},
      {"clCh2ndOldTSA", "Int", "15780518", true, "Main"},
      {"clCh2ndMarkerTSA", "Int", "15780518", true, "Main"},
      {"clCh2ndCopyTSA", "Int", "255", true, "Main"},
      {"clCh3rdActTSA", "Int", "8388736", true, "Main"},
      {"clCh3rdOldTSA", "Int", "16711935", true, "Main"},
      {"clCh3rdMarkerTSA", "Int", "16711935", true, "Main"},
      {"clCh3rdCopyTSA", "Int", "255", true, "Main"},
      {"rVFSync", "Bool", "false", true, "Main"},
      {"rscopePersistent", "Bool", "false", true, "Main"},
      {"VTType", "Int", "0", true, "Main"},
      {"WFSelected", "Int", "0", true, "Main"},
      {"WFInfoViewext", "Int", "0", true, "Main"},
      {"WFSamplesext", "Int", "256", true, "Main"},
      {"minWFext", "Double", "-100", true, "Main"},
      {"maxWFext", "Double", "10", true, "Main"},
      {"minUpdateTimeFWext", "Int", "100", true, "Main"},
      {"WFResext", "Int", "8192", true, "Main"},
      {"rWFTop", "Int", "200", true, "Main"},
      {"rWFLeft", "Int", "785", true, "Main"},
      {"rWFHeight", "Int", "440", true, "Main"},
      {"rWFWidth", "Int", "590", true, "Main"},
      {"WFResAdaptext", "Bool", "true", true, "Main"},
      {"MaxHoldPlotTimerWFExt", "Bool", "false", true, "Main"},
      {"MaxHoldPlotTimerWFInt", "Bool", "false", true, "Main"},
      {"UpdatePlotTypeWFInt", "Int", "0", true, "Main"},
      {"UpdatePlotTypeWFExt", "Int", "0", true, "Main"},
      {"rWFHeightint", "Int", "100", true, "Main"},
      {"WFResAdaptint", "Bool", "true", true, "Main"},
      {"WFIntDynRes", "Bool", "false", true, "Main"},
      {"WFExtMenuPanelAutoHide", "Bool", "false", true, "Main"},
      {"SAResourceMonitor", "Bool", "true", true, "Main"},
      {"VFType", "Int", "0", true, "Main"},
      {"VFSmoothingAttack", "Double", "0.2", true, "Main"},
      {"VFSmoothingAttackWindow", "Double", "100", true, "Main"},
      {"VFSmoothingDecay", "Double", "0.2", true, "Main"},
      {"VFSmoothingDecayWindow", "Double", "100", true, "Main"},
      {"rSAProcThread", "Bool", "true", true, "Main"},
      {"DPXDisplay", "Bool", "false", true, "Main"},
      {"ndpxcamp", "Int", "64", true, "Main"},
      {"maxdpxwdB", "Double", "0", true, "Main"},
      {"mindpxwdB", "Double", "-90", true, "Main"},
      {"dpxphogrd", "Int16", "20", true, "Main"},
      {"dpxpholifetime", "Int", "50", true, "Main"},
      {"DPXResAdaptext", "Bool", "false", true, "Main"},
      {"DPXResext", "Int", "1024", true, "Main"},
      {"maxdpxHits", "Int16", "20", true, "Main"},
      {"minWFSPM", "Double", "0", true, "Main"},
      {"maxWFSPM", "Double", "100", true, "Main"},
      {"minWFextSPM", "Double", "0", true, "Main"},
      {"maxWFextSPM", "Double", "100", true, "Main"},
      {"mindpxwdBSPM", "Double", "0", true, "Main"},
      {"maxdpxwdBSPM", "Double", "100", true, "Main"},
      {"SPMIntegrationTime", "Double", "56", true, "Main"},
      {"XZoomingMin", "Double", "-1", true, "Main"},
      {"XZoomingMax", "Double", "-1", true, "Main"},
      {"YZoomingMin", "Double", "-1", true, "Main"},
      {"YZoomingMax", "Double", "-1", true, "Main"},
      {"XYZoomSteps", "Int", "0", true, "Main"},
      {"XYZoomOldStyle", "Bool", "false", true, "Main"},
      {"triggerSATHFFT", "Double", "-30", true, "Main"},
      {"VTTypeZS", "Int", "0", true, "Main"},
      {"XZoomingMinTSA", "Double", "-1", true, "Main"},
      {"XZoomingMaxTSA", "Double", "-1", true, "Main"},
      {"YZoomingMinTSA", "Double", "-1", true, "Main"},
      {"YZoomingMaxTSA", "Double", "-1", true, "Main"},
      {"XMinTickValueSA", "Double", "-1", true, "Main"},
      {"XMaxTickValueSA", "Double", "-1", true, "Main"},
      {"XMinTickValueTSA", "Double", "-1", true, "Main"},
      {"XMaxTickValueTSA", "Double", "-1", true, "Main"},
      {"ZeroSpanNBin", "Int", "1", true, "Main"},
      {"ZStimebase", "Double", "10", true, "Main"},
      {"VFDeepSmoothing", "Double", "0.01", true, "Main"},
      {"FoldingMaxMemByte", "Int64", "1000000000", true, "Main"},
      {"FoldingBlocks", "Int", "1000", true, "Main"},
      {"FoldingrnVF", "Int", "1", true, "Main"},
      {"MaxInstantMSPS", "Int64", "0", true, "Main"},
      {"triggerSATHFFTRange", "Double", "0.01", true, "Main"},
      {"ZeroSpanType", "Int", "0", true, "Main"},
      {"ZeroSpanMode", "Int", "0", true, "Main"},
      {"ZSIFBwZS", "Int64", "10000", true, "Main"},
      {"fDecimIFZS", "Int", "1", true, "Main"},
      {"SAsFact", "Int64", "1000000", true, "Main"},
      {"removeLOImageHz", "Int", "15000", true, "Main"},
      {"IFBwZSStep", "Int", "1000", false, "Alt"},
      {"SATimerAsync_wr_th", "Int", "30", false, "Alt"},
      {"SATimerAsync_Sleepn_max", "Int", "40", false, "Alt"},
      {"SALoadRestorems", "Int", "30", false, "Alt"},
      {"SACFUpdateTimeSec", "Int", "60", false, "Alt"},
      {"MinSAZeroSpanResolution", "Int", "40", false, "Alt"},
      {"MaxSAZeroSpanResolution", "Int", "60000", false, "Alt"},
      {"FFTSizeZS", "Int", "512", false, "Alt"},
      {"ZeroSpanBinDiv", "Int", "2", false, "Alt"},
      {"maxDeviceSweepTime4DPX", "Int", "4", false, "Alt"},
      {"maxmsPholifeTimeDPXExt", "Int", "1000", false, "Alt"},
      {"maxBinDisplayData", "Int", "1638400", false, "Alt"},
      {"ms_initWFdelayed", "Int", "500", false, "Alt"},
      {"maxmsUpdateTimeWFExt", "Int", "9999", false, "Alt"},
      {"SALoadThresholdms", "Int", "100", false, "Alt"},
      {"MeasurementLineVisible", "Bool", "false", false, "Alt"},
      {"timerOverlapFactorSAmarkerUpdate", "Int", "5", false, "Alt"},
      {"MeasurementLineYStart", "Int", "65", false, "Alt"},
      {"MeasurementLineYStep", "Int", "8", false, "Alt"},
      {"SASweepTime2SP", "Int", "5000", false, "Alt"},
      {"boostSSASATimeout_ms", "Int", "3000", false, "Alt"},
      {"nspanEXTSweep", "Int", "100", false, "Alt"},
      {"boostSATimeout_ms", "Int", "500", false, "Alt"},
      {"WFMarkerFreq", "Int", "40", false, "Alt"},
      {"WFBorders", "Int", "7", false, "Alt"},
      {"YZoomingRangeLow", "Double", "0.0001", false, "Alt"},
      {"YZoomingRangeLowSA", "Double", "1", false, "Alt"},
      {"WFSamplesDivisor", "Int", "2", false, "Alt"},
      {"ScopeSafeHeight", "Int", "200", false, "Alt"},
      {"WFSafeHeight", "Int", "62", false, "Alt"},
      {"WFResetHeight", "Int", "100", false, "Alt"},
      {"genericMinValuedBm", "Double", "=outOfScaledB", false, "Alt"},
      {"genericMaxValuedBm", "Double", "=trunc abs outOfScaledB", false, "Alt"},
      {"genericMinValueSPM", "Double", "-10", false, "Alt"},
      {"genericMaxValueSPM", "Double", "65535", false, "Alt"},
  });
}

// 108 rows: 67 Main, 1 W and 40 Alt. RXOffset and TXOffset come before the RXLevOffset and
// TXLevOffset that are derived from them, so in reading order the sources come first. The two
// CurveCorrTXIni keys share one default file, as do the two CurveCorrRXIni keys. Frequencies such
// as 6001000000 exceed the 32-bit limit of 2147483647, hence Int64.
TEST(SettingsKeys, TSAVNAAndNoiseFigure) {
  checkGroup(Group::TSA, {
      {"M40threshold", "Double", "-60", true, "Main"},
      {"M40minApp", "Double", "-10", true, "Main"},
      {"M40maxApp", "Double", "10", true, "Main"},
      {"hFactor", "Int", "3", true, "Main"},
      {"UserHfStart", "Int64", "6000000000", true, "Main"},
      {"FTXRXOffset", "Int", "0", true, "Main"},
      {"UserHfEnd", "Int64", "6001000000", true, "Main"},
      {"TSASubRXGain", "Bool", "false", true, "Main"},
      {"TSAfStart", "Int64", "71000000", true, "Main"},
      {"fEnd", "Int64", "6000000000", true, "Main"},
      {"fNStep", "Int", "512", true, "Main"},
      {"txAtt", "Double", "-30", true, "Main"},
      {"rxGain", "Double", "30", true, "Main"},
      {"fTXCalib", "Bool", "true", true, "Main"},
      {"fRXCalib", "Bool", "true", true, "Main"},
      {"CurveCorrTXIni", "String", "{settings}CurveCorrTX.ini", true, "Main"},
      {"CurveCorrRXIni", "String", "{settings}CurveCorrRX_PLUTOCGT.ini", true, "Main"},
      {"RXOffset", "Double", "0", false, "Main"},
      {"TXOffset", "Double", "0", false, "Main"},
      {"M40CalAlgorithm", "Int", "1", true, "Main"},
      {"fTXOffset", "Int64", "0", true, "Main"},
      {"fRXOffset", "Int64", "0", true, "Main"},
      {"fOffset", "Int64", "0", true, "Main"},
      {"fRXMultOffset", "Int", "1", true, "Main"},
      {"FPGACW1HTSA_I_phase", "Double", "90", true, "Main"},
      {"FPGACW1HTSA_Q_phase", "Double", "0", true, "Main"},
      {"FPGACW1HTSA_I_scale", "Double", "0", true, "Main"},
      {"FPGACW1HTSA_Q_scale", "Double", "0", true, "Main"},
      {"CurveCorrTXIni_2", "String", "{settings}CurveCorrTX.ini", true, "Main"},
      {"CurveCorrRXIni_2", "String", "{settings}CurveCorrRX_PLUTOCGT.ini", true, "Main"},
      {"boostTSA", "Bool", "true", true, "Main"},
      {"harmonicLevelC", "Bool", "true", false, "Main"},
      {"UsrTSARBW", "Int", "-1", true, "Main"},
      {"UsrTSAHRBW", "Int", "-1", true, "Main"},
      {"rmultiChMode", "Int", "0", true, "Main"},
      {"rxGainCh2nd", "Double", "30", true, "Main"},
      {"RXLevOffset", "Double", "=-abs RXOffset", true, "Main"},
      {"TXLevOffset", "Double", "=-abs TXOffset", true, "Main"},
      {"Ch2ndRXLevOffset", "Double", "0", true, "Main"},
      {"Ch2ndTXLevOffset", "Double", "0", true, "Main"},
      {"DFormatSelected_SCH", "Int", "0", true, "Main"},
      {"DFormatSelected_DCH", "Int", "0", true, "Main"},
      {"DFormatSelected_VNA", "Int", "0", true, "Main"},
      {"DFormatSCSelected", "Int", "0", true, "Main"},
      {"NameCPVNASelected", "String", "", true, "Main"},
      {"txCh2ndVNAOff", "Bool", "false", true, "Main"},
      {"VNASWInterface", "Int", "0", true, "Main"},
      {"DFormatSelectedTCH1", "Int", "1", true, "Main"},
      {"DFormatSelectedTCH2", "Int", "0", true, "Main"},
      {"DFormatSelectedTCH3", "Int", "0", true, "Main"},
      {"PathNameENRTAB", "String", "", true, "Main"},
      {"NFNACQMan", "Int", "200", true, "Main"},
      {"NFNACQAut", "Int", "50", true, "Main"},
      {"NFNDrops", "Int", "0", true, "Main"},
      {"NFSmoothing", "Double", "0.1", true, "Main"},
      {"UsrTSAWindowType", "Int", "-1", true, "Main"},
      {"NFNSInterface", "Int", "0", true, "Main"},
      {"NFNGainAttn", "Double", "0", true, "Main"},
      {"NFAdaptive", "Bool", "false", true, "Main"},
      {"NFTempCompK", "Double", "296", true, "Main"},
      {"NFTimeDelay", "Int", "100", true, "Main"},
      {"NFLoss1", "Double", "0", true, "Main"},
      {"NFLoss2", "Double", "0", true, "Main"},
      {"TSAfFact", "Int64", "1000000", true, "Main"},
      {"TSAEFEnable", "Bool", "false", true, "Main"},
      {"TSARXHFDiscriminatorLevel", "Double", "1", true, "Main"},
      {"setGammaRot90VNA", "Bool", "false", true, "Main"},
      {"rxStabilizeTicks", "Int", "50", true, "W"},
      {"NFLOImgHzSafe", "Int", "60000", false, "Alt"},
      {"NFPowerComputeType", "Int", "0", false, "Alt"},
      {"NFFaultYsys", "Double", "1.2", false, "Alt"},
      {"NFMinYsys", "Double", "1.6", false, "Alt"},
      {"NFFindMinGainSamples", "Int", "10", false, "Alt"},
      {"NFnNxsys", "Int", "3", false, "Alt"},
      {"NFfindMGSteps", "Int", "4", false, "Alt"},
      {"PanelNFUpdate", "Int", "160", false, "Alt"},
      {"NFSmoothingWindow", "Double", "5", false, "Alt"},
      {"FFTSizeNF", "Int", "4096", false, "Alt"},
      {"ftxAttCh2ndLoopback", "Bool", "false", false, "Alt"},
      {"frxGainCh2ndLoopback", "Bool", "false", false, "Alt"},
      {"txAttCh2ndLoopback", "Double", "-30", false, "Alt"},
      {"rxGainCh2ndLoopback", "Double", "30", false, "Alt"},
      {"TSACWDCEnabled", "Bool", "false", false, "Alt"},
      {"TSAFundamentalPreferred", "Bool", "true", false, "Alt"},
      {"timerOverlapFactorTSA", "Int", "10", false, "Alt"},
      {"boostTSATimeout_ms", "Int", "3000", false, "Alt"},
      {"boostTSANStep_th", "Int", "1000", false, "Alt"},
      {"TSARetrace", "Bool", "false", false, "Alt"},
      {"TSARetraceStep", "Int64", "50000000", false, "Alt"},
      {"HfOffsetLO", "Int", "7000000", false, "Alt"},
      {"HfCW", "Int", "2000000", false, "Alt"},
      {"fBandwidthRXTSA", "Int", "8000000", false, "Alt"},
      {"fBandwidthRXTSAH", "Int", "32000000", false, "Alt"},
      {"fBandwidthTXTSA", "Int", "8000000", false, "Alt"},
      {"fBandwidthTXTSAH", "Int", "32000000", false, "Alt"},
      {"HfSamplingTSA", "Int", "32000000", false, "Alt"},
      {"HFFTSizeTSA", "Int", "4096", false, "Alt"},
      {"fOffsetLO", "Int", "1000000", false, "Alt"},
      {"fCW", "Int", "2000000", false, "Alt"},
      {"fWindow", "Int", "100000", false, "Alt"},
      {"fBandwidth", "Int", "8000000", false, "Alt"},
      {"fSamplingTSA", "Int", "8000000", false, "Alt"},
      {"FFTSizeTSA", "Int", "1024", false, "Alt"},
      {"fBandwidthTSALSB", "Int", "56000000", false, "Alt"},
      {"fSamplingTSALSB", "Int", "60000000", false, "Alt"},
      {"fOffsetLOTSALSB", "Int", "22000000", false, "Alt"},
      {"fWindowTSALSB", "Int", "500000", false, "Alt"},
      {"WindowTypeTSA", "Int", "0", false, "Alt"},
  });
}

// 119 rows: 60 Main, 3 W and 56 Alt. String defaults are compared character by character, so the
// two blanks at the end of the msgCWK text are part of the expected value and must survive any
// reformatting of the table.
TEST(SettingsKeys, GeneratorDemodulatorMonitorAndKeyer) {
  checkGroup(Group::Gen, {
      {"CurveCorrRampOutIni", "String", "{settings}CurveCorrRampOut.ini", true, "Main"},
      {"modeSweepOut", "Int", "0", true, "Main"},
      {"msgCWK", "String", "CQ DE MIRAVOLT K K K  ", true, "Main"},
      {"speedCWK", "Int", "15", true, "Main"},
      {"loopCWK", "Bool", "false", true, "Main"},
      {"typeomod", "Int", "0", true, "Main"},
      {"FPGACW1HSWE_I_phase", "Double", "90", true, "Main"},
      {"FPGACW1HSWE_Q_phase", "Double", "0", true, "Main"},
      {"FPGACW1HSWE_I_scale", "Double", "0", true, "Main"},
      {"FPGACW1HSWE_Q_scale", "Double", "0", true, "Main"},
      {"hFactorGEN", "Int", "1", true, "Main"},
      {"disconnectedTXAttn", "Double", "-40", true, "Main"},
      {"fdisconnectedTXAttn", "Bool", "false", true, "Main"},
      {"EXTFileMod_PathFileName", "String", "", true, "Main"},
      {"EXTFileMod_format", "Int", "0", true, "Main"},
      {"EXTFileMod_samplerate", "Int", "14", true, "Main"},
      {"EXTFileMod_loop", "Bool", "false", true, "Main"},
      {"EXTFileMod_DCoffsetMain", "Int", "0", true, "Main"},
      {"dGENModToneHz", "Double", "1000", true, "Main"},
      {"dGENModToneAmpAM", "Double", "60", true, "Main"},
      {"dGENModToneAmpNFM", "Double", "2000", true, "Main"},
      {"dGENModToneAmpWFM", "Double", "75", true, "Main"},
      {"dGENModToneAmpASK", "Double", "60", true, "Main"},
      {"dGENModToneAmpFSK", "Double", "10", true, "Main"},
      {"dGENModToneAmpNPR", "Double", "70", true, "Main"},
      {"FMinusOffCGEN", "Int", "-1500", true, "Main"},
      {"FPlusOffCGEN", "Int", "1500", true, "Main"},
      {"FMinusLevelGEN", "Int", "100", true, "Main"},
      {"FPlusLevelGEN", "Int", "100", true, "Main"},
      {"FCenterLevelGEN", "Int", "100", true, "Main"},
      {"EXTGenerator", "Bool", "false", true, "Main"},
      {"EXTGENFrom", "Int64", "50000000", true, "Main"},
      {"EXTGENTo", "Int64", "6000000000", true, "Main"},
      {"minMMonitor", "Double", "-100", true, "Main"},
      {"maxMMonitor", "Double", "10", true, "Main"},
      {"MKRMonitorON", "Bool", "false", true, "Main"},
      {"MMReverseON", "Bool", "false", true, "Main"},
      {"MMVolFixed", "Bool", "false", true, "Main"},
      {"volumeMMonitor", "Double", "32768", true, "Main"},
      {"MKRMonitorType", "Int", "0", true, "Main"},
      {"DMDVolume", "Double", "32768", true, "Main"},
      {"DMDAFGain", "Double", "20", true, "Main"},
      {"DMDAFGainAMSSB", "Double", "10", true, "Main"},
      {"DMDAFBw", "Double", "15000", true, "Main"},
      {"DMDFMSquelch", "Double", "0", true, "Main"},
      {"DMDMetering", "Bool", "false", true, "Main"},
      {"DMDAMMeterMax", "Double", "100", true, "Main"},
      {"DMDAMMeterThr", "Double", "100", true, "Main"},
      {"DMDFMNMeterMax", "Double", "4500", true, "Main"},
      {"DMDFMNMeterThr", "Double", "3000", true, "Main"},
      {"DMDFMMeterMax", "Double", "112500", true, "Main"},
      {"DMDFMMeterThr", "Double", "75000", true, "Main"},
      {"DMDFMBCMeterMax", "Double", "112500", true, "Main"},
      {"DMDFMBCMeterThr", "Double", "75000", true, "Main"},
      {"DMDIFBwStartAM", "Int", "12000", true, "Main"},
      {"DMDIFBwStartNFM", "Int", "12000", true, "Main"},
      {"DMDIFBwStartWFM", "Int", "150000", true, "Main"},
      {"DMDIFBwStartSSB", "Int", "2800", true, "Main"},
      {"DMDLBMeterMode", "Int", "0", true, "Main"},
      {"DMDLBMeterITime", "Int", "1", true, "Main"},
      {"mouseWheelDem", "Int", "3", true, "W"},
      {"fBandwidthTXGEN", "Int", "8000000", true, "W"},
      {"fSamplingGEN", "Int", "8000000", true, "W"},
      {"DMDsmoothAttackFMDev", "Int", "30", false, "Alt"},
      {"DMDSampleRateBFFMBC", "Int", "200000", false, "Alt"},
      {"DMDFMCalibTimems", "Int", "3000", false, "Alt"},
      {"DMDFFTSizeMinPref", "Int", "4096", false, "Alt"},
      {"DMDFMDemodType", "Int", "1", false, "Alt"},
      {"DMDSSBProcessType", "Int", "0", false, "Alt"},
      {"DMDIFProcThreadQueueSize", "Int", "127", false, "Alt"},
      {"DMDNFMFIRBPLow", "Int", "200", false, "Alt"},
      {"DMDNFMFIRBPHigh", "Int", "4200", false, "Alt"},
      {"DMDNFMFIRBPnTaps", "Int", "512", false, "Alt"},
      {"DMDSSBFIRBPIFLow", "Int", "200", false, "Alt"},
      {"DMDMINLOCarrierFrequency", "Int", "25", false, "Alt"},
      {"DMDSSBFIRBPIFnTaps", "Int", "512", false, "Alt"},
      {"DMDmaxIFBwNFN", "Int", "16000", false, "Alt"},
      {"DMDantiBumpTHS", "Int", "4", false, "Alt"},
      {"DMDantiBumpAFGainRatio", "Int", "10", false, "Alt"},
      {"DMDdefIFBwAMFM", "Int", "12000", false, "Alt"},
      {"DMDdefIFBwWFM", "Int", "150000", false, "Alt"},
      {"DMDdefIFBwSSB", "Int", "2800", false, "Alt"},
      {"DMDminIFBw", "Int", "2000", false, "Alt"},
      {"DMDmaxIFBwSSB", "Int", "8000", false, "Alt"},
      {"DMDfIF_1", "Int", "50000", false, "Alt"},
      {"DMDfIF_2", "Int", "100000", false, "Alt"},
      {"DMDfIF_H", "Int", "250000", false, "Alt"},
      {"DMDvfIFSSB", "Int", "20000", false, "Alt"},
      {"DMDnumTapsBPPreselect", "Int", "64", false, "Alt"},
      {"DMDnumTapsLPAntiAliasing", "Int", "32", false, "Alt"},
      {"DMDnumTapsBPIF", "Int", "64", false, "Alt"},
      {"DMDnumTapsFIRSSB", "Int", "511", false, "Alt"},
      {"DMDnumTapsLPBF", "Int", "64", false, "Alt"},
      {"DMDgain0Reference", "Int", "-126", false, "Alt"},
      {"DMDminSquelchdB", "Int", "-100", false, "Alt"},
      {"DMDFMSquelchIst", "Int", "1000", false, "Alt"},
      {"DMDMaxAFGain", "Int", "30", false, "Alt"},
      {"DMDMaxAFGainAMSSB", "Int", "45", false, "Alt"},
      {"DMDSampleRateBF", "Int", "44100", false, "Alt"},
      {"DMDType", "Int", "0", false, "Alt"},
      {"DMDFMLimiter", "Double", "0.1", false, "Alt"},
      {"DMDAMGainMult", "Double", "1", false, "Alt"},
      {"DMDNFMGainMult", "Double", "600", false, "Alt"},
      {"DMDWFMGainMult", "Double", "300", false, "Alt"},
      {"markercalcmodeDemodUpdate", "Int", "250", false, "Alt"},
      {"MMminmsbtwtone", "Int", "20", false, "Alt"},
      {"MMminvarbtwtone", "Int", "10", false, "Alt"},
      {"MMbStacksize", "Int", "10", false, "Alt"},
      {"MMbstackths", "Int", "4", false, "Alt"},
      {"minToneMMonitor", "Int", "80", false, "Alt"},
      {"maxToneMMonitor", "Int", "5000", false, "Alt"},
      {"lowminOffCGEN", "Int", "100", false, "Alt"},
      {"highminOffCGEN", "Int", "1000", false, "Alt"},
      {"forceTXstreamoperation", "Bool", "true", false, "Alt"},
      {"GENModToneThLowHz", "Double", "50", false, "Alt"},
      {"modFMNHz", "Double", "5000", false, "Alt"},
      {"modFMWHz", "Double", "250000", false, "Alt"},
      {"MMSent2SAMarkerDBGrid", "Bool", "false", false, "Alt"},
      {"fCWMSPSDiv", "Int", "8", false, "Alt"},
  });
}

// 65 rows: 42 Main, 2 W and 21 Alt. This is the only group with defaults under "{documents}":
// SAAutoExportPath, PathScreenShot and PathDiagrams. Its outOfScaledB default of -1000 also feeds
// the two derived keys of the SA group, so changing it moves their defaults as well.
TEST(SettingsKeys, MarkersLogsExportsPortsAndRemote) {
  checkGroup(Group::IO, {
      {"debuglevel", "Int", "1", true, "Main"},
      {"ComNumber", "Int", "1", true, "Main"},
      {"modeSyncOut", "Int", "0", true, "Main"},
      {"delayAfterSyncStart", "Int", "0", true, "Main"},
      {"PathNameLogSAMarkers", "String", "", true, "Main"},
      {"ActiveLogSAMarkers", "Bool", "false", true, "Main"},
      {"PathNameLogTSAMarkers", "String", "", true, "Main"},
      {"ActiveLogTSAMarkers", "Bool", "false", true, "Main"},
      {"GPS_Latitude_def", "Double", "-1000", true, "Main"},
      {"GPS_Longitude_def", "Double", "-1000", true, "Main"},
      {"GPS_AMSL_def", "Int", "-100000", true, "Main"},
      {"GPSComNumber", "Int", "0", true, "Main"},
      {"GPSModel", "Int", "0", true, "Main"},
      {"ComBaudRateSYNCOUT", "Int", "9600", true, "Main"},
      {"GPSFlowCtl", "Bool", "true", true, "Main"},
      {"markersFontSize", "Int", "8", true, "Main"},
      {"TriggerINDevice", "Int", "0", true, "Main"},
      {"PathNamemWm2Antenna", "String", "{settings}mwm2Antenna.xml", true, "Main"},
      {"PathNamemWm2Cable", "String", "{settings}mwm2Cable.xml", true, "Main"},
      {"XMLmwm2_input", "Double", "0", true, "Main"},
      {"PathNameLogSAMarkersCompGroup", "String", "", true, "Main"},
      {"markersUnit", "Int", "1", true, "Main"},
      {"irradianceActive", "Bool", "true", true, "Main"},
      {"logcomputeGrpupdateSec", "Int", "60", true, "Main"},
      {"mwm2FreqResolution", "Int64", "100000", true, "Main"},
      {"screenShotEnable", "Bool", "false", true, "Main"},
      {"PathNameuWm2Corr", "String", "{settings}uwm2Corr.xml", true, "Main"},
      {"CMDSrvActive", "Bool", "false", true, "Main"},
      {"CMDSrvPort", "Int", "6570", true, "Main"},
      {"PowerMeterRange", "Int", "0", true, "Main"},
      {"autodetectCOMRURUZIZOVIR", "Bool", "false", true, "Main"},
      {"exportDataUseLocalDS", "Int", "0", true, "Main"},
      {"fSAAutoExport", "Bool", "false", true, "Main"},
      {"SAAutoExportSec", "Int", "60", true, "Main"},
      {"SAAutoExportPath", "String", "{documents}Export", true, "Main"},
      {"fSAAutoExportMM", "Bool", "false", true, "Main"},
      {"SAAutoExportSecRepeat", "Int", "60", true, "Main"},
      {"fSAAutoExportTrigger", "Bool", "false", true, "Main"},
      {"fSAAutoExportSCScreenshot", "Bool", "false", true, "Main"},
      {"fSAAutoExportWFScreenshot", "Bool", "false", true, "Main"},
      {"minFreeDiskPercent", "Int", "10", true, "Main"},
      {"fSAAutoExportDPXScreenshot", "Bool", "false", true, "Main"},
      {"ComBaudRateGPS", "Int", "9600", true, "W"},
      {"ComBaudRateRURUZIZOVIR", "Int", "57600", true, "W"},
      {"PathScreenShot", "String", "{documents}ScreenShot", false, "Alt"},
      {"PathDiagrams", "String", "{documents}Diagrams", false, "Alt"},
      {"waitRespOKTimeout", "Int", "32", false, "Alt"},
      {"waitRespOKConnectionTimeout", "Int", "3000", false, "Alt"},
      {"nbinsweightedmean", "Int", "3", false, "Alt"},
      {"showLogDetectorDevices", "Bool", "true", false, "Alt"},
      {"extraFlushChar", "Int", "100", false, "Alt"},
      {"timeoutCPUSlow", "Int", "100", false, "Alt"},
      {"nCPUCycleCSpeed", "Int", "1100000", false, "Alt"},
      {"mW_m2_offset", "Double", "0", false, "Alt"},
      {"logcomputeGrpupdatems", "Int", "200", false, "Alt"},
      {"outOfScaledB", "Double", "-1000", false, "Alt"},
      {"outOfScalemW", "Double", "-1", false, "Alt"},
      {"XMLmwm2_of", "Double", "0", false, "Alt"},
      {"nflushWMsg", "Int", "10", false, "Alt"},
      {"ComBaudRateTerminal", "Int", "9600", false, "Alt"},
      {"MaxLinesTrace", "Int", "200", false, "Alt"},
      {"MaxDimLogTrace", "Int", "1000", false, "Alt"},
      {"SleepSync", "Int", "50", false, "Alt"},
      {"MarkerTHPFDEF", "Double", "-50", false, "Alt"},
      {"MarkerTHPFSPMDEF", "Double", "10", false, "Alt"},
  });
}

// Looks at the table as a whole, which the group tests cannot do: they never see a name used in
// two groups, nor a key whose group no test asks for. Such a key would still raise one of the
// totals here.
TEST(SettingsKeys, BlocksHoldTheirCountsAndNamesAreUnique) {
  int main = 0, w = 0, alt = 0;
  std::set<std::string> names;
  for (const KeyDef& k : mainKeys()) {
    (k.block == Block::Main ? main : k.block == Block::W ? w : alt)++;
    // insert reports false in second when the name is already in the set. The set spans all
    // groups, so a name may occur once in the whole table and not merely once per group.
    EXPECT_TRUE(names.insert(k.name).second) << k.name;
    // Compares addresses, so the lookup must return the table's own entry and not a copy. With a
    // repeated name the lookup could match at most one of the two entries, and the other would
    // fail here.
    EXPECT_EQ(findKey(k.name), &k);
  }
  // The three totals add up to 564, the same as the rows of the five group tests: 111 + 161 + 108
  // + 119 + 65. Main alone is 92 + 126 + 67 + 60 + 42 = 387. Adding or removing a key means
  // changing its group's rows and one of these numbers.
  EXPECT_EQ(main, 387);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(alt, 170);
  // An unknown name gives a null pointer and no placeholder entry, so a caller that takes names
  // from outside has to test the result before using it.
  EXPECT_EQ(findKey("lockPid"), nullptr);
  const KeyDef* nf = findKey("NFnNxsys");
  // An ASSERT because the next lines read through the pointer; with an EXPECT a missing key would
  // crash the test program instead of reporting a failure.
  ASSERT_NE(nf, nullptr);
  // A range can be stored in the key entry itself, apart from keyLimits(). For this key it is 2 to
  // 6, and the default of 3 from the TSA rows lies inside it.
  EXPECT_TRUE(nf->ranged);
  EXPECT_EQ(nf->min, 2);
  EXPECT_EQ(nf->max, 6);
}

// Computes the four derived defaults from chosen source values. The level offsets are minus the
// absolute value of their source, so the sign of the source does not matter: 2.5 and -2.5 both
// give -2.5. The minimum copies outOfScaledB, and the maximum is its absolute value with the
// fraction cut off, so -150.7 gives -150.7 and 150.
TEST(SettingsKeys, DefaultsMadeOfOtherKeys) {
  MainSettings s;
  const DefaultFolders f{"/S/", "/D/"};
  struct Case {
    // The inputs: rxOffset is written to both RXOffset and TXOffset, outOfScale to outOfScaledB.
    double rxOffset, outOfScale;
    // The expected results; rxLev serves both level offsets. In the all-zero case minus the
    // absolute value may come out as negative zero, which compares equal to 0, so exact comparison
    // still holds.
    double rxLev, genMin, genMax;
  } cases[] = {
      {2.5, -1000, -2.5, -1000, 1000},
      {-2.5, -150.7, -2.5, -150.7, 150},
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The sources are set before any defaultValue call, because the default is computed from the
    // settings handed in at that moment. All three are overwritten in each pass, so one settings
    // object can serve every case without carrying anything over.
    s.tsa().RXOffset = c.rxOffset;
    s.tsa().TXOffset = c.rxOffset;
    s.io().outOfScaledB = c.outOfScale;
    // The lookup result is used without a null test, which relies on these four names being in the
    // table; the group tests check that they are. std::get also pins the type: a default held as
    // anything but a double throws and fails the test.
    EXPECT_EQ(std::get<double>(findKey("RXLevOffset")->defaultValue(s, f)), c.rxLev);
    EXPECT_EQ(std::get<double>(findKey("TXLevOffset")->defaultValue(s, f)), c.rxLev);
    EXPECT_EQ(std::get<double>(findKey("genericMinValuedBm")->defaultValue(s, f)), c.genMin);
    EXPECT_EQ(std::get<double>(findKey("genericMaxValuedBm")->defaultValue(s, f)), c.genMax);
  }
}

// Covers three conversions between number ranges: values put into narrower fields, doubles turned
// into 64-bit frequencies, and the reference frequency that goes with a model number.
TEST(SettingsKeys, NarrowFieldsAndFrequencyConversions) {
  // Out-of-range values stop at the nearest end of the field's type. A plain cast would wrap
  // instead: 70000 would become 4464 and -3 would become 65533 in 16 unsigned bits, and 300 would
  // become 44 in 8. Values that fit, such as 20, pass unchanged.
  EXPECT_EQ(clampToField<uint16_t>(70000), 65535);
  EXPECT_EQ(clampToField<uint16_t>(-3), 0);
  EXPECT_EQ(clampToField<uint16_t>(20), 20);
  EXPECT_EQ(clampToField<uint8_t>(300), 255);
  EXPECT_EQ(clampToField<int8_t>(-300), -128);
  // Fractions are cut towards zero, so -2.9 gives -2 and not -3. Values beyond the 64-bit range
  // stop at its ends, since a bare cast of 1e30 is undefined in C++. NaN has no nearest end, so
  // the second argument, here 77, is returned.
  struct {
    double in;
    int64_t out;
  } cases[] = {{100000000.7, 100000000}, {-2.9, -2}, {6000000000.0, 6000000000LL},
               {1e30, INT64_MAX}, {-1e30, INT64_MIN}, {NAN, 77}};
  // Streaming the input names the failing case, as the structure has no name field. 77 is passed
  // each time but is the expected result only for NaN, which shows that the fallback does not leak
  // into the other cases.
  for (auto c : cases) EXPECT_EQ(doubleToInt64(c.in, 77), c.out) << c.in;
  int pluto = 0, pll = 0;
  // Model numbers run from 0 to kSettingsModelCount - 1. Each comparison adds 1 or 0, so the sums
  // count the models with each frequency. A new model with either frequency changes a count here
  // even when its number is not among the single checks below.
  for (int m = 0; m < kSettingsModelCount; ++m) {
    pluto += defaultRefFrequency(m) == 40000000;
    pll += defaultRefFrequency(m) == 25000000;
  }
  EXPECT_EQ(pluto, 6);
  EXPECT_EQ(pll, 5);
  EXPECT_EQ(defaultRefFrequency(18), 40000000);
  EXPECT_EQ(defaultRefFrequency(36), 25000000);
  // Zero is a regular answer for a model with neither frequency, so callers must be ready for it,
  // above all before dividing by the result.
  EXPECT_EQ(defaultRefFrequency(1), 0);
}

// Checks the limits in three steps that build on each other: each limit is well formed and accepts
// its key's default, then numeric keys with telling names are looked up in the set filled by the
// first step, and last, single values are tried at and around the borders.
TEST(SettingsKeys, LimitsNameNumericKeysAndHoldTheirDefaults) {
  MainSettings s;
  const DefaultFolders f{"/S/", "/D/"};
  // Filled by the first loop and read by the second, so the order of the two loops matters. The
  // insert also catches a key that is limited twice, where it would be unclear which limit counts.
  std::set<std::string> limited;
  for (const KeyLimit& l : keyLimits()) {
    EXPECT_TRUE(limited.insert(l.name).second) << l.name;
    const KeyDef* k = findKey(l.name);
    // Stops the whole test, because each check after it reads through k. A key renamed in the
    // table but not in the limits ends up here, with the old name in the message.
    ASSERT_NE(k, nullptr) << l.name;
    // Limits hold only for types with an order from low to high. A limit on a String or Bool key
    // would have no meaning.
    EXPECT_TRUE(k->type == KeyType::Int || k->type == KeyType::Int64 || k->type == KeyType::Double ||
                k->type == KeyType::Int16)
        << l.name;
    EXPECT_LE(l.lo, l.hi) << l.name;
    // A default that its own limit refused could not be loaded back after being saved. When a
    // limit is narrowed, the default has to be moved inside it. For a derived key, the value
    // tested comes from the initial settings in s.
    EXPECT_TRUE(loadedValueAllowed(*k, k->defaultValue(s, f))) << l.name;
  }
  // Keys whose names say they size, divide or count something have a limit.
  for (const KeyDef& k : mainKeys()) {
    const std::string n = k.name;
    // These are case-sensitive fragments found anywhere in a name. "Fact" catches hFactor and
    // timerOverlapFactorSA but not hfactor_LORX, and "nTaps" does not match DMDnumTapsBPIF. A name
    // can also be caught by chance: directSamplingMode contains "Sampling" and so needs a limit
    // too. A new numeric key with one of these fragments needs an entry in keyLimits().
    for (const char* word : {"FFTSize", "nTaps", "Div", "Fact", "FontSize", "rW", "Baud", "Sampling", "Bandwidth"})
      if (n.find(word) != std::string::npos && k.type != KeyType::Bool && k.type != KeyType::String) {
        EXPECT_TRUE(limited.count(n)) << n;
      }
  }
  // SAsFact puts the border exactly at 1000. FFTSizeSA accepts 4096 and its default 1024 but
  // refuses 4095 between them, so lo and hi alone do not decide. minWF takes a value as large as
  // -1e300 but no NaN or infinity, so a double must be finite whatever its size. DMDFMNMeterThr
  // may be 6000, above the default 4500 of DMDFMNMeterMax: each value is judged by itself, not
  // against its partner.
  struct {
    const char* key;
    double value;
    bool allowed;
  } cases[] = {
      {"SAsFact", 1000, true},        {"SAsFact", 0, false},        {"SAsFact", 999, false},
      {"FFTSizeSA", 4096, true},      {"FFTSizeSA", 4095, false},   {"FFTSizeSA", 64, false},
      {"mainWindowFontSizeR", 4, true}, {"mainWindowFontSizeR", 5, false},
      {"fOffsetTX", -5e9, true},      {"fOffsetTX", 2e12, false},
      {"minWF", -1e300, true},        {"minWF", NAN, false},        {"minWF", INFINITY, false},
      // The meter scales and the demod-marker interval divide.
      {"DMDAMMeterThr", 0, false},    {"DMDFMMeterMax", 0, false},  {"DMDFMNMeterThr", 6000, true},
      {"markercalcmodeDemodUpdate", 0, false},
  };
  for (auto c : cases) {
    const KeyDef* k = findKey(c.key);
    KeyValue v;
    // The value has to be stored as the alternative that matches the key's type, so the double
    // from the case is converted first. Whole-number keys need finite values within their type's
    // range in the cases, because casting NaN or infinity to an integer is undefined; the
    // non-finite cases use minWF, a Double key, for that reason.
    switch (k->type) {
      case KeyType::Int: v = static_cast<int>(c.value); break;
      case KeyType::Int64: v = static_cast<int64_t>(c.value); break;
      // Meant for Double keys. No case names an Int16 key; one would need its own branch, or it
      // would be passed on as a double.
      default: v = c.value; break;
    }
    EXPECT_EQ(loadedValueAllowed(*k, v), c.allowed) << c.key << "=" << c.value;
  }
}
