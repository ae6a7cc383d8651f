// The SDRplay receivers: tuning with the retune gate, the asynchronous
// retune/read worker, sample rate, gains, AGC, frequency correction, bias-T
// and the ring operations.
//
// Every change of the library's parameter records is written and sent under
// the device lock; when the library refuses an update the previous values
// are written back, so a refused value is never sent along with a later
// update nor taken for the one in effect.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/numformat.h"
#include "devices/rtlsdr/retuneworker.h"
#include "devices/sdrplay/sdrplaydevice.h"

using namespace sdrplayapi;

namespace {

// Turns the engine's requests into changes of the library's parameter records, and ties tuning and
// rate changes to the ring that takes in the samples. Setters hand applyUpdate one lambda that
// saves the old value and writes the new one, and a second that puts the old one back. A retune
// passes through prepareRetune, which checks the range and arms the gate, and then
// sendTunerFrequency, called directly by setfLORX or on the worker by asyncWorker. The stored gain
// is then applied again, because its table row depends on the frequency. Reads, offsets and
// overrun counts go straight to the ring without the device lock.
const char* reasonName(int32_t reason) {
  switch (reason) {
    case sdrplay_api_Update_Dev_Fs: return "sdrplay_api_Update_Dev_Fs";
    case sdrplay_api_Update_Dev_Ppm: return "sdrplay_api_Update_Dev_Ppm";
    case sdrplay_api_Update_Rsp1a_BiasTControl: return "sdrplay_api_Update_Rsp1a_BiasTControl";
    case sdrplay_api_Update_Tuner_Gr: return "sdrplay_api_Update_Tuner_Gr";
    case sdrplay_api_Update_Tuner_Frf: return "sdrplay_api_Update_Tuner_Frf";
    case sdrplay_api_Update_Ctrl_Agc: return "sdrplay_api_Update_Ctrl_Agc";
    // A reason missing from this list can still be sent; its failure message just carries no name.
    default: return "";
  }
}

}  // namespace

int sdrplaydevice::updateFailed(const char* reason, int err) {
  deviceLog(numformat::printf("sdrplay_api_Update %s failed ", reason), api->errorText(err), -1);
  return -1;
}

// Both lambdas run with deviceLock held. The mutex is not recursive, so they must not call
// getfLORX, setRXGain or anything else that takes it. The check below covers params and channel
// but not params->device, so callers that write to the device record test that pointer beforehand.
template <class Set, class Restore>
int sdrplaydevice::applyUpdate(int32_t reason, Set set, Restore restore) {
  int err;
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    if (!params || !channel) return -1;
    set();
    err = api->Update(unit.dev, unit.tuner, reason, 0);
    // Still under the lock, so no other thread can see or send the refused value.
    if (err != 0) restore();
  }
  // The error text is fetched and logged only after the lock is released, so logging never holds
  // up another parameter change.
  return err != 0 ? updateFailed(reasonName(reason), err) : 0;
}

// ---------------------------------------------------------------- tuning

