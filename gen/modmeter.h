#pragma once
// The receiver's modulation meters: the AM modulation depth in percent from
// the envelope, and for the FM types the swings of the instantaneous frequency
// on each side of the IF (Neg.Tune, Pos.Tune), its absolute swing and the
// swings of its DC-removed form (Neg.AC, Pos.AC). Each tracker follows the
// values with a limited slew and restarts at every read, so a read gives the
// swing since the previous one. Offsets measured without modulation can be
// stored as a calibration and are then subtracted.
//
// The receiver's processing thread feeds the samples; the window thread
// reads and calibrates. The AM and FM groups share one lock, the DC-removed
// group has its own.
#include <mutex>

class ModMeter {
 public:
  // slew: the trackers' largest step per sample, Hz.
  explicit ModMeter(double slew = 30) : a_(slew) {}

  struct FMReading {
    double negTune = 0, posTune = 0, abs = 0, spare = 0, negAC = 0, posAC = 0;
  };

  // One gated envelope value of the AM demodulator.
  void amSample(double m);
  // One discriminator value v (rad per sample at the discriminator's rate),
  // with the IF phase step phiIF and k = rate / 2 pi (Hz per rad/sample).
  void fmSample(double v, double phiIF, double k);
  // One DC-removed instantaneous frequency, Hz.
  void acSample(double x);

  // The percentage; the envelope's minimum and maximum restart.
  double readAMMeter();
  // Each figure clipped at 0; every FM tracker restarts; one calibration step.
  FMReading readFMMeters();

  // AM: the next n envelope values measure the offset (the mean of n - 1 of
  // them); any offset before is dropped. n below 2 changes nothing.
  void startAMCalibration(int n);
  void clearAMCalibration();
  // FM: the next n reads are summed, the one after divides. n <= 0 changes
  // nothing.
  void startFMCalibration(int n);
  void clearFMCalibration();

  double amOffset() const;
  // Offsets of Neg.Tune, Pos.Tune, Abs, Neg.AC, Pos.AC.
  struct FMOffsets {
    double negTune = 0, posTune = 0, abs = 0, negAC = 0, posAC = 0;
  };
  FMOffsets fmOffsets() const;
  bool calibrating() const;

 private:
  struct Tracker {
    double lo = 0, hi = 0;
    void step(double x, double a);
    double swing() const { return hi - lo; }
  };
  struct Calibration {
    int counter = 0, length = 0;
  };

  double a_;

  mutable std::mutex fmLock_;  // AM and FM groups
  double pAM_ = 0, mLo_ = 0, mHi_ = 0, cAM_ = 0;
  Calibration amCal_;
  Tracker neg_, pos_, wide_;
  double negTune_ = 0, posTune_ = 0, abs_ = 0;
  double cNeg_ = 0, cPos_ = 0, cAbs_ = 0;
  Calibration fmCal_;

  mutable std::mutex dcLock_;
  Tracker negAC_, posAC_;
  double negACv_ = 0, posACv_ = 0;
  double cNegAC_ = 0, cPosAC_ = 0;
  Calibration dcCal_;
};
