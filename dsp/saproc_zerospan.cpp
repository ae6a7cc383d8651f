// Persistence map, zero span and the IF paths.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/saproc_core.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kIFTaps = 65, kPreShiftTaps = 65, kPostShiftTaps = 33;
}  // namespace

// ---------------------------------------------------------------- persistence

void SAProcCore::setPersistenceRange(double top, double bottom, uint8_t ceiling) {
  std::lock_guard<std::mutex> lk(requestsLock_);
  pendTop_ = top;
  pendBottom_ = bottom;
  pendCeiling_ = ceiling;
  reqPersistence_ = true;
}

void SAProcCore::applyPersistenceRange() {
  std::lock_guard<std::mutex> o(outputLock_);
  std::lock_guard<std::mutex> p(persistenceLock_);
  // Traces already added count in the rows and under the ceiling they were added with.
  foldStrokes();
  top_ = pendTop_;
  bottom_ = pendBottom_;
  ceiling_ = pendCeiling_;
  // The row step needs two rows and a top above the bottom; otherwise the map is off.
  mapOn_ = R_ >= 2 && !map_.empty() && top_ > bottom_;
  step_ = mapOn_ ? (top_ - bottom_) / (R_ - 1) : 0;
}

void SAProcCore::addToPersistence(const double* trace) {
  if (!mapOn_) return;
  const int N = N_, R = R_;
  if (N <= 0) return;
  // The rows first, in one pass the vector units can take: below the bottom,
  // or not a number, the bottom's row 0; above the top the top row.
  persistRows_.resize(size_t(N));
  int* rows = persistRows_.data();
  const double top = top_, bottom = bottom_, step = step_, below = -R;
  for (int i = 0; i < N; ++i) {
    const double c = trace[i];
    // Held within a few rows of the map before the conversion, which then
    // truncates as the row count wants (and never sees a NaN or an infinity).
    const double q = std::clamp(((c >= bottom ? c : bottom) - top) / step, below, 1.0);
    rows[i] = std::clamp(int(q) + R - 1, 0, R - 1);
  }
  // Then each point's row and the stroke from the previous point's row (the
  // rows strictly between): one run of rows down the point's column, noted
  // by its two ends.
  if (strokes_.size() != map_.size()) strokes_.assign(map_.size(), 0);
  int16_t* d = strokes_.data();
  const size_t stride = size_t(N);
  int prev = rows[0];
  int lowest = R - 1, highest = 0;
  for (int i = 0; i < N; ++i) {
    const int r = rows[i];
    const int lo = i > 0 ? std::min(prev + 1, r) : r, hi = i > 0 ? std::max(prev - 1, r) : r;
    ++d[size_t(lo) * stride + size_t(i)];
    if (hi + 1 < R) --d[size_t(hi + 1) * stride + size_t(i)];
    prev = r;
    lowest = std::min(lowest, lo);
    highest = std::max(highest, hi);
  }
  strokeLo_ = std::min(strokeLo_, lowest);
  strokeHi_ = std::max(strokeHi_, highest);
  for (int k = lowest; k <= highest; ++k) rowLive_[size_t(k)] = 1;
  // A column's sums stay within the 16 bits whatever the display's pace.
  if (++strokeTraces_ >= 4096) foldStrokes();
}

