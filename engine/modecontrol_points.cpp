// The scan-point table: allocation, per-point constants, hand-over to the
// threaded spectrum processor.
#include <cmath>
#include <numbers>

#include "devices/sdrdevice.h"
#include "engine/sapoint.h"
#include "engine/modecontrol.h"

namespace {
constexpr double kSpeedOfLight = 299792458.0;
}

// Sizes the table and its three traces alike, then has buildScanPoints set the frequencies, which
// the loop below needs for its lookups and wavelengths. Run it after calcStartStopSA and after
// layout_.sRxBufferSA is set.
void ModeControl::allocSAPoints() {
  saPoints.clear();
  saTraceLive.clear();
  saTraceMax.clear();
  saTraceMin.clear();
  if (zeroSpanActive) {
    saPointCount = zsPoints;
  } else {
    const double ratio = rxDevice ? rxDevice->rateToSpanRatio : 2.0;
    saPointCount = static_cast<int>(spanBinsOf(layout_.sRxBufferSA, ratio, layout_.SASDivRett) * layout_.nspan);
  }
  // A negative count would turn into a huge size_t in the next line.
  if (saPointCount < 0) saPointCount = 0;
  const size_t n = static_cast<size_t>(saPointCount);
  saPoints.assign(n, ScanPoint{});
  saTraceLive.assign(n, 0.0);
  saTraceMax.assign(n, 0.0);
  saTraceMin.assign(n, 0.0);
  saChunkDisplayCount = 0;
  host_.freeSADisplayData();
  acq().resetVFState();
  buildScanPoints();

  const double floor = s_.outOfScaledB;
  // The minimum starts high so that lower levels can replace it: a floor of -200.5 gives 200.
  const double ceiling = std::fabs(std::trunc(floor));
  double antenna = 0, cable = 0;
  int64_t lastLookup = 0;
  factorLookups = 0;
  for (size_t i = 0; i < n; ++i) {
    ScanPoint& p = saPoints[i];
    p.level = p.maxHold = p.held = floor;
    p.minHold = ceiling;
    saTraceLive[i] = saTraceMax[i] = floor;
    saTraceMin[i] = ceiling;
    // The factors change slowly with frequency: look them up again only
    // once the point has moved more than the resolution from the last one.
    if (i == 0 || std::llabs(p.frequency - lastLookup) > s_.mwm2FreqResolution) {
      // A failed lookup zeroes both factors, and the following points reuse the zeros until the
      // next lookup. With a resolution of 1000 and points 400 apart, points 0, 3 and 6 are looked
      // up.
      if (!corr().lookupFactors(p.frequency, antenna, cable)) antenna = cable = 0;
      lastLookup = p.frequency;
      ++factorLookups;
    }
    p.antennaFactor = antenna;
    p.cableFactor = cable;
    // Frequencies at or below zero count as 1 Hz, which keeps the wavelength finite and positive.
    const double f = p.frequency > 0 ? static_cast<double>(p.frequency) : 1.0;
    const double lambda = kSpeedOfLight / f;
    p.fourPiOverLambda2 = 4.0 * std::numbers::pi / (lambda * lambda);
  }
  if (host_.cumulativeFoldingChecked()) host_.continueCumulativeFolding();
}

// Leaves levels, holds and antenna factors alone, so reloadSACorrections can refresh the
// corrections without clearing the traces.
void ModeControl::buildScanPoints() {
  if (saPoints.empty()) return;
  const double T = getFrameTimeSA();
  int port = rxDevice ? rxDevice->getRXPort() : -1;
  if (port == -1) port = 1;
  const double gain = rxDevice ? rxDevice->RXGainSA : 0.0;
  for (int i = 0; i < saPointCount; ++i) {
    ScanPoint& p = saPoints[size_t(i)];
    // Computed from the index, not summed, so rounding does not build up: start 1000 and step 0.5
    // put point 3 at 1001.
    p.frequency = static_cast<int64_t>(static_cast<double>(layout_.fStartSA) + i * layout_.fStepSA);
    p.gainManual = saGainManual;
    p.correction1 = corr().rxCorrection(1, 0.0, port, gain, p.frequency);
    p.correction3 = corr().rxCorrection(3, 0.0, port, gain, p.frequency);
    p.correction5 = corr().rxCorrection(5, 0.0, port, gain, p.frequency);
    p.timeNs = i * T * 1e9;
  }
}

// Does nothing unless the processor runs, which is why SAProcCheck calls it after startSAProc.
void ModeControl::SAProcPushScanPoints() {
  if (saPoints.empty() || !saProc || !saProc->isRunning()) return;
  saProc->setCorrectionTables(saPoints.data(), saPointCount, saCorrectionRef);
}

int ModeControl::reloadSACorrections() {
  const int r = corr().loadCurveCorrRX(false);
  if (r < 0) return r;
  buildScanPoints();
  calcSACorrectionRef();
  SAProcPushScanPoints();
  return r;
}
