/*
 * Builds the scope's window title and the captions and panel states that go with a TSA mode.
 * scopeTitle chooses the running mode, with TSA ahead of SA, and joins a mode name to either
 * tsaRangeText or saTitleText. The other functions are lookups by sub mode (0 one channel, 1 two
 * channels, 2 VNA) or by offset method, where 3 and 4 are the harmonic methods.
 */
#include "display/scopetitle.h"

#include <cinttypes>
#include <cmath>

#include "devices/devicecategory.h"
#include "devices/offsetmode.h"

namespace scopetitle {

using numformat::printf;

namespace {

std::string tsaRangeText(const TitleInputs& in) {
  const bool harmonic = in.FTXRXOffset == kOffsetHarmonicRX || in.FTXRXOffset == kOffsetHarmonicTX;
  const char* unit = nullptr;
  double s = 0;
  if (in.TSAfFact == 1000) {
    unit = "kHz";
    s = 0.001;
  } else if (in.TSAfFact == 1000000) {
    unit = "MHz";
    s = 0.000001;
  } else {
    // Factors other than 1000 and 1000000 have no unit here, so the range part of the title stays
    // empty.
    return "";
  }
  const double g = in.rxHasGain ? in.rxGain : 0.0;
  // Attenuator setting, output reference and level offset simply add up: -10, 5 and 2 show as -3
  // dBm. A device without an attenuator contributes 0.
  const double p = (in.txHasAtt ? in.txAtt : 0.0) + in.txOutputRef + in.TXLevOffset;
  if (harmonic) {
    // Harmonic receive or transmit shows the multiplied frequency, rounded up: 1500500 Hz with
    // factor 3 in kHz is 4501.5 and prints as 4502. The plain branch below divides integers and
    // drops the rest, giving 1500.
    const double from = std::ceil(static_cast<double>(in.startFreqTSA) * in.hFactor * s);
    const double to = std::ceil(static_cast<double>(in.stopFreqTSA) * in.hFactor * s);
    return printf("From:%.0f %s to:%.0f %s RXGain:%.2f dB TXPwr.:%.2f dBm Res.:%d", from, unit, to, unit, g, p,
                  in.fNStep);
  }
  const int64_t from = in.startFreqTSA / in.TSAfFact;
  const int64_t to = in.stopFreqTSA / in.TSAfFact;
  return printf("From:%" PRId64 " %s to:%" PRId64 " %s RXGain:%.2f dB TXPwr.:%.2f dBm Res.:%d", from, unit, to, unit,
                g, p, in.fNStep);
}

}  // namespace

std::string saTitleText(const TitleInputs& in, const numformat::Separators& seps) {
  const std::string c = numformat::formatN(static_cast<double>(in.rxCentre / 1000), 0, seps);
  // The zero check keeps an unset unit factor from causing an integer division by zero.
  const int64_t spanInUnit = in.SAsFact != 0 ? in.rxSpan / in.SAsFact : 0;
  // Spectrometers and sweep analysers return before the zero-span and gain-mode choices, so those
  // inputs do not affect their titles.
  if (in.rxCategory == kCategorySpectrometer)
    return printf("Cent.:%s pm Span:%" PRId64 " nm Gain:%.2f ITime: %.1f ms", c.c_str(), in.rxSpan / 1000000,
                  in.rxDeviceGain, in.SPMIntegrationTime);
  if (in.rxCategory == kCategorySweepAnalyser)
    return printf("FCent.:%s kHz Span:%" PRId64 " %s RBW:%" PRId64 " kHz", c.c_str(), spanInUnit,
                  in.spanUnitText.c_str(), in.SampleSA / 2 / 1000);
  // In manual mode the title shows the gain as a number, otherwise the name of the gain mode. A
  // disabled combo box counts as manual whatever text it holds.
  const bool manual = in.gainModeText == "manual" || !in.gainModeComboEnabled;
  if (in.zeroSpanActive) {
    const char* mode = in.ZeroSpanType == 1 ? "Zero-Span f-vs-time" : "Zero-Span P-vs-time";
    if (manual)
      return printf("Freq.:%s kHz %s BW:%" PRId64 " Hz RXGain:%.2f dB", c.c_str(), mode, in.bandwidth,
                    in.rxDeviceGain);
    return printf("Freq.:%s kHz %s BW:%" PRId64 " Hz RXGain:%s", c.c_str(), mode, in.bandwidth,
                  in.gainModeText.c_str());
  }
  if (manual)
    return printf("FCent.:%s kHz Span:%" PRId64 " %s RBW:%" PRId64 " Hz RXGain:%.2f dB", c.c_str(), spanInUnit,
                  in.spanUnitText.c_str(), in.rbw, in.rxDeviceGain);
  return printf("FCent.:%s kHz Span:%" PRId64 " %s RBW:%" PRId64 " Hz RXGain:%s", c.c_str(), spanInUnit,
                in.spanUnitText.c_str(), in.rbw, in.gainModeText.c_str());
}

std::optional<std::string> scopeTitle(const TitleInputs& in, const numformat::Separators& seps) {
  // nullopt and the empty string at the end are different answers: nullopt means there is no title
  // to give, while "" is the title when nothing runs.
  if (!in.hasRxDevice || !in.hasTxDevice || in.holdDown) return std::nullopt;
  const char* d = in.multdevices == kDualDevices ? " Dual - " : in.multdevices == kTripleDevices ? " Triple - " : " - ";
  // A pending restart counts as running, so the TSA title stays in place while the TSA restarts.
  if (in.tsaRunningOrRestartPending) {
    std::string name;
    switch (in.tsaSubMode) {
      case 0: name = in.tsaCalibrated ? "TSA" : "TSA uncal."; break;
      case 1: name = in.tsaCalibrated ? "TSA2ch" : "TSA2ch uncal."; break;
      // The status text is appended without a separator, so it has to bring its own leading blank
      // if one is wanted.
      case 2: name = "VNA" + in.vnaCalStatus; break;
      default: break;
    }
    return name + d + tsaRangeText(in);
  }
  if (in.saRunning) {
    std::string name = in.rxCategory == kCategorySpectrometer ? "Spectrometer" : "SA";
    if (in.maxHoldDown) name += " MaxHold";
    if (in.minHoldDown) name += " MinHold";
    name += " - ";
    return name + saTitleText(in, seps);
  }
  return std::string();
}

TSAModeTitles tsaModeTitles(int sub, int method) {
  TSAModeTitles t;
  if (method == 3 || method == 4) {
    // Set before the switch so that an unknown sub mode still reports harmonic; the known cases
    // overwrite the whole struct and set it again.
    t.harmonic = true;
    switch (sub) {
      case 0: t = {"TSA Harmonic", "SNA", "SNA Harmonic", "SNA Harmonic", true, ""}; break;
      case 1: t = {"TSA Harmonic 2 CH", "SNA", "SNA Harmonic 2 CH", "SNA Harmonic 2 CH", true, ""}; break;
      case 2: t = {"VNA Harmonic", "VNA", "VNA", "VNA", true, ""}; break;
      default: break;
    }
    // Must follow the switch, because each assignment there resets the hint to "".
    t.hint = sub == 2 ? "Click to return to the VNA 1st fundamental" : "Click to return to the TSA 1st fundamental";
    return t;
  }
  switch (sub) {
    case 0: t = {"Spectrum Analyzer w/Tracking", "SNA", "SNA", "SNA", false, ""}; break;
    case 1: t = {"TSA 2 CH", "SNA", "SNA 2 CH", "SNA 2 CH", false, ""}; break;
    case 2: t = {"VNA", "VNA", "VNA", "VNA", false, ""}; break;
    default: break;
  }
  return t;
}

// The captions follow the offset method, and an unknown method gives nullopt instead of a default
// row.
std::optional<OffsetControls> offsetControls(int method) {
  switch (method) {
    case 0: return OffsetControls{"RX offset kHz", false, true, false};
    case 1: return OffsetControls{"TX offset kHz", false, true, false};
    case 2: return OffsetControls{"Mult. offset:", true, false, false};
    case 3: return OffsetControls{"     H/RX off. kHz", false, true, true};
    case 4: return OffsetControls{"     H/TX off. kHz", false, true, true};
    default: return std::nullopt;
  }
}

std::string harmonicFactorLabel(int hFactor) {
  return hFactor < 4 ? printf("%drd", hFactor) : printf("%dth", hFactor);
}

TSAModePanels tsaModePanels(int sub, bool tsaCapable, int DFormatSelected_VNA) {
  TSAModePanels p;
  if (sub == 2) {
    p.LUnitTSA = "VNA";
    p.vnaCalibrationTab = true;
    p.vnaMetersTab = true;
    // The custom format tab needs both the VNA sub mode and display format 0.
    p.customDisplayFormatTab = DFormatSelected_VNA == 0;
    p.calibControlsEnabled = false;
    p.smithChartEnabled = true;
  } else {
    p.LUnitTSA = "TSA";
    // This can only switch the controls on; without the capability the field keeps its initial
    // value.
    if (tsaCapable) p.calibControlsEnabled = true;
    p.smithChartEnabled = false;
  }
  // Both tabs belong to the two-channel mode alone, and are set outside the branch so that every
  // sub mode gets a definite value.
  p.ch2ndTab = sub == 1;
  p.calibrationTab = sub == 1;
  return p;
}

}  // namespace scopetitle
