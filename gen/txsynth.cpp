#include "gen/txsynth.h"

#include <cmath>
#include <numbers>
#include <random>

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
      say(log, "createTone(): Modulation Frequency too low", num(t.mf), -2);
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

std::vector<std::vector<double>> NPRNoise::positiveChain() const {
  const double r = static_cast<double>(rate);
  std::vector<std::vector<double>> c{dspblocks::designLowPass(kTaps, r * 0.5 * 0.01 * lowPassPercent, r)};
  const double wc = r * 0.125 * 0.01 * centreLevel, wp = r * 0.125 * 0.01 * plusLevel;
  if (centre) c.push_back(dspblocks::designBandStop(kTaps, 0, wc, r));
  if (plus) c.push_back(dspblocks::designBandStop(kTaps, plusOffset - wp, plusOffset + wp, r));
  return c;
}

std::vector<std::vector<double>> NPRNoise::negativeChain() const {
  const double r = static_cast<double>(rate);
  std::vector<std::vector<double>> c{dspblocks::designLowPass(kTaps, r * 0.5 * 0.01 * lowPassPercent, r)};
  const double wc = r * 0.125 * 0.01 * centreLevel, wm = r * 0.125 * 0.01 * minusLevel;
  if (centre) c.push_back(dspblocks::designBandStop(kTaps, 0, wc, r));
  if (minus) c.push_back(dspblocks::designBandStop(kTaps, minusOffset - wm, minusOffset + wm, r));
  return c;
}

namespace {
std::vector<double> combined(const std::vector<std::vector<double>>& chain) {
  std::vector<double> taps = chain.front();
  for (size_t i = 1; i < chain.size(); ++i) taps = dspblocks::cascade(taps, chain[i]);
  return taps;
}
}  // namespace

// Both chains run in one spectrum: the two real noise sources ride as the
// real and imaginary parts of one block, as do the two chains' taps; each
// source's spectrum is taken apart again by symmetry, filtered, made
// analytic (positive bins doubled, negative bins cleared), and the second
// chain enters conjugated (its bin k is the conjugate of bin -k).
void NPRNoise::build(std::vector<IQ>& out) const {
  const size_t n = out.size();
  if (n == 0) return;
  const double high = (fullScale - 1) * 0.25 * 0.01 * 64;
  std::uniform_real_distribution<double> uni(-high, high);
  std::mt19937 g1(seed1), g2(seed2);
  for (auto& x : out) {
    const double a = uni(g1);
    x = {a, uni(g2)};
  }
  const std::vector<double> r1 = combined(positiveChain()), r2 = combined(negativeChain());
  std::vector<IQ> taps(n, IQ{});
  for (size_t i = 0; i < r1.size() && i < n; ++i) taps[i] += IQ{r1[i], 0};
  for (size_t i = 0; i < r2.size() && i < n; ++i) taps[i] += IQ{0, r2[i]};
  dspblocks::blockDFT(out);
  dspblocks::blockDFT(taps);
  // bin k of the analytic filter: 2 on the positive, 1 at 0 and n/2, 0 on the negative.
  auto analytic = [n](size_t k) { return k == 0 || 2 * k == n ? 1.0 : 2 * k < n ? 2.0 : 0.0; };
  std::vector<IQ> s(n);
  const IQ j{0, 1};
  for (size_t k = 0; k < n; ++k) {
    const size_t m = (n - k) % n;
    // This bin k of chain 1 and bin m of chain 2 (which lands on k once conjugated).
    const IQ n1 = (out[k] + std::conj(out[m])) * 0.5;
    const IQ f1 = (taps[k] + std::conj(taps[m])) * 0.5;
    const IQ n2m = (out[m] - std::conj(out[k])) / (2.0 * j);
    const IQ f2m = (taps[m] - std::conj(taps[k])) / (2.0 * j);
    s[k] = n1 * f1 * analytic(k) + std::conj(n2m * f2m * analytic(m));
  }
  dspblocks::blockDFT(s, true);
  out.swap(s);
}

}  // namespace txsynth
