/*
 * Derives title and axis ticks of a loaded scan purely from its header. The scan method steers all
 * three functions: 3 and 4 multiply by the harmonic, 0 and 3 take the offset as an RX shift, 1 and
 * 4 as a TX shift. Dividing by the unit factor gives the displayed unit.
 */
#include "display/loadedscan.h"

#include <cmath>
#include <cstdio>

namespace loadedscan {

namespace {
bool harmonicMethod(int m) { return m == 3 || m == 4; }
}  // namespace

std::string title(const scanfile::ScanHeader& h, bool firstFile) {
  const char* unit = h.unitFactor == 1000 ? "kHz" : h.unitFactor == 1000000 ? "MHz" : nullptr;
  if (!unit) return {};
  const bool gains = firstFile && h.version > 0;
  // This part adds two conversions to the format, so the snprintf calls below must pass the two
  // gains exactly when it is present.
  const std::string gainPart = gains ? " RXGain:%.2fdB TXPwr:%.2fdBm" : "";
  char b[256];
  if (harmonicMethod(h.scanMethod)) {
    const double scale = h.unitFactor == 1000 ? 0.001 : 0.000001;
    // Rounds up, unlike the integer division of the other branch: 433.5 MHz at harmonic 3 is
    // 1300.5 and shows 1301, while a plain 433.5 MHz shows 433.
    const double from = std::ceil(static_cast<double>(h.start) * h.harmonic * scale);
    const double to = std::ceil(static_cast<double>(h.stop) * h.harmonic * scale);
    const std::string f = std::string("TSA File From:%.0f") + unit + " to:%.0f" + unit + gainPart + " Res.:%d";
    if (gains)
      std::snprintf(b, sizeof b, f.c_str(), from, to, h.rxGain, h.txLevel, h.points);
    else
      std::snprintf(b, sizeof b, f.c_str(), from, to, h.points);
  } else {
    const auto from = static_cast<long long>(h.start / h.unitFactor);
    const auto to = static_cast<long long>(h.stop / h.unitFactor);
    const std::string f = std::string("TSA File From:%lld") + unit + " to:%lld" + unit + gainPart + " Res.:%d";
    if (gains)
      std::snprintf(b, sizeof b, f.c_str(), from, to, h.rxGain, h.txLevel, h.points);
    else
      std::snprintf(b, sizeof b, f.c_str(), from, to, h.points);
  }
  return b;
}

Ticks xAxisTicks(const scanfile::ScanHeader& h) {
  const double r = (h.scanMethod == 0 || h.scanMethod == 3) ? static_cast<double>(h.offset) : 0.0;
  const double u = h.unitFactor;
  const double start = static_cast<double>(h.start), stop = static_cast<double>(h.stop);
  if (harmonicMethod(h.scanMethod)) return {(start + r) * h.harmonic / u, (stop + r) * h.harmonic / u};
  // The multiplier acts before the offset: 100 MHz, factor 2 and 10 MHz offset give 210.
  return {(start * h.multOffset + r) / u, (stop * h.multOffset + r) / u};
}

OffsetAxis offsetAxis(const scanfile::ScanHeader& h) {
  const int64_t t = (h.scanMethod == 1 || h.scanMethod == 4) ? h.offset : 0;
  const int64_t r = (h.scanMethod == 0 || h.scanMethod == 3) ? h.offset : 0;
  OffsetAxis a;
  // With TX and RX on the same frequencies the default result stays, hidden and with zero ticks.
  if (t == 0 && r == 0 && h.multOffset == 1) return a;
  a.shown = true;
  const double u = h.unitFactor;
  const double start = static_cast<double>(h.start) + static_cast<double>(t);
  const double stop = static_cast<double>(h.stop) + static_cast<double>(t);
  if (harmonicMethod(h.scanMethod))
    a.ticks = {start * h.harmonic / u, stop * h.harmonic / u};
  else
    a.ticks = {start / u, stop / u};
  return a;
}

}  // namespace loadedscan
