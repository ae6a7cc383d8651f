#pragma once
// The marker tone generator: a tone whose pitch (and, unless the volume is
// steady, loudness) follows a level or a marker's position in its window.
// The marker monitor drives it through this interface; the generator's audio
// output implements it.
#include <cstdint>

class sndmonitor {
 public:
  virtual ~sndmonitor() = default;
  // Level range onto pitch range (Hz), volume 0..65535, reversed pitch,
  // steady volume. While playing, the volume applies at once.
  virtual void setParams(double levelMin, double levelMax, int pitchMin, int pitchMax, double volume, bool reversed,
                         bool steadyVolume) = 0;
  // The pitch of a level; starts the tone after a stop.
  virtual void setLevel(double value) = 0;
  // With a span, as setLevel(value); else the locked frequency's place in the
  // window requested +- bandwidth/2: type 1 across it, type 2 from its centre.
  virtual void setFromMarker(double value, int64_t requested, int64_t locked, int64_t span, int bandwidth,
                             int type) = 0;
  virtual void stop() = 0;
};
