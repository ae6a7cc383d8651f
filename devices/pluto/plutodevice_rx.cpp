// The receive path of the AD936x boards (buffers, reads, rates, tuning,
// gain) and the TX sample push.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/tempo.h"
#include "devices/pluto/plutodevice.h"
#include "platform/dspblocks/spectrumkernels.h"

namespace {

std::string num(int64_t v) { return std::to_string(v); }

// The DAC takes 12-bit samples in the upper bits of a 16-bit word. Values
// beyond the 12-bit range are clamped: shifted as they are, they would wrap
// to full scale of the opposite sign.
int16_t dacWord(double v) {
  // NaN has to be caught here: std::clamp would pass it on, and converting it to int is undefined.
  if (std::isnan(v)) return 0;
  // Fractions are cut toward zero before the clamp. 2500.7 becomes 2047 and is sent as 32752;
  // -3000 becomes -2048 and is sent as -32768, so the product always fits 16 bits.
  const double t = std::clamp(std::trunc(v), -2048.0, 2047.0);
  return static_cast<int16_t>(static_cast<int>(t) * 16);
}

// Where one channel's samples lie in the buffer: its first pair, the words
// from one sample step to the next, and how many steps the caller gets.
struct SampleRun {
  const int16_t* first = nullptr;
  int stride = 0;
  int32_t n = 0;
};

// Returns an empty run (null, n 0) when the layout is unusable or count is not positive. The step
// count is rounded up because a later channel starts inside the first step: with 4 steps of 8
// bytes and a channel starting at byte 4, 28 bytes remain, and (28 + 7) / 8 gives 4 where plain
// division gives 3. The stride is then 4 words.
SampleRun samplesOf(IioBackend& iio, IioBuffer* buf, IioChannel* ch, int32_t count) {
  const ptrdiff_t step = iio.bufferStep(buf);
  const auto* end = static_cast<const char*>(iio.bufferEnd(buf));
  const auto* p = static_cast<const char*>(iio.bufferFirst(buf, ch));
  if (!p || p >= end || step <= 0 || step % ptrdiff_t(sizeof(int16_t)) != 0 || count <= 0) return {};
  const auto n = static_cast<int32_t>(std::min<ptrdiff_t>(count, (end - p + step - 1) / step));
  return {reinterpret_cast<const int16_t*>(p), static_cast<int>(step / ptrdiff_t(sizeof(int16_t))), n};
}

}  // namespace

// ---------------------------------------------------------------- RX buffers

int plutodevice::createRXBuffer(int32_t samples, int32_t kernelBuffers, bool withSecond) {
  // The channels have to be enabled before createBuffer, since libiio sizes a sample step by the
  // channels enabled at that moment.
  log("enableRXChannel rx0_i");
  iio->channelEnable(rx0_i);
  log("enableRXChannel rx0_q");
  iio->channelEnable(rx0_q);
  if (withSecond && secondChannelEnabled && rx0s_i) {
    log("enableRXChannel rx0s_i");
    iio->channelEnable(rx0s_i);
    log("enableRXChannel rx0s_q");
    iio->channelEnable(rx0s_q);
  }
  // The count is sent only when it differs from the last accepted one. kernelBuffersSet is updated
  // after success, so a refused count is tried again next time. It must precede createBuffer, as
  // libiio applies it to buffers created afterwards.
  if (kernelBuffers != kernelBuffersSet) {
    const int r = iio->setKernelBuffersCount(rxDmaDev, static_cast<unsigned>(std::max(kernelBuffers, 1)));
    if (r < 0) return reportError("iio_device_set_kernel_buffers_count", r), r;
    log("set kernel buffers to ", num(kernelBuffers));
    // The number of refills that replaces everything queued: 4 kernel buffers need 5, a single one
    // needs 1. destroyRXbuf, bufferStabilize and dropping reads all use it.
    stabilizeBuffers = kernelBuffers == 1 ? 1 : kernelBuffers + 1;
    kernelBuffersSet = kernelBuffers;
  }
  log("RX buffer allocation", num(samples));
  int error = 0;
  // A negative size is raised to 0, as the cast to size_t would turn it into an enormous one.
  rxBuffer = iio->createBuffer(rxDmaDev, static_cast<size_t>(std::max(samples, 0)), false, error);
  if (!rxBuffer) {
    reportError("RX buffer allocation error", error);
    return -1;
  }
  return 0;
}

