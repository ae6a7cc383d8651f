#include "gen/txsynth.h"

#include <cmath>
#include <numbers>

#include "platform/dspblocks/blockdft.h"
#include "platform/dspblocks/fir.h"

namespace txsynth {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kPi = std::numbers::pi;

std::string num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

void say(const LogFn& log, const std::string& text, const std::string& detail, int level) {
  if (log) log(text, detail, level);
}

double sign(double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; }

}  // namespace

int64_t snappedToneHz(int64_t n, int64_t fs, double f) {
  const double perCycle = static_cast<double>(fs) / f;
  const auto cycles = static_cast<int64_t>(static_cast<double>(n) / perCycle);
  if (cycles <= 0) return 0;
  return static_cast<int64_t>(static_cast<double>(fs) / (static_cast<double>(n) / static_cast<double>(cycles)));
}

int createTone(std::span<IQ> buf, const Tone& t, bool accumulate, const LogFn& log) {
  if (t.f < 1) {
    say(log, "createTone(): Invalid freq", std::to_string(t.f), -1);
    return -1;
  }
  const auto n = static_cast<int64_t>(buf.size());
  const double fs = static_cast<double>(t.fs);
  const int64_t k = snappedToneHz(n, t.fs, static_cast<double>(t.f));
  if (k == 0) {
    say(log, "createTone(): Modulation Carrier Frequency too low", std::to_string(t.f), -1);
    return -1;
  }
  const bool modulated = isModulatedTone(t.kind);
  double p = 0;
  if (modulated) {
    if (t.mf < 1.0) {
      say(log, "createTone(): Invalid mf", num(t.mf), -1);
      return -1;
    }
    const auto h = static_cast<int64_t>(static_cast<double>(n) / (fs / t.mf));
    if (h == 0) {
      say(log, "createTone(): Modulation Frequency too low", num(t.mf), -1);
      return -2;
    }
    p = fs / (static_cast<double>(n) / static_cast<double>(h));
  }
  say(log, "sample rate", std::to_string(t.fs), 10);
  say(log, "freqr tone", std::to_string(k), 10);
  say(log, "mfr tone", num(p), 10);
  say(log, "msf", num(t.msf), 10);

  const double a = t.amp, kk = static_cast<double>(k), msf = t.msf;
  const double step = kTwoPi / fs;
  // FSK: the increment toggles every half modulation period, starting on
  // the higher frequency.
  const int64_t half = t.kind == kFSK ? static_cast<int64_t>(fs / (2 * p)) : 0;
  const double dLow = (kk - msf) * step, dHigh = (kk + msf) * step;
  double d = dLow, psi = 0;
  for (int64_t i = 0; i < n; ++i) {
    const double tau = step * static_cast<double>(i);
    double u = 0, v = 0;
    switch (t.kind) {
      case kCW:
        u = std::trunc(a * std::sin(kk * tau - kHalfPi));
        v = std::trunc(a * std::sin(kk * tau - kPi));
        break;
      case kFMNarrow:
      case kFMWide: {
        const double th = kk * tau + (msf / p) * std::sin(p * tau);
        u = std::trunc(a * std::sin(th - kHalfPi));
        v = std::trunc(a * std::sin(th - kPi));
        break;
      }
      case kAM:
      case kASK: {
        const double m = std::sin(p * tau);
        const double e = (a - msf) + msf * (t.kind == kAM ? m : sign(m));
        u = std::trunc(e * std::sin(kk * tau - kHalfPi));
        v = std::trunc(e * std::sin(kk * tau - kPi));
        break;
      }
      case kFSK:
        if (half > 0 && i % half == 0) d = d == dLow ? dHigh : dLow;
        u = std::trunc(a * std::sin(psi - kHalfPi));
        v = std::trunc(a * std::sin(psi - kPi));
        psi += d;
        if (psi >= kTwoPi) psi -= kTwoPi;
        break;
      default:
        continue;
    }
    const IQ s = t.side == 1 ? IQ{v, u} : IQ{u, v};
    auto& x = buf[static_cast<size_t>(i)];
    x = accumulate ? x + s : s;
  }
  return 0;
}

int calcModTXBufferSize(double mf, int64_t fs, int div, const LogFn& log) {
  const double b = std::trunc(mf * 0.01 + 1);
  const double d = b * (static_cast<double>(fs) / mf / div);
  double whole = std::trunc(d);
  if (d > whole) whole += 1;
  const int n = static_cast<int>(div * whole);
  char text[96];
  std::snprintf(text, sizeof text, "mf=%f sTXBuffer=%u", mf, static_cast<unsigned>(n));
  say(log, text, "", 10);
  return n;
}

