#pragma once
// One point of the tracking analyzer: the RX device is read, the tracking
// tone is found as the strongest bin of a window around where it must lie,
// the reads of the point are averaged in linear power, the level
// calibrations are applied, the point record and export line are written,
// and the receiver is tuned to the next point.
//
// The SDR blocks pass through the SA's spectrum transform (window, complex
// FFT, amplitude dB) so that a tone reads the same level in both modes. The
// chains hand on the whole spectrum, N bins in natural order (bin N - k is
// the frequency -k bins), and then the complex bins: the upper-sideband
// chain, and the lower-sideband chain fed with I and Q swapped, which
// mirrors the spectrum so a tone below the LO lands in a positive bin.
// Everything runs on the window thread; the chains call back synchronously
// inside each push.
#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/events.h"
#include "dsp/slfourier.h"
#include "devices/activedevices.h"

class MainSettings;
class ModeControl;
class TSALevelCalibration;
class TXControl;
class sdrdevice;
struct ScanTextLists;

// VSWR of a return loss in dB (negative: reflected below incident). A loss
// above -0.174 dB (or none) counts as -0.174 dB, which gives about 99.84.
double dBToVSWR(double dB);

// What the XO discipline of a two-device sweep takes from the tone search.
// At a new receive path (init) the bin data: the RX rate and block length
// and the tone window of the upper-sideband path. After each searched
// spectrum of the first channel: the strongest bin of the window, the levels
// (dB) of the bins right and left of it (its own at the spectrum's end and
// the window's start), the tone's level (dBm) and the frequency swept.
struct XOToneSearch {
  bool init = false;
  int64_t rxSampleRate = 0;
  int32_t rxBufferSize = 0;
  int32_t windowStart = 0, windowEnd = 0;
  int32_t peakBin = 0;
  double levelRight = 0, levelLeft = 0, peakLevel = 0;
  int64_t sweepFreq = 0;
};

// One TSA chain: the spectrum transform of a frame of N complex samples,
// then the N-bin spectrum in dB to the spectrum handler and the N complex
// bins to the bins handler (when set), in that order.
class TSAFFTChain {
 public:
  using SpectrumHandler = std::function<void(const double* spectrum, int n)>;
  using BinsHandler = std::function<void(const std::complex<double>* bins, int n)>;
  explicit TSAFFTChain(SpectrumHandler handler);
  TSAFFTChain(const TSAFFTChain&) = delete;
  TSAFFTChain& operator=(const TSAFFTChain&) = delete;

  void setBinsHandler(BinsHandler h) { bins_ = std::move(h); }
  TSLFourier& fourier() { return fourier_; }
  void start() { fourier_.start(true); }
  void stop() { fourier_.stop(); }
  void process(const double* re, const double* im, size_t count);

 private:
  TSLFourier fourier_;
  TSLRealTodB todB_;
  SpectrumHandler spectrum_;
  BinsHandler bins_;
  std::vector<std::complex<double>> in_;
  std::vector<double> db_;
};

class TSAElaborator {
 public:
  TSAElaborator(MainSettings& s, ModeControl& modes, const ActiveDevices& devices);
  TSAElaborator(const TSAElaborator&) = delete;
  TSAElaborator& operator=(const TSAElaborator&) = delete;

  // The level calibrations of each point (none: levels as measured).
  void attachCalibration(TSALevelCalibration& c) { cal_ = &c; }

  // The vector analyser reads the complex bins of each block right after
  // the block's level search set peakBin (lsb: the lower-sideband chain,
  // fed Q as real and I as imaginary input).
  using ComplexBins = std::function<void(const std::complex<double>* bins, int n, bool lsb)>;
  void attachComplexBins(ComplexBins hook);
  // One block of channel 0 or 1 into the chain of the present receive path
  // (tsaLOPath 1 upper, 2 lower sideband); false when no path is set up.
  bool pushBlock(int channel, const double* I, const double* Q, size_t n);

  // One point. 0 point done (or a scalar reading not ready yet), 1 sweep
  // complete, -1 no usable device or a failed filter retune or scalar read,
  // -4 the retune to the next point failed, other negative values: the RX
  // device's read error as it came.
  int TSAElab();
  // One point of the VNA sub-mode (the VNA elaboration's).
  int VNAElab();

  // The search windows of both paths (after the receiver's set-up).
  void calcTSACWBufferRXUSB();
  void calcTSACWBufferRXLSB();
  // A new receive path: the windows again, and the XO discipline restarts.
  void newReceivePath();
  // Fed only while several devices take part and the filter is off.
  Event<XOToneSearch> xoToneSearch;

  // The chain callbacks: the unwanted-components filter (upper path only)
  // and the level searches of the two paths, one spectrum in dB per call.
  void SLGenericRealTSAProcEFProcessData(const double* spectrum, int n);
  void SLGenericRealTSAProcProcessData(const double* spectrum, int n);
  void SLGenericRealTSAProc2ProcessData(const double* spectrum, int n);

  // 1: saves the RX tuning and moves it for the filter's second read;
  // 0: restores it. 0 on success, -1 on failure.
  int shiftLOForEF(int which);
  // One read's level (dBm) into the power sum of tsaChannel.
  void accumulateTSAPower(double level);
  // The sums become the point's levels, calibrated and stored.
  void finishTSAPoint();
  // One read of a scalar receiver: 0 taken, 1 none yet, -1 error.
  int readScalarTSAPoint();
  // The receive level reference of the running mode (dB), mode control's.
  double getRXGainInUse();
  // The level reference while the TSA runs.
  double tsaRXGainInUse() const;

  // ---- Set by the sweep driver and the panels ----
  bool vswrTrace1 = false;    // the display format shows VSWR on trace 1
  bool vswrTrace2 = false;    // ... and on trace 2
  TSLExtendedWindowType windowType = xwtCosSum;

  // ---- State the chains and the driver share ----
  int tsaChannel = 0;
  int tsaEFState = 0;
  int tsaReadCount = 0;
  double tsaPowerSumCh1 = 0, tsaPowerSumCh2 = 0;
  int tsaPointFill = 0;
  int tsa_CW_start_bufferRXUSB = 0, tsa_CW_stop_bufferRXUSB = 0;
  int tsa_CW_start_bufferRXLSB = 0, tsa_CW_stop_bufferRXLSB = 0;
  std::vector<double> efFirstSpectrum;
  int64_t efSavedLO = 0;
  // The peak bin of the last search.
  int peakBin = -1;
  // The scan's export lines (the TX engine's scan keeps them).
  ScanTextLists& scanText();

 private:
  bool twoChannels() const;
  int readsPerPoint(bool filter) const;
  void prepareChains();
  // xo: the search of the upper-sideband path, which feeds the XO discipline.
  void search(const double* spectrum, int n, int start, int end, bool xo);
  // Stores P1 (and P2 in two-channel TSA) with its export line.
  void storePoint(double p1, double p2, bool second);
  int64_t correctionFrequency() const;
  // The RX rate the receive path runs at (the device's when none was read back).
  int64_t rxSampleRate() const;

  MainSettings& s_;
  ModeControl& modes_;
  TXControl& tx_;
  DeviceRole rxDevice;
  DeviceRole txDevice;
  TSALevelCalibration* cal_ = nullptr;
  TSAFFTChain usb_, lsb_;
  bool calAbort_ = false;
  std::vector<double> efOut_;
  ComplexBins complexBins_;
};