void SAProcCore::foldStrokes() {
  if (strokeTraces_ == 0) return;
  strokeTraces_ = 0;
  const int N = N_, R = R_;
  // Only the rows the strokes covered, and the one below them where their
  // ends were noted.
  const int first = std::max(strokeLo_, 0), last = std::min(strokeHi_ + 1, R - 1);
  strokeLo_ = kNoStroke;
  strokeHi_ = -1;
  if (N <= 0 || strokes_.size() != size_t(R) * size_t(N) || map_.size() != strokes_.size()) return;
  foldSum_.assign(size_t(N), 0);
  int16_t* sum = foldSum_.data();
  const int ceiling = ceiling_;
  // Down the rows, each column's running sum is how many of the traces
  // crossed that counter: each of them raised it by one unless it was at the
  // ceiling already, so it ends at the smaller of the two (a counter above a
  // lowered ceiling keeps its count). One branch-free pass over whole rows.
  for (int r = first; r <= last; ++r) {
    int16_t* d = &strokes_[size_t(r) * size_t(N)];
    uint8_t* m = &map_[size_t(r) * size_t(N)];
    for (int i = 0; i < N; ++i) {
      sum[i] = int16_t(sum[i] + d[i]);
      d[i] = 0;
      const int c = m[i];
      const int raised = std::min(c + int(sum[i]), ceiling);
      m[i] = uint8_t(c >= ceiling ? c : raised);
    }
  }
}

int SAProcCore::getPersistenceMap(std::vector<std::vector<int16_t>>& rows, int R, int decayIntervalMs,
                                  bool& clearFlag) {
  std::lock_guard<std::mutex> o(outputLock_);
  if (!mapOn_ || R != R_ || int(rows.size()) < R) return -1;
  foldStrokes();
  const int N = N_;
  bool any = false;
  // Decay by age: every period that has ended since the last read takes one
  // count off, so the fade keeps its pace however seldom the map is read.
  int decay = 0;
  const double now = nowMs();
  if (!clearFlag && now > decayDeadline_) {
    const double period = std::max(1, decayIntervalMs);
    const double ended = std::floor((now - decayDeadline_) / period) + 1;
    // Past the largest count everything has faded: start the periods afresh.
    if (ended > 255) {
      decay = 255;
      decayDeadline_ = now + period;
    } else {
      decay = int(ended);
      decayDeadline_ += ended * period;
    }
  }
  for (int r = 0; r < R; ++r) {
    auto& out = rows[size_t(r)];
    if (int(out.size()) < N) {
      out.resize(size_t(N));
      rowHandedEmpty_[size_t(r)] = 0;
    }
    if (!rowLive_[size_t(r)] && rowHandedEmpty_[size_t(r)]) continue;
    uint8_t* row = &map_[size_t(r) * size_t(N)];
    int16_t* o = out.data();
    // Copy and look for hits in one branch-free pass (whole vectors); most
    // rows of a picture are empty and need nothing more.
    uint8_t seen = 0;
    for (int i = 0; i < N; ++i) {
      o[i] = row[i];
      seen |= row[i];
    }
    rowHandedEmpty_[size_t(r)] = seen == 0;
    if (seen == 0) {
      rowLive_[size_t(r)] = 0;
      continue;
    }
    any = true;
    if (clearFlag) {
      std::memset(row, 0, size_t(N));
      rowLive_[size_t(r)] = 0;
    } else if (decay > 0) {
      for (int i = 0; i < N; ++i) row[i] = uint8_t(std::max(int(row[i]) - decay, 0));
    }
  }
  if (clearFlag) {
    clearFlag = false;
    return 0;
  }
  return any ? 1 : 0;
}

// ---------------------------------------------------------------- zero span

bool SAProcCore::zeroSpanTrigger(double v) {
  // Settings lock held by the caller.
  if (!active_.videoTrigger || signalPresent_) return true;
  if (zsTrigCount_ == 0) {
    zsTrigCount_ = 1;
    zsTrigDir_ = 0;
    zsTrigPrev_ = v;
    return false;
  }
  const double P = zsTrigPrev_, T = active_.triggerSATHFFT, H = active_.triggerSATHFFTRange;
  const int d = v > P ? 1 : v < P ? -1 : 0;
  bool fired = false;
  switch (active_.VTTypeZS) {
    case 0: fired = d == -1 && P >= T && v <= T; break;
    case 1: fired = d == 1 && P <= T && v >= T; break;
    case 2: fired = d == -1 && T - H < v && v < T + H; break;
    case 3: fired = d == 1 && T - H < v && v < T + H; break;
    default: break;
  }
  zsTrigPrev_ = v;
  if (fired) {
    signalPresent_ = true;
    zsTrigDir_ = d;
    return true;
  }
  zsTrigDir_ = 0;
  return false;
}

