/*
 * Computes a sine once into a buffer and keys it on and off while an audio output keeps pulling.
 * CreatePureSineTone fills the buffer, ToneStart copies it for play and opens the output paused,
 * and ToneOn and ToneOff then only flip the flag that play reads. A newly computed tone is heard
 * only after the next ToneStart.
 */
#include "platform/audio/audiogen.h"

#include <algorithm>
#include <cmath>

TAudioGen::~TAudioGen() { ToneStop(); }

void TAudioGen::InitAudioSys() {
  format = TWaveFormat{};
  format.blockAlign = format.channels * format.bitsPerSample / 8;
  format.avgBytesPerSec = format.blockAlign * format.samplesPerSec;
}

void TAudioGen::CreatePureSineTone(int frequency, int durationMs, double volume, int loopCount) {
  InitAudioSys();
  loops = loopCount;
  const double rate = format.samplesPerSec;
  // 100 ms at 44100 gives 4410 samples; a negative duration gives an empty buffer, which play
  // treats as played out.
  const long n = std::lround(durationMs / 1000.0 * rate);
  samples.assign(static_cast<size_t>(std::max(0L, n)), 0);
  double t = 0;
  for (int16_t& s : samples) {
    const double v = std::round(std::sin(2 * M_PI * frequency * t) * volume * 2147483647.0);
    s = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    t += 1.0 / rate;
  }
}

bool TAudioGen::play(int16_t* out, size_t frames) {
  // Returning before pos_ moves lets the tone resume at the sample where it was paused.
  if (paused) return false;
  std::lock_guard<std::mutex> lk(playLock_);
  if (playing_.empty() || loopsLeft_ <= 0) return false;  // played out
  size_t done = 0;
  // A 10-sample buffer with 2 loops, asked for 25 frames, gives 20 samples and 5 zeros; the next
  // call returns false.
  while (done < frames) {
    if (loopsLeft_ <= 0) {
      std::fill(out + done, out + frames, int16_t(0));
      break;
    }
    const size_t n = std::min(frames - done, playing_.size() - pos_);
    std::copy_n(playing_.begin() + static_cast<ptrdiff_t>(pos_), n, out + done);
    done += n;
    pos_ += n;
    if (pos_ == playing_.size()) {
      pos_ = 0;
      --loopsLeft_;
    }
  }
  return true;
}

int TAudioGen::ToneStart() {
  ToneStop();
  {
    std::lock_guard<std::mutex> lk(playLock_);
    playing_ = samples;
    pos_ = 0;
    loopsLeft_ = loops;
  }
  device = makeSystemAudioOutput();
  if (!device) return -1;
  device->setFrameRate(format.samplesPerSec);
  device->setVolume(0x80008000u);
  // Set before the output starts pulling, so nothing sounds until ToneOn.
  paused = true;
  device->setFill([this](int16_t* out, size_t frames) { return play(out, frames); });
  const int r = device->start();
  if (r != 0) {
    // A failed start leaves nothing open behind it.
    device.reset();
    return r;
  }
  return 0;
}

int TAudioGen::ToneOn() {
  if (!device) return -1;  // never started, or stopped
  if (paused) paused = false;
  return 0;
}

int TAudioGen::ToneOff() {
  if (!paused) paused = true;
  return 0;
}

int TAudioGen::ToneStop() {
  if (!device) return 0;
  device->stopAtOnce();
  device.reset();
  paused = true;
  return 0;
}
