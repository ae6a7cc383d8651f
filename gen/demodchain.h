#pragma once
// The receiver's signal path, from the spectrum analyser's I/Q samples to
// audio-rate samples: the band-pass preselector and table mixer at the input
// rate, the anti-alias filter and decimation, the IF filter, the AM
// envelope, the three FM discriminators with squelch and slew limit, SSB by
// phasing, the DC removal, the AF low-pass and the tail of each type.
//
// One thread runs process(); start, retune and the setters run on another.
// Each stage's state has its own lock, taken by process() one at a time and
// by the setters as named; the rate plan takes the stage-2, discriminator,
// AM and audio-resampler locks in that order.
#include <complex>
#include <cstdint>
#include <mutex>
#include <vector>

#include "gen/demodconfig.h"
#include "gen/demodplan.h"
#include "platform/dspblocks/streamfir.h"

class AudioQueue;
class ModMeter;

class DemodChain {
 public:
  using cplx = std::complex<double>;

  DemodChain(const XimoradioConfig& c, AudioQueue* audio);

  struct Run {
    int type = kDemodAM;
    int64_t fs = 0;
    int64_t centre = 0;       // the device's SA centre plus the centre offset
    double spanFactor = 2.0;  // sampling rate per Hz of usable span
    int ssbMethod = 0;        // 0 Hilbert FIR with a matching delay, 1 windowed Hilbert
    int fmKind = 1;           // 0 amplitude difference, 1 conjugate product, 2 PLL
    double afBandwidth = 15000;
    double levelRatio = 1;    // the device's reference gain over the configured reference
    double squelchDb = 0;
  };
  // Sets the run up: F and W from their kept values (or the centre and the
  // type's default bandwidth on the first run), the rate plan, mixer table
  // and filters.
  void start(const Run& r);
  // New tuned frequency and bandwidth; the bandwidth as clamped is written
  // back. The centre may have moved too.
  void retune(int64_t frequency, int& bandwidth, int64_t centre);
  void setAFBandwidth(double hz);
  void setSquelch(double dB);
  void setMetering(bool on);
  bool metering() const;
  // The modulation meters the demodulators feed while metering is on.
  void setMeter(ModMeter* meter) { meter_ = meter; }

  // Demodulates n input samples (x is used as scratch) and appends the
  // audio-rate samples to audio.
  void process(cplx* x, size_t n, std::vector<double>& audio);

  // The values of the current plan (for the caller's checks and logs).
  DemodPlan plan() const;
  MixerPlan mixer() const;
  int64_t tuned() const;
  int bandwidth() const;
  int64_t centre() const;
  double squelchThreshold() const;
  // Filter gain normalisation: 1/sqrt(M) for a largest magnitude M < 1 over
  // 512 points of the response, else 1.
  static double normalisation(const std::vector<double>& taps);

 private:
  void planLocked();
  void buildMixer();
  void designFilters();
  void designAF();
  void designTail();
  void demodAM(const cplx* z, size_t n, std::vector<double>& out);
  void demodFM(const cplx* z, size_t n, std::vector<double>& out);
  void demodSSB(cplx* z, size_t n, std::vector<double>& out);
  // One discriminator value to the FM meters (under the discriminator lock).
  void feedMeter(double v);
  void tail(std::vector<double>& stream, std::vector<double>& audio);
  double slew(double out, double& last) const;

  XimoradioConfig c_;
  AudioQueue* audio_;
  Run run_;

  // Tuning, kept across runs.
  int64_t F_ = 0, C_ = 0;
  int W_ = 0;
  DemodPlan plan_;
  MixerPlan mix_;

  // Stage 1: preselector and mixer table.
  mutable std::mutex stage1Lock_;
  dspblocks::StreamFir<cplx> pre_;
  bool preEnabled_ = true;
  std::vector<float> mixA_, mixB_;
  size_t mixIndex_ = 0;
  double gA_ = 1.0;

  // Stage 2: anti-alias filter and decimator.
  mutable std::mutex stage2Lock_;
  dspblocks::StreamFir<cplx> antiAlias_;
  int decimCounter_ = 0;
  double gB_ = 1.0;
  std::vector<cplx> decimated_;

  // Stage 3: IF filter.
  mutable std::mutex stage3Lock_;
  dspblocks::StreamFir<cplx> ifFilter_;
  double gC_ = 1.0;

  // Discriminators, squelch and the metering flag.
  mutable std::mutex discLock_;
  double demodStepFM_ = 0, demodPhaseFM_ = 0;
  double omegaW_ = 1, kf_ = 1, phiIF_ = 0;
  double pllTheta_ = 0, pllOmega_ = 0, pllAlpha_ = 0, pllCentre_ = 0, pllBound_ = 0;
  double S_ = 0;
  bool metering_ = false;
  ModMeter* meter_ = nullptr;
  // The instantaneous frequency without its DC, for the AC meters.
  dspblocks::DCBlocker meterDC_;
  // Kept for the object's life: the previous sample, the squelch state and
  // each kind's last output.
  cplx prev_{0, 0};
  int squelchCount_ = 0;
  double squelchSum_ = 0;
  bool squelched_ = false;
  double lastOut_[3] = {0, 0, 0};

  // AM envelope.
  mutable std::mutex amLock_;
  double amStep_ = 0, amPhase_ = 0;

  // SSB resampler, FM broadcast resampler and the demodulated stream's blocks.
  mutable std::mutex audioResamplerLock_;
  double audioStep_ = 0, audioPhase_ = 0;
  dspblocks::StreamFir<double> hilbert_;
  dspblocks::SampleDelay delay_;
  dspblocks::DCBlocker dc_;
  dspblocks::StreamFir<double> afLowPass_;
  dspblocks::StreamFir<double> voiceBand_;
  dspblocks::StreamFir<double> deemph_;
  std::vector<double> stream_, ssbI_, ssbQ_;
};
