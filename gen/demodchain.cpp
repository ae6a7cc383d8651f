/*
 * Turns blocks of I/Q samples into audio in three filter stages, a demodulator per type and a
 * common tail. start() and retune() call planLocked(), buildMixer() and designFilters() in that
 * order, since the mixer needs the planned IF and the filters need the plan and the mixer's
 * effective frequency. process() carries the mixer and resampler positions and the last sample
 * over to the next block. planLocked(), buildMixer() and designFilters() lock for themselves and
 * must be called with none of the locks held; designAF() and designTail() expect the caller to
 * hold audioResamplerLock_.
 */
#include "gen/demodchain.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/levellog.h"
#include "gen/audioqueue.h"
#include "gen/deemphasis.h"
#include "gen/modmeter.h"
#include "platform/dspblocks/fir.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

// The sample-picking resampler: an input sample whose phase has no integer
// part yields an output, and the phase moves on by the step; no
// interpolation.
inline bool gate(double step, double& phase) {
  // With step and starting phase 2.5, samples 3, 6, 8, 11 and 13 pass: gaps of 3 and 2 in turn,
  // 2.5 on average. The step must be at least 1; with less, the phase sinks to -1 or below in time
  // and nothing passes again.
  if (std::trunc(phase) == 0) {
    phase += step - 1;
    return true;
  }
  phase -= 1;
  return false;
}

// atan2 can return pi for signed zeros; zero input has to count as no phase change.
inline double safeAtan2(double y, double x) { return (y == 0 && x == 0) ? 0.0 : std::atan2(y, x); }

std::vector<double> hilbertTaps(int n, bool window) {
  if (n % 2 == 0) ++n;
  const int c = (n - 1) / 2;
  std::vector<double> h(size_t(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const int k = i - c;
    if (k == 0 || k % 2 == 0) continue;
    double v = 2.0 / (kPi * k);
    if (window) v *= 0.54 - 0.46 * std::cos(kTwoPi * i / double(n - 1));
    h[size_t(i)] = v;
  }
  return h;
}

// The windowed Hilbert transformer's length at the SSB rate: a Hamming
// window's transition is about 3.3 rate / N wide around 0 Hz, so a length of
// twice the rate over the lowest audio frequency keeps the opposite sideband
// more than 50 dB down from 300 Hz up, whatever the rate.
constexpr double kSSBLowestAudioHz = 300;
// At 48000 Hz this gives 2 * 48000 / 300 = 320, made odd by the | 1: 321 taps.
int windowedHilbertLength(double rate) { return int(std::ceil(2 * rate / kSSBLowestAudioHz)) | 1; }

void logGain(const char* name, double g) { mainLevelLog().traceLog(name, std::to_string(g), 20); }

}  // namespace

DemodChain::DemodChain(const XimoradioConfig& c, AudioQueue* audio) : c_(c), audio_(audio) {}

double DemodChain::normalisation(const std::vector<double>& taps) {
  double M = 0;
  for (int i = 0; i < 512; ++i) M = std::max(M, dspblocks::powerResponse(taps, kPi * i / 511.0));
  M = std::sqrt(M);
  // A largest magnitude of 0.81 gives 1 / 0.9 = 1.11. The test for 0 keeps an all-zero response
  // from dividing by zero.
  return (M > 0 && M < 1) ? 1.0 / std::sqrt(M) : 1.0;
}

void DemodChain::start(const Run& r) {
  run_ = r;
  C_ = r.centre;
  if (F_ == 0) F_ = C_;
  if (W_ == 0) {
    W_ = r.type <= kDemodNFM ? c_.DMDdefIFBwAMFM : isSSBType(r.type) ? c_.DMDdefIFBwSSB : c_.DMDdefIFBwWFM;
  }
  {
    std::lock_guard<std::mutex> lk(discLock_);
    // The two dB values add up before they become an amplitude: 20 dB in total and a levelRatio of
    // 2 give 10 / 2 = 5. levelRatio must not be 0.
    S_ = std::pow(10.0, (r.squelchDb + c_.DMDminSquelchdB) / 20.0) / r.levelRatio;
  }
  planLocked();
  buildMixer();
  designFilters();
  {
    std::lock_guard<std::mutex> lk(audioResamplerLock_);
    designTail();
    if (isSSBType(r.type)) {
      const bool windowed = r.ssbMethod == 1;
      const std::vector<double> h =
          hilbertTaps(windowed ? windowedHilbertLength(plan_.fs1) : c_.DMDnumTapsFIRSSB, windowed);
      hilbert_.setTaps(h);
      hilbert_.reset();
      delay_.setLength(h.size() / 2);
    }
    dc_.reset();
    afLowPass_.reset();
  }
}

