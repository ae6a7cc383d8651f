/*
 * Maps an FFT window and a receiver category to a bandwidth in bins; the category is tested first,
 * so the window matters only for an SDR, and -1 marks the cases without a figure.
 */
#include "dsp/windowenbw.h"

#include "devices/devicecategory.h"

double getWindowENBW(TSLExtendedWindowType window, int rxCategory) {
  if (rxCategory == kCategorySweepAnalyser) return 4.31;
  if (rxCategory != kCategorySDR) return -1.0;
  switch (window) {
    case xwtRect: return 1.0;
    case xwtBartlett: return 1.333;
    case xwtBlackman: return 1.727;
    case xwtHamming: return 1.363;
    case xwtHanning: return 1.5;
    case xwtKaiser: return 1.15;
    case xwtCosSum: return 2.155;
    case xwtFlatTop: return 3.77;
  }
  return -1.0;
}

double saWindowENBW(bool rectWindowDown, int rxCategory) {
  return getWindowENBW(rectWindowDown ? xwtRect : xwtCosSum, rxCategory);
}
