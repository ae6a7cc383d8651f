#include "dsp/saproc.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/levellog.h"
#include "base/tempo.h"
#include "dsp/saproc_core.h"
#include "base/uipost.h"

namespace {
// RX blocks go to the processing thread, windowed, in batches of about this many
// samples, so that a fast stream costs a thousand or two hand-overs a second
// rather than one per block; a batch older than the age limit goes at once,
// so a slow stream is not held back. Measured on one shared core, a hand-over
// (two thread switches) costs more than the frames' trip through the outer
// cache: halving the batch to 2^17 samples cost 1-5 % of the throughput,
// to 2^16 5-13 %, while doubling it to 2^19 gained nothing.
constexpr size_t kBatchSamples = size_t(1) << 18;
constexpr auto kBatchAgeLimit = std::chrono::milliseconds(2);
// While transform and per-bin processing of a block take less than this
// share of the block's time at the stream's rate, the worker does them
// itself, on the block it has just read and still holds in its cache; above
// it, for good, it hands the blocks to the processing thread so that reads
// keep pace with the device. Measured on two cores, the hand-over gives 1.6
// to 1.8 times the one thread's throughput for 1.1 to 1.3 times its CPU per
// sample from 8192 points per frame up, so it starts at half load there.
// Small frames (1024) gain 1.3 to 1.4 times for 1.4 to 1.5 times the CPU:
// they are handed over only when one thread is close to falling behind.
constexpr double kOneThreadLoadLimit = 0.5;
constexpr double kOneThreadLoadLimitSmallFrames = 0.9;
constexpr int kSmallFrame = 2048;
}

// ---------------------------------------------------------------- SAProc

SAProc::SAProc(sdrdevice* device, ControllerBox* box, int extraFlush, double floorLevel, double tiltFactor,
               int zeroSpanBinDiv, uint32_t ringCap, SADemodulator* demodulator)
    : d_(std::make_shared<SAProcCore>(device, box, extraFlush, floorLevel, tiltFactor, zeroSpanBinDiv, ringCap,
                                      demodulator)) {}

SAProc::~SAProc() { d_->shutdown(d_->abandonLimitMs); }

int SAProc::start(const SAProcStartArgs& args) { return d_->start(args); }
bool SAProc::stop(bool waitForever) { return d_->stop(waitForever); }
bool SAProc::isRunning() const { return d_->workerRunning.load(); }
bool SAProc::isStopping() const { return d_->stopping.load(); }
int SAProc::getBlockSize() const { return d_->blockSize.load(); }
void SAProc::postSettings(const SAProcSettings& s) { d_->postSettings(s); }
void SAProc::requestReset() { d_->requestReset(); }
void SAProc::requestResetMinHold() { d_->requestResetMinHold(); }
void SAProc::requestResetMaxHold() { d_->requestResetMaxHold(); }
void SAProc::requestTriggerCommand(bool disarm) { d_->requestTriggerCommand(disarm); }
void SAProc::setCorrectionTables(const ScanPoint* r, int count, double offset) {
  d_->setCorrectionTables(r, count, offset);
}
int SAProc::getTrace(ScanPoint* r, int count) { return d_->getTrace(r, count); }
void SAProc::setPersistenceRange(double top, double bottom, uint8_t ceiling) {
  d_->setPersistenceRange(top, bottom, ceiling);
}
int SAProc::getPersistenceMap(std::vector<std::vector<int16_t>>& rows, int R, int decayMs, bool& clear) {
  return d_->getPersistenceMap(rows, R, decayMs, clear);
}
int SAProc::setZeroSpanBandwidth(int& bw) { return d_->setZeroSpanBandwidth(bw); }
int SAProc::setZeroSpanDecimation(int dec) { return d_->setZeroSpanDecimation(dec); }
double SAProc::getFrameTime() const { return d_->getFrameTime(); }
double SAProc::getRefillTime() const { return d_->getRefillTime(); }
uint64_t SAProc::framesProcessed() const { return d_->framesProcessed.load(std::memory_order_relaxed); }
void SAProc::processSpectrum(const std::complex<double>* bins, int M) { d_->processSpectrum<double>(bins, M); }
void SAProc::zeroSpanPoint(const std::complex<double>* bins, int M) { d_->zeroSpanPoint<double>(bins, M); }
void SAProc::setAbandonLimitMs(int64_t ms) { d_->abandonLimitMs = ms; }