void DemodChain::planLocked() {
  // process() reads plan_ under different locks, D under stage2Lock_ but fs1 and fIF under
  // discLock_, so a write needs all four. Holding one of them is enough to read it, as plan()
  // does.
  std::lock_guard<std::mutex> l2(stage2Lock_);
  std::lock_guard<std::mutex> ld(discLock_);
  std::lock_guard<std::mutex> la(amLock_);
  std::lock_guard<std::mutex> lr(audioResamplerLock_);
  plan_ = planRates(c_, run_.type, run_.fs, W_);
  W_ = plan_.W;
  decimCounter_ = 0;
  demodStepFM_ = demodPhaseFM_ = plan_.demodStep;
  amStep_ = amPhase_ = plan_.audioStep;
  audioStep_ = audioPhase_ = plan_.audioStep;
  if (isFMType(run_.type)) {
    const double A = c_.DMDSampleRateBF;
    omegaW_ = kTwoPi * plan_.W;
    // Turns radians per sample at fs1 into Hz: at 48000, pi / 2 becomes 12000 Hz.
    kf_ = plan_.fs1 / kTwoPi;
    phiIF_ = kTwoPi * plan_.fIF / plan_.fs1;
    pllAlpha_ = std::exp(-kTwoPi * plan_.W * 0.5 / A);
    pllTheta_ = pllOmega_ = 0;
    const double rd = plan_.Rd > 0 ? plan_.Rd : A;
    meterDC_.setPole(1.0 - kTwoPi * 10.0 / rd);
    meterDC_.reset();
    // The loop runs at the IF filter's rate: its frequency stays within half
    // the IF bandwidth of the IF, in radians per sample at that rate.
    pllBound_ = (plan_.W / 2.0) * kTwoPi / plan_.fs1;
  }
}

void DemodChain::buildMixer() {
  const MixerPlan m = planMixer(F_, C_, plan_.fIF, run_.fs, run_.spanFactor, c_.DMDMINLOCarrierFrequency);
  {
    std::lock_guard<std::mutex> ld(discLock_);
    pllCentre_ = m.shift >= 0 ? -phiIF_ : phiIF_;  // where the mixer puts the tuned signal
  }
  const int q = std::max(1, c_.DMDMINLOCarrierFrequency);
  // The table spans one period of q Hz and is read in a circle, so its ends meet without a phase
  // jump only when q divides both the sampling rate and the shift. At 1 MHz and q = 1000 it has
  // 1000 entries, and a shift of 3000 Hz fills them with 3 whole cycles.
  const size_t L = size_t(std::max<int64_t>(1, run_.fs / q));
  std::vector<float> a(L), b(L);
  const double dphi = double(std::llabs(m.shift)) * kTwoPi / double(run_.fs);
  double phi = 0;
  for (size_t i = 0; i < L; ++i) {
    // Here a + jb is exp(-j phi), which moves the signal down by the shift. The other branch is j
    // exp(j phi), which moves it up; its fixed quarter turn does not alter the frequency.
    if (m.shift >= 0) {
      a[i] = float(std::cos(phi));
      b[i] = float(-std::sin(phi));
    } else {
      a[i] = float(-std::sin(phi));
      b[i] = float(std::cos(phi));
    }
    phi += dphi;
    if (phi >= kTwoPi) phi -= kTwoPi;
  }
  // The table is built before the lock is taken, so process() waits only for the swap. The index
  // restarts because it could lie beyond the end of a shorter table.
  std::lock_guard<std::mutex> l1(stage1Lock_);
  mix_ = m;
  mixA_ = std::move(a);
  mixB_ = std::move(b);
  mixIndex_ = 0;
}