int32_t sdrplaydevice::retuneDropCount(int64_t cur, int64_t f) const {
  static constexpr int64_t kEdgesRSP1[] = {250'000'000, 420'000'000, 1'000'000'000};
  static constexpr int64_t kEdgesRSP1A[] = {60'000'000, 250'000'000, 420'000'000, 1'000'000'000};
  // These two models have an extra edge at 60 MHz; the others use the shorter list.
  const bool a = modelIndex == 9 || modelIndex == 48;
  const int64_t* first = a ? std::begin(kEdgesRSP1A) : std::begin(kEdgesRSP1);
  const int64_t* last = a ? std::end(kEdgesRSP1A) : std::end(kEdgesRSP1);
  for (const int64_t* e = first; e != last; ++e)
    if (cur < *e && *e <= f) return npktsDropAfterChangeRFBand;
  return f >= cur ? npktsDropAfterChangeRFFreq : npktsDropAfterChangeRFBand;
}

// The caller passes the LO and gets the tuner frequency back in f: with a converter offset of 125
// MHz, an LO of 7 MHz gives 132 MHz. Both range limits are inclusive. On a result of 1 the caller
// must go on to sendTunerFrequency, which either makes the change or opens the gate again.
int sdrplaydevice::prepareRetune(int64_t lo, int64_t& f) {
  f = lo + RXConverter;
  if (f < kTunerMin || f > kTunerMax) {
    log("setfLORX()", numformat::printf("tuner frequency %lld Hz out of range", static_cast<long long>(f)), 1);
    return -1;
  }
  int64_t cur;
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    if (!channel) return -1;
    // The record holds a double; rounding to whole Hz makes the comparison with f exact.
    cur = std::llround(channel->rfHz);
    if (cur == f) {
      // Already there (the stream starts at 220 MHz): it is the LO in effect.
      currentLO = lo;
      return 0;
    }
  }
  // Armed before the update is sent, so that the gate is already in place when the library's
  // thread reports the new frequency. The lock is released by now, as ring locks and the device
  // lock are kept apart.
  ring.armRetune(retuneDropCount(cur, f));
  return 1;
}

int sdrplaydevice::sendTunerFrequency(int64_t lo, int64_t f) {
  double previous = 0;
  int64_t previousLO = -1;
  // The tuner frequency and currentLO change in one locked step, and go back together on a
  // refusal, so getfLORX cannot return an LO that does not match the record.
  const int r = applyUpdate(
      sdrplay_api_Update_Tuner_Frf,
      [&] {
        previous = channel->rfHz;
        previousLO = currentLO;
        channel->rfHz = double(f);
        currentLO = lo;
      },
      [&] {
        channel->rfHz = previous;
        currentLO = previousLO;
      });
  // Nothing will report a refused change: let the stream through again.
  if (r != 0) ring.cancelRetune();
  return r;
}

int sdrplaydevice::setfLORX(int64_t lo) {
  log("setfLORX()", std::to_string(lo), 20);
  if (!selected) return -1;
  int64_t f;
  // At 0 the tuner is already there, so the gain row for this frequency still holds and is not
  // sent again.
  if (const int r = prepareRetune(lo, f); r <= 0) return r;
  if (sendTunerFrequency(lo, f) != 0) return -1;
  // One copy of the atomic serves both the test and the call; -1 means that no gain has been
  // accepted yet.
  const double gain = storedGain;
  return gain != -1.0 ? setRXGain(gain) : 0;
}

int64_t sdrplaydevice::getfLORX() {
  log("getfLORX()");
  std::lock_guard<std::mutex> lock(deviceLock);
  if (!selected || !channel) return -1;
  return currentLO;
}

// Returns -2 while an earlier task runs and -1 for a refused frequency; otherwise the outcome
// comes from getAsyncState. If the tuner is already at the frequency, no task starts and the next
// poll finds result 0 at once.
int sdrplaydevice::setfLORXSAAsync(int64_t lo, bool) {
  log("setfLORXSAAsync()", std::to_string(lo), 20);
  if (!selected) return -1;
  if (worker->enabled()) return -2;
  task = Task::retune;
  taskResult = 0;
  gainAfterRetune = false;
  int64_t f;
  const int r = prepareRetune(lo, f);
  if (r < 0) taskResult = -1;
  if (r <= 0) return r;
  // Set before the worker is enabled, because the task reads these fields without a lock.
  pendingLO = lo;
  pendingHz = f;
  worker->enable();
  return 0;
}

// The caller's arrays must stay valid until getAsyncState stops answering 1, since the worker
// writes straight into them. The value returned by readRX becomes the task's result.
int sdrplaydevice::readRXAsync(double* I, double* Q, int32_t count, bool stabilize) {
  if (worker->enabled()) return -2;
  task = Task::read;
  taskResult = 0;
  readI = I;
  readQ = Q;
  readCount = count;
  readStabilize = stabilize;
  worker->enable();
  return 0;
}

void sdrplaydevice::asyncWorker() {
  if (task == Task::read) {
    taskResult = readRX(readI, readQ, readCount, readStabilize);
    return;
  }
  if (sendTunerFrequency(pendingLO, pendingHz) != 0) {
    taskResult = -1;
    return;
  }
  // The gain row depends on the frequency: applied once, by the next poll.
  gainAfterRetune = storedGain != -1.0;
  taskResult = 0;
}

int32_t sdrplaydevice::getAsyncState() {
  if (worker->enabled()) return 1;
  // The exchange clears the flag, so repeated polls apply the gain once. This runs on the polling
  // thread, and a gain that fails turns the finished retune's result into -1.
  if (task == Task::retune && taskResult == 0 && gainAfterRetune.exchange(false)) taskResult = setRXGain(storedGain);
  return taskResult;
}

// Unlike getfLORX this neither logs nor checks the selection; it answers -1 until a first LO is in
// effect.
int64_t sdrplaydevice::getAsyncFreq() {
  std::lock_guard<std::mutex> lock(deviceLock);
  return currentLO;
}

// After -1 a task may still be running, so arrays given to readRXAsync must not be freed yet.
int sdrplaydevice::waitAsyncTaskCompletion() { return worker->waitIdle(asyncWaitLimit) ? 0 : -1; }

// ---------------------------------------------------------------- rate and bandwidth

bool sdrplaydevice::getfSamplingRange(int64_t& min, int64_t& max) {
  log("getfSamplingRange()");
  min = minSamplingRate;
  max = maxSamplingRate;
  return true;
}

int sdrplaydevice::set_sampling_frequency(int64_t rate, int32_t dir) {
  log("set_sampling_frequency()", std::to_string(rate));
  if (!selected || (dir != 0 && dir != 2)) return -1;
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    if (!params || !params->device) return -1;
    // Leaving here keeps the ring unmarked: with the rate unchanged there would be no change for
    // the stream to report.
    if (params->device->sampleRate == double(rate)) return 0;
  }
  // Waited for and marked under ringLock, which is released before the
  // library is called: the stream callback needs it to report the change.
  if (!ring.beginRateChange(setsamplingfreqTimeout)) {
    log("set_sampling_frequency() timeout", "", -1);
    return -2;
  }
  double previous = 0;
  const int r = applyUpdate(
      sdrplay_api_Update_Dev_Fs,
      [&] {
        previous = params->device->sampleRate;
        params->device->sampleRate = double(rate);
      },
      [&] { params->device->sampleRate = previous; });
  // Without this the ring would go on expecting a rate change that the library has refused.
  if (r != 0) ring.cancelRateChange();
  return r;
}

