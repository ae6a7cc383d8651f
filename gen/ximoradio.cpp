#include "gen/ximoradio.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/levellog.h"
#include "base/tempo.h"
#include "devices/sdrdevice.h"
#include "gen/demodplan.h"
#include "platform/audio/audioout.h"

ximoradio::ximoradio(const XimoradioConfig& config, std::unique_ptr<AudioOutput> audio)
    : c_(config),
      audio_(std::move(audio)),
      meter_(config.DMDsmoothAttackFMDev),
      chain_(config, &queue_),
      input_(size_t(std::max(1, config.DMDIFProcThreadQueueSize)), dspblocks::FullMode::Drop),
      final_(size_t(std::max(1, config.MMbStacksize)), dspblocks::FullMode::Block) {
  AudioQueue::Config q;
  q.capacity = size_t(std::max(1, c_.MMbStacksize));
  q.startAt = size_t(std::max(0, c_.MMbstackths));
  q.rampStepBelow = c_.DMDantiBumpTHS;
  q.rampGainRatio = c_.DMDantiBumpAFGainRatio;
  queue_.setConfig(q);
  chain_.setMeter(&meter_);
  chain_.setMetering(c_.DMDMetering);
  audio_->setFill([this](int16_t* out, size_t frames) { return queue_.fill(out, frames); });
}

ximoradio::~ximoradio() {
  stop();
  input_.close();
  if (inputThread_.joinable()) inputThread_.join();
  audio_->stopAtOnce();
  audio_->setFill({});
}

double ximoradio::multiplier() const {
  if (type_ == kDemodNFM) return c_.DMDNFMGainMult;
  if (isFMType(type_)) return c_.DMDWFMGainMult;
  return kAM_;
}

bool ximoradio::joinStaleInput() {
  if (!inputThread_.joinable()) return true;
  {
    std::lock_guard<std::mutex> lk(stopLock_);
    if (!stopAck_) return false;
  }
  inputThread_.join();
  return true;
}

int ximoradio::start(SAProcSourcePin* source, sdrdevice* device, unsigned blockSize, const DemodSettings& s) {
  if (s.DMDType == kDemodNone || running_) return 0;
  if (!device || !source) return -1;
  // The rate the device reports, else the one the SA set it to (a device
  // that cannot read its rate back still streams at it).
  int64_t fs = 0;
  if (device->get_sampling_frequency(fs, false) != 0 || fs <= 0) fs = s.sampleRate;
  if (fs <= 0) return -1;
  if (!joinStaleInput()) {
    mainLevelLog().traceLog("ximoradio start()", "the previous run's input has not ended", -1);
    return -1;
  }
  type_ = std::clamp(s.DMDType, int(kDemodAM), int(kDemodUSB));
  device_ = device;
  B_ = std::max(1u, blockSize);
  levelRatio_ = std::pow(10.0, s.refGainSA / 20.0) / std::pow(10.0, c_.DMDgain0Reference / 20.0);
  kAM_ = c_.DMDAMGainMult * levelRatio_;

  DemodChain::Run r;
  r.type = type_;
  r.fs = fs;
  r.centre = device->fSA + centerOffset_;
  r.spanFactor = device->rateToSpanRatio > 0 ? device->rateToSpanRatio : 2.0;
  r.ssbMethod = s.DMDSSBProcessType;
  r.fmKind = s.DMDFMDemodType;
  r.afBandwidth = s.DMDAFBw;
  r.levelRatio = levelRatio_;
  r.squelchDb = s.DMDFMSquelch;
  chain_.start(r);

  setAFGain(s.afGain);
  volume_ = s.DMDVolume;
  queue_.setMultiplier(multiplier());
  queue_.clear();
  queue_.resetRamp();
  audio_->setBufferFrames(B_);
  audio_->setFrameRate(c_.DMDSampleRateBF);

  // The frames arrive one block at a time; about 10 ms of them make one
  // batch for the input thread, so the processor's worker pays one queue
  // hand-over per batch instead of one per frame.
  batch_ = batchWanted_ != 0 ? batchWanted_ : size_t(fs / 100);
  batch_ = std::max<size_t>(B_, batch_ / B_ * B_);
  pending_.reset();
  pendingFill_ = 0;
  const size_t framesQueued = size_t(std::max(1, c_.DMDIFProcThreadQueueSize));
  input_.setCapacity(std::max<size_t>(1, (framesQueued * B_ + batch_ - 1) / batch_));
  input_.reopen();
  {
    std::lock_guard<std::mutex> lk(stopLock_);
    stopAck_ = false;
  }
  audioBlock_.clear();
  audioBlock_.reserve(B_);
  final_.start([this](std::vector<double>& b) { onAudioBlock(b); });
  inputThread_ = std::thread([this] { inputLoop(); });
  source_ = source;
  tapId_ = source->attach([this](const cplx* x, size_t n) { onFrame(x, n); });
  running_ = true;
  return 0;
}

