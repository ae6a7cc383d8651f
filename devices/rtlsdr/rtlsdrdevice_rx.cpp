// The RTL-SDR's receive path: buffers and reads, rates and bandwidth,
// tuning with its retune worker, gains and gain modes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "base/numformat.h"
#include "base/parseargument.h"
#include "devices/rtlsdr/rtlsdrdevice.h"
#include "devices/usb/rtlaccess.h"

namespace {

// A gain for the log and the index check: truncated, and kept within int.
int truncatedGain(double gain) {
  // The test is negated so that NaN, which fails every comparison, also lands here. NaN gives 0,
  // and a value of 2e9 or more in size gives the end of int on its side, because casting a double
  // that int cannot hold is undefined. Below that, 12.9 becomes 12 and -0.5 becomes 0.
  if (!(std::fabs(gain) < 2e9)) return std::isnan(gain) ? 0 : gain < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  return static_cast<int>(std::trunc(gain));
}

}  // namespace

// ---------------------------------------------------------------- buffers and reads

int rtlsdrdevice::createRXbuf(int32_t samples, int32_t) {
  log(" createRXbuf()", std::to_string(samples));
  if (!handle) return -1;
  // A failed reset is logged but does not stop the allocation: the result depends on the handle
  // and on memory alone.
  if (int r = zrtlResetBuf(handle); r != 0)
    deviceLogShort(numformat::printf("Failed to zrtlResetBuf (returns %d)", r));
  if (samples < minRXBufferSize) {
    samples = minRXBufferSize;
    log(" createRXbuf() to", std::to_string(samples));
  }
  try {
    rxBuffer.assign(2 * static_cast<size_t>(samples), 0);
  } catch (const std::bad_alloc&) {
    // An empty buffer is how fetch() and bufferStabilize() know that there is nothing to read
    // into, so they answer -1 after a failed allocation.
    rxBuffer.clear();
    return -1;
  }
  return 0;
}

void rtlsdrdevice::destroyRXbuf() {
  log(" destroyRXbuf()");
  if (rxBuffer.empty()) return;
  // Must come before the clear, since it reads into rxBuffer. Its result is ignored: the buffer is
  // released either way.
  bufferStabilize();
  rxBuffer.clear();
  rxBuffer.shrink_to_fit();
}

// Fills the whole buffer or fails: a short transfer counts as an error even when the call returns
// 0. It does not test the handle, so its callers do that first.
bool rtlsdrdevice::readBuffer() {
  const int len = static_cast<int>(rxBuffer.size());
  int moved = 0;
  const int r = zrtlReadSync(handle, rxBuffer.data(), len, &moved);
  return r == 0 && moved == len;
}

int rtlsdrdevice::bufferStabilize() {
  if (!handle || rxBuffer.empty()) return -1;
  for (int32_t i = 0; i < stabilizeBuffers; ++i)
    if (!readBuffer()) return -1;
  return 0;
}

// Turns the raw bytes into doubles and hands each pair to put, which lets readRX() and
// readRXComplex() share the arithmetic while storing in different layouts. It does not check count
// against the buffer; fetch() has done that.
template <class Put>
void rtlsdrdevice::convert(int32_t count, const Additions& add, Put put) {
  const uint8_t* p = rxBuffer.data();
  const double iOffset = add.i, qOffset = add.q, level = add.level;
  if (directSampling == 0) {
    // Mid-scale is 127, so a byte of 0 gives -127 and 255 gives 128 before the offset is added.
    for (int32_t k = 0; k < count; ++k, p += 2) put(k, (p[0] - 127.0) + iOffset, (p[1] - 127.0) + qOffset);
    return;
  }
  // A silent branch reads exactly mid-scale: a little noise keeps the
  // spectrum's logarithm away from zero.
  std::uniform_int_distribution<int> draw(0, 254);
  for (int32_t k = 0; k < count; ++k, p += 2) {
    if (p[0] == 127 && p[1] == 127) {
      const double i = draw(noise) > 127 ? 0.1 : -0.1;
      const double q = draw(noise) > 127 ? 0.1 : -0.1;
      put(k, i, q);
    } else {
      put(k, (p[0] - 127.0) + iOffset + level, (p[1] - 127.0) + qOffset + level);
    }
  }
}

