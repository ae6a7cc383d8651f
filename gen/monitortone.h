#pragma once
// The marker monitor's tone: a sine at 11025 S/s whose pitch (and, unless the
// volume is steady, loudness) follows a level or a marker's place in its
// window. A block thread makes one 1024-sample block per block period while
// the tone sounds; the blocks wait in a bounded queue (the oldest dropped
// when full) and the audio output starts once the start threshold of blocks
// is queued. The setters run on the window thread, the block maker on its
// own thread, the fill on the audio output's thread; the queue is shared by
// all three under one lock.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/tempo.h"
#include "markers/sndmonitor.h"

struct MainSettings;
class AudioOutput;

class MonitorTone : public sndmonitor {
 public:
  static constexpr int kSampleRate = 11025;
  static constexpr size_t kBlockSize = 1024;
  static constexpr double kFullAmplitude = 32000;

  struct Config {
    double levelMin = -100, levelMax = 10;  // dB
    int pitchMin = 80, pitchMax = 5000;     // Hz
    double volume = 32768;                  // 0..65535
    bool reversed = false, steady = false;
    int intervalMs = 20;    // least time between two pitch updates
    int hysteresisHz = 10;  // pitch changes smaller than this are ignored
    int capacity = 10;      // queued blocks
    int startAt = 4;        // queued blocks that start the output
  };
  static Config configFrom(const MainSettings& s);

  // Manual: blocks are made only by makeBlock() (tests drive it block by
  // block); RealTime: the object's own thread makes them at the sample rate.
  enum class Pace { Manual, RealTime };
  MonitorTone(const Config& c, std::unique_ptr<AudioOutput> audio, Pace pace = Pace::RealTime);
  ~MonitorTone() override;
  MonitorTone(const MonitorTone&) = delete;
  MonitorTone& operator=(const MonitorTone&) = delete;

  void setParams(double levelMin, double levelMax, int pitchMin, int pitchMax, double volume, bool reversed,
                 bool steadyVolume) override;
  void setLevel(double value) override;
  void setFromMarker(double value, int64_t requested, int64_t locked, int64_t span, int bandwidth,
                     int type) override;
  void stop() override;

  // The pitch and amplitude a level gives with the present parameters.
  int pitchOfLevel(double x) const;
  double amplitudeOfLevel(double x) const;
  // The pitch of a located frequency in the window requested +- bandwidth/2.
  int pitchOfPosition(int64_t requested, int64_t locked, int bandwidth, int type) const;

  // One generator block into the queue (nothing while the tone is silent).
  void makeBlock();

  int tone() const { return tone_; }
  double amplitude() const;
  bool audioStarted() const;
  size_t queued() const;
  AudioOutput& audioOutput() { return *audio_; }

 private:
  bool due();
  void sound(int pitch, double amplitude);
  bool fill(int16_t* out, size_t frames);
  void blockLoop();
  void applyVolumeLocked();

  Config c_;
  std::unique_ptr<AudioOutput> audio_;
  Pace pace_;
  tempo clock_;
  uint64_t nextUpdate_ = 0;
  int tone_ = 0;  // window thread

  // Generator: amplitude, frequency, enabled and its running phase.
  mutable std::mutex genLock_;
  std::condition_variable genWake_;
  bool enabled_ = false, quit_ = false;
  double amp_ = 0, freq_ = 0, phase_ = 0;
  std::thread blockThread_;

  // Queue and the audio-started flag.
  mutable std::mutex queueLock_;
  std::deque<std::vector<double>> queue_;
  bool started_ = false;
};
