/*
 * Removes from a noise-on power the share converted from odd multiples of the tuned frequency, and
 * loads the noise table this relies on. Both public compensation calls run one routine, told apart
 * by a generator flag. It adds up the linear noise of the fundamental and of the harmonics taken
 * in, divides by the fundamental alone, and shrinks the excess of n2sys over n1sys by that factor.
 * Curves and table are in dB, so values are made linear before they are added.
 */
#include "dsp/nfcompensation.h"

#include <cmath>
#include <cstdio>

#include "base/levellog.h"
#include "devices/curvecorr.h"
#include "dsp/enrtab.h"

namespace {

constexpr double kFourOverPi = 1.2732395447351628;
// Odd orders after the third that can still add noise: 5, 7, ... 35.
constexpr int kMaxFurtherOrders = 16;

// Arguments go to snprintf as they are, so their types must match the format, as long long does
// %lld; text beyond 319 characters is cut.
std::string fmt(const char* f, auto... args) {
  char buf[320];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

double lin(double dB) { return std::pow(10.0, dB / 10.0); }

int compensate(const HarmonicCompInputs& in, double& n2sys, double n1sys, int bandWidth, int64_t ifFreq,
               int64_t freq, bool generator) {
  if (bandWidth == 0 || !in.rxCurve || !in.enr) return 0;
  const int64_t F = freq + ifFreq;
  // Harmonics up to this frequency lie inside the measured band and are not removed: with F = 10
  // MHz and a width of 50 MHz the top is 35 MHz, so 3F = 30 MHz ends the work with 0.
  const int64_t bandTop = F + bandWidth / 2;
  auto C = [&](int t, int64_t f) { return in.rxCurve->getCorrection(t, in.port, f, in.gain); };
  // 0 dB is a factor of 1, so a missing TX curve changes nothing.
  auto T = [&](int64_t f) { return generator && in.txCurve ? in.txCurve->getCorrection(2, in.port, f, 0) : 0.0; };
  auto E = [&](int64_t f) { return in.enr->getENR(f); };

  const int64_t F3 = 3 * F;
  // A sum of 0 dB or more ends the routine below with n2sys unchanged.
  const double c3 = C(2, F3) + C(12, F3) + T(F3);
  const double E1 = E(F);
  const double E3 = E(F3);
  // The generator's noise is as strong at its harmonics as at the
  // fundamental: the table's value there does not matter (it may not reach).
  if (!(F3 > bandTop && (generator || E3 > 0) && c3 < 0)) return 0;
  double S = generator ? lin(E1) + lin(E1) * lin(c3) : lin(E1) + lin(E3) * lin(c3);
  if (in.debugLevel >= 20) {
    const long long mhz = F3 / 1'000'000;
    const double sum = 10 * std::log10(S);
    mainLevelLog().traceLog(
        generator ? fmt("NFHarmonicMixerCompensation: h=%d, Freq=%lld MHz, ENR=%g dB, eff=%g dB, result=%g dB", 3, mhz, E1,
                        c3, sum)
                  : fmt("NFHarmonicMixerCompensation: h=%d, Freq=%lld MHz, ENR=%g dB, ENR_H=%g dB, eff=%g dB, "
                        "result=%g dB",
                        3, mhz, E1, E3, c3, sum),
        "", 20);
  }
  const double w3 = harmonicWeight(3);
  for (int k = 0, h = 5; k < kMaxFurtherOrders; ++k, h += 2) {
    const int64_t hF = int64_t(h) * F;
    // Orders rise, so the first one beyond the receiver's reach ends the series.
    if (hF <= bandTop || hF > in.fmaxRX) break;
    const double Eh = generator ? E1 : E(hF);
    if (!generator && !(Eh > 0)) break;
    const double ch = C(2, hF) + C(12, hF) + C(100, hF) + T(hF);
    const double ratio = harmonicWeight(h) / w3;
    const double term = generator ? lin(E1) * lin(ch) * ratio * ratio : lin(Eh) * lin(ch) * ratio;
    S += term;
    if (in.debugLevel >= 20) {
      const long long mhz = hF / 1'000'000;
      const double attn = 10 * std::log10(lin(ch) * ratio), hmult = 10 * std::log10(harmonicWeight(h));
      const double sum = 10 * std::log10(S);
      mainLevelLog().traceLog(
          generator ? fmt("NFHarmonicMixerCompensation: h=%d, Freq=%lld MHz, attn=%g dB, hmult=%g dB, summresult=%g dB",
                          h, mhz, attn, hmult, sum)
                    : fmt("NFHarmonicMixerCompensation: h=%d, Freq=%lld MHz, ENR_H=%g dB, attn=%g dB, hmult=%g dB, "
                          "summresult=%g dB",
                          h, mhz, Eh, attn, hmult, sum),
          "", 20);
    }
  }
  // With E1 = E3 = 15 dB, c3 = -10 dB and no further orders K is 1.1, so n1sys = 1 and n2sys = 12
  // give 1 + 11 / 1.1 = 11.
  const double K = S / lin(E1);
  const double out = n1sys + (n2sys - n1sys) / K;
  // A table whose values make K zero or not a number must not leave a
  // calibration power that silently poisons every later result.
  if (!std::isfinite(K) || K <= 0 || !std::isfinite(out)) return -1;
  n2sys = out;
  return 0;
}

}  // namespace

double harmonicWeight(int h) { return kFourOverPi / double(2 * h - 1); }

// At h = 3 the weights cancel and the plain sum of the two curves comes back. f is looked up as
// given, not multiplied by h.
double harmonicRXCorrection(const curvecorr& rx, int h, int port, double gain, int64_t f) {
  double c = rx.getCorrection(2, port, f, gain) + rx.getCorrection(12, port, f, gain);
  if (h > 3) c += rx.getCorrection(100, port, f, gain);
  return 10 * std::log10(lin(c) * harmonicWeight(h) / harmonicWeight(3));
}

int NFHarmonicMixerCompensation(const HarmonicCompInputs& in, double& n2sys, double n1sys, int bandWidth,
                                int64_t ifFreq, int64_t freq) {
  return compensate(in, n2sys, n1sys, bandWidth, ifFreq, freq, false);
}

int NFHarmonicMixerCompensationGen(const HarmonicCompInputs& in, double& n2sys, double n1sys, int bandWidth,
                                   int64_t ifFreq, int64_t freq) {
  return compensate(in, n2sys, n1sys, bandWidth, ifFreq, freq, true);
}

int loadENRTab(ENRTab& table, const std::string& path, const std::function<void(const std::string&)>& warn) {
  if (path.empty()) return 0;
  const int c = table.loadIni(path);
  // A load error does not end the function: refused entries, limits and count are still reported
  // from what the table holds.
  if (c != 0 && warn)
    warn(fmt("An error %d has occurred reading the ENR file.", c) + (table.error.empty() ? "" : "\n" + table.error));
  // Entries left out are named, with the file, in the log and on screen.
  if (!table.refused.empty()) {
    std::string text = "ENR entries refused in " + path + ":";
    for (const std::string& why : table.refused) {
      mainLevelLog().traceLog(why, path, -1);
      text += "\n" + why;
    }
    if (warn) warn(text);
  }
  mainLevelLog().traceLog("min ENRTAB", fmt("%g", table.minENR), 10);
  mainLevelLog().traceLog("max ENRTAB", fmt("%g", table.maxENR), 10);
  return table.count();
}
