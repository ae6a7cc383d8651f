#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/numformat.h"

// The scope's title line and the captions of the tracking-analyzer panel.
namespace scopetitle {

// Everything the title reads, gathered by the window.
struct TitleInputs {
  bool hasRxDevice = false;
  bool hasTxDevice = false;
  bool holdDown = false;  // SBHold
  int multdevices = 0;
  // Tracking analyzer
  bool tsaRunningOrRestartPending = false;
  int tsaSubMode = 0;
  bool tsaCalibrated = false;     // getCalibState == 2
  std::string vnaCalStatus;       // vnaCalStatusText
  int FTXRXOffset = 0;
  int hFactor = 1;
  int64_t startFreqTSA = 0, stopFreqTSA = 0;
  int fNStep = 0;
  int64_t TSAfFact = 1000000;
  bool rxHasGain = false, txHasAtt = false;
  double rxGain = 0, txAtt = 0, txOutputRef = 0, TXLevOffset = 0;
  // Spectrum analyzer
  bool saRunning = false;
  int rxCategory = 0;
  bool maxHoldDown = false, minHoldDown = false;
  int64_t rxCentre = 0, rxSpan = 0;
  double rxDeviceGain = 0;
  double SPMIntegrationTime = 56.0;
  int64_t SAsFact = 1000000;
  std::string spanUnitText;  // freqFactorUnitText(SAsFact)
  int64_t SampleSA = 0;
  bool zeroSpanActive = false;
  int ZeroSpanType = 0;
  int64_t bandwidth = 0;  // getBandwidthSA
  int64_t rbw = 0;        // getRBWSA
  std::string gainModeText;
  bool gainModeComboEnabled = true;
};

// The new title; nullopt when the title stays as it is (a device missing or
// the scope held).
std::optional<std::string> scopeTitle(const TitleInputs& in,
                                      const numformat::Separators& seps = numformat::screenSeparators());
// The SA part after the name (also the title of the stand-alone waterfall
// and persistence windows).
std::string saTitleText(const TitleInputs& in, const numformat::Separators& seps = numformat::screenSeparators());

// Captions of the tracking-analyzer panel and menus.
struct TSAModeTitles {
  std::string LTSATitle, LTSATitle_P, TSA1, TSA2;
  bool harmonic = false;  // clickable back to the fundamental
  std::string hint;
};
TSAModeTitles tsaModeTitles(int tsaSubMode, int FTXRXOffset);
// Colour of the clickable harmonic title (0x00BBGGRR).
constexpr uint32_t kHarmonicTitleColour = 0xB5CCBD;

// Offset controls by scan method; nullopt for an unknown method.
struct OffsetControls {
  std::string LfOffsetCaption;
  bool CBMultOffsetVisible = false;
  bool offsetFieldVisible = true;  // NumEditOffset and mKnobOffset
  bool LhFactorVisible = false;
};
std::optional<OffsetControls> offsetControls(int FTXRXOffset);

// "%drd" below 4, else "%dth".
std::string harmonicFactorLabel(int hFactor);

// Unit label, tabs and calibration controls by sub-mode.
struct TSAModePanels {
  std::string LUnitTSA;
  bool vnaCalibrationTab = false, customDisplayFormatTab = false, vnaMetersTab = false;
  bool ch2ndTab = false, calibrationTab = false;
  std::optional<bool> calibControlsEnabled;  // nullopt = left as they are
  bool smithChartEnabled = false;
  std::string LTSAVNAFormat = "Display Format";
};
TSAModePanels tsaModePanels(int tsaSubMode, bool tsaCapable, int DFormatSelected_VNA);

}  // namespace scopetitle
