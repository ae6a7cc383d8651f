/*
 * Turns a power-of-ten factor into a unit text through one index shared by three parallel tables.
 * The device category and the zero-span flag decide which table is read. The marker functions
 * build on the same order, so selector items, divisors and texts agree.
 */
#include "display/unittexts.h"

namespace unittexts {

namespace {

// Only exact factors match: 1000 gives 1, while 10 gives -1, which must be tested before a table
// is indexed.
int decadeIndex(int64_t factor) {
  switch (factor) {
    case 1: return 0;
    case 1000: return 1;
    case 1000000: return 2;
    case 1000000000: return 3;
    case 1000000000000LL: return 4;
    default: return -1;
  }
}

const char* const kWave[5] = {"fm", "pm", "nm", "um", "mm"};
const char* const kTime[5] = {"ns", "us", "ms", "sec", ""};
const char* const kFreq[5] = {"Hz", "kHz", "MHz", "GHz", "THz"};

}  // namespace

std::string formatUnitText(int deviceCategory, bool zeroSpanActive, int64_t factor) {
  const int i = decadeIndex(factor);
  if (i < 0) return "";
  // The device row comes first: a spectrometer keeps wavelengths in zero span.
  if (deviceCategory == kCategorySpectrometer) return kWave[i];
  if (zeroSpanActive) return kTime[i];
  return kFreq[i];
}

std::string freqUnitText(int deviceCategory, int64_t factor) {
  return formatUnitText(deviceCategory, false, factor);
}

std::vector<std::string> markersUnitItems(int deviceCategory, bool zeroSpanActive) {
  if (deviceCategory == kNoDevice) return {"-"};
  if (deviceCategory == kCategorySpectrometer) return {"fm", "pm", "nm"};
  if (deviceCategory == kCategorySDR && zeroSpanActive) return {"ns", "us", "ms"};
  return {"Hz", "kHz", "MHz"};
}

std::optional<MarkerUnit> markerUnitFor(int markersUnit, int deviceCategory, bool zeroSpanActive) {
  // Ordered like the items of markersUnitItems: index 1 on a spectrometer gives divisor 1000 and
  // "pm".
  static const int64_t kDiv[3] = {1, 1000, 1000000};
  if (markersUnit < 0 || markersUnit > 2) return std::nullopt;
  return MarkerUnit{kDiv[markersUnit], formatUnitText(deviceCategory, zeroSpanActive, kDiv[markersUnit])};
}

}  // namespace unittexts
