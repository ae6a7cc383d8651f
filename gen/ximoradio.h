#pragma once
// The demodulating receiver. The spectrum processor starts it on its sample
// stream and stops it with the SA processing; the demod marker tunes it.
// Threads: the input thread (behind a dropping queue) runs the whole signal
// path of DemodChain and cuts the audio into blocks of the processor's block
// size; the final stage's thread queues them for the audio output, whose own
// thread plays them. Start, stop, retune and the setters belong to the
// window thread.
#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/sademod.h"
#include "gen/audioqueue.h"
#include "gen/demodchain.h"
#include "gen/demodconfig.h"
#include "gen/modmeter.h"
#include "platform/dspblocks/boundedqueue.h"
#include "platform/dspblocks/bufferpool.h"
#include "platform/dspblocks/stagethread.h"

class AudioOutput;

class ximoradio : public SADemodulator {
 public:
  using cplx = std::complex<double>;

  ximoradio(const XimoradioConfig& config, std::unique_ptr<AudioOutput> audio);
  ~ximoradio() override;
  ximoradio(const ximoradio&) = delete;
  ximoradio& operator=(const ximoradio&) = delete;

  // 0 when started or nothing to do (type 0, already running); -1 when
  // neither the device nor the settings give a sampling rate, or the
  // previous run's input thread has not ended yet.
  int start(SAProcSourcePin* source, sdrdevice* device, unsigned blockSize, const DemodSettings& settings) override;
  // 0 when stopped or not running; -1 when the input thread did not
  // acknowledge within 100 x 50 ms. Either way the audio is stopped and the
  // device and running state are dropped.
  int stop() override;
  // 0; -1 without a device. Writes back the bandwidth as clamped.
  int retune(int64_t frequency, int& bandwidth);
  // The correction added to the device's SA centre.
  void setCenterOffset(int64_t offset) { centerOffset_ = offset; }
  int64_t centerOffset() const { return centerOffset_; }
  void setVolume(double volume);
  void setAFGain(double dB);
  void setAFBandwidth(double hz);
  // -1 without a device, else 0.
  int setSquelch(double dB);
  void setMetering(bool on);
  bool metering() const { return chain_.metering(); }
  // The modulation meters (read once per demod-marker evaluation).
  double readAMMeter() { return meter_.readAMMeter(); }
  ModMeter::FMReading readFMMeters() { return meter_.readFMMeters(); }
  void startAMCalibration(int n) { meter_.startAMCalibration(n); }
  void clearAMCalibration() { meter_.clearAMCalibration(); }
  void startFMCalibration(int n) { meter_.startFMCalibration(n); }
  void clearFMCalibration() { meter_.clearFMCalibration(); }
  const ModMeter& meter() const { return meter_; }

  bool running() const { return running_; }
  int type() const { return type_; }
  int64_t tunedFrequency() const { return chain_.tuned(); }
  int bandwidth() const { return chain_.bandwidth(); }
  const DemodChain& chain() const { return chain_; }
  AudioQueue& audioQueue() { return queue_; }
  AudioOutput& audioOutput() { return *audio_; }
  // Input batches demodulated since construction, and dropped at the full
  // input queue.
  uint64_t batchesProcessed() const { return processed_; }
  uint64_t batchesDropped() const { return dropped_; }

  // Input samples gathered from the processor's frames before they are
  // handed to the input thread (at least one frame). 0: about 10 ms of input.
  void setInputBatch(size_t samples) { batchWanted_ = samples; }

 protected:
  // The input thread's work on one batch (the signal path).
  virtual void demodulate(cplx* x, size_t n, std::vector<double>& audio) { chain_.process(x, n, audio); }

 private:
  using Buffer = dspblocks::BufferPool::Buffer;
  void onFrame(const cplx* samples, size_t count);
  void inputLoop();
  void onAudioBlock(std::vector<double>& block);
  double multiplier() const;
  bool joinStaleInput();

  XimoradioConfig c_;
  std::unique_ptr<AudioOutput> audio_;
  AudioQueue queue_;
  ModMeter meter_;
  DemodChain chain_;

  // Run state (window thread).
  SAProcSourcePin* source_ = nullptr;
  int tapId_ = 0;
  sdrdevice* device_ = nullptr;
  std::atomic<bool> running_{false};
  int type_ = 0;
  unsigned B_ = 0;
  int64_t centerOffset_ = 0;
  double levelRatio_ = 1, kAM_ = 1;
  std::atomic<double> volume_{0};

  // The processor's frames gathered into batches (its worker thread).
  std::shared_ptr<dspblocks::BufferPool> pool_ = dspblocks::BufferPool::create();
  Buffer pending_;
  size_t pendingFill_ = 0, batch_ = 0, batchWanted_ = 0;

  // Input thread and its acknowledgement of the end of the stream.
  dspblocks::BoundedQueue<Buffer> input_;
  std::thread inputThread_;
  std::mutex stopLock_;
  bool stopAck_ = false;
  std::atomic<uint64_t> processed_{0}, dropped_{0};
  std::vector<double> audioBlock_, audioScratch_;

  dspblocks::StageThread<std::vector<double>> final_;
};
