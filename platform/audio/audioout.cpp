/*
 * Turns a fill callback into volume-scaled samples and can drive it without a sound device. Both
 * paces of the null output end in render: in real time a thread calls it once per buffer period,
 * otherwise the caller does through pull or advanceMs. The thread reads rate and buffer size once
 * as it begins, and stopAtOnce joins it, so the fill must not call stopAtOnce.
 */
#include "platform/audio/audioout.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

void AudioOutput::setFill(Fill fill) {
  std::lock_guard<std::mutex> lk(fillLock_);
  fill_ = std::move(fill);
}

void AudioOutput::render(int16_t* out, size_t frames) {
  bool gave = false;
  {
    // Holding the lock through the call makes setFill wait for a fill in progress.
    std::lock_guard<std::mutex> lk(fillLock_);
    if (fill_) gave = fill_(out, frames);
  }
  if (!gave) {
    std::fill(out, out + frames, int16_t(0));
    return;
  }
  const uint32_t left = volume_.load() & 0xFFFFu;
  if (left == 0xFFFFu) return;
  // With a left half of 0x8000 a sample of 10000 becomes 5000; even -32768 times 65534 fits in 32
  // bits.
  for (size_t i = 0; i < frames; ++i) out[i] = int16_t(int32_t(out[i]) * int32_t(left) / 65535);
}

// ---- Null output

struct NullAudioOutput::Pacer {
  std::thread thread;
  std::mutex m;
  std::condition_variable cv;
  bool quit = false;
};

NullAudioOutput::NullAudioOutput(Pace pace) : pace_(pace) {}

NullAudioOutput::~NullAudioOutput() { stopAtOnce(); }

int NullAudioOutput::start() {
  if (running_) return 0;
  running_ = true;
  carryFrames_ = 0;
  if (pace_ == Pace::RealTime) {
    pacer_ = std::make_unique<Pacer>();
    Pacer* p = pacer_.get();
    p->thread = std::thread([this, p] {
      const size_t frames = std::max<size_t>(1, bufferFrames());
      const auto period = std::chrono::duration<double>(double(frames) / std::max(1, frameRate()));
      std::vector<int16_t> buf(frames);
      auto next = std::chrono::steady_clock::now();
      std::unique_lock<std::mutex> lk(p->m);
      while (!p->quit) {
        // Unlocked while rendering so that stopAtOnce can set quit meanwhile; the wait's predicate
        // then sees it.
        lk.unlock();
        render(buf.data(), frames);
        lk.lock();
        // Stepping from the previous deadline keeps render time from adding up as drift: 1024
        // frames at 44100 fall due every 23.2 ms.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        p->cv.wait_until(lk, next, [p] { return p->quit; });
      }
    });
  }
  return 0;
}

void NullAudioOutput::stopAtOnce() {
  if (pacer_) {
    {
      std::lock_guard<std::mutex> lk(pacer_->m);
      pacer_->quit = true;
    }
    pacer_->cv.notify_all();
    if (pacer_->thread.joinable()) pacer_->thread.join();
    pacer_.reset();
  }
  running_ = false;
}

std::vector<int16_t> NullAudioOutput::pull(size_t frames) {
  std::vector<int16_t> out(frames, 0);
  if (running_ && frames > 0) render(out.data(), frames);
  return out;
}

std::vector<int16_t> NullAudioOutput::advanceMs(double ms) {
  std::vector<int16_t> all;
  if (!running_) return all;
  const size_t frames = std::max<size_t>(1, bufferFrames());
  carryFrames_ += ms * frameRate() / 1000.0;
  // 30 ms at 44100 is 1323 frames: with 1024-frame buffers one is pulled and 299 are carried over.
  while (carryFrames_ >= double(frames)) {
    carryFrames_ -= double(frames);
    const std::vector<int16_t> b = pull(frames);
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}
