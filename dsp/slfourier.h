#pragma once
// The spectrum transform: window calculator, Fourier block and dB converter.
// Every displayed spectrum passes through one TSLFourier.
#include <complex>
#include <cstdint>
#include <functional>
#include <mutex>

enum TSLExtendedWindowType : int {
  xwtRect = 0,
  xwtBartlett = 1,
  xwtBlackman = 2,
  xwtHamming = 3,
  xwtHanning = 4,
  xwtKaiser = 5,
  xwtCosSum = 6,
  xwtFlatTop = 7,
};

enum TSLFourierNormalization : int { fnNone = 0, fnNormalize = 1, fnNormalizeSqrt = 2 };

enum TSLdBMode : int { dbmPower = 0, dbmAmplitude = 1 };

// Minimum-sidelobe cosine-sum coefficient sets for K = 4..11 terms;
// cosSumCoefficients(K)[k] = a_k, k = 0..K-1. K is clamped to 4..11.
const double* cosSumCoefficients(unsigned numberTerms);

class SLWindowCalculator {
 public:
  // Fills window[0..N-1] (N = 2^order) for the type. A length below 3 or
  // refused parameters (Kaiser beyond its I0 range) leave the window all ones.
  // When spectrum is given (N values) it receives the window's DFT divided by
  // N and norm (when given) its L2 norm.
  static void CalculateWindowForMult(bool complexInput, TSLExtendedWindowType type,
                                     std::complex<double>* spectrum, double* norm, int order,
                                     double* window, double alpha, unsigned numberTerms);
};

// Properties of a Fourier block, guarded by the block's property lock so that
// any thread may set them while the processing thread runs.
class TSLFourierBase {
 public:
  virtual ~TSLFourierBase() = default;

  void SetOrder(int order);  // clamped to 2..30; takes effect at a frame boundary
  int Order() const;
  void SetWindowTypeProp(TSLExtendedWindowType type);
  TSLExtendedWindowType WindowType() const;
  void SetAlpha(double alpha);
  double Alpha() const;
  void SetNumberTerms(unsigned terms);  // clamped to 4..11
  unsigned NumberTerms() const;
  void SetIgnoreDC(bool on);
  bool IgnoreDC() const;
  void SetNormalization(TSLFourierNormalization n);
  TSLFourierNormalization Normalization() const;
  void SetSamplingWindowStep(unsigned step);
  unsigned SamplingWindowStep() const;

 protected:
  struct Props {
    int order = 10;
    TSLExtendedWindowType windowType = xwtRect;
    double alpha = 1.0;
    unsigned numberTerms = 4;
    bool ignoreDC = false;
    TSLFourierNormalization normalization = fnNone;
    unsigned samplingWindowStep = 0;
    uint64_t windowGeneration = 0;  // bumped by every change that invalidates the window
  };
  Props snapshot() const;

 private:
  mutable std::mutex propLock_;
  Props props_;
};

// Collects input samples into frames of N = 2^Order samples, windows each
// frame, runs the unscaled forward DFT and emits the magnitude spectrum
// (bins 0..N/2-1) and then the complex spectrum (N bins, natural order).
// Plans and buffers are built at start and at an Order change; nothing is
// allocated per frame.
class TSLFourier : public TSLFourierBase {
 public:
  using ComplexOutput = std::function<void(const std::complex<double>* bins, int n)>;
  using SpectrumOutput = std::function<void(const double* magnitudes, int n)>;

  TSLFourier();
  ~TSLFourier() override;
  TSLFourier(const TSLFourier&) = delete;
  TSLFourier& operator=(const TSLFourier&) = delete;

  // Pins: set before the stream starts.
  void setOutput(ComplexOutput out) { output_ = std::move(out); }
  void setSpectrumOutput(SpectrumOutput out) { spectrumOutput_ = std::move(out); }

  // Stream start: learns the input kind, empties the frame buffer, builds the
  // buffers and the plan for the present Order.
  void start(bool complexInput);
  // Stream stop: frees the plan and buffers, clears the fill count.
  void stop();
  bool running() const { return running_; }

  // Stream data (processing thread). Each completed frame is transformed at once.
  void process(const std::complex<double>* samples, size_t count);
  void processReal(const double* samples, size_t count);

  int activeOrder() const { return activeOrder_; }
  int activeLength() const { return n_; }
  uint64_t framesTransformed() const { return frames_; }

 private:
  void rebuild(int order);
  void release();
  void applyPendingOrder();
  // src: the frame (complex input; the staging buffer or the caller's samples).
  void transformFrame(const std::complex<double>* src);

  ComplexOutput output_;
  SpectrumOutput spectrumOutput_;
  bool running_ = false;
  bool complexInput_ = true;
  int activeOrder_ = 0;
  int n_ = 0;
  size_t fill_ = 0;
  uint64_t frames_ = 0;
  uint64_t windowGeneration_ = ~uint64_t(0);
  bool windowValid_ = false;
  std::complex<double>* frame_ = nullptr;    // complex input frame
  double* frameReal_ = nullptr;              // real input frame
  std::complex<double>* work_ = nullptr;     // windowed frame (complex)
  double* workReal_ = nullptr;               // windowed frame (real)
  std::complex<double>* out_ = nullptr;      // N bins
  double* window_ = nullptr;                 // w[n]
  double* magnitude_ = nullptr;              // N/2 values
  void* plan_ = nullptr;                     // fftw_plan
};

// Converts a real stream to decibels element by element; a value that is
// zero or negative becomes -1.7E308.
class TSLRealTodB {
 public:
  static constexpr double kNoValue = -1.7E308;
  TSLdBMode Mode = dbmPower;
  double convert(double x) const;
  void process(const double* in, double* out, size_t count) const;
};
