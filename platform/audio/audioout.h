#pragma once
// Audio output: 16-bit signed mono samples pulled by the output from a fill
// callback, at a frame rate and in buffers of a given size. The system output
// plays on the default sound device (PortAudio); where there is none it
// falls back to the null output, which consumes at the real rate and plays
// nothing. Tests use the null output on demand.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AudioOutput {
 public:
  // Writes exactly `frames` samples into out; false when it had nothing to
  // give (the output then plays silence).
  using Fill = std::function<bool(int16_t* out, size_t frames)>;

  virtual ~AudioOutput() = default;

  // Set while stopped. The buffer size is what the output asks per call
  // when the device lets it choose; a fill must serve any size.
  void setFill(Fill fill);
  void setFrameRate(int rate) { rate_ = rate; }
  void setBufferFrames(size_t frames) { bufferFrames_ = frames; }
  int frameRate() const { return rate_; }
  size_t bufferFrames() const { return bufferFrames_; }

  // Starts pulling: 0, or negative when no output could be opened.
  virtual int start() = 0;
  // Stops at once, dropping what the device still held. When it returns the
  // fill is no longer running and will not be called again.
  virtual void stopAtOnce() = 0;
  virtual bool running() const = 0;

  // The wave-device volume: low 16 bits left, high 16 bits right; a mono
  // output scales its samples by the left half / 65535. Takes effect at once.
  void setVolume(uint32_t packed) { volume_ = packed; }
  uint32_t volume() const { return volume_; }

 protected:
  // Runs the fill into out and applies the volume; silence when there is no
  // fill or it gave nothing. Called on the output's own thread.
  void render(int16_t* out, size_t frames);

 private:
  std::mutex fillLock_;
  Fill fill_;
  int rate_ = 44100;
  size_t bufferFrames_ = 1024;
  std::atomic<uint32_t> volume_{0xFFFFFFFFu};
};

// Plays nothing. Manual: the caller pulls (pull, advanceMs on its own
// clock). RealTime: its own thread pulls a buffer every buffer's duration of
// real time.
class NullAudioOutput : public AudioOutput {
 public:
  enum class Pace { Manual, RealTime };
  explicit NullAudioOutput(Pace pace = Pace::Manual);
  ~NullAudioOutput() override;

  int start() override;
  void stopAtOnce() override;
  bool running() const override { return running_; }

  // Manual pace: pulls `frames` samples as the device would (silence while
  // stopped) and returns them after the volume.
  std::vector<int16_t> pull(size_t frames);
  // Manual pace: pulls the whole buffers that `ms` of play consume, carrying
  // the remainder to the next call; returns the samples.
  std::vector<int16_t> advanceMs(double ms);

 private:
  struct Pacer;
  Pace pace_;
  std::atomic<bool> running_{false};
  double carryFrames_ = 0;
  std::unique_ptr<Pacer> pacer_;
};

// The default sound device through PortAudio, or the null output at real
// rate when the device cannot be opened. Nothing is opened before start.
std::unique_ptr<AudioOutput> makeSystemAudioOutput();
// Installs what makeSystemAudioOutput makes instead (an empty factory
// restores the sound device); returns the previous one. Tests install the
// null output so that none plays on the machine's speakers.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
AudioOutputFactory setAudioOutputFactory(AudioOutputFactory factory);
