#pragma once
// Per-point SA processing: one raw bin level (or detector value) becomes the
// next scan point, with offsets, corrections, the level video trigger, the
// sweep-domain video filter, the holds, the drawing and the folding sums.
#include <cstdint>
#include <vector>

#include "dsp/scanpoint.h"
#include "dsp/videofilter.h"

// What the processing draws on. The window implements it over its scope;
// tests record the calls.
class SATraceView {
 public:
  virtual ~SATraceView() = default;
  // Appends one value to scope channel 0 (live), 1 (max hold) or 2 (min hold).
  virtual void appendPoint(int channel, double value) = 0;
  // Replaces the whole Y data of a channel.
  virtual void setChannelData(int channel, const std::vector<double>& values) = 0;
  virtual bool cursor4Visible() = 0;
  virtual void showCursor4(bool on) = 0;
  virtual void setCursor4X(int64_t mhz) = 0;
};

// Bins of half a chunk that belong to the span: bins / ratioSA / SASDivRett.
// Both ratios are at least 1 by construction (sample rate per usable width,
// covered width over span); settings that load 0, a negative or a non-finite
// value are taken as 1 rather than divided by.
double spanBinsOf(double bins, double ratioSA, double SASDivRett);

class SAPointProcessor {
 public:
  // Scan-point table and write cursor.
  ScanPoint* saPoints = nullptr;
  int saPointCount = 0;
  int saPointIndex = 0;
  double outOfScaledB = -1000.0;

  // RX device facts: kind 0 SDR, 1 sweep analyser, 4 spectrometer.
  int deviceKind = 0;
  bool e4000OffsetTuning = false;
  int harmonicOrderSA = 1;
  double rxGainInUse = 0;  // level constant of the running mode

  double RXLevOffset = 0;
  bool fRXCalibSA = true;
  double saCorrectionRef = 0;

  // Offset-tuning ramp across one chunk.
  double offsetTuningCorrectionFactor = 2.0;
  int offsetTuningCounter = 0;
  int sRxBufferSA = 1024;
  double ratioSA = 2.0;
  double SASDivRett = 1.0;

  // Video trigger: armed = SBTriggerVideoSA down.
  bool triggerVideoArmed = false;
  bool saTriggeredSweep = false;
  int VTType = 0;
  double triggerSATHFFT = -30.0;

  // Cumulative folding (array may be absent; menu item SAcumulativefolding).
  std::vector<double>* cfAccumulator = nullptr;
  bool cumulativeFolding = false;

  // Sweep-domain video filter, a VideoFilterType.
  int VFType = kVFAverage;
  int rnVF = 1;
  int vfCycleCount = 1;
  int vfCycleTarget = 1;
  double VFSmoothingAttack = 0.2;
  double VFSmoothingDecay = 0.2;
  double VFSmoothingAttackWindow = 100;
  double VFSmoothingDecayWindow = 100;
  double vfDeepStep = 0;

  // Hold buttons SBMaxHold and SBMinHold.
  bool maxHoldOn = false;
  bool minHoldOn = false;

  // What decides whether a point is drawn.
  bool boostSA = true;
  bool fastCycleDisabled = false;
  bool useVrSAThread = true;
  int saSubStep = 0;
  int saSubStepCount = 1;
  int nspan = 1;

  // Persistent display: with several chunks the points go to these arrays.
  bool persistentDisplay = false;
  std::vector<double> saTraceLive, saTraceMax, saTraceMin;
  int saChunkDisplayCount = 0;
  double cycleTimeMs = -1;

  SATraceView* view = nullptr;

  // Writes the next scan point from a raw level.
  void processSAPoint(double value);
  // The ramp value for the next point; advances offsetTuningCounter.
  double offsetTuningCorrection();
  // Stores a point into the display array of type 0 live, 1 max, 2 min.
  void updatePersistentTracePoint(int type, bool sweepAnalyser, int64_t frequency, double value);

 private:
  bool drawCondition() const;
  void draw(int channel, double value);
  int refreshCount_[3] = {0, 0, 0};
};

// "Smooth.S/dB" step per sweep: cycleTimeMs / (VFDeepSmoothing x 1000);
// 0 while no sweep time is known or the smoothing time is not positive.
double deepSmoothingStep(double cycleTimeMs, double VFDeepSmoothing);
