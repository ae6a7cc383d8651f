// The scan-point table: allocation, per-point constants, hand-over to the
// threaded spectrum processor.
#include "engine/sascantable.h"

#include <cmath>
#include <numbers>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "devices/sdrdevice.h"
#include "engine/sapoint.h"
#include "engine/modecontrol.h"

namespace {
constexpr double kSpeedOfLight = 299792458.0;
}

// The order matters: the table gets its size first, resetVFState then restarts the cursors and
// takes over the fresh traces, and buildScanPoints fills in the frequencies that the factor lookup
// below reads.
void SAScanTable::allocSAPoints() {
  m_.saPoints.clear();
  m_.saTraceLive.clear();
  m_.saTraceMax.clear();
  m_.saTraceMin.clear();
  if (m_.zeroSpanActive) {
    m_.saPointCount = m_.zsPoints;
  } else {
    const double ratio = m_.rxDevice ? m_.rxDevice->rateToSpanRatio : 2.0;
    // The count is the bins of one chunk that fall inside the span, times the number of chunks.
    m_.saPointCount = static_cast<int>(spanBinsOf(m_.layout_.sRxBufferSA, ratio, m_.layout_.SASDivRett) * m_.layout_.nspan);
  }
  if (m_.saPointCount < 0) m_.saPointCount = 0;
  const size_t n = static_cast<size_t>(m_.saPointCount);
  m_.saPoints.assign(n, ScanPoint{});
  m_.saTraceLive.assign(n, 0.0);
  m_.saTraceMax.assign(n, 0.0);
  m_.saTraceMin.assign(n, 0.0);
  m_.saChunkDisplayCount = 0;
  m_.screens.sa.emit(SAScreen::FreeData);
  m_.acq().resetVFState();
  buildScanPoints();

  const double floor = m_.s_.io().outOfScaledB;
  // The minimum traces start at the floor's whole part made positive, so a first real reading can
  // pull them down: a floor of -120.5 gives a ceiling of 120.
  const double ceiling = std::fabs(std::trunc(floor));
  double antenna = 0, cable = 0;
  int64_t lastLookup = 0;
  m_.factorLookups = 0;
  for (size_t i = 0; i < n; ++i) {
    ScanPoint& p = m_.saPoints[i];
    p.level = p.maxHold = p.held = floor;
    p.minHold = ceiling;
    m_.saTraceLive[i] = m_.saTraceMax[i] = floor;
    m_.saTraceMin[i] = ceiling;
    // The factors change slowly with frequency: look them up again only
    // once the point has moved more than the resolution from the last one.
    if (i == 0 || std::llabs(p.frequency - lastLookup) > m_.s_.io().mwm2FreqResolution) {
      // A failed lookup counts as zero factors. The lookup frequency still moves on, so the
      // failure is not retried until the next point beyond the resolution.
      if (!m_.corr().lookupFactors(p.frequency, antenna, cable)) antenna = cable = 0;
      lastLookup = p.frequency;
      ++m_.factorLookups;
    }
    p.antennaFactor = antenna;
    p.cableFactor = cable;
    // A frequency of zero or below is replaced by 1 Hz, which keeps the wavelength finite. At
    // 299.792458 MHz the wavelength is 1 m and the factor 4 pi, about 12.57.
    const double f = p.frequency > 0 ? static_cast<double>(p.frequency) : 1.0;
    const double lambda = kSpeedOfLight / f;
    p.fourPiOverLambda2 = 4.0 * std::numbers::pi / (lambda * lambda);
  }
  if (m_.fold().cumulativeFoldingChecked()) m_.fold().startCumulativeFolding();
}

// Rewrites frequency, corrections and time in place and leaves levels and holds alone, so
// reloadSACorrections can call it on a table in use.
void SAScanTable::buildScanPoints() {
  if (m_.saPoints.empty()) return;
  const double T = m_.getFrameTimeSA();
  int port = m_.rxDevice ? m_.rxDevice->getRXPort() : -1;
  if (port == -1) port = 1;
  const double gain = m_.rxDevice ? m_.rxDevice->RXGainSA : 0.0;
  for (int i = 0; i < m_.saPointCount; ++i) {
    ScanPoint& p = m_.saPoints[size_t(i)];
    // Each frequency is computed from the index instead of by adding steps, so truncation to whole
    // hertz does not build up along the table.
    p.frequency = static_cast<int64_t>(static_cast<double>(m_.layout_.fStartSA) + i * m_.layout_.fStepSA);
    p.gainManual = m_.saGainManual;
    p.correction1 = m_.corr().rxCorrection(1, 0.0, port, gain, p.frequency);
    p.correction3 = m_.corr().rxCorrection(3, 0.0, port, gain, p.frequency);
    p.correction5 = m_.corr().rxCorrection(5, 0.0, port, gain, p.frequency);
    p.timeNs = i * T * 1e9;
  }
}

void SAScanTable::SAProcPushScanPoints() {
  if (m_.saPoints.empty() || !m_.saProc || !m_.saProc->isRunning()) return;
  m_.saProc->setCorrectionTables(m_.saPoints.data(), m_.saPointCount, m_.saCorrectionRef);
}

int SAScanTable::reloadSACorrections() {
  // On a load error the points are not rebuilt. Otherwise the points and the reference are both
  // renewed before the push, because the processor takes them together.
  const int r = m_.corr().loadCurveCorrRX(false);
  if (r < 0) return r;
  buildScanPoints();
  calcSACorrectionRef();
  SAProcPushScanPoints();
  return r;
}

// A receiver behind an external mixer reports the converter frequency;
// with the option on, the type-1 correction there is the reference that
// every SA level is corrected against.
void SAScanTable::calcSACorrectionRef() {
  // Cleared first, so each early return and a failed curve lookup leave a reference of 0.
  m_.saCorrectionRef = 0;
  if (!m_.rxDevice || !m_.s_.frame().corrdBLORX) return;
  const int64_t f = m_.rxDevice->getAsyncFreq();
  if (f <= 0) return;
  int port = m_.rxDevice->getRXPort();
  if (port == -1) port = 1;
  double c = 0;
  if (m_.corr().rxCurveCorrection(1, port, m_.rxDevice->RXGainSA, f, c)) m_.saCorrectionRef = c;
}

void SAScanTable::copySAPointsToHeld() {
  for (auto& p : m_.saPoints) p.held = p.level;
}