int dcLevel(int fullScale) { return static_cast<int>(fullScale / (2 * std::numbers::sqrt2)); }

OffsetLimits toneOffsetLimits(int type, double modToneHz, int64_t txRate, int div, int lowmin, int highmin) {
  if (type == kNPR) {
    const auto low = static_cast<int>(modToneHz * 1000 * 0.125);
    return {low, static_cast<int>(modToneHz * 1000 * 0.5 - low)};
  }
  return {lowmin, static_cast<int>(txRate / (div > 0 ? div : 1)) - highmin};
}

std::vector<std::vector<double>> NPRNoise::chain(bool sideOn, int sideOffset, int sideLevel) const {
  const double r = static_cast<double>(rate);
  std::vector<std::vector<double>> c{dspblocks::designLowPass(kTaps, r * 0.5 * 0.01 * lowPassPercent, r)};
  const double wc = r * 0.125 * 0.01 * centreLevel, ws = r * 0.125 * 0.01 * sideLevel;
  if (centre) c.push_back(dspblocks::designBandStop(kTaps, 0, wc, r));
  if (sideOn) c.push_back(dspblocks::designBandStop(kTaps, sideOffset - ws, sideOffset + ws, r));
  return c;
}

std::vector<std::vector<double>> NPRNoise::positiveChain() const { return chain(plus, plusOffset, plusLevel); }
std::vector<std::vector<double>> NPRNoise::negativeChain() const { return chain(minus, minusOffset, minusLevel); }

namespace {

std::vector<double> combined(const std::vector<std::vector<double>>& chain) {
  std::vector<double> taps = chain.front();
  for (size_t i = 1; i < chain.size(); ++i) taps = dspblocks::cascade(taps, chain[i]);
  return taps;
}

// Uniform values in [-scale, scale] from a small, fast generator
// (splitmix64): the noise needs speed and a repeatable seed, nothing more.
struct UniformSource {
  uint64_t state;
  double scale;
  double operator()() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return scale * (static_cast<double>(z >> 11) * 0x1p-52 - 1.0);
  }
};

}  // namespace

// The block is made in its spectrum and transformed once. Uniform noise of
// variance s2 through a filter has, over a block of n samples, a spectrum of
// independent bins of mean power n s2 times the filter's power response;
// drawing those bins directly spares the noise's own transform. Each chain
// contributes only half of the bins: the analytic step keeps the positive
// frequencies (doubled), and the conjugated second chain lands its positive
// frequencies on the negative bins. The two chains' taps ride as the real
// and imaginary parts of one transform and are taken apart by symmetry.
// The filtering is circular: the repeating block has no start-up transient
// where it wraps.
void NPRNoise::build(std::vector<IQ>& out) const {
  const size_t n = out.size();
  if (n == 0) return;
  const std::vector<double> r1 = combined(positiveChain()), r2 = combined(negativeChain());
  std::fill(out.begin(), out.end(), IQ{});
  for (size_t i = 0; i < r1.size() && i < n; ++i) out[i] += IQ{r1[i], 0};
  for (size_t i = 0; i < r2.size() && i < n; ++i) out[i] += IQ{0, r2[i]};
  dspblocks::blockDFT(out);

  const double high = (fullScale - 1) * 0.25 * 0.01 * 64;
  const double nd = static_cast<double>(n);
  // Bin power n s2 with s2 = high^2 / 3: a complex bin of uniform parts in
  // [-c, c] has 2 c^2 / 3, a real one (0 and n/2) c^2 / 3.
  UniformSource z1{seed1, high * std::sqrt(nd / 2)}, z2{seed2, high * std::sqrt(nd / 2)};
  UniformSource z1r{~uint64_t{seed1}, high * std::sqrt(nd)}, z2r{~uint64_t{seed2}, high * std::sqrt(nd)};
  // Bins 0 and n/2 (even n): real bins of both sources, each filter's response real there.
  auto realBin = [&](size_t k) { out[k] = IQ{z1r() * out[k].real() + z2r() * out[k].imag(), 0}; };
  realBin(0);
  if (n % 2 == 0 && n > 1) realBin(n / 2);
  for (size_t k = 1, m = n - 1; k < m; ++k, --m) {
    const IQ tk = out[k], tm = out[m];
    // Bin k: twice the first chain's response at k. Bin m = n - k: twice the
    // second chain's response at k, conjugated (the conjugate's bin m is
    // the original's bin k).
    const IQ h1 = tk + std::conj(tm);
    const IQ h2 = IQ{0, 1} * (std::conj(tk) - tm);
    out[k] = IQ{z1(), z1()} * h1;
    out[m] = IQ{z2(), z2()} * h2;
  }
  dspblocks::blockDFT(out, true);
}

}  // namespace txsynth
