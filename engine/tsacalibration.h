#pragma once
// The level calibrations of the tracking analyser, as the point evaluation
// applies them to each measured point. The network analysis keeps the
// recordings and implements this.
class TSALevelCalibration {
 public:
  virtual ~TSALevelCalibration() = default;
  // The second channel's THRU (recorded, or taken off the level).
  virtual double applyTHRU(int point, double p2) = 0;
  // The average, 0 dB and -40 dB calibrations of the first channel, in that
  // order. false: the -40 dB recording gave up (logged, the TSA stopped).
  virtual bool applyLevel(int point, double& p1) = 0;
};