// Stores one zero-span value (settings and holds locks held) and publishes a
// complete time record.
// A zero-span trace is complete: count the frame, start the next one from
// the beginning with the trigger armed again, and publish.
void SAProcCore::finishZeroSpanFrame() {
  frameTick();
  position_ = 0;
  signalPresent_ = false;
  {
    std::lock_guard<std::mutex> tl(triggerLock_);
    triggered_ = false;
  }
  publish();
}

void SAProcCore::completeZeroSpanPoint(double v) {
  if (position_ >= N_) position_ = 0;
  trace_[size_t(position_)] = v;
  if (active_.maxHold && v > maxHold_[size_t(position_)]) maxHold_[size_t(position_)] = v;
  if (active_.minHold && v < minHold_[size_t(position_)]) minHold_[size_t(position_)] = v;
  ++position_;
}

template <typename Real>
void SAProcCore::zeroSpanPoint(const std::complex<Real>* bins, int M) {
  if (N_ <= 0 || trace_.empty()) return;
  bool complete = false;
  {
    std::lock_guard<std::mutex> sl(settingsLock_);
    std::lock_guard<std::mutex> hl(holdsLock_);
    const SAProcSettings& a = active_;
    const int nb = std::max(1, a.ZeroSpanNBin);
    double best = 0;
    int kBest = 0;
    for (int k = 0; k < nb; ++k) {
      const int j = zsD_ - nb / 2 + k;
      double v;
      double p = 0;
      if (j >= 0 && j < M) {
        const double re = bins[j].real(), im = bins[j].imag();
        p = re * re + im * im;
      }
      if (p > 0) {
        v = 10.0 * std::log10(p) + a.levelK;
      } else {
        v = floor_;
      }
      if (dev_.offsetTuning) v += zsTilt_;
      v -= a.RXLevOffset;
      if (a.fRXCalibSA) v += correctionAt(0);
      if (k == 0 || v > best) {
        best = v;
        kBest = k;
      }
    }
    double v = best;
    if (a.ZeroSpanType == 1) v = (kBest * double(binWidth_) - nb * 0.5 * double(binWidth_)) * 0.001;
    if (!zeroSpanTrigger(v)) return;
    completeZeroSpanPoint(v);
    complete = position_ >= N_;
  }
  if (complete) finishZeroSpanFrame();
}
template void SAProcCore::zeroSpanPoint<float>(const std::complex<float>*, int);
template void SAProcCore::zeroSpanPoint<double>(const std::complex<double>*, int);

// ---------------------------------------------------------------- IF paths

double SAProcCore::filterGain(const std::vector<double>& taps) {
  double m = 0;
  for (int k = 0; k < 512; ++k) m = std::max(m, dspblocks::powerResponse(taps, k * kPi / 513.0));
  if (m >= 1 || m <= 0) return 1.0;
  return std::pow(10.0, -(10.0 * std::log10(m)) / 20.0);
}

void SAProcCore::computeShiftTables() {
  std::lock_guard<std::mutex> lk(shiftLock_);
  const size_t len = size_t(std::max<int64_t>(1, devRate_ / 25));
  shiftA_.assign(len, 0.f);
  shiftB_.assign(len, 0.f);
  const float w = float(2 * kPi * double(std::llabs(shift_)) / double(devRate_));
  const float twoPi = float(2 * kPi);
  float phi = 0;
  for (size_t k = 0; k < len; ++k) {
    if (shift_ >= 0) {
      shiftA_[k] = std::cos(phi);
      shiftB_[k] = -std::sin(phi);
    } else {
      shiftA_[k] = -std::sin(phi);
      shiftB_[k] = std::cos(phi);
    }
    phi += w;
    while (phi >= twoPi) phi -= twoPi;
  }
  shiftIndex_ = 0;
}