int plutodevice::createRXbuf(int32_t samples, int32_t kernelBuffers) {
  return createRXBuffer(samples, kernelBuffers, true);
}

int plutodevice::createRXbufSA(int32_t samples) {
  // The second channel is left out even when enabled, so readRXComplex2Ch finds it disabled and
  // skips it.
  return createRXBuffer(samples, realTime ? RXKernelBuffers : 1, false);
}

void plutodevice::destroyRXbuf() {
  log("disableRXChannel rx0_i");
  if (rx0_i) iio->channelDisable(rx0_i);
  log("disableRXChannel rx0_q");
  if (rx0_q) iio->channelDisable(rx0_q);
  // Relies on secondChannelEnabled still being as it was at creation; with the flag already
  // cleared the second pair would stay enabled.
  if (secondChannelEnabled && rx0s_i) {
    log("disableRXChannel rx0s_i");
    iio->channelDisable(rx0s_i);
    log("disableRXChannel rx0s_q");
    if (rx0s_q) iio->channelDisable(rx0s_q);
  }
  if (!rxBuffer) return;
  // Flush what the kernel still holds so that the next buffer starts fresh.
  for (int32_t i = 0; i < stabilizeBuffers; ++i)
    if (iio->bufferRefill(rxBuffer) < 0) break;
  iio->bufferCancel(rxBuffer);
  log("Delete RX buffer");
  iio->destroyBuffer(rxBuffer);
  // The null pointer is what RXbufReady and refillRX test, and it makes a repeated call stop
  // before the flush.
  rxBuffer = nullptr;
}

int plutodevice::bufferStabilize() {
  if (!rxBuffer) return -1;
  for (int32_t i = 0; i < stabilizeBuffers; ++i) {
    // Each refill replaces the samples of the one before, so old data is discarded without being
    // read. The first failure ends the loop and its code is returned.
    const long r = iio->bufferRefill(rxBuffer);
    if (r < 0) return static_cast<int>(r);
  }
  return 0;
}

// ---------------------------------------------------------------- reads

int plutodevice::refillRX(bool drop) {
  if (!rxBuffer) return -2;
  // With drop set the older blocks are fetched and overwritten, and the caller sees only the last.
  // Any failure becomes -2, whatever code the library gave.
  const int32_t n = drop ? stabilizeBuffers : 1;
  for (int32_t i = 0; i < std::max(n, 1); ++i)
    if (iio->bufferRefill(rxBuffer) < 0) return -2;
  return 0;
}

int plutodevice::exchangedIQ() const {
  bool inverted = false;
  switch (harmonic) {
    case 1:
    case 5: inverted = false; break;
    case 3: inverted = true; break;
    default: return -1;
  }
  // swapIQ reverses the order's own result: order 3 reads exchanged (1) normally and straight (0)
  // with swapIQ set.
  return inverted != swapIQ ? 1 : 0;
}

int plutodevice::readRX(double* I, double* Q, int32_t count, bool drop) {
  return readRX2Ch(I, Q, nullptr, nullptr, count, drop);
}

// Returns -2 when no block could be fetched, -1 for an unknown harmonic order and -4 when second
// arrays are passed while the second channel is off. The block is fetched before the later checks,
// so it is used up even when they fail.
int plutodevice::readRX2Ch(double* I, double* Q, double* I2, double* Q2, int32_t count, bool drop) {
  if (refillRX(drop) != 0) return -2;
  const int swap = exchangedIQ();
  if (swap < 0) return -1;
  double iOff = 0, qOff = 0;
  {
    // The window thread changes the offsets while a worker reads.
    std::lock_guard<std::mutex> lk(rxOffsetLock);
    iOff = I_Offset;
    qOff = Q_Offset;
  }
  // While the chain runs at eight times the asked rate the values are
  // doubled, as the decimating reads deliver them.
  const double scale = rxDecimation ? 2.0 : 1.0;
  // Exchanged reading sends the first word to Q and the second to I: the
  // destinations swap, the loop stays one branch-free pass.
  auto fill = [&](IioChannel* ch, double* di, double* dq) {
    const SampleRun run = samplesOf(*iio, rxBuffer, ch, count);
    if (swap) spectrumkernels::pairsToArrays(run.first, run.stride, run.n, scale, qOff, iOff, dq, di);
    else spectrumkernels::pairsToArrays(run.first, run.stride, run.n, scale, iOff, qOff, di, dq);
  };
  fill(rx0_i, I, Q);
  if (rx0s_i && I2 && Q2) {
    if (!secondChannelEnabled) return -4;
    fill(rx0s_i, I2, Q2);
  }
  return 0;
}