// ---------------------------------------------------------------- core life cycle

SAProcCore::SAProcCore(sdrdevice* device, ControllerBox* box, int extraFlush, double floorLevel, double tiltFactor,
                       int zeroSpanBinDiv, uint32_t ringCap, SADemodulator* demodulator)
    : device_(device),
      box_(box),
      demod_(demodulator),
      extraFlush_(extraFlush),
      floor_(floorLevel),
      tilt_(tiltFactor),
      zsBinDiv_(zeroSpanBinDiv),
      fourierStage_(15, dspblocks::FullMode::Block),
      ifInputStage_(127, dspblocks::FullMode::Drop),
      ifPointStage_(15, dspblocks::FullMode::Drop),
      ring_(floorLevel, ringCap) {
  dev_ = saprocdev::view(device_);
  fourier_.SetWindowTypeProp(xwtCosSum);
  fourierStage_.queue().setFullMode(dev_.dropData ? dspblocks::FullMode::Drop : dspblocks::FullMode::Block);
  // Each spectrum goes straight into the per-bin processing on the same thread.
  auto sink = [this](const auto* bins, int n) {
    if (zeroSpanSink_) zeroSpanPoint(bins, n);
    else processSpectrum(bins, n);
  };
  if constexpr (SAProc::kSinglePrecisionTransform) fourier_.setSingleOutput(sink);
  else fourier_.setOutput(sink);
  workerFourier_.SetWindowTypeProp(xwtCosSum);
  workerFourier_.setSingleOutput([this](const std::complex<float>* bins, int n) {
    *workerTotals_++ = pointPowers(bins, n, workerPowers_, workerStartBin_);
    workerPowers_ += 2 * size_t(n);  // the next frame's slot
  });
}

SAProcCore::~SAProcCore() {
  // Only reached once no worker runs (the worker holds a reference).
  fourierStage_.stop();
  ifInputStage_.stop();
  ifPointStage_.stop();
  if (worker_.joinable()) {
    if (worker_.get_id() == std::this_thread::get_id()) worker_.detach();
    else worker_.join();
  }
}

double SAProcCore::nowMs() { return double(clockSource().monotonicNs()) / 1e6; }

void SAProcCore::freeArrays() {
  for (auto* v : {&trace_, &maxHold_, &minHold_, &linAcc_, &cumAcc_, &outLevel_, &outMax_, &outMin_, &outCum_,
                  &outLin_, &outPeak_}) {
    v->clear();
    v->shrink_to_fit();
  }
  for (int h = 0; h < 3; ++h) {
    corr_[h].clear();
    postedCorr_[h].clear();
  }
  map_.clear();
  map_.shrink_to_fit();
  strokes_.clear();
  strokes_.shrink_to_fit();
  strokeTraces_ = 0;
  strokeLo_ = kNoStroke;
  strokeHi_ = -1;
  rowLive_.clear();
  rowHandedEmpty_.clear();
  mapOn_ = false;
}