void SAProcCore::designIF() {
  const double bw = ifBandwidth_;
  if (ifMode_ == 2) {
    const double centre = std::fabs(double(shift_ - IF_));
    auto pre = dspblocks::designBandPass(kPreShiftTaps, centre - bw / 2, centre + bw / 2, double(devRate_));
    auto post = dspblocks::designLowPass(kPostShiftTaps, IF_ + bw / 2, double(devRate_));
    const double gPre = filterGain(pre), gPost = filterGain(post);
    preShiftFilter_.setTaps(std::move(pre));
    postShiftFilter_.setTaps(std::move(post));
    {
      std::lock_guard<std::mutex> lk(shiftLock_);
      preGain_ = gPre;
    }
    postGain_ = gPost;  // zero-span rate lock held by the caller
    auto f = dspblocks::designBandPass(kIFTaps, IF_ - bw / 2, IF_ + bw / 2, decRate_);
    const double g = filterGain(f);
    ifFilter_.setTaps(std::move(f));
    std::lock_guard<std::mutex> lk(ifGainLock_);
    ifGain_ = g;
  } else {
    postGain_ = 1.0;
    auto f = dspblocks::designLowPass(kIFTaps, bw / 2, decRate_);
    const double g = filterGain(f);
    ifFilter_.setTaps(std::move(f));
    std::lock_guard<std::mutex> lk(ifGainLock_);
    ifGain_ = g;
  }
}

// The decimated rate, the IF and, in IF mode 2, the shift follow the device
// rate and the decimation. Zero-span rate lock held by the caller.
void SAProcCore::recomputeIFRates() {
  decimPhase_ = 0;
  decRate_ = double(devRate_) / decimation_;
  IF_ = int(decRate_ * 0.25);
  if (ifMode_ == 2) {
    double r = dev_.rateToSpanRatio;
    if (!(r > 0)) r = 1.0;
    shift_ = int64_t(double(devRate_) / r * 0.25 + IF_);
  }
}

// The FM discriminator's scale and IF phase step. Zero-span rate lock held.
void SAProcCore::recomputeFMScales() {
  fmScale_ = decRate_ / (2 * kPi);
  fmIfPhase_ = ifMode_ == 2 ? 2 * kPi * IF_ / decRate_ : 0;
}

int SAProcCore::wireIF() {
  if (!device_) return -4;
  // A device that cannot read its rate back still streams at the one set.
  int64_t rate = 0;
  if (saprocdev::samplingFrequency(device_, rate) != 0 || rate <= 0) rate = setRate_;
  if (rate <= 0) return -4;
  {
    std::lock_guard<std::mutex> lk(zsRateLock_);
    devRate_ = rate;
    recomputeIFRates();
  }
  if (ifMode_ == 2) computeShiftTables();
  {
    std::lock_guard<std::mutex> lk(zsRateLock_);
    designIF();
  }
  preShiftFilter_.reset();
  postShiftFilter_.reset();
  ifFilter_.reset();
  {
    std::lock_guard<std::mutex> lk(zsRateLock_);
    recomputeFMScales();
  }
  prevSample_ = {0, 0};
  decimBuf_ = pool_->take(size_t(B_));
  decimFill_ = 0;
  ifAck_ = false;
  ifPointStage_.start([this](Buffer& b) { ifPointBlock(b); });
  ifInputStage_.start([this](Buffer& b) { ifInputBlock(b); },
                      [this] {
                        std::lock_guard<std::mutex> lk(ifAckLock_);
                        ifAck_ = true;
                      });
  ifWired_ = true;
  return 0;
}

