// Transmitting: the replay buffer that repeats the generator's I/Q block,
// the library's TX buffer that the worker fills and sends in a loop, the
// modulation-file source, and the worker's start and stop.
#include <algorithm>
#include <cmath>

#include "base/events.h"
#include "base/tempo.h"
#include "devices/usrp/usrpdevice.h"

namespace {

// The low 16 bits of the value truncated toward zero (values outside what
// 32 bits hold are first limited to it).
int16_t low16(double v) {
  // Converting NaN or an infinity to an integer is undefined behaviour, so both become 0 before
  // the range checks.
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) v = 2147483647.0;
  if (v <= -2147483648.0) v = -2147483648.0;
  // Values outside 16 bits wrap instead of saturating: 40000.7 becomes 40000 and then 40000 -
  // 65536 = -25536. The file formats below rely on this wrap.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(v))));
}

int16_t low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }

// Has the same limits as low16(double), but returns the value in 64 bits so that it can be added
// to a sample and an offset before anything is cut to 16 bits.
int64_t truncated(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483648LL;
  return static_cast<int64_t>(v);
}

}  // namespace

int usrpdevice::setUpTXStream() {
  log("Set up streamer", "", 10);
  if (getModelIndex() == 31) tempo::sleepMs(100);  // the AntSDR needs a pause first
  const int r = api->setUpTXStreamer(dev, &txStreamer, "sc16", "sc16", "", 0);
  if (r != 0) {
    log("Set up TX streamer error", std::to_string(r), -1);
    return r;
  }
  int samples = 0;
  // The library chooses this size. It is independent of the replay's length, so fillFromReplay()
  // has to carry its position from one buffer to the next.
  int16_t* buffer = api->setUpTXBuffer(txStreamer, &samples);
  if (!buffer || samples <= 0) {
    log("TX device buffer allocation error", "", -1);
    return -1;
  }
  txDeviceBuffer = buffer;
  txDeviceSamples = samples;
  log("TX device buffer allocation", std::to_string(samples), 10);
  return 0;
}

// Fixes the block length that sendIQ() will accept and sets up the streamer. The zeros mean
// silence until a block arrives.
int usrpdevice::createTXbuf(int32_t samples, bool) {
  logModel(" createTXbuf()");
  if (samples <= 0 || !api) return -1;
  if (txRunning.load()) {
    // The worker reads the device buffer and the replay: a new one is only
    // set up once it stopped.
    if (!stopTXWorker(true)) return -1;
  }
  {
    std::lock_guard<std::mutex> g(txLock);
    replay.assign(2 * static_cast<size_t>(samples), 0);
    replayPos = 0;
  }
  return setUpTXStream();
}

bool usrpdevice::TXBufReady() {
  std::lock_guard<std::mutex> g(txLock);
  return txDeviceBuffer != nullptr && !replay.empty();
}

// Copies one block into the replay and restarts the worker on it. The block must have exactly the
// sample count given to createTXbuf(); a different size returns -1 and leaves the replay as it
// was.
int usrpdevice::sendIQ(TXBuffer buffer) {
  logModel(" sendIQ()");
  if (!dev) return -1;
  {
    std::lock_guard<std::mutex> g(txLock);
    if (replay.empty() || 2 * buffer.size() != replay.size()) return -1;
    // A worker started by an earlier block may still be reading it.
    for (size_t k = 0; k < buffer.size(); ++k) {
      replay[2 * k] = low16(buffer[k].real());
      replay[2 * k + 1] = low16(buffer[k].imag());
    }
  }
  // Set before the worker starts, so that a fill seeing this state goes back to the first sample.
  txState = kReplayStart;
  if (startTXWorker() != 0) {
    log("start TX thread error", "", -1);
    return -1;
  }
  // If output was off, the worker sends zeros until this call. The position does not advance
  // meanwhile, so no samples are lost.
  donoffCW(true);
  return 0;
}

