#pragma once
// The receiver's audio queue between the thread that finishes audio blocks
// and the audio output's callback. Whole blocks go in; the callback takes
// samples in whatever buffer size the output asks for, so a device that
// picks its own size still plays, and an underrun plays zeros. A soft start
// ramps the gain up after every start, squelch change and bandwidth change.
// One lock guards the blocks and the ramp.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class AudioQueue {
 public:
  struct Config {
    size_t capacity = 10;  // blocks; a new block beyond evicts the oldest
    size_t startAt = 4;    // queued blocks that start the output
    double rampStepBelow = 4;   // the ramp rises by 1 per buffer below this
    double rampGainRatio = 10;  // above it, by target/ratio per buffer
  };
  AudioQueue() = default;
  explicit AudioQueue(const Config& c) : c_(c) {}

  void setConfig(const Config& c);
  // Target gain (linear) and the output multiplier of the demodulation type.
  void setGain(double g);
  void setMultiplier(double m);
  // The ramp restarts from 0.
  void resetRamp();

  // Appends a copy of the block. True when this block made the queue hold
  // exactly the start threshold while the output had not started: the caller
  // starts the output (the started flag is set here).
  bool append(const double* samples, size_t n);
  // Empties the queue and clears the started flag.
  void clear();
  bool started() const;
  size_t blocks() const;
  double ramp() const;

  // The output's callback: frames samples, the ramp stepped once, each
  // sample times multiplier and ramp, limited to +-32767. False, with
  // zeros, when nothing is queued.
  bool fill(int16_t* out, size_t frames);

 private:
  mutable std::mutex audioLock_;
  Config c_;
  std::deque<std::vector<double>> blocks_;
  size_t frontUsed_ = 0;  // samples of the oldest block already played
  double gain_ = 1, multiplier_ = 1, ramp_ = 0;
  bool started_ = false;
};
