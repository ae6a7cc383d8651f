#pragma once
// The state and threads behind SAProc. It lives in a shared object so that a
// worker still blocked in a device read when its owner goes away keeps the
// memory it uses until it returns.
#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/kordelayline.h"
#include "dsp/saproc.h"
#include "dsp/slfourier.h"
#include "devices/serial/controllerbox.h"
#include "platform/serialport.h"
#include "platform/dspblocks/bufferpool.h"
#include "platform/dspblocks/fir.h"
#include "platform/dspblocks/stagethread.h"

using cplx = std::complex<double>;

namespace spectrumkernels {
struct LevelTerms;
}

// What the processor reads of the RX device, taken once per start.
struct SAProcDeviceView {
  int minBufSize = 8192;
  bool dropData = false;
  int queueSize = 15;
  int queueSizeZS = 127;
  double rateToSpanRatio = 2.0;
  double sampleScale = 1.0;
  bool offsetTuning = false;
};

// The device calls the processor makes (saproc_device.cpp).
namespace saprocdev {
SAProcDeviceView view(sdrdevice* d);
int createBuffer(sdrdevice* d, int samples);  // destroy, then create; 0 on success
int startOverrunCount(sdrdevice* d);
int stopOverrunCount(sdrdevice* d);
int readRXComplex(sdrdevice* d, cplx* out, int count);
int samplingFrequency(sdrdevice* d, int64_t& rate);  // 0 on success
}  // namespace saprocdev

class SAProcCore : public std::enable_shared_from_this<SAProcCore> {
 public:
  using Buffer = dspblocks::BufferPool::Buffer;
  using Frames = dspblocks::BufferPoolF::Buffer;
  // A batch of windowed frames on its way to the processing thread: the
  // storage keeps its full size from one batch to the next (a vector grown
  // back after a short batch would zero what is about to be overwritten),
  // and the count says how much of it holds frames.
  // A frame's slot holds either the windowed frame, for the processing
  // thread to transform, or, when the worker transformed it itself, the
  // powers of its N points; its total then says their sum (and is negative
  // for a windowed frame).
  struct FrameBatch {
    Frames frames;
    size_t count = 0;
    std::vector<double> totals;
  };

  SAProcCore(sdrdevice* device, ControllerBox* box, int extraFlush, double floorLevel, double tiltFactor,
             int zeroSpanBinDiv, uint32_t ringCap, SADemodulator* demodulator);
  ~SAProcCore();

  int start(const SAProcStartArgs& args);
  bool stop(bool waitForever);
  // Stop used when the owner goes away: waits up to limitMs, then leaves a
  // stuck worker to finish alone (it holds its own reference to this object).
  void shutdown(int64_t limitMs);

  // ---- control (user-interface thread) ----
  void postSettings(const SAProcSettings& s);
  void requestReset();
  void requestResetMinHold();
  void requestResetMaxHold();
  void requestTriggerCommand(bool disarm);
  void setCorrectionTables(const ScanPoint* records, int count, double offset);
  int getTrace(ScanPoint* records, int count);
  void setPersistenceRange(double top, double bottom, uint8_t ceiling);
  int getPersistenceMap(std::vector<std::vector<int16_t>>& rows, int R, int decayIntervalMs, bool& clearFlag);
  int setZeroSpanBandwidth(int& bandwidth);
  int setZeroSpanDecimation(int decimation);
  double getFrameTime() const;
  double getRefillTime() const;

  // ---- sink callbacks (double-precision bins from callers, single from the own transform) ----
  template <typename Real>
  void processSpectrum(const std::complex<Real>* bins, int M);
  template <typename Real>
  void zeroSpanPoint(const std::complex<Real>* bins, int M);
  // The two halves of processSpectrum: the shown points' powers into P
  // (their sum returned), then levels, detectors, holds and publication.
  template <typename Real>
  double pointPowers(const std::complex<Real>* bins, int M, Real* P);
  template <typename Real>
  double pointPowers(const std::complex<Real>* bins, int M, Real* P, int startBin);
  int startBin(int M, double divisionRatio, int startBinOffset) const;
  template <typename Real>
  void processPoints(const Real* P, double total, int M);

  std::atomic<bool> workerRunning{false};
  std::atomic<bool> stopping{false};
  std::atomic<int> blockSize{0};
  std::atomic<uint64_t> framesProcessed{0};
  int64_t abandonLimitMs = 30000;

 private:
  friend class SAProc;
  // worker
  void workerLoop();
  void statistics();
  void handleRequests();
  bool gate(const cplx* block, int count);
  bool pollInput(bool line, int requirement);
  bool pollBox();
  void triggerCommand(bool disarm);
  void feed(const cplx* block, int count);     // the block's frames to the source pin's taps
  void handOver(Buffer& batch, size_t fill);  // to the IF input
  // The block's frames into the batch from slot fill on, each windowed or,
  // by the worker's share, transformed to point powers; returns the frames added.
  size_t prepareFrames(const cplx* block, size_t count, FrameBatch& batch, size_t fill);
  void handOver(FrameBatch& batch, size_t fill);  // frames to the processing thread
  void processBatch(FrameBatch& batch);           // processing thread