// Only sets a flag that the fills read under the same lock. The worker keeps streaming, and the
// change shows from the next buffer it fills.
int usrpdevice::donoffCW(bool on) {
  logModel(" donoffCW()", on ? "1" : "0");
  std::lock_guard<std::mutex> g(txLock);
  txOn = on;
  return 0;
}

int usrpdevice::destroyTXbuf() {
  logModel(" destroyTXbuf()");
  // The worker must be gone before anything is released, because it passes the device buffer to
  // streamSend() without holding txLock. If it does not stop in time, everything is kept and -1 is
  // returned.
  if (!stopTXWorker(true)) {
    log("Stop TX thread error", "", -1);
    return -1;
  }
  std::lock_guard<std::mutex> g(txLock);
  replay.clear();
  replay.shrink_to_fit();
  replayPos = 0;
  fileBuffer.clear();
  fileBuffer.shrink_to_fit();
  if (modFile) {
    std::fclose(modFile);
    modFile = nullptr;
  }
  if (txDeviceBuffer) {
    if (api) api->cleanTXBuffer(txDeviceBuffer);
    txDeviceBuffer = nullptr;
    txDeviceSamples = 0;
  }
  return 0;
}

// If a worker is playing the file with output on, its next fill finds no file and returns -1,
// which ends the worker.
void usrpdevice::closeModFile() {
  std::lock_guard<std::mutex> g(txLock);
  if (modFile) std::fclose(modFile);
  modFile = nullptr;
}

// ---------------------------------------------------------------- file modulation

void usrpdevice::setExtModDCOffset(int32_t offset) {
  std::lock_guard<std::mutex> g(txLock);
  // Depends on fileFormat and on the centre8 and base16 that extModStart() sets, so those must be
  // in place first. Format 0 holds unsigned bytes, hence the added midpoint.
  fileOffset = fileFormat == 0 ? offset + centre8 : fileFormat == 1 || fileFormat == 2 ? offset + base16 : 0;
}

// Returns -1 for no device or a refused bandwidth, -3 when the file cannot be opened, -5 when the
// worker cannot be stopped or started, and otherwise passes on setUpTXStream()'s error.
int usrpdevice::extModStart(const std::string& fileName, int32_t format, bool loop, int32_t dcOffset) {
  logModel(" extModStart()");
  if (!dev || !api) return -1;
  if (txRunning.load() && !stopTXWorker(true)) return -5;
  const int32_t m = getModelIndex();
  if (isSingleBoard(m)) {
    const int r = api->setTXBandwidth(dev, 56'000'000.0, 0);
    if (r != 0) {
      log("set TX rf bandwidth error", std::to_string(r), -1);
      return -1;
    }
    log("TX rf bandwidth forced to", "56000000", 10);
  }
  {
    std::lock_guard<std::mutex> g(txLock);
    // The B2x0 converters take 12 bits; the others 16.
    const bool twelveBits = m == 26 || m == 34 || m == 37;
    // The midpoint of a shifted byte: 128 << 4 is 2048 and 128 << 8 is 32768, so byte 128 comes
    // out as 0 on either converter width.
    centre8 = twelveBits ? 2048 : 32768;
    base16 = 0;
    shift8 = twelveBits ? 4 : 8;
    shift16 = twelveBits ? 4 : 0;
  }
  if (int r = setUpTXStream(); r != 0) return r;
  {
    std::lock_guard<std::mutex> g(txLock);
    fileFormat = format;
    fileLoop = loop;
  }
  setExtModDCOffset(dcOffset);
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) return -3;
  {
    std::lock_guard<std::mutex> g(txLock);
    if (modFile) std::fclose(modFile);
    modFile = f;
    fileBuffer.assign(static_cast<size_t>(extFileBufferSize > 0 ? extFileBufferSize : 65536), 0);
    txOn = true;
  }
  // Published only after the file, its read buffer and the offset are in place, since the worker
  // uses all three as soon as it sees this state.
  txState = kFile;
  if (startTXWorker() != 0) {
    log("start TX thread error", "", -1);
    return -5;
  }
  return 0;
}