int sdrplaydevice::get_sampling_frequency(int64_t& rate, bool tx) {
  log("get_sampling_frequency()");
  std::lock_guard<std::mutex> lock(deviceLock);
  if (!selected || tx || !params || !params->device) return -1;
  rate = static_cast<int64_t>(params->device->sampleRate);
  return 0;
}

int sdrplaydevice::set_rf_bandwidth(int64_t bandwidth, bool tx) {
  log("set_rf_bandwidth()", std::to_string(bandwidth));
  return !selected || tx ? -1 : 0;
}

// ---------------------------------------------------------------- gains

int sdrplaydevice::setRXGain(double gain) {
  if (!selected || !gainTable) return -1;
  deviceLog(getModelName() + " setRXGain()", std::to_string(static_cast<int>(gain)), 10);
  // Read before applyUpdate, because getfLORX takes the device lock itself.
  const int64_t lo = getfLORX();
  const int64_t f = lo == -1 && RXConverter == 0 ? -1 : lo + RXConverter;
  IXMLGTType row;
  if (!findGainRow(gainTable, gain, f, GainTableScope::ByFrequency, row)) return -1;
  int32_t gRdB, lna;
  // Reading the row's values can throw; doing it here means a bad row fails before any parameter
  // is touched.
  try {
    gRdB = row.gRdB();
    lna = row.LNAState();
  } catch (const GainTableError&) {
    return -1;
  }
  int32_t previousGr = 0;
  uint8_t previousLna = 0;
  const int r = applyUpdate(
      sdrplay_api_Update_Tuner_Gr,
      [&] {
        previousGr = channel->gainReduction;
        previousLna = channel->lnaState;
        channel->gainReduction = gRdB;
        channel->lnaState = uint8_t(lna);
      },
      [&] {
        channel->gainReduction = previousGr;
        channel->lnaState = previousLna;
      });
  // Only an accepted gain is remembered, so later retunes never repeat a refused one.
  if (r == 0) storedGain = gain;
  return r;
}

bool sdrplaydevice::getRXGainRangeFromFreqRange(int64_t fLow, int64_t fHigh, double& min, double& max) {
  if (!selected || !gainTable) return false;
  deviceLog(getModelName() + " getRXGainRangeFromFreqRange()", "", 10);
  if (!gainRangeForFrequencies(gainTable, fLow, fHigh, min, max)) return false;
  double rate;
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    rate = params && params->device ? params->device->sampleRate : 0.0;
  }
  // Above the threshold rate the lowest gain offered is raised: with a threshold of 8 MHz and a
  // minimum of 32, a rate of 10 MHz turns a table minimum of 0 into 32, while exactly 8 MHz leaves
  // it at 0.
  if (rate > maxsfthredshold && min < mingainmaxsf) min = mingainmaxsf;
  return true;
}

