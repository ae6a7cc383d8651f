/*
 * Turns the text of a scan into points of a correction curve and stores them.
 * walkScanForCorrPoints parses and thins the lines, and appendCorrExport adds the resulting points
 * to the curve and saves it, undoing the change if saving fails. validateCorrExport checks the
 * limits and that the target range is still empty; appendCorrExport does not repeat those checks.
 */
#include "dsp/correxport.h"

#include <cmath>

#include "base/levellog.h"
#include "base/parseargument.h"
#include "devices/sdrdevice.h"
#include "devices/curvecorr.h"

CorrExportWalk walkScanForCorrPoints(const std::string& scanText, double offset, double minStep,
                                     bool closing, int64_t closingFreq) {
  CorrExportWalk walk;
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < scanText.size()) {
    size_t nl = scanText.find('\n', pos);
    std::string line = scanText.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    // A final line break adds no empty line, since the loop ends once pos reaches the end of the
    // text.
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }

  parseargument splitter;
  FieldBuffers<32, 256> fields;
  double last = -1000;
  bool anyLine = false;
  int64_t lastFreq = 0;
  double lastValue = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (splitter.splitFields(lines[i].c_str(), fields.fields(), fields.count(), fields.length(), ';', 1) != 2) {
      walk.status = kCorrExportFieldCount;
      break;
    }
    mainLevelLog().traceLog(fields[0], fields[1], 1);
    double f = 0, level = 0;
    // The bound keeps the later cast within int64_t, and its negated form also rejects NaN.
    if (!textToDouble(fields[0], f) || !textToDouble(normalizeDecimalText(fields[1]), level) ||
        !(std::fabs(f) < 9.2e18)) {
      walk.status = kCorrExportConversion;
      break;
    }
    const int64_t freq = int64_t(std::trunc(f));
    const double value = level - offset;
    if (!std::isfinite(value)) {
      walk.status = kCorrExportConversion;
      break;
    }
    // Compares with the last kept value, not the previous line, so slow drift still adds up: with
    // a step of 0.5, the values 0, 0.3, 0.6 keep 0 and 0.6.
    if (std::fabs(value - last) > minStep) {
      walk.points.push_back({freq, value});
      last = value;
    }
    anyLine = true;
    lastFreq = freq;
    lastValue = value;
  }
  if (walk.status != 0) {
    // One bad line discards the points gathered before it, so a failed walk never yields a partial
    // curve.
    walk.points.clear();
    return walk;
  }
  walk.keptLines = int(walk.points.size());
  // Repeats the last value read, even if thinning dropped it; keptLines does not count this point.
  if (closing && anyLine && closingFreq > lastFreq) walk.points.push_back({closingFreq, lastValue});
  return walk;
}

std::string corrExportWalkMessage(int status) {
  switch (status) {
    case kCorrExportFieldCount:
      return "Parsing data error.";
    case kCorrExportConversion:
      return "Parsing/conversion data errors.";
  }
  return "";
}

std::string validateCorrExport(const curvecorr& curve, double minStep, double minGain, double maxGain,
                               int32_t type, int32_t port) {
  if (minStep < 0 || minStep > 10) return "Incorrect Min Step dB value";
  if (minGain > maxGain) return "Incorrect Min GadB/Max GadB values";
  if (curve.countPointsForGain(type, port, minGain, maxGain) > 0)
    return "The curve correction table with those parameters is not empty.";
  return "";
}
int appendCorrExport(curvecorr& curve, const std::vector<CorrExportPoint>& points, int32_t type,
                     int32_t port, double minGain, double maxGain) {
  // The full copy lets a failed save restore the curve in memory.
  const curvecorr before = curve;
  for (const CorrExportPoint& p : points) curve.addPointFull(type, port, p.freq, p.cordB, minGain, maxGain);
  const int r = curve.save();
  if (r != 0) {
    // The error text must be taken out first, because restoring the copy overwrites it.
    std::string why = std::move(curve.saveError);
    curve = before;
    curve.saveError = std::move(why);
  }
  return r;
}

// Either device may be null and then adds nothing. An offset of 0, receive gain 20, attenuation 10
// and a 0 dB level of -5 give 25.
double corrExportOffsetPreset(sdrdevice* rxDevice, sdrdevice* txDevice, double rxGain, double txAtt,
                              double TXLevOffset) {
  double offset = TXLevOffset;
  if (rxDevice && rxDevice->hasRXGain()) offset += rxGain;
  if (txDevice) {
    if (txDevice->hasTXAtt()) offset += txAtt;
    offset += txDevice->TXLevelAt0dB;
  }
  return offset;
}
