#include "gen/demodplan.h"

#include <algorithm>

namespace {
// The bandwidth between the minimum and the upper limit (the IF, or the
// type's maximum when lower); the upper limit wins when the IF itself is
// below the minimum.
int clampBandwidth(int W, int lo, int hi) { return std::min(std::max(W, lo), hi); }
}  // namespace

DemodPlan planRates(const XimoradioConfig& c, int t, int64_t fs, int W) {
  DemodPlan p;
  const int A = c.DMDSampleRateBF > 0 ? c.DMDSampleRateBF : 44100;
  const auto quarter = [fs] { return int(fs / 4); };
  p.vfIF = c.DMDvfIFSSB;
  if (t == kDemodNFM) {
    p.fIF = c.DMDfIF_1;
    if (fs < 4 * int64_t(p.fIF)) p.fIF = quarter();
    W = clampBandwidth(W, c.DMDminIFBw, std::min(p.fIF, c.DMDmaxIFBwNFN));
  } else if (isSSBType(t)) {
    p.fIF = 0;
    if (fs < 4 * int64_t(p.vfIF)) p.vfIF = quarter();  // this run only
    W = clampBandwidth(W, c.DMDminIFBw, std::min(p.vfIF, c.DMDmaxIFBwSSB));
  } else {
    if (c.DMDfIF_1 >= W) p.fIF = c.DMDfIF_1;
    else if (c.DMDfIF_2 >= W) p.fIF = c.DMDfIF_2;
    else if (c.DMDfIF_3 >= W) p.fIF = c.DMDfIF_3;
    else p.fIF = c.DMDfIF_H;
    if (fs < 4 * int64_t(p.fIF)) p.fIF = quarter();
    W = clampBandwidth(W, c.DMDminIFBw, p.fIF);
  }
  p.W = W;
  const int64_t ifForD = p.fIF != 0 ? p.fIF : p.vfIF;
  p.D = ifForD > 0 ? int(fs / (4 * ifForD)) : 1;
  if (p.D < 1) p.D = 1;
  p.fs1 = double(fs) / p.D;
  if (t == kDemodNFM) {
    p.demodStep = p.fs1 / A;
    p.Rd = A;
  } else if (t >= kDemodFM && t <= kDemodFM75) {
    p.demodStep = p.fIF == c.DMDfIF_H ? p.fs1 / c.DMDSampleRateBFFMBC : p.fs1 / (2.0 * A);
    p.Rd = int(p.fs1 / p.demodStep);
    p.audioStep = (p.fs1 / p.demodStep) / A;
  } else {
    p.audioStep = p.fs1 / A;
    p.Rd = A;
  }
  return p;
}

MixerPlan planMixer(int64_t F, int64_t C, int fIF, int64_t fs, double spanFactor, int q) {
  MixerPlan m;
  const int64_t delta = F - C;
  int64_t s = delta >= 0 ? delta + fIF : delta - fIF;
  const int64_t lim = spanFactor > 0 ? int64_t(double(fs) / spanFactor) : fs;
  if (s > lim) s = lim;
  if (s < -lim) s = -lim;
  if (q < 1) q = 1;
  s = (s / q) * q;  // toward zero
  if (s > -q && s < q) s = q;  // the mixer never runs at 0 Hz
  m.shift = s;
  m.Feff = delta >= 0 ? C + s - fIF : C + s + fIF;
  return m;
}