  void frameTick();
  static double nowMs();

  // requests and their actions
  void applySettings();           // requests lock held; the worker's thread (or before it starts)
  void applyCorrectionTables();   // requests lock held
  void applyPersistenceRange();   // requests lock held
  void doReset();                 // requests lock held
  void freeArrays();

  // per-bin processing and publication
  void publish();                 // output, persistence, settings, holds taken inside
  void addToPersistence(const double* trace);
  void completeZeroSpanPoint(double v);
  void finishZeroSpanFrame();  // frame tick, rewind, re-arm the trigger, publish
  bool zeroSpanTrigger(double v);
  double correctionAt(int position) const;
  // The settings and holds locks are taken per run of points rather than per
  // point: a posted change still applies from the middle of a frame, while the
  // lock traffic stays small beside the level arithmetic. Within a run every
  // step is one loop over contiguous arrays.
  static constexpr int kPointsPerLock = 512;
  template <typename Real>
  Real* points();  // the frame's point powers in display order, N of them
  // The level terms of points start..start+len-1 as power factors (holds lock held).
  const double* gainsFor(const spectrumkernels::LevelTerms& t, int start, int len);
  double dbToLinearFloor() const;

  // IF paths
  int wireIF();
  void designIF();                // zero-span rate lock held by the caller where needed
  void recomputeIFRates();        // zero-span rate lock held by the caller
  void recomputeFMScales();       // zero-span rate lock held by the caller
  void computeShiftTables();
  void ifInputBlock(Buffer& blk);
  void ifPointBlock(Buffer& blk);
  static double filterGain(const std::vector<double>& taps);

  // ---- links ----
  sdrdevice* device_;
  // The controller box: trigger commands, events and the input lines.
  ControllerBox* box_;
  SADemodulator* demod_;
  int extraFlush_;
  double floor_;
  double tilt_;
  int zsBinDiv_;

  // ---- locks (order: requests, output, persistence, settings, holds; settings, rates) ----
  mutable std::mutex requestsLock_, outputLock_, persistenceLock_, settingsLock_, holdsLock_, ratesLock_,
      triggerLock_;
  mutable std::mutex zsRateLock_, ifGainLock_, ifAckLock_, shiftLock_;

  // ---- threads and stream ----
  std::thread worker_;
  std::atomic<bool> terminate_{false};
  std::shared_ptr<dspblocks::BufferPool> pool_ = dspblocks::BufferPool::create();
  std::shared_ptr<dspblocks::BufferPoolF> framePool_ = dspblocks::BufferPoolF::create();
  SAProcSourcePin source_;
  TSLFourier fourier_;
  // Transform and per-bin processing run back to back on one thread: the
  // spectrum is processed where it was computed, with no copy or hand-over.
  // Handed-over blocks arrive windowed, in single precision.
  dspblocks::StageThread<FrameBatch> fourierStage_;
  TSLFourier::WindowCache workerWindow_;  // the worker's copy of the window
  // The worker's own transform for the frames it takes on itself, and where
  // its output goes: the point powers of the frame's slot.
  TSLFourier workerFourier_;
  float* workerPowers_ = nullptr;
  double* workerTotals_ = nullptr;
  // The settings the worker applied last and the start bin they give: the
  // worker's own copy, read per block and frame without the settings lock,
  // which the processing thread holds for most of its time.
  SAProcSettings workerSettings_;
  int workerStartBin_ = 0;
  // Of the frames handed over, the share the worker transforms itself: the
  // two threads split the work where they are both kept busy.
  double workerShare_ = 0, shareCredit_ = 0;
  std::vector<cplx> readBlock_;           // the block the worker reads into (spectrum paths)
  dspblocks::StageThread<Buffer> ifInputStage_;
  dspblocks::StageThread<Buffer> ifPointStage_;
  int blocksPerBatch_ = 1;  // RX blocks handed to the processing thread at once
  bool zeroSpanSink_ = false;
  bool ifWired_ = false;
  bool ifAck_ = false;
  bool demodStarted_ = false;

  // ---- start parameters ----
  SAProcDeviceView dev_;
  int N_ = 0, R_ = 0;
  int M_ = 0;
  int B_ = 0;
  bool zeroSpan_ = false;
  int ringLength_ = 0;
  DemodSettings demodSettings_{};
  int64_t binWidth_ = 0;
  int ifMode_ = 0;
  bool cumulativeFolding_ = false;
  bool waterfallAccumulation_ = false;