// The common front half of both read calls. It returns 0 with fresh bytes in rxBuffer and the
// corrections in add, 1 when the caller must deliver zeros, and -1 on failure. In the last two
// cases add is not meant to be used.
int rtlsdrdevice::fetch(int32_t count, bool stabilize, Additions& add) {
  if (!handle || rxBuffer.empty()) return -1;
  // The buffer holds the pairs of one read: a caller may never ask for more.
  if (count < 0 || static_cast<size_t>(count) > rxBuffer.size() / 2) return -1;
  // An E4000 that did not lock delivers silence until a tune succeeds.
  if (lastTuneResult.load() < 0 && isE4000Model()) return 1;
  if (stabilize && bufferStabilize() != 0) return -1;
  {
    // The corrections are copied out under the lock, which is then released, so a slow USB read
    // never holds up a thread that changes them.
    std::lock_guard<std::mutex> lock(offsetLock);
    add = {I_Offset, Q_Offset, levelCorrection};
  }
  // A whole buffer is read whatever count says. With 2048 pairs in the buffer and a count of 1000,
  // the other 1048 pairs are dropped, not kept for the next call.
  return readBuffer() ? 0 : -1;
}

int rtlsdrdevice::readRX(double* I, double* Q, int32_t count, bool stabilize) {
  Additions add;
  const int r = fetch(count, stabilize, add);
  if (r < 0) return -1;
  if (r == 1) {
    std::fill(I, I + count, 0.0);
    std::fill(Q, Q + count, 0.0);
    return 0;
  }
  convert(count, add, [&](int32_t k, double i, double q) {
    I[k] = i;
    Q[k] = q;
  });
  return 0;
}

int rtlsdrdevice::readRXComplex(std::complex<double>* out, int32_t count) {
  Additions add;
  const int r = fetch(count, false, add);
  if (r < 0) return -1;
  if (r == 1) {
    std::fill(out, out + count, std::complex<double>());
    return 0;
  }
  convert(count, add, [&](int32_t k, double i, double q) { out[k] = {i, q}; });
  return 0;
}

// ---------------------------------------------------------------- rates and bandwidth

int rtlsdrdevice::set_sampling_frequency(int64_t rate, int32_t dir) {
  log(" set_sampling_frequency()", std::to_string(rate));
  // Directions 0 and 2 are accepted; 1 and 3, which the base class files under transmit, are
  // refused.
  if (!handle || (dir != 0 && dir != 2)) return -1;
  int64_t current = 0;
  // This call takes deviceLock itself, so it has to finish before the lock is taken below: a
  // std::mutex cannot be locked twice by one thread.
  if (get_sampling_frequency(current, false) != 0) return -1;
  if (current == rate) return 0;
  // A rate the resampler refuses is refused before the tuner is moved.
  if (rate < 0 || !zrtlSampleRateAccepted(static_cast<uint64_t>(rate)))
    return failure("Failed to zrtlsetSampleRate (returns %d)", -19);

  // The rate is changed with the tuner parked at the bottom of its range,
  // and the tuner goes back to its frequency whatever the outcome.
  std::lock_guard<std::mutex> lock(deviceLock);
  // Zero stands for no frequency to go back to, and the tuner is then left where it was parked.
  const uint32_t remembered = zrtlGetCenterFreq(handle);
  if (zrtlsetFreq(handle, static_cast<uint64_t>(loMin)) < 0) {
    if (remembered != 0) zrtlsetFreq(handle, remembered);
    return -1;
  }
  const int r = zrtlsetSampleRate(handle, static_cast<uint32_t>(rate));
  const int back = remembered != 0 ? zrtlsetFreq(handle, remembered) : 0;
  if (r < 0) return failure("Failed to zrtlsetSampleRate (returns %d)", r);
  // A rate that was accepted still reports failure if the tuner could not return to its frequency.
  return back < 0 ? -1 : 0;
}

