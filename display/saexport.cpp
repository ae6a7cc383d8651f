/*
 * Formats spectrum traces and tracking scans as semicolon-separated text. For a spectrum trace the
 * header comes first, then one line per point, with the kind choosing both the tag and the value.
 * Those functions and scanTextHeader only return strings; exportTSAScanText alone writes a file,
 * and it applies the decimal separator itself.
 */
#include "display/saexport.h"

#include <cmath>

#include "base/numformat.h"
#include "platform/atomicfile.h"
#include "platform/exportfile.h"

namespace saexport {

namespace {

const char* tagOf(Kind k, bool zeroSpan) {
  switch (k) {
    case Kind::MaxHold: return zeroSpan ? "SAZSMAXHOLD" : "SAMAXHOLD";
    case Kind::MinHold: return zeroSpan ? "SAZSMINHOLD" : "SAMINHOLD";
    default: return zeroSpan ? "SAZSDATA" : "SADATA";
  }
}

double valueOf(const ScanPoint& p, const SAExportInput& in) {
  switch (in.kind) {
    case Kind::MaxHold: return p.maxHold;
    case Kind::MinHold: return p.minHold;
    // holdDown matters only for the plain data export; the max and min hold exports ignore it.
    default: return in.holdDown ? p.held : p.level;
  }
}

}  // namespace

std::string saExportHeader(const SAExportInput& in) {
  using numformat::printf;
  const unsigned n = static_cast<unsigned>(in.points.size());
  const auto start = static_cast<unsigned long long>(in.fStartSA);
  if (in.deviceCategory == 0 && in.zeroSpan) {
    // Seconds per point times points, in milliseconds: 0.00002 s and 500 points give 10.00. It
    // takes the field that holds the stop frequency in the other headers.
    const double sweepMs = in.frameTimeSA * static_cast<double>(n) * 1000.0;
    return printf("%s;%s;%llu;%.2f;%u;%lld;%.2f", tagOf(in.kind, true), in.dateTime.c_str(), start, sweepMs, n,
                  static_cast<long long>(in.bandwidthHz), in.rxGain);
  }
  const auto stop = static_cast<unsigned long long>(in.fStopSA);
  if (in.deviceCategory == 0)
    return printf("%s;%s;%llu;%llu;%u;%lld;%.2f", tagOf(in.kind, false), in.dateTime.c_str(), start, stop, n,
                  static_cast<long long>(in.rbwHz), in.rxGain);
  if (in.deviceCategory == 1 || in.deviceCategory == 4)
    return printf("%s;%s;%llu;%llu;%u;%lld;%.2f", tagOf(in.kind, false), in.dateTime.c_str(), start, stop, n,
                  static_cast<long long>(in.SampleSA / 2), 0.0);
  return "";
}

std::string saExportText(const SAExportInput& in) {
  std::string out = saExportHeader(in);
  // Without a header no line end is added, so the text starts with the first point and not with an
  // empty line.
  if (!out.empty()) out += "\r\n";
  // 28 bytes a line is only an estimate to save reallocations; longer lines still fit, as the
  // string grows.
  out.reserve(out.size() + in.points.size() * 28);
  char line[96];
  for (const ScanPoint& p : in.points) {
    const double v = valueOf(p, in);
    if (in.zeroSpan)
      std::snprintf(line, sizeof line, "%.6f;%.4f\r\n", p.timeNs, v);
    else
      std::snprintf(line, sizeof line, "%lld;%.4f\r\n", static_cast<long long>(p.frequency), v);
    out += line;
  }
  return out;
}

// ---------------------------------------------------------------- scan text

std::string scanTextHeader(const ScanTextHeaderInput& in) {
  using numformat::printf;
  const bool harmonic = in.offsetMode == 3 || in.offsetMode == 4;
  const int64_t fact = in.TSAfFact > 0 ? in.TSAfFact : 1;
  const double rxGain = in.rxHasGain ? in.rxGain : 0.0;
  // The offsets count even without an attenuator: -10 with offsets 2 and 0.5 gives -7.5, without
  // one 2.5.
  const double txLevel = (in.txHasAttenuator ? in.txAtt : 0.0) + in.txLevelOffset + in.TXLevOffset;
  int64_t txOff = in.fTXOffset, rxOff = in.fRXOffset;
  // In the harmonic methods fOffset is reported on one side only, and TX wins: with both offsets
  // non-zero, TX gets fOffset and RX gets 0.
  if (harmonic) {
    txOff = in.fTXOffset != 0 ? in.fOffset : 0;
    rxOff = in.fTXOffset == 0 && in.fRXOffset != 0 ? in.fOffset : 0;
  }
  const size_t slots = in.subMode == 2 ? 3 : in.subMode == 1 ? 2 : 1;
  std::string units;
  for (size_t i = 0; i < slots; ++i) {
    if (i) units += ';';
    // A missing unit text leaves its field empty but keeps the separator, so the field count
    // depends on the sub-mode alone: three slots with only "dB" give "dB;;".
    if (i < in.unitTexts.size()) units += in.unitTexts[i];
  }
  const char* tag = in.subMode == 2 ? "VNASCAN" : in.subMode == 1 ? "TSASCAN_2CH" : "TSASCAN";
  std::string range;
  // Harmonic limits are multiplied by hFactor and rounded up, the others are cut to whole units.
  // With a factor of 1000, 1000001 becomes 3001 for hFactor 3, but 1000 in the plain case.
  if (harmonic)
    range = printf("%.0f;%.0f", std::ceil(static_cast<double>(in.startFreqTSA) * in.hFactor / static_cast<double>(fact)),
                   std::ceil(static_cast<double>(in.stopFreqTSA) * in.hFactor / static_cast<double>(fact)));
  else
    range = printf("%d;%d", static_cast<int>(in.startFreqTSA / fact), static_cast<int>(in.stopFreqTSA / fact));
  return printf("%s;%s;%d;%s;%.2f;%.2f;%d;%s;%s;%lld;%lld;%s", tag, in.dateTime.c_str(), in.calibState,
                range.c_str(), rxGain, txLevel, in.fNStep, in.traceTitles.c_str(), units.c_str(),
                static_cast<long long>(txOff), static_cast<long long>(rxOff), in.freqUnit.c_str());
}

int exportTSAScanText(const ScanTextLists& lists, bool completed, const std::string& path, int decimalSetting,
                      char localeDecimal) {
  // Returns before the path is touched, so an existing file stays as it is.
  if (!completed) return 1;
  std::string text;
  for (const std::string& line : lists.tsaScanLines) {
    text += exportfile::applyExportDecimalSeparator(line, decimalSetting, localeDecimal);
    text += "\r\n";
  }
  // The whole text is built first and written in one call.
  return atomicfile::write(path, text) ? 0 : -1;
}

}  // namespace saexport