int SAProcCore::start(const SAProcStartArgs& a) {
  if (workerRunning.load() || worker_.joinable()) {
    if (!stop(false)) return -1;
  }
  freeArrays();
  N_ = a.pointCount > 0 ? a.pointCount : 0;
  R_ = a.persistenceRows > 0 ? a.persistenceRows : 0;
  M_ = int(a.fftSize < 4 ? 4u : a.fftSize);
  zeroSpan_ = a.zeroSpan;
  ringLength_ = a.FoldingBlocks;
  demodSettings_ = a.demod;
  binWidth_ = a.rbw;
  ifMode_ = a.ZeroSpanMode;
  ifBandwidth_ = static_cast<int>(a.ZSIFBwZS);
  decimation_ = a.fDecimIFZS > 0 ? a.fDecimIFZS : 1;
  setRate_ = a.demod.sampleRate;
  cumulativeFolding_ = a.cumulativeFolding;
  waterfallAccumulation_ = a.waterfallMaxHold;
  {
    std::lock_guard<std::mutex> lk(outputLock_);
    published_ = 0;
  }

  dev_ = saprocdev::view(device_);
  B_ = device_ ? std::max(M_, dev_.minBufSize) : M_;
  // Whole frames only: a block that is not a multiple of M is rounded down.
  B_ -= B_ % M_;
  blockSize = B_;
  readBlock_.assign(size_t(B_), cplx{});
  if (device_ && saprocdev::createBuffer(device_, B_) != 0) return -2;

  const size_t n = size_t(N_);
  trace_.assign(n, floor_);
  maxHold_.assign(n, floor_);
  minHold_.assign(n, std::fabs(floor_));
  linAcc_.assign(n, 0.0);
  cumAcc_.assign(n, 0.0);
  traceBehind_.assign((n + kPointsPerLock - 1) / kPointsPerLock, 0);
  gainRunValid_.clear();
  for (int h = 0; h < 3; ++h) {
    corr_[h].assign(n, 0.0);
    postedCorr_[h].assign(n, 0.0);
  }
  corrOffset_ = 0;
  postedOffset_ = 0;
  outLevel_.assign(n, floor_);
  outMax_.assign(n, floor_);
  outMin_.assign(n, std::fabs(floor_));
  outCum_.assign(n, 0.0);
  outLin_.assign(n, 0.0);
  outPeak_.assign(n, floor_);
  if (R_ > 0) {
    map_.assign(size_t(R_) * n, 0);
    rowLive_.assign(size_t(R_), 0);
    rowHandedEmpty_.assign(size_t(R_), 0);
  }
  strokes_.assign(map_.size(), 0);
  strokeTraces_ = 0;
  strokeLo_ = kNoStroke;
  strokeHi_ = -1;

  int pendingType;
  {
    std::lock_guard<std::mutex> lk(requestsLock_);
    pendingType = pending_.VFType;
  }
  if (pendingType == 4) ring_.init(ringLength_, N_);
  else ring_.free();

  const double now = nowMs();
  prevLine_ = prevExt_ = -1;
  {
    std::lock_guard<std::mutex> lk(requestsLock_);
    refillBlocks_ = 0;
    refillStart_ = now;
    refillTime_ = -1.0;
  }
  {
    std::lock_guard<std::mutex> lk(ratesLock_);
    ticks_ = 0;
    frameTime_ = -1.0;
    lastInterval_ = 0;
    tickWindowStart_ = now;
    prevTick_ = now;
  }
  statsDeadline_ = now + 1000;
  decayDeadline_ = now;
  frameCount_ = 0;
  signalPresent_ = false;
  triggered_ = false;
  position_ = 0;
  zsTrigCount_ = 0;
  zsTrigDir_ = 0;
  zsTrigPrev_ = 0;

  const int div = zsBinDiv_ > 0 ? zsBinDiv_ : 1;
  zsD_ = M_ / 4 / div;
  zsTilt_ = tilt_ / (M_ / 2.0) * zsD_;

  {
    std::lock_guard<std::mutex> lk(requestsLock_);
    reqSettings_ = false;
    applySettings();
    reqPersistence_ = false;
    applyPersistenceRange();
  }
  fourier_.SetOrder(int(std::log2(double(M_))));
  workerFourier_.SetOrder(int(std::log2(double(M_))));

  source_.detachAll();
  ifWired_ = false;
  demodStarted_ = false;
  decRate_ = 0;
  if (zeroSpan_ && (ifMode_ == 1 || ifMode_ == 2)) {
    const int r = wireIF();
    if (r != 0) return r;
  } else {
    // The batches queued and the one the worker is filling hold about as many
    // blocks as the device asks for. What waits in the queue has left the
    // caches by the time it is transformed, so a deeper queue than that only
    // costs: when the worker outruns the transform, each frame is read back
    // from further out the more batches lie between its writing and reading.
    blocksPerBatch_ = std::max(1, int(kBatchSamples / size_t(B_)));
    const int queueBlocks = std::max(1, zeroSpan_ ? dev_.queueSizeZS : dev_.queueSize);
    const int batches = (queueBlocks + blocksPerBatch_ - 1) / blocksPerBatch_;
    auto& q = fourierStage_.queue();
    q.setFullMode(dev_.dropData ? dspblocks::FullMode::Drop : dspblocks::FullMode::Block);
    q.setCapacity(size_t(std::max(1, batches - 1)));
    // A worker held up by a full queue (block mode) goes on once the queue
    // has emptied, not at the first free place: it then fills the whole
    // queue per wake-up, and on a shared core the two threads change places
    // once per queue rather than once per batch.
    q.setRefillLevel(0);
    zeroSpanSink_ = zeroSpan_;
    fourier_.start(true);
    workerFourier_.start(true);
    // Half the frames each to begin with, about where the two threads
    // balance; the share then follows the balance (handOver).
    workerShare_ = 0.5;
    shareCredit_ = 0;
    fourierStage_.start([this](FrameBatch& b) { processBatch(b); });
    if (!zeroSpan_ && demod_) {
      if (demod_->start(&source_, device_, unsigned(M_), demodSettings_) != 0) {
        fourierStage_.stop();
        return -3;
      }
      demodStarted_ = true;
    }
  }

  terminate_ = false;
  workerRunning = true;
  auto self = shared_from_this();
  worker_ = std::thread([self] { self->workerLoop(); });
  return 0;
}

