// The SA centre and span kept inside the RX device's range, the full band
// and the smallest TSA span.
#include <cmath>

#include "settings/mainsettings_sa.h"
#include "devices/sdrdevice.h"
#include "settings/mainsettings.h"
#include "dsp/videofilter.h"
#include "engine/modecontrol.h"
#include "engine/safilters.h"

double ModeControl::widestChunkSA() {
  if (!rxDevice || rxDevice->rateToSpanRatio <= 0) return 0;
  return static_cast<double>(rxDevice->maxSamplingRate) / rxDevice->rateToSpanRatio;
}

int ModeControl::applyCenterSA() {
  if (!isSARunning() || !rxDevice) return 0;
  sdrdevice& d = *rxDevice;
  int r = 0;
  // A sweep analyzer running its own chunk sweep is not retuned here.
  if (!(d.getDeviceCategory() == kCategorySweepAnalyser && s_.sa().SSAUseEXTSweep)) r = tuneRXSA(d.fSA);
  calcStartStopSA();
  points.allocSAPoints();
  screens.sa.emit(SAScreen::CentreMoved);
  if (saProc && saProc->isRunning()) saProc->requestReset();
  return r;
}

void ModeControl::setCenterSA(int64_t f) {
  if (!rxDevice) return;
  rxDevice->fSA = f;
  panel_->showValue(SAPanelValue::Centre, static_cast<double>(f));
  applyCenterSA();
}

int ModeControl::setSpanSA(int64_t span) {
  if (!rxDevice) return -1;
  rxDevice->SpanSA = rxDevice->adjustSpanToRate(span);
  panel_->showValue(SAPanelValue::Span, static_cast<double>(rxDevice->SpanSA));
  calcfCampLimitSA();
  if (checkErrFunc(140, SAProcStop(140)) != 0) return -2;
  if (int r = updateSpanSA(); r != 0) return r;
  if (checkErrFunc(140, SAProcCheck(140)) != 0) return -2;
  return 0;
}

int ModeControl::limitSpanSAToDeviceRange() {
  if (!rxDevice) return -1;
  const sdrdevice& d = *rxDevice;
  const double half = widestChunkSA() / 2;
  // The edge chunks may reach half a chunk beyond the SA range.
  int64_t low = static_cast<int64_t>(std::trunc(static_cast<double>(d.fminSA) - half));
  if (low < 0) low = 0;
  const double high = static_cast<double>(d.fmaxSA) + half;
  int64_t span = 0;
  if (static_cast<double>(d.fSA + d.SpanSA / 2) > high)
    span = static_cast<int64_t>(std::trunc(2 * (high - static_cast<double>(d.fSA))));
  else if (d.fSA - d.SpanSA / 2 < low)
    span = 2 * (d.fSA - low);
  else
    return 0;
  // A span the device cannot take is never applied.
  if (span < d.minSpan) return 0;
  return setSpanSA(span);
}

