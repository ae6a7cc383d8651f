#pragma once
// The arithmetic of the generator's repeating TX buffers: a tone with its
// modulation, the length of a modulated buffer, the DC level, the limits of
// the side-tone offsets and the notched NPR noise. The device repeats a
// buffer endlessly, so every frequency written here is snapped to a whole
// number of cycles per buffer.
#include <complex>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace txsynth {

using IQ = std::complex<double>;
// traceLog's form: text, detail, level.
using LogFn = std::function<void(const std::string& text, const std::string& detail, int level)>;

// Modulation types (typeomod).
enum ModType : int {
  kCW = 0, kFMNarrow = 1, kFMWide = 2, kAM = 3, kDC = 4, kExtFile = 5, kASK = 6, kFSK = 7, kNPR = 8, kCarrier = 9
};
inline bool isModulatedTone(int type) { return type == kFMNarrow || type == kFMWide || type == kAM || type == kASK || type == kFSK; }

constexpr int kNPRSamples = 1'000'000;

// One tone: frequency f (Hz), the modulation values msf and mf, the
// modulation kind (a ModType of a tone), sample rate, peak amplitude in DAC
// units and CW side (1 lower: I and Q exchanged).
struct Tone {
  int64_t f = 0;
  double msf = 0, mf = 0;
  int kind = kCW;
  int64_t fs = 0;
  int amp = 0;
  int side = 0;
};

// Writes (accumulate false) or adds the tone into buf: 0, or -1 / -2 with
// the reason logged at level -1.
int createTone(std::span<IQ> buf, const Tone& t, bool accumulate, const LogFn& log);
// The snapped tone frequency: a whole number of cycles in n samples (0 when
// not even one fits).
int64_t snappedToneHz(int64_t n, int64_t fs, double f);
// Length of a modulated buffer: a multiple of div holding at least one
// modulation period more per 100 Hz of mf.
int calcModTXBufferSize(double mf, int64_t fs, int div, const LogFn& log);
// The DC constant for a DAC full scale: trunc(FS / (2 sqrt 2)).
int dcLevel(int fullScale);

struct OffsetLimits {
  int low = 0, high = 0;
  // The upper limit first: a low above the high wins.
  int clamp(int offset) const {
    const int v = offset < high ? offset : high;
    return v > low ? v : low;
  }
};
// Limits of the side-tone offsets: in NPR mode from the noise rate
// (modToneHz kHz), else from lowmin and the CW tone offset less highmin.
OffsetLimits toneOffsetLimits(int type, double modToneHz, int64_t txRate, int div, int lowmin, int highmin);

// The notched noise: white noise of a uniform source's power (range
// +-0.16 (FS - 1)) through a low-pass and the notches, made analytic, one chain for the positive and one (conjugated) for the
// negative frequencies. Offsets are positive distances from the centre;
// a notch's half width is rate / 8 x its tone's level in percent.
struct NPRNoise {
  int64_t rate = 0;
  int fullScale = 256;
  double lowPassPercent = 70;
  bool minus = false, centre = true, plus = false;
  int minusLevel = 100, centreLevel = 100, plusLevel = 100;
  int minusOffset = 0, plusOffset = 0;
  uint32_t seed1 = 10000, seed2 = 10001;
  static constexpr int kTaps = 101;

  // The filters of each chain in order (low-pass, then the enabled notches).
  std::vector<std::vector<double>> positiveChain() const;
  std::vector<std::vector<double>> negativeChain() const;
  // Fills out (its length is kept) with one repeating block of the noise.
  void build(std::vector<IQ>& out) const;

 private:
  // The low-pass, the centre notch and one side's notch.
  std::vector<std::vector<double>> chain(bool sideOn, int sideOffset, int sideLevel) const;
};

}  // namespace txsynth