bool SAProcCore::stop(bool waitForever) {
  if (workerRunning.load()) {
    stopping = true;
    terminate_ = true;
    int sleeps = 0;
    while (workerRunning.load()) {
      tempo::sleepMs(20);
      if (!waitForever && ++sleeps >= 201) return false;  // the flag follows the worker until it ends
    }
  }
  if (worker_.joinable()) worker_.join();
  stopping = false;
  fourierStage_.stop();
  fourier_.stop();
  workerFourier_.stop();
  if (ifWired_) {
    {
      std::lock_guard<std::mutex> lk(ifAckLock_);
      ifAck_ = false;
    }
    ifInputStage_.stop();  // its end hook acknowledges
    bool acked = false;
    for (int i = 0; i < 100 && !acked; ++i) {
      {
        std::lock_guard<std::mutex> lk(ifAckLock_);
        acked = ifAck_;
      }
      if (!acked) tempo::sleepMs(50);
    }
    if (!acked) return false;
    ifPointStage_.stop();
    ifWired_ = false;
  }
  source_.detachAll();
  if (demod_ && demodStarted_) {
    if (const int r = demod_->stop(); r != 0)
      mainLevelLog().traceLog("ximoradio stop return ", std::to_string(r), -1);
  }
  demodStarted_ = false;
  return true;
}

void SAProcCore::shutdown(int64_t limitMs) {
  if (workerRunning.load()) {
    stopping = true;
    terminate_ = true;
    // The worker may sit in a device read: give it a generous while, in real
    // time, then leave it to end alone. It holds its own reference to this
    // object, so nothing it touches is freed under it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (workerRunning.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (workerRunning.load()) {
      mainLevelLog().traceLog("SAProc worker still blocked in a device read; left to end on its own", "", -1);
      if (worker_.joinable()) worker_.detach();
      return;
    }
  }
  stop(true);
}

// ---------------------------------------------------------------- control

void SAProcCore::postSettings(const SAProcSettings& s) {
  std::lock_guard<std::mutex> lk(requestsLock_);
  pending_ = s;
  reqSettings_ = true;
}
void SAProcCore::requestReset() {
  std::lock_guard<std::mutex> lk(requestsLock_);
  reqReset_ = true;
}
void SAProcCore::requestResetMinHold() {
  std::lock_guard<std::mutex> lk(requestsLock_);
  reqResetMin_ = true;
}
void SAProcCore::requestResetMaxHold() {
  std::lock_guard<std::mutex> lk(requestsLock_);
  reqResetMax_ = true;
}
void SAProcCore::requestTriggerCommand(bool disarm) {
  std::lock_guard<std::mutex> lk(requestsLock_);
  reqTrigger_ = true;
  triggerDisarm_ = disarm;
}

double SAProcCore::getFrameTime() const {
  std::lock_guard<std::mutex> lk(ratesLock_);
  return frameTime_;
}
double SAProcCore::getRefillTime() const {
  std::lock_guard<std::mutex> lk(requestsLock_);
  return refillTime_;
}

void SAProcCore::applySettings() {
  std::lock_guard<std::mutex> lk(settingsLock_);
  active_ = pending_;
  fourier_.SetWindowTypeProp(active_.windowType);
  workerFourier_.SetWindowTypeProp(active_.windowType);
  workerSettings_ = active_;
  if (M_ > 0) workerStartBin_ = startBin(M_, active_.divisionRatio, active_.startBinOffset);
}

