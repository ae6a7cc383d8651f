/*
 * Turns a level or a marker position into a pitch and an amplitude, synthesizes sine blocks from
 * them and hands the blocks to the audio output on request. A setter passes the time gate, maps
 * its input and publishes the outcome through sound(); makeBlock() picks that up under genLock_
 * and queues a block under queueLock_, and fill() takes it out again. The two locks are held one
 * after the other, not nested, so they cannot deadlock. A tone_ of 0 stands for silence, and
 * leaving it starts a new sounding period.
 */
#include "gen/monitortone.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "platform/audio/audioout.h"

namespace {
constexpr double kTwoPi = 6.28318530717958647692;
}

MonitorTone::Config MonitorTone::configFrom(const MainSettings& s) {
  Config c;
  c.levelMin = s.gen().minMMonitor;
  c.levelMax = s.gen().maxMMonitor;
  c.pitchMin = s.gen().minToneMMonitor;
  c.pitchMax = s.gen().maxToneMMonitor;
  c.volume = s.gen().volumeMMonitor;
  c.reversed = s.gen().MMReverseON;
  c.steady = s.gen().MMVolFixed;
  c.intervalMs = s.gen().MMminmsbtwtone;
  c.hysteresisHz = s.gen().MMminvarbtwtone;
  c.capacity = s.gen().MMbStacksize;
  c.startAt = s.gen().MMbstackths;
  return c;
}

MonitorTone::MonitorTone(const Config& c, std::unique_ptr<AudioOutput> audio, Pace pace)
    : c_(c), audio_(std::move(audio)), pace_(pace) {
  // At least 1, because makeBlock() pops before it pushes when the queue is at capacity; with 0 it
  // would pop an empty deque.
  c_.capacity = std::max(1, c_.capacity);
  // A negative value would turn into a huge number in the size_t comparison of makeBlock().
  c_.startAt = std::max(0, c_.startAt);
  audio_->setFill([this](int16_t* out, size_t frames) { return fill(out, frames); });
  audio_->setBufferFrames(kBlockSize);
  audio_->setFrameRate(kSampleRate);
  nextUpdate_ = clock_.deadlineMs(0);
  // Started last, when the fill callback is set and the members declared after the thread (queue
  // and its lock) exist.
  if (pace_ == Pace::RealTime) blockThread_ = std::thread([this] { blockLoop(); });
}

// The block thread is joined before the output is stopped, since makeBlock() could otherwise start
// the output again. The fill callback goes last because it captures this.
MonitorTone::~MonitorTone() {
  {
    std::lock_guard<std::mutex> lk(genLock_);
    quit_ = true;
  }
  genWake_.notify_all();
  if (blockThread_.joinable()) blockThread_.join();
  audio_->stopAtOnce();
  audio_->setFill({});
}

void MonitorTone::setParams(double levelMin, double levelMax, int pitchMin, int pitchMax, double volume,
                            bool reversed, bool steadyVolume) {
  // Levels, pitches and flags are read by the setters' own thread, so they need no lock; the
  // volume is also read by the block thread, hence queueLock_ below.
  c_.levelMin = levelMin;
  c_.levelMax = levelMax;
  c_.pitchMin = pitchMin;
  c_.pitchMax = pitchMax;
  c_.reversed = reversed;
  c_.steady = steadyVolume;
  std::lock_guard<std::mutex> lk(queueLock_);
  c_.volume = volume;
  if (started_) applyVolumeLocked();
}

void MonitorTone::applyVolumeLocked() {
  const double v = std::clamp(std::trunc(c_.volume), 0.0, 65535.0);
  // Multiplying by 65537 copies the 16-bit volume into both halves of the word: 32768 (0x8000)
  // becomes 0x80008000.
  audio_->setVolume(uint32_t(v) * 65537u);
}

