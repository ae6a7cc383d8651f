/*
 * Builds the texts shown for a point or channel of the scope: the rewritten X:Y tip and the
 * multi-line hint of a loaded scan file. The functions keep no state; the caller passes in the
 * settings, and colour names, frequency units and loaded-file quantities come through callbacks.
 * Quantity codes become unit texts in one shared function, so live traces and loaded files read
 * alike.
 */
#include "display/scopetooltip.h"

#include <cmath>

#include "base/numformat.h"
#include "base/parseargument.h"
#include "devices/devicecategory.h"

namespace scopetooltip {

// Several codes share a text, so a unit cannot be mapped back to its code. Unknown codes,
// including the default -1, give "Undefined".
std::string unitTextByCode(int code) {
  switch (code) {
    case 0: return "dB";
    case 1: return " ";
    case 2: return "\u00B0";  // the degree sign
    case 3: return " ";
    case 4: return "j";
    case 5:
    case 6: return "OHM";
    case 7: return " ";
    case 100: return "OHM nH/nF";
    case 101: return "  j";
    default: return "Undefined";
  }
}

// The order of the tests decides: a spectrometer gives "I" even in zero span, and zero span of
// type 1 gives "kHz" even with manual gain.
std::string currentMeasureUnitText(int rxCategory, bool zeroSpanActive, int zeroSpanType, const std::string& gainModeText) {
  if (rxCategory == kCategorySpectrometer) return "I";
  if (zeroSpanActive && zeroSpanType == 1) return "kHz";
  if (gainModeText == "manual") return "dBm";
  return "UNDEF";
}

// Tests in the same order as currentMeasureUnitText, so 2 goes with "I" and 1 with "kHz"; keep the
// two in step.
int measureUnitKind(int rxCategory, bool zeroSpanActive, int zeroSpanType) {
  if (rxCategory == kCategorySpectrometer) return 2;
  if (zeroSpanActive && zeroSpanType == 1) return 1;
  return 0;
}

namespace {

std::string trimLeft(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string trim(const std::string& s) {
  std::string t = trimLeft(s);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// Label and quantity code of the TSA channel under the mouse.
std::pair<std::string, int> tsaLabel(const ToolTipInputs& in) {
  const int c = in.hoverChannel;
  // Three channels belong to a slot: the quotient picks the slot, the remainder the prefix.
  // Channel 7 gives slot 2 and "Live ".
  if (c >= 0 && c <= 8) {
    const TraceSlot& s = in.traceSlots[static_cast<size_t>(c / 3)];
    static const char* const prefix[3] = {"", "Live ", "MEM "};
    return {prefix[c % 3] + s.name, s.code};
  }
  // These channels take the loaded file's quantity but no label, so the tip uses an unlabelled
  // form. Without a code, the first slot supplies the unit.
  if (c >= 9 && c <= 12 && in.loadedFileCode)
    if (const auto code = in.loadedFileCode(c)) return {std::string(), *code};
  return {std::string(), in.traceSlots[0].code};
}

}  // namespace

std::string composeDataToolTip(const std::string& raw, const ToolTipInputs& in) {
  FieldBuffers<32, 256> buf;
  parseargument split;
  if (split.splitFields(raw.c_str(), buf.fields(), buf.count(), buf.length(), ':', 1) != 2) return raw;
  double y = 0;
  if (!textToDouble(trimLeft(buf[1]), y)) return raw;
  // An X that does not parse is no error: -1 marks it as unknown and leaves the colour name empty.
  double x = -1.0;
  if (!textToDouble(trim(buf[0]), x)) x = -1.0;
  const std::string first = buf[0];

  std::string label, unit;
  if (in.tsaRunning) {
    int code = -1;
    std::tie(label, code) = tsaLabel(in);
    unit = unitTextByCode(code);
  } else if (in.saRunning) {
    unit = in.saMeasureUnit;
  } else {
    unit = in.referenceCode ? unitTextByCode(*in.referenceCode) : "?";
  }

  if (!label.empty())
    return numformat::printf("%s - %s %s / %.2f %s", label.c_str(), first.c_str(), in.frequencyUnit.c_str(), y,
                             unit.c_str());
  if (in.spectrometer) {
    const std::string colour =
        x == -1.0 || !in.colourName ? std::string() : in.colourName(static_cast<int>(std::lround(x)));
    return numformat::printf("%s %s / %.2f %s (%s)", first.c_str(), in.wavelengthUnit.c_str(), y, unit.c_str(),
                             colour.c_str());
  }
  return numformat::printf("%s %s / %.2f %s", first.c_str(), in.frequencyUnit.c_str(), y, unit.c_str());
}

std::string scanMethodLabel(int method, int harmonicFactor) {
  switch (method) {
    case 0: return "Std Offset RX";
    case 1: return "Std Offset TX";
    case 2: return "Offset Mult.";
    case 3:
    case 4: {
      const std::string n = std::to_string(harmonicFactor) + (harmonicFactor < 4 ? "rd" : "th");
      return n + (method == 3 ? " Harmonic Offset RX" : " Harmonic Offset TX");
    }
    default: return std::string();
  }
}

std::string loadedFileHint(const LoadedFile& f, const std::function<std::string(int64_t factor)>& freqUnit) {
  // A unit factor of 0 would divide by zero, so 1 is used and the value stays in Hz.
  const double factor = f.unitFactor != 0 ? static_cast<double>(f.unitFactor) : 1.0;
  // The multiplied frequency is shown, rounded up to a whole unit: 100000500 Hz with harmonic
  // factor 3 and unit 1000000 is 300.0015 and shows as 301.
  const float start =
      static_cast<float>(std::ceil(static_cast<double>(f.startFrequency) * f.harmonicFactor / factor));
  const float stop = static_cast<float>(std::ceil(static_cast<double>(f.stopFrequency) * f.harmonicFactor / factor));
  const std::string unit = freqUnit(f.unitFactor);
  const std::string startText = numformat::formatN(start, 0) + " " + unit;
  const std::string stopText = numformat::formatN(stop, 0) + " " + unit;
  if (f.version == 0)
    return numformat::printf("%s\n%s\nStart %s\nStop %s\nRes. %d\n\nYOffset %+.4f", f.fileName.c_str(),
                             f.saveTime.c_str(), startText.c_str(), stopText.c_str(), f.points, f.yOffset);
  const std::string quantity = unitTextByCode(f.quantityCode);
  const std::string gain = numformat::formatN(f.rxGain, 2) + " dB";
  const std::string level = numformat::formatN(f.txLevel, 2) + " dBm";
  // The integer division drops the part below 1 kHz: 1999 Hz shows as 1.
  const std::string offset = numformat::formatN(static_cast<double>(f.frequencyOffset / 1000), 0) + " " + freqUnit(1000);
  const std::string method = scanMethodLabel(f.scanMethod, f.harmonicFactor);
  return numformat::printf(
      "%s\n%s\nStart %s\nStop %s\nRes. %d\nUnit %s\nRXGain %s\nTXPwr %s\nMod. %s\nOffset %s\n\nYOffset %+.4f %s",
      f.fileName.c_str(), f.saveTime.c_str(), startText.c_str(), stopText.c_str(), f.points, quantity.c_str(),
      gain.c_str(), level.c_str(), method.c_str(), offset.c_str(), f.yOffset, quantity.c_str());
}

}  // namespace scopetooltip