int plutodevice::readRXComplex(std::complex<double>* out, int32_t count) {
  return readRXComplex2Ch(out, nullptr, count);
}

int plutodevice::readRXComplex2Ch(std::complex<double>* out, std::complex<double>* out2, int32_t count) {
  double iOff = 0, qOff = 0;
  {
    std::lock_guard<std::mutex> lk(rxOffsetLock);
    // Copied before the refill, which can block, so an offset changed during the wait takes effect
    // from the next read.
    iOff = I_Offset;
    qOff = Q_Offset;
  }
  if (refillRX(false) != 0) return -2;
  const int swap = exchangedIQ();
  if (swap < 0) return -1;
  const double scale = rxDecimation ? 2.0 : 1.0;
  auto fill = [&](IioChannel* ch, std::complex<double>* dst) {
    const SampleRun run = samplesOf(*iio, rxBuffer, ch, count);
    // The output is one array of complex values, so there are no destinations to swap: the
    // exchange is passed as a flag and the offsets keep their order.
    spectrumkernels::pairsToComplex(run.first, run.stride, run.n, scale, iOff, qOff, swap != 0, dst);
  };
  fill(rx0_i, out);
  // Unlike readRX2Ch this also asks whether the channel is enabled: a buffer made without it
  // leaves out2 untouched and the read still succeeds.
  if (rx0s_i && out2 && iio->channelIsEnabled(rx0s_i)) {
    if (!secondChannelEnabled) return -4;
    fill(rx0s_i, out2);
  }
  return 0;
}

// ---------------------------------------------------------------- rates and bandwidth

int plutodevice::setCalibMode(const std::string& mode) {
  log("setCalibMode to ", mode);
  // The device is looked up anew instead of taken from phyDev, so only an open context is needed.
  IioDevice* phy = iioCtx ? iio->findDevice(iioCtx, "ad9361-phy") : nullptr;
  if (!phy) return -1;
  const int r = iio->deviceAttrWrite(phy, "calib_mode", mode);
  if (r < 0) return reportError("setCalibMode ", r), r;
  return 0;
}

// Takes the rate the caller asked for, not the eightfold chain rate. It stops at the first
// failure, leaving the channels before it at the new rate.
int plutodevice::dmaRateRX(int64_t rate) {
  log("set_sampling_frequencyDMARX", num(rate));
  int r = iio->channelAttrWriteLongLong(rx0_i, "sampling_frequency", rate);
  if (r < 0) return reportError("set_sampling_frequency rx0_i", r), r;
  r = iio->channelAttrWriteLongLong(rx0_q, "sampling_frequency", rate);
  if (r < 0) return reportError("set_sampling_frequency rx0_q", r), r;
  if (secondChannelEnabled && rx0s_i) {
    log("set_sampling_frequencyDMARX 2nd", num(rate));
    r = iio->channelAttrWriteLongLong(rx0s_i, "sampling_frequency", rate);
    if (r < 0) return reportError("set_sampling_frequency rx0s_i", r), r;
    r = iio->channelAttrWriteLongLong(rx0s_q, "sampling_frequency", rate);
    if (r < 0) return reportError("set_sampling_frequency rx0s_q", r), r;
  }
  return 0;
}

int plutodevice::dmaRateTX(int64_t rate) {
  log("set_sampling_frequencyDMATX", num(rate));
  int r = iio->channelAttrWriteLongLong(tx0_i_dac, "sampling_frequency", rate);
  if (r < 0) return reportError("tx0_i sampling_frequency", r), r;
  r = iio->channelAttrWriteLongLong(tx0_q_dac, "sampling_frequency", rate);
  if (r < 0) return reportError("tx0_q sampling_frequency", r), r;
  if (secondChannelEnabled && tx0s_i_dac && tx0s_q_dac) {
    r = iio->channelAttrWriteLongLong(tx0s_i_dac, "sampling_frequency", rate);
    if (r < 0) return reportError("tx0s_i sampling_frequency", r), r;
    r = iio->channelAttrWriteLongLong(tx0s_q_dac, "sampling_frequency", rate);
    if (r < 0) return reportError("tx0s_q sampling_frequency", r), r;
  }
  return 0;
}