void SAProcCore::handleRequests() {
  std::lock_guard<std::mutex> lk(requestsLock_);
  if (reqReset_) {
    reqReset_ = false;
    doReset();
  }
  if (reqResetMin_) {
    reqResetMin_ = false;
    std::lock_guard<std::mutex> h(holdsLock_);
    std::fill(minHold_.begin(), minHold_.end(), std::fabs(floor_));
  }
  if (reqResetMax_) {
    reqResetMax_ = false;
    std::lock_guard<std::mutex> h(holdsLock_);
    std::fill(maxHold_.begin(), maxHold_.end(), floor_);
  }
  if (reqSettings_) {
    reqSettings_ = false;
    applySettings();
  }
  if (reqTrigger_) {
    reqTrigger_ = false;
    triggerCommand(triggerDisarm_);
  }
  if (reqPersistence_) {
    reqPersistence_ = false;
    applyPersistenceRange();
  }
  if (reqTables_) {
    reqTables_ = false;
    applyCorrectionTables();
  }
}

void SAProcCore::doReset() {
  std::lock_guard<std::mutex> o(outputLock_);
  std::lock_guard<std::mutex> p(persistenceLock_);
  std::lock_guard<std::mutex> s(settingsLock_);
  std::lock_guard<std::mutex> h(holdsLock_);
  std::fill(trace_.begin(), trace_.end(), floor_);
  std::fill(traceBehind_.begin(), traceBehind_.end(), 0);
  std::fill(cumAcc_.begin(), cumAcc_.end(), 0.0);
  std::fill(map_.begin(), map_.end(), 0);
  std::fill(strokes_.begin(), strokes_.end(), 0);
  strokeTraces_ = 0;
  strokeLo_ = kNoStroke;
  strokeHi_ = -1;
  std::fill(rowLive_.begin(), rowLive_.end(), 0);
  ring_.restart();
  published_ = 0;
}

// ---------------------------------------------------------------- worker

void SAProcCore::frameTick() {
  std::lock_guard<std::mutex> lk(ratesLock_);
  const double now = nowMs();
  lastInterval_ = now - prevTick_;
  prevTick_ = now;
  ++ticks_;
}

void SAProcCore::statistics() {
  const double now = nowMs();
  if (now <= statsDeadline_) return;
  statsDeadline_ = now + 1000;
  {
    std::lock_guard<std::mutex> lk(ratesLock_);
    if (ticks_ > 10) {
      frameTime_ = (now - tickWindowStart_) / ticks_;
      ticks_ = 0;
      tickWindowStart_ = now;
    } else {
      frameTime_ = lastInterval_;
    }
  }
  std::lock_guard<std::mutex> lk(requestsLock_);
  if (refillBlocks_ >= 1) {
    refillTime_ = (now - refillStart_) / refillBlocks_;
    refillBlocks_ = 0;
    refillStart_ = now;
  }
}

