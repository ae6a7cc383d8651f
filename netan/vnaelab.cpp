/*
 * Measures one VNA point a call. VNAElab reads blocks of two channels and pushes them to the TSA
 * elaborator, whose spectra come back through the callback set in the constructor. takeBin keeps
 * the tone's bin of the measurement channel until the reference's arrives, and addVNAReading gives
 * the pair to the processor. Once the reads of each direction are done, finishVNAPoint stores the
 * trace values, the Smith position and the export line, and VNAElab moves on to the next point.
 */
#include "netan/vnaelab.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "settings/framesvc.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "base/tempo.h"
#include "devices/deviceadapt.h"
#include "devices/dualdevicesync.h"
#include "devices/offsetmode.h"
#include "devices/sdrdevice.h"
#include "dsp/vnaproc.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "engine/tsaelab.h"
#include "netan/smithgrid.h"
#include "devices/serial/controllerbox.h"

namespace {

std::string vnaText(const char* f, auto... args) {
  char b[160];
  std::snprintf(b, sizeof b, f, args...);
  return b;
}

void vnaLog(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

bool harmonicMethod(int m) { return m == kOffsetHarmonicRX || m == kOffsetHarmonicTX; }

}  // namespace

int64_t vnaPointRXFrequency(const MainSettings& s, int64_t f) {
  // Under a harmonic method the offset is added before hFactor applies: f = 100 with offset 10 and
  // factor 3 gives 330. Under the others an RX offset wins over the multiplier: f = 100 gives 110
  // with offset 10, and 200 with offset 0 and multiplier 2.
  if (harmonicMethod(s.tsa().FTXRXOffset))
    return s.tsa().fRXOffset != 0 ? (f + s.tsa().fRXOffset) * s.tsa().hFactor : f * s.tsa().hFactor;
  if (s.tsa().fRXOffset != 0) return f + s.tsa().fRXOffset;
  return s.tsa().fRXMultOffset == 1 ? f : f * s.tsa().fRXMultOffset;
}

VNAElaborator::VNAElaborator(MainSettings& s, ModeControl& modes, TSAElaborator& tsa, DisplayFormats& formats,
                             VNAProc& proc, const ActiveDevices& devices)
    : s_(s), modes_(modes), tsa_(tsa), formats_(formats), proc_(proc), rxDevice(rxRole(devices)), txDevice(txRole(devices)) {
  // The callback captures this object, so it must not be destroyed while tsa can still deliver
  // bins.
  tsa_.attachComplexBins([this](const cplx* bins, int n, bool lsb) {
    if (lsb)
      SLGenericComplexTSAFFTOutLSBProcessData(bins, n);
    else
      SLGenericComplexTSAFFTOutUSBProcessData(bins, n);
  });
}

int64_t VNAElaborator::vnaPointRXFrequency(int64_t f) const { return ::vnaPointRXFrequency(s_, f); }

bool VNAElaborator::isVNASWByVELTA() const {
  return s_.tsa().VNASWInterface == 1 && box && box->isOpen() && modes_.tx.tsaSubMode() == 2;
}

bool VNAElaborator::twoDirections() const {
  const int sub = modes_.tx.tsaSubMode();
  return isVNASWByVELTA() || isVNADualRXActive(s_, sub) || isVNADualRXSyncedActive(s_, sub);
}

int VNAElaborator::readBlocks(int direction, double* I1, double* Q1, double* I2, double* Q2, int n) {
  TXControl& tx = modes_.tx;
  // Synced devices take precedence and have one read call for each direction. Otherwise the second
  // direction reads from the reference device when the dual RX mode is active, and from the main
  // one when the switch selects the direction.
  if (dualdevicesync* dd = tx.dualDeviceSync ? *tx.dualDeviceSync : nullptr)
    return direction == 0 ? dd->getDataCh1(I1, Q1, I2, Q2, n) : dd->getDataCh2(I1, Q1, I2, Q2, n);
  sdrdevice* dev = rxDevice;
  if (direction == 1 && isVNADualRXActive(s_, modes_.tx.tsaSubMode())) {
    dev = tx.refRXDevice;
    if (!dev) return -1;
  }
  return dev->readRX2Ch(I1, Q1, I2, Q2, n, true);
}

int VNAElaborator::VNAElab() {
  sdrdevice* rx = rxDevice;
  if (!rx || !txDevice || !rx->isConnected() || !rx->RXbufReady()) return -1;
  TXControl& tx = modes_.tx;
  TSAScan& sc = tx.scan;
  const int n = std::max(1, tx.sRxBuffer);
  const size_t N = static_cast<size_t>(n);
  std::vector<double> blocks(4 * N);
  double* I1 = blocks.data();
  double *Q1 = I1 + N, *I2 = Q1 + N, *Q2 = I2 + N;

  const bool viaSwitch = isVNASWByVELTA();
  const int directions = twoDirections() ? 2 : 1;
  // A file can hold 0 reads; the processor needs at least one per point.
  const int reads = std::max(1, rx->nlettureVNA);
  for (int d = 0; d < directions; ++d) {
    if (viaSwitch && setVNASW(d) != 0) return -1;
    // With a single direction the row stays the one already chosen in the formats, and finishPoint
    // works on that row.
    if (directions == 2) formats_.vnaDirection = d;
    for (int k = 0; k < reads; ++k) {
      if (int r = readBlocks(d, I1, Q1, I2, Q2, n); r != 0) return r;
      // The measurement block first: its bin waits for the reference's.
      ch1Taken_ = false;
      tsa_.pushBlock(0, I1, Q1, N);
      tsa_.pushBlock(1, I2, Q2, N);
    }
    const int row = formats_.vnaDirection;
    // Closes the row after its last read, while the step index and the frequency still name this
    // point.
    if (int r = proc_.finishPoint(row, sc.tsaStepIndex, vnaPointRXFrequency(sc.tsaFreq)); r != 0) return r;
  }
  // The level search's sums have no use here; left, they would leak into
  // the first point of a later scalar sweep.
  tsa_.tsaPowerSumCh1 = tsa_.tsaPowerSumCh2 = 0;
  if (int r = finishVNAPoint(); r != 0) return r;

  ++sc.tsaStepIndex;
  // The index is raised first: with fNStep = 401 the point at index 400 makes it 401 and returns
  // 1. The frequency is then left for the sweep end to reset.
  if (sc.tsaStepIndex >= s_.tsa().fNStep) return 1;
  sc.tsaFreq += sc.fStep;
  if (VNAFixedFreq) return 0;
  return tx.setfLOTSA(tx.rxFreqOfPoint(sc.tsaFreq)) == -1 ? -4 : 0;
}

void VNAElaborator::takeBin(const cplx* bins, int n, bool lsb) {
  // The elaborator serves the scalar sweeps too, whose spectra must not reach the processor.
  if (modes_.tx.tsaSubMode() != 2) return;
  const bool reference = tsa_.tsaChannel == 1;
  const int bin = reference ? vnaPeakBinCh2 : vnaPeakBinCh1;
  // A search window outside the spectrum leaves no bin to read: the block
  // gives no reading rather than the previous block's components.
  if (bin < 0 || bin >= n) {
    if (!reference) ch1Taken_ = false;
    vnaLog("VNA tone bin outside the spectrum", vnaText("%d of %d", bin, n), 20);
    return;
  }
  const cplx v = bins[bin];
  // The LSB case swaps the parts: a bin of 3 + 4i reads as x = 4, y = 3.
  const double x = lsb ? v.imag() : v.real(), y = lsb ? v.real() : v.imag();
  if (!reference) {
    vnaCh1X = x, vnaCh1Y = y;
    ch1Taken_ = true;
    return;
  }
  if (!ch1Taken_) return;  // its measurement block had no bin
  vnaCh2X = x, vnaCh2Y = y;
  ch1Taken_ = false;
  // The callback returns nothing, so a failure is handed over through the shared error code.
  if (int r = addVNAReading(); r != 0) pendingMathErrorCode().store(r);
}

void VNAElaborator::SLGenericComplexTSAFFTOutUSBProcessData(const cplx* bins, int n) {
  (tsa_.tsaChannel == 1 ? vnaPeakBinCh2 : vnaPeakBinCh1) = tsa_.peakBin;
  takeBin(bins, n, false);
}

void VNAElaborator::SLGenericComplexTSAFFTOutLSBProcessData(const cplx* bins, int n) {
  (tsa_.tsaChannel == 1 ? vnaPeakBinCh2 : vnaPeakBinCh1) = tsa_.peakBin;
  takeBin(bins, n, true);
}

int64_t VNAElaborator::correctionFrequency() const {
  const int64_t f = modes_.tx.scan.tsaFreq;
  // Offset and multiplier terms add up here: f = 100 with hFactor 1 gives 110 for offset 10 and
  // multiplier 1, and 200 for offset 0 and multiplier 2.
  return (f + s_.tsa().fRXOffset) * s_.tsa().hFactor + f * (s_.tsa().fRXMultOffset - 1);
}

double VNAElaborator::meterLevel(double x, double y, int port, double gain, bool effective) const {
  double m = 20.0 * std::log10(std::sqrt(x * x + y * y));
  // A zero reading has the logarithm minus infinity, which is replaced before it reaches the
  // meters.
  if (!std::isfinite(m)) m = s_.io().outOfScaledB;
  const double ref = modes_.layout().refGainTSA;
  if (!effective) return m + ref;
  return modes_.tx.applyRXCorrection(port == -1 ? 1 : port, gain, correctionFrequency(), m + ref - gain);
}

int VNAElaborator::addVNAReading() {
  sdrdevice* rx = rxDevice;
  if (const VNAMetersView::State meters = meters_->state(); meters.shown) {
    const double refGain = s_.tsa().frxGainCh2ndLoopback ? s_.tsa().rxGainCh2ndLoopback : s_.tsa().rxGain;
    const double ref = meterLevel(vnaCh2X, vnaCh2Y, rx ? rx->getRXPort2() : 1, refGain, meters.effective);
    const double test = meterLevel(vnaCh1X, vnaCh1Y, rx ? rx->getRXPort() : 1, s_.tsa().rxGain, meters.effective);
    meters_->showMeters(ref, test);
  }
  const int h = s_.tsa().hFactor;
  const int64_t f = modes_.tx.scan.tsaFreq;
  bool straight;
  // With f = 1000, hFactor 3 and both offsets 0, the direct path needs an fmaxRX of at least 3000.
  // Factors other than 1, 3 and 5 fall through to the return of 0, which adds no reading.
  if (s_.tsa().TSAFundamentalPreferred && (h == 3 || h == 5) && rx &&
      (f + s_.tsa().fRXOffset) * h - s_.tsa().HfOffsetLO <= rx->fmaxRX)
    straight = true;  // the receiver hears the fundamental itself
  else if (h == 1 || h == 5)
    straight = true;
  else if (h == 3)
    straight = false;  // the third harmonic's mixing product is mirrored
  else
    return 0;
  const int row = formats_.vnaDirection, point = modes_.tx.scan.tsaStepIndex;
  if (straight) return proc_.addReading(vnaCh2X, vnaCh2Y, vnaCh1X, vnaCh1Y, row, point);
  // Exchanging x and y turns a value into j times its conjugate. With both channels exchanged the
  // j cancels in their ratio, which keeps its size and has its phase reversed.
  return proc_.addReading(vnaCh2Y, vnaCh2X, vnaCh1Y, vnaCh1X, row, point);
}

int VNAElaborator::finishVNAPoint() {
  TSAScan& sc = modes_.tx.scan;
  const int point = sc.tsaStepIndex;
  const dformatcfg& format = formats_.currentFormat(2);
  double values[3];
  for (int k = 0; k < 3; ++k) {
    const TraceSlot& t = format.traceSlots[static_cast<size_t>(k)];
    values[k] = DisplayFormats::vnaValueByQuantity(proc_, t.channel, point, t.quantity);
  }
  const int row = formats_.smithChannel;
  const double re = proc_.getRe(row, point), im = proc_.getIm(row, point);
  int px = 0, py = 0;
  // The conversion to int needs finite numbers; otherwise, or without a geometry, the position
  // stays (0, 0).
  if (smithGeometry && std::isfinite(re) && std::isfinite(im)) smith::smithPointToPixel(*smithGeometry, re, im, px, py, 1.0);

  const bool first = sc.tsaScanCompleted == 0;
  const int fill = tsa_.tsaPointFill;
  if (fill >= 0 && fill < sc.tsaPointCount()) {
    TSAPoint& p = sc.tsaPoints[static_cast<size_t>(fill)];
    for (int k = 0; k < 3; ++k)
      if (!format.traceSlots[static_cast<size_t>(k)].off()) p.level[static_cast<size_t>(3 * k + (first ? 0 : 1))] = values[k];
    if (smithShown) (first ? p.smithXCompleted : p.smithXLive) = px, (first ? p.smithYCompleted : p.smithYLive) = py;
    (first ? p.reCompleted : p.reLive) = re;
    (first ? p.imCompleted : p.imLive) = im;
  }

  const int64_t f = sc.tsaFreq, h = s_.tsa().hFactor;
  // Two columns, TX then RX, are written when an offset or a multiplier can set them apart, one
  // otherwise. Under a harmonic method with f = 100, TX offset 5, RX offset 10 and hFactor 3 the
  // line starts with 315;330, and the record keeps the RX value 330.
  const bool offsets = s_.tsa().fTXOffset != 0 || s_.tsa().fRXOffset != 0;
  long long a = 0, b = 0;
  bool twoFreqs = true;
  int64_t recordF = 0;
  if (harmonicMethod(s_.tsa().FTXRXOffset) && offsets) {
    a = (f + s_.tsa().fTXOffset) * h, b = (f + s_.tsa().fRXOffset) * h, recordF = b;
  } else if (harmonicMethod(s_.tsa().FTXRXOffset)) {
    a = f * h, twoFreqs = false, recordF = a;
  } else if (offsets) {
    a = f + s_.tsa().fTXOffset, b = f + s_.tsa().fRXOffset, recordF = b;
  } else if (s_.tsa().fRXMultOffset == 1) {
    a = f, twoFreqs = false, recordF = f;
  } else {
    a = f, b = f * s_.tsa().fRXMultOffset, recordF = b;
  }
  std::string line = twoFreqs ? vnaText("%lld;%lld;%.4f;%.4f;%.4f", a, b, values[0], values[1], values[2])
                              : vnaText("%lld;%.4f;%.4f;%.4f", a, values[0], values[1], values[2]);
  if (fill >= 0 && fill < sc.tsaPointCount()) sc.tsaPoints[static_cast<size_t>(fill)].frequency = recordF;
  (first ? tsa_.scanText().tsaScanLines : tsa_.scanText().tsaScanLinesLive).push_back(std::move(line));
  // Raised last, because the record above is indexed by the old count and drawLastPoint recognises
  // a stored point by this step.
  ++tsa_.tsaPointFill;
  return 0;
}

int VNAElaborator::setVNASW(int direction) {
  if (!box) return -1;
  return box->setVNASW(direction != 0);
}
