#pragma once
// The spectrum analyzer's threaded processor. A worker thread reads blocks
// of I/Q samples from the RX device, gates them by the trigger and sends
// them one FFT frame at a time to the Fourier stage; the sink stage turns
// each spectrum into calibrated points with detectors, holds and averaging
// and publishes finished traces, which the SA timer step collects.
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/sademod.h"
#include "dsp/saprocargs.h"
#include "dsp/scanpoint.h"
#include "dsp/slfourier.h"
#include "dsp/videofilter.h"

class sdrdevice;
class ControllerBox;
class SAProcCore;

// The values the main window posts with postSettings.
struct SAProcSettings {
  int triggerLineExtReq = 0;        // 0..5
  int rnVF = 1;                     // frames per trace
  int triggerSATH = 0;              // I/Q video-trigger level
  double triggerSATHFFT = -30.0;    // spectrum trigger threshold, dB
  double triggerSATHFFTRange = 0.01;
  int VFType = kVFPeakHold;         // a VideoFilterType
  double VFSmoothingAttack = 0.2, VFSmoothingDecay = 0.2;
  double VFSmoothingAttackWindow = 100.0, VFSmoothingDecayWindow = 100.0;
  double levelK = 0;                // RX gain in use, dB
  int triggerLFSATH = 0;            // box trigger level
  int startBinOffset = 0;           // bins
  int ZeroSpanNBin = 1;
  int harmonic = 1;                 // LO harmonic 1, 3 or 5
  double VFDeepSmoothing = 0.01;    // seconds per dB
  int ZeroSpanType = 0;             // 0 power, 1 frequency
  double divisionRatio = 1.0;       // SA sample-rate division ratio
  bool lineTrigger = false, extTrigger = false, videoTrigger = false;
  int VTType = 0;                   // 0 I/Q samples, 1 spectrum
  int VTTypeZS = 0;                 // 0..3
  double RXLevOffset = 0;
  bool maxHold = false, minHold = false;
  TSLExtendedWindowType windowType = xwtCosSum;
  int TriggerINDevice = 0;          // 1 = controller box
  bool fRXCalibSA = true;
  bool displayHold = false;         // SBHold
};

class SAProc {
 public:
  SAProc(sdrdevice* device, ControllerBox* box, int extraFlush, double floorLevel, double tiltFactor,
         int zeroSpanBinDiv, uint32_t ringCap, SADemodulator* demodulator);
  ~SAProc();
  SAProc(const SAProc&) = delete;
  SAProc& operator=(const SAProc&) = delete;

  // 0; -1 a running worker did not stop; -2 the RX device refused the buffer;
  // -3 the demodulator refused to start; -4 no sample rate for the IF modes.
  int start(const SAProcStartArgs& args);
  bool stop(bool waitForever);
  bool isRunning() const;
  bool isStopping() const;
  int getBlockSize() const;

  void postSettings(const SAProcSettings& s);
  void requestReset();
  void requestResetMinHold();
  void requestResetMaxHold();
  void requestTriggerCommand(bool disarm);

  void setCorrectionTables(const ScanPoint* records, int count, double offset);
  // 1 copied, 0 nothing new, -1 count differs from N (published traces discarded).
  int getTrace(ScanPoint* records, int count);

  void setPersistenceRange(double top, double bottom, uint8_t ceiling);
  // rows: R rows of N values. -1 when R differs from the map (or no map is on).
  int getPersistenceMap(std::vector<std::vector<int16_t>>& rows, int R, int decayIntervalMs, bool& clearFlag);
  int setZeroSpanBandwidth(int& bandwidth);
  int setZeroSpanDecimation(int decimation);

  double getFrameTime() const;
  double getRefillTime() const;
  // Frames the per-bin processing has finished since construction.
  uint64_t framesProcessed() const;
  // Whether the processor's transform runs in single precision.
  static constexpr bool kSinglePrecisionTransform = true;

  // The sink callback of the spectrum path: one frame of M complex bins.
  void processSpectrum(const std::complex<double>* bins, int M);
  // The sink callback of zero span in FFT mode: one point per frame.
  void zeroSpanPoint(const std::complex<double>* bins, int M);

  // Longest time the destructor waits for a worker stuck in a device read
  // before it leaves the worker to end on its own.
  void setAbandonLimitMs(int64_t ms);

 private:
  std::shared_ptr<SAProcCore> d_;
};