int rtlsdrdevice::get_sampling_frequency(int64_t& rate, bool tx) {
  log(" get_sampling_frequency()");
  if (!handle || tx) return -1;
  std::lock_guard<std::mutex> lock(deviceLock);
  rate = zrtlGetSampleRate(handle);
  return 0;
}

int rtlsdrdevice::set_rf_bandwidth(int64_t bandwidth, bool tx) {
  log(" set_rf_bandwidth()", std::to_string(bandwidth));
  if (!handle || tx) return -1;
  // Both bounds are applied before the cast to 32 bits, which would otherwise wrap. With
  // minSamplingRate at 915000, a request for 200000 is sent as 915000.
  if (bandwidth < minSamplingRate) bandwidth = minSamplingRate;
  if (bandwidth > std::numeric_limits<uint32_t>::max()) bandwidth = std::numeric_limits<uint32_t>::max();
  int r = 0;
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    r = zrtlsetBW(handle, static_cast<uint32_t>(bandwidth));
  }
  if (r < 0) return failure("Failed to zrtlsetBW (returns %d)", r);
  return 0;
}

// ---------------------------------------------------------------- tuning

namespace {

// The tuner's frequency for a requested one; a sum that would wrap is
// handed on as one the layer refuses.
uint64_t deviceFrequency(int64_t f, int64_t converter) {
  // With a converter of -125 MHz, a request for 100 MHz gives -25 MHz, which becomes the largest
  // 64-bit value instead of a plausible wrong frequency.
  const int64_t sum = f + converter;
  return sum < 0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(sum);
}

}  // namespace

int rtlsdrdevice::setfLORX(int64_t f) {
  log(" setfLORX()", std::to_string(f), 20);
  if (!handle) return -1;
  int r = 0;
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    r = zrtlsetFreq(handle, deviceFrequency(f, RXConverter));
    // The raw result is kept even where the method goes on to report success, because fetch() uses
    // it to choose between silence and a real read.
    lastTuneResult = r;
    // An E4000 that fails to lock counts as tuned: its reads give silence.
    if (r >= 0 || isE4000Model()) lastTunedFreq = f;
  }
  if (r >= 0 || isE4000Model()) return 0;
  return failure("Failed to zrtlsetFreq (returns %d)", r);
}

int64_t rtlsdrdevice::getfLORX() {
  log(" getfLORX()");
  if (!handle) return -1;
  std::lock_guard<std::mutex> lock(deviceLock);
  return zrtlGetCenterFreq(handle);
}

int rtlsdrdevice::setfLORXSAAsync(int64_t f, bool) {
  log(" setfLORXSAAsync()", std::to_string(f), 20);
  if (!handle) return -1;
  if (worker->enabled()) return -2;
  // The target is stored before the worker is enabled, because retune() loads it when it runs. A
  // worker that is still busy gives -2 and leaves the pending target alone.
  asyncTarget = f;
  return worker->enable() ? 0 : -2;
}

// Does the work of setfLORX() for the asynchronous path. The caller has already returned, so the
// outcome goes into asyncResult, where getAsyncState() finds it.
void rtlsdrdevice::retune() {
  const int64_t target = asyncTarget.load();
  std::lock_guard<std::mutex> lock(deviceLock);
  if (!handle) {
    asyncResult = -1;
    return;
  }
  const int r = zrtlsetFreq(handle, deviceFrequency(target, RXConverter));
  lastTuneResult = r;
  if (r >= 0 || isE4000Model()) {
    lastTunedFreq = target;
    asyncResult = 0;
  } else {
    asyncResult = -1;
  }
}

// Answers 1 while the worker is enabled, then the outcome of the last retune: 0 for tuned, -1 for
// failed.
int32_t rtlsdrdevice::getAsyncState() { return worker->enabled() ? 1 : asyncResult.load(); }

int64_t rtlsdrdevice::getAsyncFreq() {
  std::lock_guard<std::mutex> lock(deviceLock);
  // This is the frequency as requested, before the converter is added.
  return lastTunedFreq;
}