// kind 1 sets the TX chain, 0 and 2 the RX chain; 0 differs by using calibModeRXSFChange instead
// of calibMode. kind 3 only writes calibMode back, and any other value does nothing and returns 0.
int plutodevice::set_sampling_frequency(int64_t rate, int32_t kind) {
  if (kind < 0 || kind > 3) return 0;
  // Written before the rate so that the chosen mode is already in force when the rate changes.
  const int c = setCalibMode(kind == 0 ? calibModeRXSFChange : calibMode);
  if (c != 0) return c;
  if (kind == 3) return 0;
  int64_t m = 0, mx = 0;
  if (!getfSamplingRange(m, mx)) m = minSamplingRate;
  // Below the converter's minimum the chain runs at eight times the rate and
  // its FIR brings the samples down to the asked one.
  const bool below = rate < m;
  if (below) log("set_sampling_frequency using interpolation", num(rate));
  // With a minimum of 3125001, a request for 1000000 runs the chain at 8000000, while 4000000 is
  // passed on unchanged.
  const int64_t chainRate = below ? 8 * rate : rate;
  const bool rx = kind != 1;
  if (rx) {
    rxDecimation = below;
    // The boards share one rate between RX and TX, so both flags move together. They steer the
    // doubling in the reads, the gain floor of the analyser and the attenuation compensation.
    if (isSharedSamplingRate()) txInterpolation = rxDecimation;
  } else {
    txInterpolation = below;
    if (isSharedSamplingRate()) rxDecimation = txInterpolation;
  }
  log(rx ? "set_sampling_frequency,in" : "set_sampling_frequency,out", num(chainRate));
  int r = iio->channelAttrWriteLongLong(rx ? rxChain : txChain, "sampling_frequency", chainRate);
  if (r < 0) return reportError("set_sampling_frequency", r), r;
  if (fSetDMASamplingRate) {
    // The DMA side gets the asked rate, not chainRate. An RX change sets both directions, a TX
    // change only the TX side.
    if (rx && (r = dmaRateRX(rate)) != 0) return r;
    if ((r = dmaRateTX(rate)) != 0) return r;
  }
  return 0;
}

int plutodevice::get_sampling_frequency(int64_t& rate, bool tx) {
  log(tx ? "get_sampling_frequency,out" : "get_sampling_frequency,in");
  long long chain = 0, dma = 0;
  int r = iio->channelAttrReadLongLong(tx ? txChain : rxChain, "sampling_frequency", chain);
  if (r < 0) return reportError("get_sampling_frequency", r), r;
  r = iio->channelAttrReadLongLong(tx ? tx0_i_dac : rx0_i, "sampling_frequency", dma);
  if (r < 0) return reportError("get_sampling_frequency", r), r;
  // The smaller value is the rate the caller asked for: a chain at 8000000 with its DMA at 1000000
  // reports 1000000. Without rate conversion the two agree.
  rate = std::min(chain, dma);
  return 0;
}

int plutodevice::set_rf_bandwidth(int64_t bandwidth, bool tx) {
  log(tx ? "set_rf_bandwidth,out" : "set_rf_bandwidth,in", num(bandwidth));
  const int r = iio->channelAttrWriteLongLong(tx ? txChain : rxChain, "rf_bandwidth", bandwidth);
  if (r < 0) return reportError("set_rf_bandwidth", r), r;
  return 0;
}

// ---------------------------------------------------------------- tuning

void plutodevice::applyHopPause(int64_t lo) {
  // The synthesizer needs time to settle after a large jump.
  if (prevLORX != -1 && std::llabs(lo - prevLORX) > maxfLORXHop) tempo::sleepMs(msdelayfLORXHop);
  // Recorded on every successful tuning, so the next jump is measured from here. The first one has
  // no predecessor (-1) and does not wait. With the defaults, moving from 100 MHz to 2.4 GHz
  // pauses 20 ms, while a jump of exactly 200 MHz does not.
  prevLORX = lo;
}

int plutodevice::setfLORX(int64_t f) {
  log("setfLORX", num(f), 20);
  if (f < fminRX || f > fmaxRX) {
    log("setfLORX out of range", num(f), -1);
    deviceLog(num(fminRX), num(fmaxRX), -1);
    return -1;
  }
  // The limits apply to the frequency the user sees; the converter's offset is added only after
  // the check.
  const int64_t lo = f + RXConverter;
  const int r = iio->channelAttrWriteLongLong(rxLO, "frequency", lo);
  if (r < 0) return reportError("setfLORX", r), r;
  curLORX = lo;
  applyHopPause(lo);
  // Direct tuning ends any harmonic reception, so the reads go back to the I/Q order of order 1.
  harmonic = 1;
  return 0;
}