int MonitorTone::pitchOfLevel(double x) const {
  const double lo = c_.levelMin, hi = c_.levelMax;
  const int pmin = c_.pitchMin, pmax = c_.pitchMax;
  if (!c_.reversed) {
    if (x <= lo) return pmin;
    if (x >= hi) return pmax;
    return int(std::trunc(double(pmax - pmin) / ((hi - lo) / (x - lo)) + pmin));
  }
  if (x <= lo) return pmax;
  if (x >= hi) return pmin;
  return int(std::trunc(pmax - double(pmax - pmin) / ((hi - lo) / (x - lo))));
}

double MonitorTone::amplitudeOfLevel(double x) const {
  if (c_.steady) return kFullAmplitude;
  if (x <= c_.levelMin) return 0;
  if (x >= c_.levelMax) return kFullAmplitude;
  return std::trunc(kFullAmplitude / ((c_.levelMax - c_.levelMin) / (x - c_.levelMin)));
}

// Type 1 runs from edge to edge, type 2 from the edges to the centre, where it reaches the
// opposite pitch limit. With 80..5000 Hz, bandwidth 1000 and a position 250 below the requested
// one, type 1 gives 4920 / 4 + 80 = 1310 and type 2 gives 5000 - 4920 * 250 / 500 = 2540. Other
// types give 0.
int MonitorTone::pitchOfPosition(int64_t requested, int64_t locked, int bandwidth, int type) const {
  const int64_t half = bandwidth / 2;
  const int64_t low = requested - half, high = requested + half;
  const double pmin = c_.pitchMin, pmax = c_.pitchMax, range = pmax - pmin;
  const int64_t pos = locked;
  if (type == 1) {
    if (!c_.reversed) {
      if (pos <= low) return int(pmin);
      if (pos >= high) return int(pmax);
      return int(std::trunc(range / (double(2 * half) / double(pos - low)) + pmin));
    }
    if (pos <= low) return int(pmax);
    if (pos >= high) return int(pmin);
    return int(std::trunc(pmax - range / (double(2 * half) / double(pos - low))));
  }
  if (type == 2) {
    // half is at least 1 here: with a window narrower than 2 Hz every
    // position lies on or outside an edge.
    const bool outside = pos <= low || pos >= high;
    const double fromEdge = pos > requested ? double(high - pos) : double(pos - low);
    if (!c_.reversed) return outside ? int(pmax) : int(std::trunc(pmax - range * fromEdge / double(half)));
    return outside ? int(pmin) : int(std::trunc(pmin + range * fromEdge / double(half)));
  }
  return 0;
}

bool MonitorTone::due() {
  const uint64_t now = clock_.deadlineMs(0);
  if (now < nextUpdate_) return false;
  // Counted from now, not from the missed deadline, so a late call is not followed by a burst. The
  // slot is used up even if the caller then ignores the value.
  nextUpdate_ = now + uint64_t(std::max(0, c_.intervalMs));
  return true;
}

void MonitorTone::setLevel(double x) {
  if (!due()) return;
  const int p = pitchOfLevel(x);
  // The band includes its ends: at 1000 Hz and a hysteresis of 10, pitches 990 to 1010 change
  // nothing, the amplitude included.
  if (tone_ - c_.hysteresisHz <= p && p <= tone_ + c_.hysteresisHz) return;
  sound(p, amplitudeOfLevel(x));
}

void MonitorTone::setFromMarker(double value, int64_t requested, int64_t locked, int64_t span, int bandwidth,
                                int type) {
  if (span != 0) {
    setLevel(value);
    return;
  }
  if (!due()) return;
  sound(pitchOfPosition(requested, locked, bandwidth, type), amplitudeOfLevel(value));
}