int sdrplaydevice::setRXGainMode(const std::string& mode) {
  if (!selected) return -1;
  log("setRXGainMode()", mode);
  // Any other name, "manual" included, gives a null pointer: AGC control is set to 0 and the
  // stored times stay as they were.
  const AgcValues* agc = mode == "slow_attack"   ? &slowAttack
                         : mode == "fast_attack" ? &fastAttack
                         : mode == "hybrid"      ? &hybrid
                                                 : nullptr;
  ChannelParams previous{};
  return applyUpdate(
      sdrplay_api_Update_Ctrl_Agc,
      [&] {
        previous = *channel;
        channel->agcControl = agc ? 4 : 0;
        if (agc) {
          channel->agcAttackMs = uint16_t(agc->attackMs);
          channel->agcDecayMs = uint16_t(agc->decayMs);
          channel->agcDecayDelayMs = uint16_t(agc->decayDelayMs);
          channel->agcDecayThresholdDb = uint16_t(agc->decayThresholdDb);
        }
      },
      [&] {
        channel->agcControl = previous.agcControl;
        channel->agcAttackMs = previous.agcAttackMs;
        channel->agcDecayMs = previous.agcDecayMs;
        channel->agcDecayDelayMs = previous.agcDecayDelayMs;
        channel->agcDecayThresholdDb = previous.agcDecayThresholdDb;
      });
}

// ---------------------------------------------------------------- correction and bias-T

int sdrplaydevice::setXOCorrection() {
  if (ppm == 0) return 0;
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    if (!params || !params->device) return -1;
  }
  double previous = 0;
  return applyUpdate(
      sdrplay_api_Update_Dev_Ppm,
      [&] {
        previous = params->device->ppm;
        params->device->ppm = double(ppm);
      },
      [&] { params->device->ppm = previous; });
}

int sdrplaydevice::biasAntenna(bool on) {
  log("biasAntenna()", on ? "on" : "off", 20);
  if (!selected || (modelIndex != 9 && modelIndex != 48)) return -1;
  uint8_t previous = 0;
  const int r = applyUpdate(
      sdrplay_api_Update_Rsp1a_BiasTControl,
      [&] {
        previous = channel->biasT;
        channel->biasT = on ? 1 : 0;
      },
      [&] { channel->biasT = previous; });
  // A refused switch leaves the state at -1, which getBiasAntenna reports until a later call
  // succeeds.
  biasState = r == 0 ? (on ? 1 : 0) : -1;
  return r;
}

int32_t sdrplaydevice::getBiasAntenna() {
  if (!selected || (modelIndex != 9 && modelIndex != 48)) return -1;
  return biasState;
}

// ---------------------------------------------------------------- ring

int sdrplaydevice::createRXbuf(int32_t samples, int32_t) {
  log("createRXbuf()", std::to_string(samples));
  // The ring decides the block size, so the buffer may differ from the request; the difference is
  // only logged, and the return value is that of ring.create.
  const int32_t used = ring.blockSamplesFor(samples);
  if (used != samples) log("createRXbuf() to", std::to_string(used));
  return ring.create(used);
}

void sdrplaydevice::destroyRXbuf() {
  log("destroyRXbuf()");
  ring.destroy();
}

int sdrplaydevice::readRX(double* I, double* Q, int32_t count, bool stabilize) {
  if (!selected) return -1;
  return ring.read(I, Q, count, stabilize);
}

int sdrplaydevice::readRXComplex(std::complex<double>* out, int32_t count) {
  if (!selected) return -1;
  return ring.readComplex(out, count);
}

int sdrplaydevice::startOverrunCount() {
  ring.startOverrunCount();
  return 0;
}

int sdrplaydevice::stopOverrunCount() {
  ring.stopOverrunCount();
  return 0;
}

int sdrplaydevice::getRXIQOffset(double& I, double& Q) {
  ring.offsets(I, Q);
  return 0;
}

int sdrplaydevice::setRXIQOffset(double I, double Q) {
  ring.setOffsets(I, Q);
  return 0;
}

int sdrplaydevice::modregb(int32_t, const std::string&, int32_t) {
  log("modregb()");
  return -1;
}