  // ---- requests (requests lock) ----
  bool reqReset_ = false, reqResetMin_ = false, reqResetMax_ = false, reqSettings_ = false,
       reqTrigger_ = false, reqPersistence_ = false, reqTables_ = false;
  bool triggerDisarm_ = false;
  SAProcSettings pending_;
  std::vector<double> postedCorr_[3];
  double postedOffset_ = 0;
  double pendTop_ = -10, pendBottom_ = -100;
  uint8_t pendCeiling_ = 255;
  int refillBlocks_ = 0;
  double refillStart_ = 0;
  double refillTime_ = -1.0;

  // ---- active settings (settings lock) ----
  SAProcSettings active_;

  // ---- holds lock ----
  std::vector<double> trace_, maxHold_, minHold_, linAcc_, cumAcc_;
  std::vector<double> corr_[3];
  double corrOffset_ = 0;
  uint64_t corrGeneration_ = 0;  // bumped by every change of the tables
  // Per run of points: the trace lags the averaging sum (it is worked out
  // only when read).
  std::vector<uint8_t> traceBehind_;
  TKorDelayLine ring_;

  // ---- per-bin processing state (sink thread) ----
  std::vector<double> binDb_;  // 20·log10|X| of the frame's points in display order (-inf: empty bin)
  std::vector<double> level_;  // levels of one run of points
  std::vector<float> pointsF_;  // |X|² of the frame's points in display order
  std::vector<double> pointsD_;
  // The power factors of the level terms and what they were worked from.
  struct GainKey {
    double K = 0, tilt = 0, offset = 0, corrOffset = 0;
    const double* corr = nullptr;
    uint64_t corrGeneration = 0;
    int points = 0;
    bool operator==(const GainKey&) const = default;
  };
  std::vector<double> gain_;
  GainKey gainKey_;
  std::vector<uint8_t> gainRunValid_;
  int frameCount_ = 0;
  int position_ = 0;
  bool signalPresent_ = false;
  std::atomic<bool> triggered_{false};  // written under the trigger lock

  // ---- output lock ----
  std::vector<double> outLevel_, outMax_, outMin_, outCum_, outLin_, outPeak_;
  int published_ = 0;

  // ---- persistence (written under persistence + output, read under output) ----
  std::vector<uint8_t> map_;  // R rows of N
  std::vector<int> persistRows_;  // the row of each point of the trace being added
  // Strokes added since the map was last brought up to date, as differences
  // down each column (+1 on a stroke's first row, -1 below its last): a
  // trace costs two writes a point however long its strokes, and the map
  // takes them all in one pass over its rows when it is read.
  std::vector<int16_t> strokes_;   // R rows of N
  std::vector<int16_t> foldSum_;   // N running sums of the fold
  int strokeTraces_ = 0;
  static constexpr int kNoStroke = 1 << 30;
  int strokeLo_ = kNoStroke, strokeHi_ = -1;  // the rows the noted strokes cover
  void foldStrokes();             // output lock held
  // Per row: it may hold counts (a trace crossed it since a read found it
  // empty); the caller's copy of it is empty. A row that is neither is not
  // read or written again: most rows of a picture stay empty.
  std::vector<uint8_t> rowLive_, rowHandedEmpty_;
  bool mapOn_ = false;
  double top_ = -10, bottom_ = -100, step_ = 0;
  uint8_t ceiling_ = 255;
  double decayDeadline_ = 0;

  // ---- statistics (rates lock) ----
  double frameTime_ = -1.0;
  double lastInterval_ = 0;
  double prevTick_ = 0;
  int ticks_ = 0;
  double tickWindowStart_ = 0;
  double statsDeadline_ = 0;  // worker only

  // ---- trigger (worker) ----
  int prevLine_ = -1, prevExt_ = -1;
  bool lineOrExtGated_ = false;  // the last block was gated by the line or external trigger

  // ---- zero span ----
  int zsD_ = 0;
  double zsTilt_ = 0;
  int zsTrigCount_ = 0, zsTrigDir_ = 0;
  double zsTrigPrev_ = 0;
  // IF (zero-span rate lock: rate, decimation, phase, post gain; gain lock: IF gain;
  // shift lock: tables, pre gain)
  int64_t devRate_ = 0;
  // The rate the SA set the device to: the IF paths' rate when the device
  // cannot report the one in use.
  int64_t setRate_ = 0;
  int decimation_ = 1;
  double decRate_ = 0;
  int IF_ = 0;
  int ifBandwidth_ = 10000;
  int decimPhase_ = 0;
  int64_t shift_ = 0;
  std::vector<float> shiftA_, shiftB_;
  size_t shiftIndex_ = 0;
  double preGain_ = 1.0, postGain_ = 1.0, ifGain_ = 1.0;
  double fmScale_ = 0, fmIfPhase_ = 0;
  cplx prevSample_{0, 0};
  dspblocks::FirFilter preShiftFilter_, postShiftFilter_, ifFilter_;
  Buffer decimBuf_;
  int decimFill_ = 0;
};