void SAProcCore::ifInputBlock(Buffer& blk) {
  cplx* x = blk->data();
  const size_t n = blk->size();
  if (ifMode_ == 2) {
    preShiftFilter_.process(x, n);
    std::lock_guard<std::mutex> lk(shiftLock_);
    const size_t len = shiftA_.size();
    for (size_t i = 0; i < n; ++i) {
      const cplx osc(shiftA_[shiftIndex_], shiftB_[shiftIndex_]);
      if (++shiftIndex_ >= len) shiftIndex_ = 0;
      x[i] = x[i] * preGain_ * osc;
    }
  }
  if (ifMode_ == 2) postShiftFilter_.process(x, n);
  std::lock_guard<std::mutex> lk(zsRateLock_);
  const int D = decimation_;
  for (size_t i = 0; i < n; ++i) {
    if (decimPhase_ == 0) {
      (*decimBuf_)[size_t(decimFill_++)] = x[i] * postGain_;
      if (decimFill_ == int(decimBuf_->size())) {
        ifPointStage_.push(decimBuf_);
        decimBuf_ = pool_->take(size_t(B_));
        decimFill_ = 0;
      }
    }
    if (++decimPhase_ >= D) decimPhase_ = 0;
  }
}

void SAProcCore::ifPointBlock(Buffer& blk) {
  cplx* x = blk->data();
  const size_t n = blk->size();
  ifFilter_.process(x, n);
  {
    std::lock_guard<std::mutex> lk(ifGainLock_);
    for (size_t i = 0; i < n; ++i) x[i] *= ifGain_;
  }
  double fmScale, fmIfPhase;
  {
    std::lock_guard<std::mutex> lk(zsRateLock_);
    fmScale = fmScale_;
    fmIfPhase = fmIfPhase_;
  }
  for (size_t i = 0; i < n; ++i) {
    bool complete = false;
    {
      std::lock_guard<std::mutex> sl(settingsLock_);
      std::lock_guard<std::mutex> hl(holdsLock_);
      const SAProcSettings& a = active_;
      double v;
      if (a.ZeroSpanType == 1) {
        const cplx z = x[i] * std::conj(prevSample_);
        const double dphi = (prevSample_.real() == 0 && prevSample_.imag() == 0) ? 0 : std::atan2(z.imag(), z.real());
        v = (dphi > 0 ? dphi - fmIfPhase : dphi + fmIfPhase) * fmScale * 0.001;
        prevSample_ = x[i];
      } else {
        const double p = std::norm(x[i]);
        v = (p > 0 ? 10.0 * std::log10(p) + a.levelK : floor_) - a.RXLevOffset;
        if (a.fRXCalibSA) v += correctionAt(0);
      }
      if (!zeroSpanTrigger(v)) continue;
      completeZeroSpanPoint(v);
      complete = position_ >= N_;
    }
    if (complete) finishZeroSpanFrame();
  }
}

int SAProcCore::setZeroSpanBandwidth(int& bandwidth) {
  std::lock_guard<std::mutex> lk(zsRateLock_);
  if (decRate_ == 0) return -1;
  const double limit = decRate_ * 0.5 - 100;
  if (bandwidth <= 0) bandwidth = 1;
  else if (bandwidth > limit) bandwidth = int(std::trunc(limit));
  ifBandwidth_ = bandwidth;
  if (!ifWired_) return -2;
  designIF();
  return 0;
}

int SAProcCore::setZeroSpanDecimation(int decimation) {
  {
    std::lock_guard<std::mutex> lk(zsRateLock_);
    if (decRate_ == 0) return -1;
    // A decimation below one has no meaning: refused, the previous one stays.
    if (decimation <= 0) return -1;
    decimation_ = decimation;
    if (!ifWired_) return -2;
    recomputeIFRates();
  }
  if (ifMode_ == 2) computeShiftTables();
  std::lock_guard<std::mutex> lk(zsRateLock_);
  designIF();
  recomputeFMScales();
  return 0;
}

