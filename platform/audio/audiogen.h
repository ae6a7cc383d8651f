#pragma once
// The side tone: a steady sine computed once into a buffer that the audio
// output plays in a loop; keying only pauses and resumes the playing, so the
// tone switches without gaps and without reopening the output.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audioout.h"

using TWaveformSamples = std::vector<int16_t>;

// The PCM format of the tone.
struct TWaveFormat {
  int formatTag = 1;  // PCM
  int channels = 1;
  int samplesPerSec = 44100;
  int bitsPerSample = 16;
  int blockAlign = 2;
  int avgBytesPerSec = 88200;
  int extraBytes = 0;
};

class TAudioGen {
 public:
  TAudioGen() = default;
  ~TAudioGen();
  TAudioGen(const TAudioGen&) = delete;
  TAudioGen& operator=(const TAudioGen&) = delete;

  void InitAudioSys();
  // Sample n = round(sin(2 pi f t) x volume x 2147483647), t growing by
  // 1/44100 s; round(ms / 1000 x 44100) samples.
  void CreatePureSineTone(int frequency, int durationMs, double volume, int loopCount);
  // Opens the output, paused at the buffer's start, half volume: 0, or the
  // output's failure (the output is closed again then).
  int ToneStart();
  int ToneOn();
  int ToneOff();
  // Stops and closes the output; 0 (also when it was not open).
  int ToneStop();

  bool isPaused() const { return paused; }
  // The open output (null when closed), for whoever watches it play.
  AudioOutput* output() const { return device.get(); }

  TWaveformSamples samples;
  TWaveFormat format;
  std::unique_ptr<AudioOutput> device;
  std::atomic<bool> paused{true};
  int loops = 1;

 private:
  // The output's fill: the buffer from where it stopped, loops times.
  bool play(int16_t* out, size_t frames);
  std::mutex playLock_;
  TWaveformSamples playing_;  // the buffer the output plays (a copy while it runs)
  size_t pos_ = 0;
  int loopsLeft_ = 0;
};