void DemodChain::designFilters() {
  const double fs = double(run_.fs);
  const double halfW = plan_.W / 2.0;
  {
    std::lock_guard<std::mutex> l1(stage1Lock_);
    if (plan_.fIF == 0) {
      preEnabled_ = false;
      // process() applies gA_ in the mixer even with the preselector off, so a gain from an
      // earlier plan must not stay.
      gA_ = 1.0;
    } else {
      // An offset of 50 kHz with a half width of 5 kHz passes 45 to 55 kHz; an offset of 3 kHz
      // gives the low-pass, up to 8 kHz.
      const double off = double(std::llabs(mix_.Feff - C_));
      const int taps = c_.DMDnumTapsBPPreselect + 1;
      // Tuned within half a bandwidth of the centre the band would start
      // below 0 Hz: a low-pass over the same span then.
      const std::vector<double> h = off - halfW > 0
                                        ? dspblocks::designBandPass(taps, off - halfW, off + halfW, fs)
                                        : dspblocks::designLowPass(taps, off + halfW, fs);
      pre_.setTaps(h);
      preEnabled_ = true;
      gA_ = normalisation(h);
    }
    logGain("BPIFinComp", gA_);
  }
  {
    std::lock_guard<std::mutex> l2(stage2Lock_);
    // The cutoff below reaches the upper edge of the mixed-down channel: an IF of 12 kHz and a
    // width of 10 kHz give 17 kHz.
    const double ifc = plan_.fIF != 0 ? plan_.fIF : plan_.vfIF;
    const std::vector<double> h = dspblocks::designLowPass(c_.DMDnumTapsLPAntiAliasing + 1, ifc + halfW, fs);
    antiAlias_.setTaps(h);
    gB_ = normalisation(h);
    logGain("LPASComp", gB_);
  }
  {
    std::lock_guard<std::mutex> l3(stage3Lock_);
    const double fs1 = plan_.fs1;
    if (plan_.fIF != 0) {
      const std::vector<double> h =
          dspblocks::designBandPass(c_.DMDnumTapsBPIF + 1, plan_.fIF - halfW, plan_.fIF + halfW, fs1);
      ifFilter_.setTaps(h);
      gC_ = normalisation(h);
      logGain("BPIFComp", gC_);
    } else if (run_.ssbMethod == 0) {
      ifFilter_.setTaps(dspblocks::designBandPass(c_.DMDSSBFIRBPIFnTaps + 1, c_.DMDSSBFIRBPIFLow, plan_.W, fs1));
      gC_ = 1.0;
    } else {
      ifFilter_.setTaps(dspblocks::designLowPass(c_.DMDnumTapsBPIF + 1, plan_.W, fs1));
      gC_ = 1.0;
    }
  }
  std::lock_guard<std::mutex> lr(audioResamplerLock_);
  designAF();
}

void DemodChain::designAF() {
  const double rd = plan_.Rd > 0 ? plan_.Rd : c_.DMDSampleRateBF;
  // Keeps the cutoff below half the rate, whatever bandwidth is asked for: at 48000 Hz it stops at
  // 23520 Hz.
  const double cut = std::min(run_.afBandwidth, 0.49 * rd);
  afLowPass_.setTaps(dspblocks::designLowPass(c_.DMDnumTapsLPBF + 1, cut, rd));
  dc_.setPole(1.0 - kTwoPi * 10.0 / rd);
}

void DemodChain::designTail() {
  // Types without a branch here keep the old taps, which tail() does not use for them.
  const double A = c_.DMDSampleRateBF;
  if (run_.type == kDemodNFM) {
    voiceBand_.setTaps(dspblocks::designBandPass(c_.DMDNFMFIRBPnTaps + 1, c_.DMDNFMFIRBPLow, c_.DMDNFMFIRBPHigh, A));
    deemph_.setTaps(deemphasisTaps(Deemphasis::nfm530));
  } else if (run_.type == kDemodFM50) {
    deemph_.setTaps(deemphasisTaps(Deemphasis::us50));
  } else if (run_.type == kDemodFM75) {
    deemph_.setTaps(deemphasisTaps(Deemphasis::us75));
  }
}

void DemodChain::retune(int64_t frequency, int& bandwidth, int64_t centre) {
  // An unchanged tuning returns early because the rest restarts the resampler phases and the mixer
  // table. The ramp test after it compares with the old W_, so it has to come before the
  // assignment.
  if (centre == C_ && frequency == F_ && bandwidth == W_) return;
  if (bandwidth != W_ && audio_) audio_->resetRamp();
  W_ = bandwidth;
  F_ = frequency;
  C_ = centre;
  planLocked();
  bandwidth = W_;
  buildMixer();
  designFilters();
}

void DemodChain::setAFBandwidth(double hz) {
  std::lock_guard<std::mutex> lr(audioResamplerLock_);
  run_.afBandwidth = hz;
  designAF();
}

void DemodChain::setSquelch(double dB) {
  std::lock_guard<std::mutex> ld(discLock_);
  run_.squelchDb = dB;
  S_ = std::pow(10.0, (dB + c_.DMDminSquelchdB) / 20.0) / run_.levelRatio;
}

void DemodChain::setMetering(bool on) {
  std::lock_guard<std::mutex> ld(discLock_);
  metering_ = on;
}