int plutodevice::setfLORXSA(int64_t f) {
  log("setfLORXSA", num(f), 20);
  if (f < fminRX || f > fmaxSAHarmonic) {
    log("setfLORXSA out of range", num(f), -1);
    deviceLog(num(fminRX), num(fmaxSAHarmonic), -1);
    return -1;
  }
  harmonic = f <= fmaxRX ? 1 : (harmonicMode ? SAhfactor : 1);
  const int64_t lo = (f + RXConverter) / harmonic;
  const int r = iio->channelAttrWriteLongLong(rxLO, "frequency", lo);
  if (r < 0) return reportError("setfLORXSA", r), r;
  curLORX = lo;
  applyHopPause(lo);
  return 0;
}

int64_t plutodevice::getfLORX() {
  log("getfLORX", "", 20);
  if (!iioCtx || !phyDev) return -1;
  long long lo = 0;
  const int r = iio->channelAttrReadLongLong(rxLO, "frequency", lo);
  if (r < 0) return reportError("getfLORX", r), r;
  // This is the LO itself, with the converter offset included and any harmonic division still in
  // it. A negative result is an error code.
  return lo;
}

// ---------------------------------------------------------------- gain

bool plutodevice::gainRangeOverBand(int64_t a, int64_t b, bool sa, double& min, double& max) {
  if (!iioCtx || !phyDev) return false;
  const int32_t savedHarmonic = harmonic;
  const int64_t lo = getfLORX();
  if (lo < 0) return false;
  // setfLORX adds RXConverter again and refuses values out of range, so the LO is turned back into
  // a user frequency and clamped before being kept for the restore.
  const int64_t saved = std::clamp(lo - RXConverter, fminRX, fmaxRX);
  // Deliberately wide bounds that each reading narrows, leaving the gains usable at all probed
  // frequencies: -1 to 73 and -3 to 71 combine to -1 to 71.
  double lowest = -1000.0, highest = 1000.0;
  log(sa ? "getSARXGainRangeFromFreqRange" : "getRXGainRangeFromFreqRange", "", 20);
  a = std::clamp(a, fminRX, fmaxRX);
  b = std::clamp(b, fminRX, sa ? fmaxSAHarmonic : fmaxRX);
  // Probes lie a tenth of the band apart. Under 10 Hz the step is 0, and the loop's step test then
  // ends it after a single probe at a.
  const int64_t step = (b - a) / 10;
  int64_t f = a;
  do {
    // The available gain depends on the tuned frequency, so the radio is really moved for each
    // probe; reception is disturbed while this runs.
    if ((sa ? setfLORXSA(f) : setfLORX(f)) != 0) return false;
    std::string text;
    double mn = 0, mx = 0;
    if (iio->channelAttrRead(rxChain, "hardwaregain_available", text) >= 0 && parseAvailableRange(text, mn, mx)) {
      lowest = std::max(lowest, mn);
      highest = std::min(highest, mx);
    }
    f += step;
  } while (step > 0 && f < b);
  // With the chain decimating the weakest gains leave too little above the
  // FIR's own noise.
  if (sa && rxDecimation && MinRXGainDecimation > lowest && MinRXGainDecimation < highest)
    lowest = MinRXGainDecimation;
  log("minRXGain", std::to_string(lowest), 20);
  log("maxRXGain", std::to_string(highest), 20);
  const bool restored = setfLORX(saved) == 0;
  // setfLORX has just set the order to 1, so the saved one can only be put back after it.
  if (sa) harmonic = savedHarmonic;
  if (!restored) return false;
  // The results and the members change only once the old tuning is back; on failure the caller's
  // values stay as they were.
  min = minRXGain = lowest;
  max = maxRXGain = highest;
  return true;
}

bool plutodevice::getRXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) {
  return gainRangeOverBand(fStart, fStop, false, min, max);
}

bool plutodevice::getSARXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) {
  return gainRangeOverBand(fStart, fStop, true, min, max);
}