void SAProcCore::workerLoop() {
  bool overrunStarted = false;
  const size_t B = size_t(B_);
  // The IF paths take each block as read. The spectrum paths read into one
  // reused block; handed over, its frames go windowed into a batch.
  Buffer ifBlock;
  FrameBatch batch;
  const size_t capacity = B * size_t(blocksPerBatch_);
  size_t fill = 0;
  auto batchStart = std::chrono::steady_clock::now();
  // The stream's rate follows from the FFT bin width; without it, or on the
  // IF paths, blocks are always handed over.
  const double blockSeconds = binWidth_ > 0 ? double(B) / (double(binWidth_) * M_) : 0;
  bool oneThread = blockSeconds > 0 && !ifWired_;
  const double loadLimit = M_ <= kSmallFrame ? kOneThreadLoadLimitSmallFrames : kOneThreadLoadLimit;
  double load = 0;  // processing time per block time, smoothed
  int blocksTimed = 0;
  while (!terminate_.load()) {
    statistics();
    handleRequests();
    if (!device_) {
      // Without an RX device the worker only serves requests.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    cplx* block = readBlock_.data();
    if (ifWired_) {
      // Fresh storage for every block: a block still queued downstream is never overwritten.
      if (!ifBlock) ifBlock = pool_->take(B);
      else if (ifBlock->size() != B) ifBlock->resize(B);
      block = ifBlock->data();
    } else if (!oneThread && !batch.frames) {
      batch.frames = framePool_->take(capacity);
      batch.totals.assign(capacity / size_t(M_), -1.0);
    }
    if (fill == 0) batchStart = std::chrono::steady_clock::now();
    if (!overrunStarted) {
      if (saprocdev::startOverrunCount(device_) != 0) break;
      overrunStarted = true;
    }
    const int r = saprocdev::readRXComplex(device_, block, int(B));
    if (r != 0) {
      char text[64];
      std::snprintf(text, sizeof text, "SAProc RXBufRefill returns %d", r);
      std::string line(text);
      postToUi([line] { mainLevelLog().logLine(line); });
      saprocdev::stopOverrunCount(device_);
      overrunStarted = false;
      if (fill > 0) handOver(batch, fill);  // what was read before goes on
      break;
    }
    {
      std::lock_guard<std::mutex> lk(requestsLock_);
      ++refillBlocks_;
    }
    if (!gate(block, int(B))) {
      if (fill == 0) continue;
    } else if (ifWired_) {
      feed(block, int(B));
      handOver(ifBlock, B);
      continue;
    } else if (oneThread) {
      // The demodulator's share of the block (its taps run here) counts as load too.
      const double t0 = nowMs();
      feed(block, int(B));
      fourier_.process(block, B);
      const double busy = (nowMs() - t0) / 1000.0;
      // The first blocks include the plan's first runs: a short warm-up.
      if (++blocksTimed > 4) load += (busy / blockSeconds - load) * (blocksTimed < 20 ? 0.25 : 0.05);
      if (load > loadLimit) oneThread = false;
      continue;
    } else {
      feed(block, int(B));
      fill += prepareFrames(block, B, batch, fill);
    }
    // Under a line or external trigger a block goes at once: the trace it
    // completes must clear the triggered flag before the next block is polled.
    if (fill > 0 && (fill == capacity || lineOrExtGated_ ||
                     std::chrono::steady_clock::now() - batchStart >= kBatchAgeLimit)) {
      handOver(batch, fill);
      fill = 0;
    }
  }
  if (overrunStarted) saprocdev::stopOverrunCount(device_);
  stopping = false;
  workerRunning = false;
}

void SAProcCore::feed(const cplx* block, int B) {
  if (zeroSpan_ && ifWired_) {
    source_.send(block, size_t(B));
    return;
  }
  // The frames of a block go down the stream in order, M samples per send;
  // the processing thread receives them with their batch and cuts the frames itself.
  for (int off = 0; off + M_ <= B; off += M_) source_.send(block + off, size_t(M_));
}

void SAProcCore::handOver(Buffer& batch, size_t fill) {
  if (fill != batch->size()) batch->resize(fill);
  // A full queue in drop mode (or a closed one) leaves the block here, to be refilled.
  ifInputStage_.push(batch);
}

size_t SAProcCore::prepareFrames(const cplx* block, size_t count, FrameBatch& batch, size_t fill) {
  const size_t M = size_t(M_), frames = count / M;
  // Point powers fit a frame's slot (2M floats) unless the points outnumber them.
  const bool canTransform = !zeroSpanSink_ && N_ > 0 && size_t(N_) <= 2 * M;
  shareCredit_ += canTransform ? workerShare_ * double(frames) : 0.0;
  const size_t own = std::min(frames, size_t(std::max(0.0, std::floor(shareCredit_))));
  shareCredit_ -= double(own);
  // The block's first frames are transformed here, on the samples still in
  // this core's cache: the processing thread gets N powers for each instead
  // of M windowed samples. The rest go windowed, in one pass.
  workerPowers_ = reinterpret_cast<float*>(batch.frames->data() + fill);
  workerTotals_ = batch.totals.data() + fill / M;
  if (own > 0) workerFourier_.process(block, own * M);
  const size_t rest = frames - own;
  workerFourier_.windowFrames(block + own * M, batch.frames->data() + fill + own * M, rest * M, workerWindow_);
  std::fill_n(batch.totals.data() + fill / M + own, rest, -1.0);
  return frames * M;
}

void SAProcCore::processBatch(FrameBatch& b) {
  const size_t M = size_t(M_);
  std::complex<float>* slots = b.frames->data();
  for (size_t i = 0; i * M < b.count; ++i) {
    std::complex<float>* slot = slots + i * M;
    if (b.totals[i] < 0) fourier_.processWindowed(slot, M);
    else processPoints(reinterpret_cast<const float*>(slot), b.totals[i], M_);
  }
}

void SAProcCore::handOver(FrameBatch& batch, size_t fill) {
  auto& q = fourierStage_.queue();
  // The worker's share follows the two threads' balance: a queue still full
  // when the next batch is ready says the processing thread is behind (the
  // worker takes on more frames); a processing thread already waiting for it
  // says the worker is (it hands over more).
  constexpr double kShareStep = 1.0 / 32;
  if (q.size() >= q.capacity()) workerShare_ = std::min(1.0, workerShare_ + kShareStep);
  else if (q.waitingConsumers() > 0) workerShare_ = std::max(0.0, workerShare_ - kShareStep);
  batch.count = fill;
  // A full queue in drop mode (or a closed one) leaves the batch here, to be refilled.
  if (!fourierStage_.push(batch)) return;
  batch = FrameBatch{};
  // The batch still waits: where the processing thread shares this core, it
  // takes the batch now, while the frames are fresh in the caches, instead
  // of after the worker has filled the next one; it then runs until the
  // queue is empty. Where it has a core of its own, the worker goes on at once.
  if (q.size() > 0) std::this_thread::yield();
}

// ---------------------------------------------------------------- trigger

bool SAProcCore::pollInput(bool line, int requirement) {
  if (requirement == 5) return pollBox();
  ModemLines lines;
  box_->modemLines(lines);
  const bool on = line ? lines.dcd : lines.ri;
  const int s = on ? 0 : 1;
  int& prev = line ? prevLine_ : prevExt_;
  if (prev < 0) {
    prev = s;
    return false;
  }
  const int p = prev;
  prev = s;
  switch (requirement) {
    case 0: return s == 0;
    case 1: return s == 1;
    case 2: return s != p;
    case 3: return s == 0 && p == 1;
    case 4: return s == 1 && p == 0;
    default: return false;
  }
}

bool SAProcCore::pollBox() {
  int trigDevice;
  {
    std::lock_guard<std::mutex> lk(settingsLock_);
    trigDevice = active_.TriggerINDevice;
  }
  if (!box_ || !box_->isOpen() || trigDevice != 1) return false;
  // A burst is drained (what was pending and extraFlush more).
  bool fired = false;
  box_->readTriggerEvent(fired, extraFlush_);
  return fired;
}

bool SAProcCore::gate(const cplx* block, int count) {
  const SAProcSettings& s = workerSettings_;
  lineOrExtGated_ = s.lineTrigger || s.extTrigger;
  if (lineOrExtGated_) {
    std::unique_lock<std::mutex> lk(triggerLock_);
    if (triggered_) return true;
    const bool open = box_ && box_->isOpen();
    bool fired;
    if (s.lineTrigger && open) fired = pollInput(true, s.triggerLineExtReq);
    else if (s.extTrigger && open) fired = pollInput(false, s.triggerLineExtReq);
    else fired = true;
    if (!fired) {
      lk.unlock();
      frameTick();
      return false;
    }
    if (s.triggerLineExtReq <= 1) return true;
    triggered_ = true;
    return false;  // the edge block itself is dropped
  }
  if (s.videoTrigger && s.VTType == 0 && !zeroSpan_) {
    const double x = s.triggerSATH * dev_.sampleScale;
    const bool above = s.triggerSATH > 0;
    for (int i = 0; i < count; ++i) {
      if (above ? block[i].real() > x : block[i].real() < x) return true;
    }
    frameTick();
    return false;
  }
  return true;
}

void SAProcCore::triggerCommand(bool disarm) {
  SAProcSettings s;
  {
    std::lock_guard<std::mutex> lk(settingsLock_);
    s = active_;
  }
  if (!box_ || !box_->isOpen() || s.TriggerINDevice != 1 || s.triggerLineExtReq != 5) return;
  box_->sendTriggerState(disarm || (!s.lineTrigger && !s.extTrigger), !s.lineTrigger, s.triggerLFSATH);
}