bool DemodChain::metering() const {
  std::lock_guard<std::mutex> ld(discLock_);
  return metering_;
}

DemodPlan DemodChain::plan() const {
  std::lock_guard<std::mutex> l2(stage2Lock_);
  return plan_;
}

MixerPlan DemodChain::mixer() const {
  std::lock_guard<std::mutex> l1(stage1Lock_);
  return mix_;
}

// process() uses none of F_, W_ and C_, so these three take no lock; they belong to the thread
// that calls start() and retune().
int64_t DemodChain::tuned() const { return F_; }
int DemodChain::bandwidth() const { return W_; }
int64_t DemodChain::centre() const { return C_; }

double DemodChain::squelchThreshold() const {
  std::lock_guard<std::mutex> ld(discLock_);
  return S_;
}

void DemodChain::process(cplx* x, size_t n, std::vector<double>& audio) {
  if (n == 0) return;
  {
    std::lock_guard<std::mutex> l1(stage1Lock_);
    if (preEnabled_) pre_.process(x, n);
    const size_t L = mixA_.size();
    if (L > 0) {
      const float* a = mixA_.data();
      const float* b = mixB_.data();
      size_t k = mixIndex_;
      const double g = gA_;
      for (size_t i = 0; i < n; ++i) {
        const double re = x[i].real(), im = x[i].imag();
        x[i] = {g * (re * a[k] - im * b[k]), g * (re * b[k] + im * a[k])};
        if (++k == L) k = 0;
      }
      mixIndex_ = k;
    }
  }
  size_t m = 0;
  {
    std::lock_guard<std::mutex> l2(stage2Lock_);
    // The spare places cover a block that yields more than n / D outputs because of where the
    // decimation counter stands.
    decimated_.resize(n / size_t(plan_.D) + 2);
    m = antiAlias_.decimate(x, n, plan_.D, decimCounter_, decimated_.data());
    for (size_t i = 0; i < m; ++i) decimated_[i] *= gB_;
  }
  {
    std::lock_guard<std::mutex> l3(stage3Lock_);
    ifFilter_.process(decimated_.data(), m);
    if (gC_ != 1.0)
      for (size_t i = 0; i < m; ++i) decimated_[i] *= gC_;
  }
  stream_.clear();
  if (run_.type == kDemodAM) {
    // The flag is copied and discLock_ released before amLock_ is taken. Asking for discLock_
    // while holding amLock_ would reverse the order in planLocked() and could deadlock.
    bool metering = false;
    {
      std::lock_guard<std::mutex> ld(discLock_);
      metering = metering_ && meter_;
    }
    std::lock_guard<std::mutex> la(amLock_);
    const size_t first = stream_.size();
    demodAM(decimated_.data(), m, stream_);
    if (metering)
      for (size_t i = first; i < stream_.size(); ++i) meter_->amSample(stream_[i]);
  } else if (isFMType(run_.type)) {
    std::lock_guard<std::mutex> ld(discLock_);
    demodFM(decimated_.data(), m, stream_);
  }
  std::lock_guard<std::mutex> lr(audioResamplerLock_);
  if (isSSBType(run_.type)) demodSSB(decimated_.data(), m, stream_);
  tail(stream_, audio);
}

void DemodChain::demodAM(const cplx* z, size_t n, std::vector<double>& out) {
  for (size_t i = 0; i < n; ++i)
    if (gate(amStep_, amPhase_)) out.push_back(std::abs(z[i]));
}

double DemodChain::slew(double out, double& last) const {
  // With a limit of 0.1 and a last output of 0.2, an input of 0.5 gives 0.3. The limited value is
  // stored, so the output closes the gap over the next samples.
  const double lim = c_.DMDFMLimiter;
  if (out - last > lim) out = last + lim;
  else if (out - last < -lim) out = last - lim;
  last = out;
  return out;
}

