#include "gen/modmeter.h"

#include <algorithm>

// A tracker value of exactly 0 counts as not set: the first value after a
// restart moves it by at most the slew from 0, never past the value.
void ModMeter::Tracker::step(double x, double a) {
  if (lo == 0 || x < lo) {
    lo -= a;
    if (lo < x) lo = x;
  }
  if (hi == 0 || x > hi) {
    hi += a;
    if (hi > x) hi = x;
  }
}

void ModMeter::amSample(double m) {
  std::lock_guard<std::mutex> lk(fmLock_);
  // The modulation depth: the envelope's swing over twice its mean level,
  // (max - min) / (max + min), with the offset taken off both extremes.
  if (amCal_.counter == 0) {
    const double hi = mHi_ - cAM_, lo = mLo_ + cAM_;
    pAM_ = (mHi_ <= cAM_ || mHi_ <= mLo_) ? 0 : 100 * (hi - lo) / (hi + lo);
  } else {
    pAM_ = (mHi_ <= 0 || mHi_ <= mLo_) ? 0 : 100 * (mHi_ - mLo_) / (mHi_ + mLo_);
    if (--amCal_.counter == 0) {
      cAM_ /= double(amCal_.length - 1);
    } else {
      cAM_ += m;
    }
  }
  if (mLo_ == 0 || m < mLo_) mLo_ = m;
  if (mHi_ == 0 || m > mHi_) mHi_ = m;
}

void ModMeter::fmSample(double v, double phiIF, double k) {
  const double d = v > 0 ? (v - phiIF) * k : (v + phiIF) * k;
  std::lock_guard<std::mutex> lk(fmLock_);
  (d >= 0 ? pos_ : neg_).step(d, a_);
  wide_.step(v * k, a_);
  const bool cal = fmCal_.counter != 0;
  negTune_ = neg_.swing() - (cal ? 0 : cNeg_);
  posTune_ = pos_.swing() - (cal ? 0 : cPos_);
  abs_ = wide_.swing() / 2 - (cal ? 0 : cAbs_);
}

void ModMeter::acSample(double x) {
  std::lock_guard<std::mutex> lk(dcLock_);
  (x >= 0 ? posAC_ : negAC_).step(x, a_);
  const bool cal = dcCal_.counter != 0;
  negACv_ = negAC_.swing() - (cal ? 0 : cNegAC_);
  posACv_ = posAC_.swing() - (cal ? 0 : cPosAC_);
}

double ModMeter::readAMMeter() {
  std::lock_guard<std::mutex> lk(fmLock_);
  mLo_ = mHi_ = 0;
  return pAM_;
}

ModMeter::FMReading ModMeter::readFMMeters() {
  FMReading r;
  {
    std::lock_guard<std::mutex> lk(fmLock_);
    r.negTune = std::max(0.0, negTune_);
    r.posTune = std::max(0.0, posTune_);
    r.abs = std::max(0.0, abs_);
    neg_ = pos_ = wide_ = Tracker{};
    // While calibrating the offsets hold the sums of the figures measured
    // without them; the last step turns the sums into means.
    if (fmCal_.counter != 0) {
      if (--fmCal_.counter == 0) {
        cNeg_ /= fmCal_.length;
        cPos_ /= fmCal_.length;
        cAbs_ /= fmCal_.length;
      } else {
        cNeg_ += negTune_;
        cPos_ += posTune_;
        cAbs_ += abs_;
      }
    }
  }
  std::lock_guard<std::mutex> lk(dcLock_);
  r.negAC = std::max(0.0, negACv_);
  r.posAC = std::max(0.0, posACv_);
  negAC_ = posAC_ = Tracker{};
  if (dcCal_.counter != 0) {
    if (--dcCal_.counter == 0) {
      cNegAC_ /= dcCal_.length;
      cPosAC_ /= dcCal_.length;
    } else {
      cNegAC_ += negACv_;
      cPosAC_ += posACv_;
    }
  }
  return r;
}

void ModMeter::startAMCalibration(int n) {
  if (n < 2) return;  // the mean of n - 1 values needs two at least
  std::lock_guard<std::mutex> lk(fmLock_);
  amCal_.counter = amCal_.length = n;
  cAM_ = 0;  // a re-calibration starts its sum afresh
}

void ModMeter::clearAMCalibration() {
  std::lock_guard<std::mutex> lk(fmLock_);
  amCal_.counter = 0;
  cAM_ = 0;
}

void ModMeter::startFMCalibration(int n) {
  if (n <= 0) return;
  {
    std::lock_guard<std::mutex> lk(fmLock_);
    fmCal_.length = n;
    fmCal_.counter = n + 1;
    cNeg_ = cPos_ = cAbs_ = 0;
  }
  std::lock_guard<std::mutex> lk(dcLock_);
  dcCal_.length = n;
  dcCal_.counter = n + 1;
  cNegAC_ = cPosAC_ = 0;
}

void ModMeter::clearFMCalibration() {
  {
    std::lock_guard<std::mutex> lk(fmLock_);
    fmCal_.counter = 0;
    cNeg_ = cPos_ = cAbs_ = 0;
  }
  std::lock_guard<std::mutex> lk(dcLock_);
  dcCal_.counter = 0;
  cNegAC_ = cPosAC_ = 0;
}

double ModMeter::amOffset() const {
  std::lock_guard<std::mutex> lk(fmLock_);
  return cAM_;
}

ModMeter::FMOffsets ModMeter::fmOffsets() const {
  FMOffsets o;
  {
    std::lock_guard<std::mutex> lk(fmLock_);
    o.negTune = cNeg_;
    o.posTune = cPos_;
    o.abs = cAbs_;
  }
  std::lock_guard<std::mutex> lk(dcLock_);
  o.negAC = cNegAC_;
  o.posAC = cPosAC_;
  return o;
}

bool ModMeter::calibrating() const {
  std::lock_guard<std::mutex> lk(fmLock_);
  return amCal_.counter != 0 || fmCal_.counter != 0;
}