void ximoradio::onFrame(const cplx* x, size_t n) {
  while (n > 0) {
    if (!pending_) {
      pending_ = pool_->take(batch_);
      pendingFill_ = 0;
    }
    const size_t take = std::min(n, batch_ - pendingFill_);
    std::copy(x, x + take, pending_->begin() + long(pendingFill_));
    pendingFill_ += take;
    x += take;
    n -= take;
    if (pendingFill_ == batch_) {
      if (!input_.push(pending_)) {
        ++dropped_;
        pending_.reset();  // back to the pool
      }
      pending_.reset();
    }
  }
}

void ximoradio::inputLoop() {
  while (auto item = input_.pop()) {
    Buffer& b = *item;
    audioScratch_.clear();
    demodulate(b->data(), b->size(), audioScratch_);
    size_t i = 0;
    while (i < audioScratch_.size()) {
      const size_t take = std::min(audioScratch_.size() - i, size_t(B_) - audioBlock_.size());
      audioBlock_.insert(audioBlock_.end(), audioScratch_.begin() + long(i), audioScratch_.begin() + long(i + take));
      i += take;
      if (audioBlock_.size() == B_) {
        final_.push(std::move(audioBlock_));
        audioBlock_ = std::vector<double>();
        audioBlock_.reserve(B_);
      }
    }
    ++processed_;
  }
  std::lock_guard<std::mutex> lk(stopLock_);
  stopAck_ = true;
}

void ximoradio::onAudioBlock(std::vector<double>& block) {
  if (queue_.append(block.data(), block.size())) {
    audio_->start();
    const double v = std::clamp(std::trunc(volume_.load()), 0.0, 65535.0);
    audio_->setVolume(uint32_t(v) * 65537u);
  }
}

int ximoradio::stop() {
  if (!running_) return 0;
  {
    std::lock_guard<std::mutex> lk(stopLock_);
    stopAck_ = false;
  }
  if (source_) source_->detach(tapId_);  // no frame arrives after this
  source_ = nullptr;
  pending_.reset();
  input_.close();
  // The batches still queued would only be demodulated into an output that
  // is stopping: dropped, the input thread ends after the batch in hand (a
  // slow machine's backlog would otherwise hold the stop, and the next
  // start, for seconds).
  while (input_.tryPop()) {
  }
  bool acked = false;
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard<std::mutex> lk(stopLock_);
      acked = stopAck_;
    }
    if (acked) break;
    tempo::sleepMs(50);
  }
  if (acked) inputThread_.join();
  // Without the acknowledgement the input thread is left to end on its own
  // (the next start or the destructor joins it); nothing it touches is freed
  // and the device is no longer used either way.
  final_.stop(true);
  audio_->stopAtOnce();
  queue_.clear();
  device_ = nullptr;
  running_ = false;
  if (!acked) {
    mainLevelLog().traceLog("ximoradio stop()", "no stop acknowledgement within 5 s, return -1", -1);
    return -1;
  }
  return 0;
}

int ximoradio::retune(int64_t frequency, int& bandwidth) {
  if (!device_) return -1;
  const int64_t centre = device_->fSA + centerOffset_;
  if (centre == chain_.centre() && frequency == chain_.tuned() && bandwidth == chain_.bandwidth()) return 0;
  if (!running_) return 0;
  chain_.retune(frequency, bandwidth, centre);
  return 0;
}

void ximoradio::setVolume(double volume) {
  volume_ = volume;
  if (queue_.started()) {
    const double v = std::clamp(std::trunc(volume), 0.0, 65535.0);
    audio_->setVolume(uint32_t(v) * 65537u);
  }
}

void ximoradio::setAFGain(double dB) { queue_.setGain(std::pow(10.0, dB / 10.0)); }

void ximoradio::setAFBandwidth(double hz) { chain_.setAFBandwidth(hz); }

int ximoradio::setSquelch(double dB) {
  if (!device_) return -1;
  chain_.setSquelch(dB);
  return 0;
}

void ximoradio::setMetering(bool on) { chain_.setMetering(on); }