// ---------------------------------------------------------------- gains

bool rtlsdrdevice::hasRXGain() {
  if (!handle) return false;
  // In direct sampling the gain is set in the demodulator, so the tuner type does not matter.
  if (directSampling != 0) return true;
  const int t = zrtlGetTunerType(handle);
  return t == kTunerE4000 || t == kTunerR820T || t == kTunerR828D;
}

int rtlsdrdevice::setRXGain(double gain) {
  if (!handle || (gainKind != 0 && gainKind != 1)) return -1;
  // Tested on the untruncated gain: with a maximum of 51, a request for 51.5 is refused although
  // it would truncate to a valid index. NaN fails both comparisons and is refused too.
  const bool inRange = gain >= RXGainMin && gain <= RXGainMax;
  // Kind 1 takes the gain as an index into RXGainTable, so 20.0 picks entry 20. Kind 0, further
  // down, takes it as dB and looks for the nearest entry.
  if (gainKind == 1) {
    const int index = truncatedGain(gain);
    log(" setRXGain()", std::to_string(index));
    if (!inRange || index < 0 || static_cast<size_t>(index) >= RXGainTable.size()) {
      deviceLogShort(numformat::printf("RXGain not valid %d", index));
      return -1;
    }
    int entry = 0;
    if (!parseInteger(RXGainTable[static_cast<size_t>(index)], entry)) {
      deviceLogShort(numformat::printf("Failed to select rx gain %d from RXGainTable", index));
      return -1;
    }
    log(" setRXGain() to device", std::to_string(entry));
    int r = 0;
    if (directSampling != 0) {
      double level = 0.0;
      if (static_cast<size_t>(index) < directSamplingLevels.size() &&
          !textToDouble(directSamplingLevels[static_cast<size_t>(index)], level))
        level = 0.0;
      {
        std::lock_guard<std::mutex> lock(deviceLock);
        r = zrtlSetDemodGain(handle, static_cast<uint8_t>(entry));
      }
      // deviceLock was released at the end of the inner block, so the two locks are never held
      // together here.
      std::lock_guard<std::mutex> lock(offsetLock);
      levelCorrection = level;
    } else {
      std::lock_guard<std::mutex> lock(deviceLock);
      r = zrtlsetGain(handle, entry);
    }
    if (r < 0) return failure("Failed to set Gain (returns %d)", r);
    return 0;
  }

  log(" setRXGain()", std::to_string(gain));
  if (!inRange) {
    deviceLogShort(numformat::printf("RXGain not valid %d", truncatedGain(gain)));
    return -1;
  }
  // The entry nearest to the gain in tenths of dB; the first wins a tie.
  const int wanted = static_cast<int>(std::trunc(gain * 10.0));
  // Stays 0 if the table is empty or no entry parses, and 0 is then what the device gets.
  int value = 0;
  int best = std::numeric_limits<int>::max();
  for (const std::string& text : RXGainTable) {
    int entry = 0;
    if (!parseInteger(text, entry)) continue;
    if (const int d = std::abs(entry - wanted); d < best) {
      best = d;
      value = entry;
    }
  }
  log(" setRXGain() to device", std::to_string(value));
  int r = 0;
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    r = zrtlsetGain(handle, value);
  }
  if (r < 0) return failure("Failed to zrtlsetGain (returns %d)", r);
  return 0;
}

int rtlsdrdevice::setRXGainMode(const std::string& mode) {
  if (!handle) return -1;
  log(" setRXGainMode()", mode);
  // Any text other than "manual", the empty string included, selects automatic gain.
  const bool manual = mode == "manual";
  int r = 0;
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    // The two calls take opposite flags: the demodulator's AGC is switched on with 1, while the
    // tuner's gain mode uses 1 for manual.
    r = directSampling != 0 ? zrtlSetAGCMode(handle, manual ? 0 : 1) : zrtlsetGainMode(handle, manual ? 1 : 0);
  }
  if (r < 0) return failure("Failed to set Gain Mode (returns %d)", r);
  return 0;
}
