#pragma once
// What the spectrum processor is started with: the trace and transform
// sizes, the demodulator's settings, zero span's IF mode and what the
// displays that follow the traces need of the worker. One value, filled by
// the processor's control and handed down unchanged.
#include <cstdint>

// Zero span's acquisition (setting ZeroSpanMode): the FFT bins, or one of
// the two IF paths.
enum ZeroSpanMode : int {
  kZeroSpanFFT = 0,
  kZeroSpanZeroIF = 1,
  kZeroSpanIFDemod = 2,
};

// The demodulator's settings for one run of the processor.
struct DemodSettings {
  int DMDType = 0;
  double DMDVolume = 0;
  double afGain = 0;  // DMDAFGainAMSSB for AM, LSB and USB, else DMDAFGain
  double DMDAFBw = 0;
  double refGainSA = 0;
  double DMDFMSquelch = 0;
  int DMDSSBProcessType = 0;
  int DMDFMDemodType = 0;
  // The stream's sampling rate as the SA set it, Hz: the demodulator's rate
  // when the device cannot report the one in use.
  int64_t sampleRate = 0;
};

struct SAProcStartArgs {
  int pointCount = 0;       // points of a trace
  int persistenceRows = 0;  // 0 without the persistence display
  unsigned fftSize = 0;     // bins of a frame
  bool zeroSpan = false;
  int FoldingBlocks = 0;    // frames the folding ring keeps
  DemodSettings demod;
  int64_t rbw = 0;          // Hz: the width of a bin
  int ZeroSpanMode = kZeroSpanFFT;  // a ZeroSpanMode
  int64_t ZSIFBwZS = 0;     // IF bandwidth, Hz
  int fDecimIFZS = 1;
  uint8_t boxFirmwareVersion = 0;
  bool cumulativeFolding = false;
  bool waterfallMaxHold = false;
};