bool usrpdevice::isExtModRunning() {
  if (!txRunning.load()) return false;
  std::lock_guard<std::mutex> g(txLock);
  // The worker stays alive after the file ends, so txRunning alone would still report a
  // modulation.
  return txState.load() != kFileEnded;
}

// ---------------------------------------------------------------- fills

void usrpdevice::fillFromReplay(bool start) {
  std::lock_guard<std::mutex> g(txLock);
  if (replay.empty() || !txDeviceBuffer) return;
  // Otherwise the position carries over, so the block repeats without a gap. With 6 replay values
  // and a device buffer of 4, the first fill takes values 0 to 3 and the second takes 4, 5, 0, 1.
  if (start) replayPos = 0;
  int16_t* out = txDeviceBuffer;
  const size_t n = 2 * static_cast<size_t>(txDeviceSamples);
  if (!txOn) {
    std::fill(out, out + n, int16_t{0});
    return;
  }
  const size_t len = replay.size();
  if (replayPos >= len) replayPos = 0;
  for (size_t k = 0; k < n; k += 2) {
    out[k] = low16(replay[replayPos] + TX_I_Offset);
    if (++replayPos == len) replayPos = 0;
    out[k + 1] = low16(replay[replayPos] + TX_Q_Offset);
    if (++replayPos == len) replayPos = 0;
  }
}

// Returns 0 when the buffer is ready to send, 1 when a file that does not loop has ended, and -1
// when it cannot go on. On 1 the worker does not send the buffer.
int usrpdevice::fillFromFile() {
  std::lock_guard<std::mutex> g(txLock);
  int16_t* out = txDeviceBuffer;
  const size_t values = 2 * static_cast<size_t>(txDeviceSamples);
  if (!out) return -1;
  // While output is off the file is not read, so playback resumes where it paused.
  if (!txOn || fileBuffer.empty()) {
    std::fill(out, out + values, int16_t{0});
    return 0;
  }
  if (!modFile) return -1;
  const size_t bytesPerSample = fileFormat == 0 ? 2 : 4;
  size_t wanted = bytesPerSample * static_cast<size_t>(txDeviceSamples);
  size_t o = 0;
  while (wanted > 0) {
    // The end flag is set only once a read has run past the end, so it is tested before the next
    // read. The rewind below also clears it.
    if (std::feof(modFile)) {
      if (!fileLoop) {
        std::fclose(modFile);
        modFile = nullptr;
        return 1;
      }
      std::rewind(modFile);
    }
    const size_t ask = wanted < fileBuffer.size() ? wanted : fileBuffer.size();
    const size_t got = std::fread(fileBuffer.data(), 1, ask, modFile);
    if (got == 0 && !std::feof(modFile)) {
      // A read error: the file gives nothing more, and retrying would hold
      // the lock for ever.
      return -1;
    }
    const uint8_t* b = fileBuffer.data();
    for (size_t k = 0; k + bytesPerSample <= got && o + 1 < values; k += bytesPerSample, o += 2) {
      if (fileFormat == 0) {
        // On a 12-bit converter with no extra offset, byte 200 gives 200 << 4 = 3200, and minus
        // 2048 leaves 1152.
        out[o] = low16(static_cast<double>(low16(int64_t{b[k]} << shift8) - fileOffset) + TX_I_Offset);
        out[o + 1] = low16(static_cast<double>(low16(int64_t{b[k + 1]} << shift8) - fileOffset) + TX_Q_Offset);
      } else {
        const bool big = fileFormat == 1;
        // Format 1 stores the high byte first: bytes 0x12 0x34 read as 0x1234, in the other
        // formats as 0x3412.
        const int64_t i = big ? (b[k] << 8) | b[k + 1] : (b[k + 1] << 8) | b[k];
        const int64_t q = big ? (b[k + 2] << 8) | b[k + 3] : (b[k + 3] << 8) | b[k + 2];
        // low16() restores the sign before the shift scales to the converter: 0xC000 becomes
        // -16384, and shifted by 4 it is -1024.
        out[o] = static_cast<int16_t>(low16(i + fileOffset + truncated(TX_I_Offset)) >> shift16);
        out[o + 1] = static_cast<int16_t>(low16(q + fileOffset + truncated(TX_Q_Offset)) >> shift16);
      }
    }
    wanted -= got;
  }
  // Bytes of incomplete samples were counted as read: what they leave
  // unfilled is sent as silence, not as the previous buffer's samples.
  std::fill(out + o, out + values, int16_t{0});
  return 0;
}

