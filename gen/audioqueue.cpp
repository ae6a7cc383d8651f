/*
 * Holds finished audio as doubles and scales it to 16 bits only in fill(), so a change of gain,
 * multiplier or ramp also acts on blocks already queued. append() and fill() share frontUsed_, the
 * read position in the oldest block, which goes back to 0 whenever that block leaves. append()
 * gives the start signal once, and clear() rearms it.
 */
#include "gen/audioqueue.h"

#include <algorithm>
#include <cmath>

void AudioQueue::setConfig(const Config& c) {
  std::lock_guard<std::mutex> lk(audioLock_);
  c_ = c;
  if (c_.capacity < 1) c_.capacity = 1;
}

void AudioQueue::setGain(double g) {
  std::lock_guard<std::mutex> lk(audioLock_);
  gain_ = g;
}

void AudioQueue::setMultiplier(double m) {
  std::lock_guard<std::mutex> lk(audioLock_);
  multiplier_ = m;
}

void AudioQueue::resetRamp() {
  std::lock_guard<std::mutex> lk(audioLock_);
  ramp_ = 0;
}

bool AudioQueue::append(const double* samples, size_t n) {
  // The copy is made before the lock is taken, so the output's callback does not wait for it.
  std::vector<double> copy(samples, samples + n);
  std::lock_guard<std::mutex> lk(audioLock_);
  if (blocks_.size() >= c_.capacity) {
    blocks_.pop_front();
    frontUsed_ = 0;
  }
  blocks_.push_back(std::move(copy));
  // startAt must not exceed the capacity, or the size never reaches it.
  if (blocks_.size() == c_.startAt && !started_) {
    started_ = true;
    return true;
  }
  return false;
}

void AudioQueue::clear() {
  std::lock_guard<std::mutex> lk(audioLock_);
  blocks_.clear();
  frontUsed_ = 0;
  started_ = false;
}

bool AudioQueue::started() const {
  std::lock_guard<std::mutex> lk(audioLock_);
  return started_;
}

size_t AudioQueue::blocks() const {
  std::lock_guard<std::mutex> lk(audioLock_);
  return blocks_.size();
}

double AudioQueue::ramp() const {
  std::lock_guard<std::mutex> lk(audioLock_);
  return ramp_;
}

bool AudioQueue::fill(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> lk(audioLock_);
  if (blocks_.empty()) {
    std::fill(out, out + frames, int16_t(0));
    return false;
  }
  // With gain 50 and the default settings the ramp runs 1, 2, 3, 4, 9, 14 and on to 54, then
  // settles at 50.
  if (ramp_ < gain_ && ramp_ < c_.rampStepBelow) ramp_ += 1;
  else if (ramp_ < gain_) ramp_ += gain_ / (c_.rampGainRatio != 0 ? c_.rampGainRatio : 1);
  else ramp_ = gain_;
  const double k = multiplier_ * ramp_;
  size_t i = 0;
  while (i < frames && !blocks_.empty()) {
    const std::vector<double>& b = blocks_.front();
    const size_t take = std::min(frames - i, b.size() - frontUsed_);
    for (size_t j = 0; j < take; ++j) {
      double v = b[frontUsed_ + j] * k;
      // std::clamp lets NaN through, and converting NaN to int16_t is undefined.
      v = std::isnan(v) ? 0.0 : std::clamp(v, -32767.0, 32767.0);
      out[i + j] = int16_t(v);
    }
    i += take;
    frontUsed_ += take;
    if (frontUsed_ >= b.size()) {
      blocks_.pop_front();
      frontUsed_ = 0;
    }
  }
  std::fill(out + i, out + frames, int16_t(0));  // underrun: the rest is silence
  return true;
}