int plutodevice::setRXGain(double gain) {
  log("setRXGain", std::to_string(gain));
  const int r = writeChannelDouble(rxChain, "hardwaregain", gain);
  if (r < 0) return reportError("setRXGain", r), r;
  return 0;
}

int plutodevice::setRXGainMode(const std::string& mode) {
  log("setRXGainMode", mode);
  const int r = iio->channelAttrWrite(rxChain, "gain_control_mode", mode);
  if (r < 0) return reportError("setRXGainMode", r), r;
  return 0;
}

// ---------------------------------------------------------------- TX buffer and push

int plutodevice::createTXbuf(int32_t samples, bool cyclic) {
  // As for RX, the channels are enabled before the buffer is created, because they determine its
  // sample layout.
  log("enableTXChannel tx0_i_dac");
  iio->channelEnable(tx0_i_dac);
  log("enableTXChannel tx0_q_dac");
  iio->channelEnable(tx0_q_dac);
  if (secondChannelEnabled && tx0s_i_dac && tx0s_q_dac) {
    log("enableTXChannel tx0s_i_dac");
    iio->channelEnable(tx0s_i_dac);
    log("enableTXChannel tx0s_q_dac");
    iio->channelEnable(tx0s_q_dac);
  }
  log("TX buffer allocation", num(samples));
  int error = 0;
  // A cyclic buffer is repeated by the device after one push until it is destroyed.
  txBuffer = iio->createBuffer(txDmaDev, static_cast<size_t>(std::max(samples, 0)), cyclic, error);
  if (!txBuffer) {
    reportError("TX buffer allocation error", error);
    return -1;
  }
  return 0;
}

int plutodevice::destroyTXbuf() {
  // Without a buffer this is a successful no-op, so it can be called repeatedly.
  if (!txBuffer) return 0;
  log("disableTXChannel tx0_i_dac");
  iio->channelDisable(tx0_i_dac);
  log("disableTXChannel tx0_q_dac");
  iio->channelDisable(tx0_q_dac);
  if (secondChannelEnabled && tx0s_i_dac) {
    log("disableTXChannel tx0s_i_dac");
    iio->channelDisable(tx0s_i_dac);
    log("disableTXChannel tx0s_q_dac");
    if (tx0s_q_dac) iio->channelDisable(tx0s_q_dac);
  }
  log("Delete TX buffer");
  iio->destroyBuffer(txBuffer);
  txBuffer = nullptr;
  return 0;
}

namespace {

// The words of one TX channel in an interleaved buffer: `count` samples at
// most, and never past the buffer's end.
void fillTX(IioBackend& iio, IioBuffer* buf, IioChannel* ch, TXBuffer samples, size_t count) {
  const ptrdiff_t step = iio.bufferStep(buf);
  auto* end = static_cast<char*>(iio.bufferEnd(buf));
  auto* p = static_cast<char*>(iio.bufferFirst(buf, ch));
  // The sample count is capped by the span as well, since sendIQCh2nd passes the first channel's
  // length for the second. Words beyond the shorter length keep what the buffer held before.
  count = std::min(count, samples.size());
  for (size_t k = 0; k < count && p < end; ++k, p += step) {
    auto* w = reinterpret_cast<int16_t*>(p);
    w[0] = dacWord(samples[k].real());
    w[1] = dacWord(samples[k].imag());
  }
}

}  // namespace

int plutodevice::sendIQ(TXBuffer buffer) {
  if (!txBuffer) return -1;
  log("sendIQ stream");
  fillTX(*iio, txBuffer, tx0_i_dac, buffer, buffer.size());
  // The whole buffer is pushed, including any part the samples did not reach.
  if (iio->bufferPush(txBuffer) < 0) {
    log("Error pushing txbuf");
    return -1;
  }
  return 0;
}

int plutodevice::sendIQCh2nd(TXBuffer buffer, TXBuffer buffer2) {
  if (!secondChannelEnabled || !txBuffer) return -1;
  log("sendIQ stream");
  fillTX(*iio, txBuffer, tx0_i_dac, buffer, buffer.size());
  log("sendIQ stream 2nd CH");
  // Both channels are written before the single push, so their samples leave in the same block and
  // stay aligned.
  if (tx0s_i_dac) fillTX(*iio, txBuffer, tx0s_i_dac, buffer2, buffer.size());
  if (iio->bufferPush(txBuffer) < 0) {
    log("Error pushing txbuf 2nd CH");
    return -1;
  }
  return 0;
}