void MonitorTone::sound(int pitch, double amplitude) {
  // On leaving silence started_ is cleared before enabled_ is set, so the first blocks of the new
  // period count towards the start threshold again.
  const bool wasSilent = tone_ == 0;
  if (wasSilent) {
    std::lock_guard<std::mutex> lk(queueLock_);
    started_ = false;
  }
  {
    std::lock_guard<std::mutex> lk(genLock_);
    amp_ = amplitude;
    freq_ = pitch;
    if (wasSilent) enabled_ = true;
  }
  if (wasSilent) genWake_.notify_all();
  tone_ = pitch;
}

void MonitorTone::stop() {
  if (tone_ == 0) return;
  audio_->stopAtOnce();
  {
    std::lock_guard<std::mutex> lk(genLock_);
    enabled_ = false;
  }
  {
    std::lock_guard<std::mutex> lk(queueLock_);
    queue_.clear();
  }
  tone_ = 0;
}

void MonitorTone::makeBlock() {
  std::vector<double> block(kBlockSize);
  {
    std::lock_guard<std::mutex> lk(genLock_);
    if (!enabled_) return;
    // Phase advance per sample: 441 Hz gives 25 samples per cycle. phase_ carries over between
    // blocks, so a new pitch joins without a jump; amplitude and pitch stay fixed within a block
    // because the lock is held throughout.
    const double step = kTwoPi * freq_ / kSampleRate;
    for (double& v : block) {
      v = amp_ * std::sin(phase_);
      phase_ += step;
      if (phase_ >= kTwoPi) phase_ = std::fmod(phase_, kTwoPi);
    }
  }
  bool startNow = false;
  {
    std::lock_guard<std::mutex> lk(queueLock_);
    if (queue_.size() >= size_t(c_.capacity)) queue_.pop_front();
    queue_.push_back(std::move(block));
    // Tested for equality right after the push, so the threshold is met only if it lies in
    // 1..capacity.
    if (queue_.size() == size_t(c_.startAt) && !started_) {
      started_ = true;
      startNow = true;
    }
  }
  // The output is started outside the queue lock: its first fill takes it.
  if (startNow) {
    audio_->start();
    std::lock_guard<std::mutex> lk(queueLock_);
    applyVolumeLocked();
  }
}

bool MonitorTone::fill(int16_t* out, size_t frames) {
  std::vector<double> block;
  {
    std::lock_guard<std::mutex> lk(queueLock_);
    // An empty queue returns false and leaves the buffer untouched; a short block is padded with
    // zeros, and samples beyond the requested frames are dropped with their block.
    if (queue_.empty()) return false;
    block = std::move(queue_.front());
    queue_.pop_front();
  }
  const size_t n = std::min(frames, block.size());
  for (size_t i = 0; i < n; ++i) out[i] = int16_t(std::clamp(std::trunc(block[i]), -32768.0, 32767.0));
  std::fill(out + n, out + frames, int16_t(0));
  return !block.empty();
}

void MonitorTone::blockLoop() {
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<clock::duration>(
      std::chrono::duration<double>(double(kBlockSize) / kSampleRate));
  std::unique_lock<std::mutex> lk(genLock_);
  while (!quit_) {
    genWake_.wait(lk, [this] { return quit_ || enabled_; });
    // Taken anew after each silence, so blocks are not made up for the time spent silent. Within a
    // tone the deadline moves by whole periods (about 92.9 ms), which keeps the time spent in
    // makeBlock() from adding up.
    auto next = clock::now();
    while (!quit_ && enabled_) {
      // makeBlock() locks genLock_ itself and the mutex is not recursive.
      lk.unlock();
      makeBlock();
      lk.lock();
      next += period;
      genWake_.wait_until(lk, next, [this] { return quit_ || !enabled_; });
    }
  }
}

double MonitorTone::amplitude() const {
  std::lock_guard<std::mutex> lk(genLock_);
  return amp_;
}

bool MonitorTone::audioStarted() const {
  std::lock_guard<std::mutex> lk(queueLock_);
  return started_;
}

size_t MonitorTone::queued() const {
  std::lock_guard<std::mutex> lk(queueLock_);
  return queue_.size();
}