// ---------------------------------------------------------------- worker

void usrpdevice::txWorkerLoop() {
  while (!txTerminate.load()) {
    const int state = txState.load();
    int sent = 0;
    if (state == kReplayStart || state == kReplay) {
      fillFromReplay(state == kReplayStart);
      int expected = kReplayStart;
      // Changes the state only if it is still kReplayStart. A plain store could overwrite a state
      // another thread has set during the fill.
      txState.compare_exchange_strong(expected, kReplay);
      // Runs without txLock, so a long send does not hold up donoffCW() or other callers that need
      // the lock.
      sent = api->streamSend(txStreamer, txMeta, txDeviceBuffer, txDeviceSamples);
    } else if (state == kFile) {
      const int r = fillFromFile();
      if (r < 0) break;
      if (r == 1) {
        txState = kFileEnded;
        continue;
      }
      sent = api->streamSend(txStreamer, txMeta, txDeviceBuffer, txDeviceSamples);
    } else {
      // Reached after a file has ended: the worker idles and looks at txTerminate and txState
      // about every 16 ms.
      tempo::sleepMs(16);
    }
    if (sent < 0) break;
  }
}

int usrpdevice::startTXWorker() {
  if (txRunning.load() && !stopTXWorker(true)) return -1;
  // A worker that ended by itself leaves a joinable thread, and assigning over one would terminate
  // the process.
  if (txThread.joinable()) txThread.join();
  if (!api || !txDeviceBuffer) return -1;
  // Both flags are set before the thread exists. Otherwise the new loop could see the old stop
  // request, or a stop issued at once could find nothing running.
  txTerminate = false;
  txRunning = true;
  try {
    txThread = std::thread([this] {
      txWorkerLoop();
      const bool requested = txTerminate.load();
      // Tell the waiter first: the handlers may take their time.
      {
        // Clearing the flag under the waiter's mutex keeps the notification from falling between
        // its check and its sleep.
        std::lock_guard<std::mutex> g(txThreadLock);
        txRunning = false;
      }
      txThreadEnded.notify_all();
      if (txWorkerEnded) txWorkerEnded->emit(TXWorkerEnded{this, requested});
    });
  } catch (...) {
    txRunning = false;
    return -1;
  }
  return 0;
}

// Returns true once the thread has been joined, and false only when a limited wait runs out. The
// stop request then stays set, so a later call can finish the job. Must not run on the worker
// thread, which cannot join itself.
bool usrpdevice::stopTXWorker(bool limited) {
  if (!txRunning.load()) {
    if (txThread.joinable()) txThread.join();
    return true;
  }
  txStopping = true;
  txTerminate = true;
  {
    std::unique_lock<std::mutex> g(txThreadLock);
    if (limited) {
      if (!txThreadEnded.wait_for(g, txStopLimit, [this] { return !txRunning.load(); })) return false;
    } else {
      txThreadEnded.wait(g, [this] { return !txRunning.load(); });
    }
  }
  // txStopLimit does not cover this join, which also waits for the worker's closing emit() to
  // return.
  if (txThread.joinable()) txThread.join();
  txStopping = false;
  return true;
}