void DemodChain::demodFM(const cplx* z, size_t n, std::vector<double>& out) {
  // The clamp also protects lastOut_, which has three entries, and N of at least 1 keeps the
  // squelch division valid.
  const int kind = std::clamp(run_.fmKind, 0, 2);
  const int N = std::max(1, c_.DMDFMSquelchIst);
  for (size_t i = 0; i < n; ++i) {
    const double I = z[i].real(), Q = z[i].imag();
    // The loop steps on every IF sample, ahead of the gate, because pllOmega_ is in radians per
    // sample at that rate. e is the angle between the sample and the loop's own phase; outside its
    // bounds the loop goes back to the centre to catch the signal anew.
    if (kind == 2) {
      const double ct = std::cos(pllTheta_), st = std::sin(pllTheta_);
      const double e = safeAtan2(Q * ct - I * st, I * ct + Q * st);
      pllOmega_ = pllAlpha_ * pllOmega_ + (1 - pllAlpha_) * e;
      if (pllOmega_ < pllCentre_ - pllBound_ || pllOmega_ > pllCentre_ + pllBound_) pllOmega_ = pllCentre_;
      pllTheta_ += pllOmega_;
      if (pllTheta_ >= kTwoPi) pllTheta_ = std::fmod(pllTheta_, kTwoPi);
      while (pllTheta_ < 0) pllTheta_ += kTwoPi;
    }
    if (gate(demodStepFM_, demodPhaseFM_)) {
      const double mag = std::abs(z[i]);
      // One decision holds for the next N gated samples, whose magnitudes add up for the following
      // one. The very first finds a sum of 0 and shuts the squelch. Opening and closing both
      // restart the ramp.
      if (squelchCount_ == 0) {
        const bool shut = squelchSum_ / N <= S_;
        if (shut != squelched_ && audio_) audio_->resetRamp();
        squelched_ = shut;
        squelchCount_ = N;
        squelchSum_ = mag;
      } else {
        --squelchCount_;
        squelchSum_ += mag;
      }
      // A shut squelch, or a zero magnitude in kind 0, repeats the last output, so the stream
      // keeps its rate and has no step; tail() removes the constant.
      double v = lastOut_[kind];
      if (!squelched_) {
        if (kind == 0) {
          if (mag != 0) {
            // For small angles the chord between two samples over the magnitude is close to the
            // phase step. It has no sign, so only the IF offset tells deviations up from
            // deviations down.
            const double f = std::abs(z[i] - prev_) * plan_.fs1 / (kTwoPi * mag);
            v = (f - plan_.fIF) / omegaW_;
          }
        } else if (kind == 1) {
          const double I0 = prev_.real(), Q0 = prev_.imag();
          // The angle of the sample times the conjugate of the previous one. The IF stays in this
          // value as a constant, as it does in the PLL's, and dc_ takes it out in tail().
          const double dphi = safeAtan2(Q * I0 - I * Q0, I * I0 + Q * Q0);
          v = dphi * kf_ / omegaW_;
          if (metering_ && meter_) feedMeter(dphi);
        } else {
          v = pllOmega_ * kf_ / omegaW_;
          if (metering_ && meter_) feedMeter(pllOmega_);
        }
      }
      out.push_back(slew(v, lastOut_[kind]));
    }
    // Set for every sample, gated out or not: kf_ and fs1 assume a difference over exactly one IF
    // sample.
    prev_ = z[i];
  }
}

void DemodChain::feedMeter(double v) {
  // v is in radians per sample, and meter_ must be set. The AC path gets Hz with the carrier's
  // constant offset removed.
  meter_->fmSample(v, phiIF_, kf_);
  meter_->acSample(meterDC_.step(v * kf_));
}

void DemodChain::demodSSB(cplx* z, size_t n, std::vector<double>& out) {
  ssbI_.resize(n);
  ssbQ_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    ssbI_[i] = delay_.step(z[i].real());
    ssbQ_[i] = z[i].imag();
  }
  hilbert_.process(ssbQ_.data(), n);
  const bool usb = run_.type == kDemodUSB;
  for (size_t i = 0; i < n; ++i) {
    const double v = usb ? ssbI_[i] - ssbQ_[i] : ssbI_[i] + ssbQ_[i];
    if (gate(audioStep_, audioPhase_)) out.push_back(v);
  }
}

void DemodChain::tail(std::vector<double>& s, std::vector<double>& audio) {
  if (s.empty()) return;
  for (double& v : s) v = dc_.step(v);
  afLowPass_.process(s.data(), s.size());
  const int t = run_.type;
  if (t == kDemodNFM) {
    voiceBand_.process(s.data(), s.size());
    deemph_.process(s.data(), s.size());
  } else if (t >= kDemodFM && t <= kDemodFM75) {
    // The AF low-pass has already run at the higher rate, limiting the band before samples are
    // dropped. k never passes i, so packing in place overwrites no unread sample.
    size_t k = 0;
    for (size_t i = 0; i < s.size(); ++i)
      if (gate(audioStep_, audioPhase_)) s[k++] = s[i];
    s.resize(k);
    if (t != kDemodFM) deemph_.process(s.data(), s.size());
  }
  audio.insert(audio.end(), s.begin(), s.end());
}
