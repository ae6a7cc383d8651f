#pragma once
// The spectrum transform: window calculator, Fourier block and dB converter.
// Every displayed spectrum passes through one TSLFourier.
#include <complex>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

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
  int Order() const { return get(&Props::order); }
  void SetWindowTypeProp(TSLExtendedWindowType type) { set(&Props::windowType, type, true); }
  TSLExtendedWindowType WindowType() const { return get(&Props::windowType); }
  void SetAlpha(double alpha) { set(&Props::alpha, alpha, true); }
  double Alpha() const { return get(&Props::alpha); }
  void SetNumberTerms(unsigned terms);  // clamped to 4..11
  unsigned NumberTerms() const { return get(&Props::numberTerms); }
  void SetIgnoreDC(bool on) { set(&Props::ignoreDC, on, false); }
  bool IgnoreDC() const { return get(&Props::ignoreDC); }
  void SetNormalization(TSLFourierNormalization n) { set(&Props::normalization, n, false); }
  TSLFourierNormalization Normalization() const { return get(&Props::normalization); }
  void SetSamplingWindowStep(unsigned step) { set(&Props::samplingWindowStep, step, false); }
  unsigned SamplingWindowStep() const { return get(&Props::samplingWindowStep); }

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
  Props snapshot() const {
    std::lock_guard<std::mutex> lk(propLock_);
    return props_;
  }

 private:
  // One locked access for every property; a change of a window parameter
  // (or of Order, which sizes the window) invalidates the cached window.
  template <typename T>
  void set(T Props::*field, T value, bool invalidatesWindow) {
    std::lock_guard<std::mutex> lk(propLock_);
    props_.*field = value;
    if (invalidatesWindow) ++props_.windowGeneration;
  }
  template <typename T>
  T get(T Props::*field) const {
    std::lock_guard<std::mutex> lk(propLock_);
    return props_.*field;
  }

  mutable std::mutex propLock_;
  Props props_;
};

// Collects input samples into frames of N = 2^Order samples, windows each
// frame, runs the unscaled forward DFT and emits the magnitude spectrum
// (bins 0..N/2-1) and then the complex spectrum (N bins, natural order).
// Plans and buffers are built at start and at an Order change; nothing is
// allocated per frame. The transform runs on aligned buffers, in double
// precision, or in single precision for a complex input when the
// single-precision output is connected (its spectra then go there only).
class TSLFourier : public TSLFourierBase {
 public:
  using ComplexOutput = std::function<void(const std::complex<double>* bins, int n)>;
  using SingleOutput = std::function<void(const std::complex<float>* bins, int n)>;
  using SpectrumOutput = std::function<void(const double* magnitudes, int n)>;

  TSLFourier();
  ~TSLFourier() override;
  TSLFourier(const TSLFourier&) = delete;
  TSLFourier& operator=(const TSLFourier&) = delete;

  // Pins: set before the stream starts.
  void setOutput(ComplexOutput out) { output_ = std::move(out); }
  void setSingleOutput(SingleOutput out) { singleOutput_ = std::move(out); }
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

  // The same transform split over two threads, for a complex input in
  // single precision: the thread that read the samples windows them while
  // they are still in its cache, and hands on half the bytes; the
  // processing thread then transforms and delivers. Whole frames only, no
  // overlap between frames. The window follows the properties as
  // windowFrames finds them; the cache is the calling thread's own.
  struct WindowCache {
    std::vector<float> window;
    int order = -1;
    uint64_t generation = ~uint64_t(0);
  };
  // Windows the whole frames of src (count samples; a trailing part frame
  // is left out) into dst. Returns the samples written. Any thread.
  size_t windowFrames(const std::complex<double>* src, std::complex<float>* dst, size_t count,
                      WindowCache& cache) const;
  // Transforms and delivers each whole frame of windowed samples
  // (processing thread; frames must be aligned as the transform's buffers).
  void processWindowed(std::complex<float>* frames, size_t count);

  int activeOrder() const { return activeOrder_; }
  int activeLength() const { return n_; }
  uint64_t framesTransformed() const { return frames_; }
  // Whether the transform runs the process's best plan for its length,
  // made without the planner's time cap (see dsp/fourierplans.h).
  bool planRefined() const;

 private:
  void rebuild(int order);
  void release();
  void applyPendingOrder();
  int planKind() const;  // a fourierplans::Kind
  // Takes the cached plan again once a better one has replaced it (checked
  // at every frame: one load of a counter).
  void refreshPlan();
  // src: the frame (complex input; the staging buffer or the caller's samples);
  // p: the properties as they were at the frame.
  void transformFrame(const std::complex<double>* src, const Props& p);
  template <typename Complex>
  void deliver(Complex* bins, const Props& p);

  ComplexOutput output_;
  SingleOutput singleOutput_;
  SpectrumOutput spectrumOutput_;
  bool running_ = false;
  bool complexInput_ = true;
  bool single_ = false;  // complex input transformed in single precision
  int activeOrder_ = 0;
  int n_ = 0;
  size_t fill_ = 0;
  uint64_t frames_ = 0;
  uint64_t windowGeneration_ = ~uint64_t(0);
  bool windowValid_ = false;
  std::complex<double>* frame_ = nullptr;     // complex input frame
  double* frameReal_ = nullptr;               // real input frame
  double* workReal_ = nullptr;                // windowed frame (real)
  std::complex<double>* out_ = nullptr;       // N bins; for a complex input then the windowed frame (N more)
  std::complex<float>* outSingle_ = nullptr;  // the same in single precision
  double* window_ = nullptr;                  // w[n]
  float* windowSingle_ = nullptr;             // the same in single precision
  double* magnitude_ = nullptr;               // N/2 values
  void* plan_ = nullptr;                      // fftw_plan or fftwf_plan
  uint64_t planGeneration_ = 0;               // the plans' generation plan_ was taken at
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
