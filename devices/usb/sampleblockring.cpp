/*
 * Carries I/Q samples as float pairs from a packet writer to a reader through a ring of equally
 * sized blocks. The writer opens a packet with begin, which holds the ring's lock until the packet
 * is destroyed; nextBlock marks a filled block and moves on, and the reader copies full blocks in
 * order and frees them. The writer does not wait for the reader: when the next block is still
 * full, samples are lost and, if counting is on, an overrun is counted. create must succeed before
 * anything can be stored or read. Retunes and rate changes are armed by the controlling side and
 * confirmed by the notes that come with a packet.
 */
#include "devices/usb/sampleblockring.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// At least one block keeps the modulo steps defined, and at least one sample per block keeps the
// read loop advancing.
SampleBlockRingParams sane(SampleBlockRingParams p) {
  p.blockCount = std::clamp(p.blockCount, 1, SampleBlockRing::kMaxBlocks);
  p.minBlockSamples = std::max(p.minBlockSamples, 1);
  p.readTimeoutMs = std::max(p.readTimeoutMs, 0);
  return p;
}

}  // namespace

SampleBlockRing::SampleBlockRing(const SampleBlockRingParams& params) : params_(sane(params)) {}

SampleBlockRing::~SampleBlockRing() = default;

// ---------------------------------------------------------------- parameters

void SampleBlockRing::setParams(const SampleBlockRingParams& params) {
  std::lock_guard<std::mutex> lock(ringLock_);
  // The time-out applies from the next read; block count and minimum size wait for the next
  // create, as the ring runs on its own copies.
  params_ = sane(params);
}

SampleBlockRingParams SampleBlockRing::params() const {
  std::lock_guard<std::mutex> lock(ringLock_);
  return params_;
}

int32_t SampleBlockRing::blockSamplesFor(int32_t requested) const {
  std::lock_guard<std::mutex> lock(ringLock_);
  return std::max(requested, params_.minBlockSamples);
}

// ---------------------------------------------------------------- storage

void SampleBlockRing::freeBlocks() {
  // The caller holds ringLock_. Waiting readers test storage_ after waking, which is how they
  // notice that the blocks are gone.
  storage_.reset();
  blockCount_ = 0;
  blockWords_ = 0;
  writeCursor_ = nullptr;
  std::memset(full_, 0, sizeof full_);
  writeIndex_ = readIndex_ = 0;
}

int SampleBlockRing::create(int32_t samples) {
  std::unique_lock<std::mutex> lock(ringLock_);
  // The old blocks go first, so a failure below leaves the ring empty.
  freeBlocks();
  retunePending_ = false;
  const int64_t perBlock = std::max(samples, params_.minBlockSamples);
  const int64_t words = 2 * perBlock;
  // Computed in 64 bits so that the limit is tested before anything can overflow. 4096 samples in
  // 8 blocks make 8192 floats per block and 65,536 in total.
  const int64_t total = words * params_.blockCount;
  if (total > kMaxValues) return -1;
  storage_.reset(new (std::nothrow) float[size_t(total)]);
  if (!storage_) return -1;
  blockCount_ = params_.blockCount;
  blockWords_ = int32_t(words);
  writeCursor_ = storage_.get();
  lock.unlock();
  changed_.notify_all();
  return 0;
}

void SampleBlockRing::destroy() {
  {
    std::lock_guard<std::mutex> lock(ringLock_);
    if (!storage_) return;
    freeBlocks();
  }
  // Wakes waiting readers, which then return kNoBlocks.
  changed_.notify_all();
}

bool SampleBlockRing::ready() const {
  std::lock_guard<std::mutex> lock(ringLock_);
  return storage_ != nullptr;
}

int32_t SampleBlockRing::blockSamples() const {
  std::lock_guard<std::mutex> lock(ringLock_);
  return blockWords_ / 2;
}

void SampleBlockRing::restart() {
  std::lock_guard<std::mutex> lock(ringLock_);
  if (!storage_) return;
  // Forgets all stored samples but keeps the memory and any retune or drop in progress.
  std::memset(full_, 0, sizeof full_);
  writeIndex_ = readIndex_ = 0;
  writeCursor_ = storage_.get();
}

// ---------------------------------------------------------------- reader

int SampleBlockRing::readBlocks(int32_t count, CopyFn copy, void* ctx) {
  std::unique_lock<std::mutex> lock(ringLock_);
  if (!storage_) return kNoBlocks;
  const auto timeout = std::chrono::milliseconds(params_.readTimeoutMs);
  // One deadline covers the whole call, not each block.
  auto deadline = Clock::now() + timeout;
  int32_t done = 0;
  while (done < count) {
    while (!full_[readIndex_]) {
      // While packets are being dropped after a retune the wait may last as
      // long as packets keep coming, but ends one time-out after the last.
      if (dropRemaining_ != 0) deadline = std::max(deadline, lastPacket_ + timeout);
      // With a time-out of 0, only blocks that are already full are taken. Blocks copied before a
      // time-out stay consumed.
      if (Clock::now() >= deadline) return kTimedOut;
      changed_.wait_until(lock, deadline);
      if (!storage_) return kNoBlocks;
    }
    const int32_t n = std::min(count - done, blockWords_ / 2);
    // Runs with ringLock_ held, so the callback must not call methods that take this lock.
    copy(ctx, blockStart(readIndex_), done, n);
    // The block is freed whole even if partly used. With blocks of 1024, a request for 1500 takes
    // 1024 and then 476, and the other 548 samples are discarded.
    full_[readIndex_] = 0;
    readIndex_ = (readIndex_ + 1) % blockCount_;
    done += n;
  }
  return 0;
}

int SampleBlockRing::read(double* I, double* Q, int32_t count, bool stabilizeFirst) {
  // Any failure to stabilise, a time-out included, is reported as kNoBlocks.
  if (stabilizeFirst && stabilize() != 0) return kNoBlocks;
  // The offsets are read under the same lock as the copy.
  return readWith(count, [this, I, Q](const float* iq, int32_t first, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
      I[first + k] = double(iq[2 * k]) + offsetI_;
      Q[first + k] = double(iq[2 * k + 1]) + offsetQ_;
    }
  });
}

int SampleBlockRing::readComplex(std::complex<double>* out, int32_t count) {
  return readWith(count, [this, out](const float* iq, int32_t first, int32_t n) {
    for (int32_t k = 0; k < n; ++k)
      out[first + k] = {double(iq[2 * k]) + offsetI_, double(iq[2 * k + 1]) + offsetQ_};
  });
}

int SampleBlockRing::stabilize() {
  std::unique_lock<std::mutex> lock(ringLock_);
  if (!storage_) return 0;
  const auto timeout = std::chrono::milliseconds(params_.readTimeoutMs);
  // Discards one full turn of the ring, so that samples stored before the call are gone. Each
  // block gets its own time-out: 4 blocks at 500 ms may take up to 2 s.
  for (int32_t b = 0, n = blockCount_; b < n; ++b) {
    const auto deadline = Clock::now() + timeout;
    while (!full_[readIndex_]) {
      if (Clock::now() >= deadline) return kTimedOut;
      changed_.wait_until(lock, deadline);
      if (!storage_) return kNoBlocks;
    }
    full_[readIndex_] = 0;
    readIndex_ = (readIndex_ + 1) % blockCount_;
  }
  return 0;
}

void SampleBlockRing::setOffsets(double I, double Q) {
  std::lock_guard<std::mutex> lock(ringLock_);
  offsetI_ = I;
  offsetQ_ = Q;
}

void SampleBlockRing::offsets(double& I, double& Q) const {
  std::lock_guard<std::mutex> lock(ringLock_);
  I = offsetI_;
  Q = offsetQ_;
}

// ---------------------------------------------------------------- writer

SampleBlockRing::Packet::Packet(SampleBlockRing& ring) : ring_(&ring), lock_(ring.ringLock_) {}

SampleBlockRing::Packet::Packet(Packet&& other) noexcept
    : ring_(other.ring_),
      lock_(std::move(other.lock_)),
      cursor_(other.cursor_),
      blockEnd_(other.blockEnd_),
      completed_(other.completed_),
      stalled_(other.stalled_) {
  // Without a ring the moved-from packet's destructor does nothing; the lock now belongs to the
  // new packet.
  other.ring_ = nullptr;
  other.cursor_ = other.blockEnd_ = nullptr;
  other.completed_ = other.stalled_ = false;
}

SampleBlockRing::Packet::~Packet() {
  if (!ring_) return;
  // A null cursor means nothing was open for writing at the end, so the ring's own position
  // stands.
  if (cursor_) ring_->writeCursor_ = cursor_;
  // Unlocked before notifying, so that a woken thread can take the lock at once.
  lock_.unlock();
  if (completed_) ring_->changed_.notify_all();
}

void SampleBlockRing::Packet::nextBlock() {
  SampleBlockRing& r = *ring_;
  r.full_[r.writeIndex_] = 1;
  completed_ = true;
  r.writeIndex_ = (r.writeIndex_ + 1) % r.blockCount_;
  r.writeCursor_ = r.blockStart(r.writeIndex_);
  // With a single block this is the one just filled, so the writer stalls until the reader frees
  // it.
  if (r.full_[r.writeIndex_]) {
    // The reader has not freed it: the rest of the packet, if any, is lost,
    // and writing resumes at the start of that block once it is free.
    cursor_ = blockEnd_ = nullptr;
    stalled_ = true;
    return;
  }
  cursor_ = r.writeCursor_;
  blockEnd_ = cursor_ + r.blockWords_;
}

bool SampleBlockRing::Packet::refused() {
  if (stalled_) {
    // nextBlock only notes the stall; it is counted here, and clearing the flag keeps it to once
    // per packet.
    ring_->countOverrun();
    stalled_ = false;
  }
  return false;
}

SampleBlockRing::Packet SampleBlockRing::begin(PacketNotes notes) {
  Packet p(*this);
  // Noted for dropped packets too, as readBlocks extends its deadline from it.
  lastPacket_ = Clock::now();
  if (rateChangePending_ && notes.rateChanged) {
    rateChangePending_ = false;
    // Makes the packet's destructor notify, which wakes a waiting beginRateChange even if no block
    // was filled.
    p.completed_ = true;
  }
  bool beginBlockAgain = false;
  if (notes.tunerChanged) {
    dropRemaining_ = dropAfterRetune_;
    retunePending_ = false;
    // Whatever the drop count, samples of the old frequency in the partly
    // filled block must not share it with the new ones.
    beginBlockAgain = true;
  }
  if (dropRemaining_ != 0) {
    // The packet that brings the count to 0 is stored. A count of 3 drops the confirming packet
    // and the next, then stores the third.
    if (--dropRemaining_ != 0) return p;
    beginBlockAgain = true;
  }
  // Between armRetune and the packet that confirms it, nothing is stored.
  if (retunePending_ || !storage_) return p;
  // Rewinds the partly filled block; blocks already full stay readable.
  if (beginBlockAgain) writeCursor_ = blockStart(writeIndex_);
  if (full_[writeIndex_]) {
    countOverrun();
    return p;
  }
  p.cursor_ = writeCursor_;
  p.blockEnd_ = blockStart(writeIndex_) + blockWords_;
  return p;
}

int32_t SampleBlockRing::write(const int16_t* I, const int16_t* Q, int32_t n, PacketNotes notes) {
  Packet p = begin(notes);
  int32_t stored = 0;
  while (stored < n && p.put(float(I[stored]), float(Q[stored]))) ++stored;
  // Less than n when the ring had no room or the packet was gated.
  return stored;
}

int32_t SampleBlockRing::writeInterleaved(const float* iq, int32_t n, PacketNotes notes) {
  Packet p = begin(notes);
  int32_t stored = 0;
  while (stored < n && p.put(iq[2 * stored], iq[2 * stored + 1])) ++stored;
  return stored;
}

// ---------------------------------------------------------------- gates

void SampleBlockRing::armRetune(int32_t dropCount) {
  std::lock_guard<std::mutex> lock(ringLock_);
  retunePending_ = true;
  // Held until a packet reports the tuner change; begin then starts the countdown.
  dropAfterRetune_ = std::max(dropCount, 0);
}

void SampleBlockRing::cancelRetune() {
  std::lock_guard<std::mutex> lock(ringLock_);
  // A countdown already running goes on.
  retunePending_ = false;
}

bool SampleBlockRing::retunePending() const {
  std::lock_guard<std::mutex> lock(ringLock_);
  return retunePending_;
}

int32_t SampleBlockRing::dropRemaining() const {
  std::lock_guard<std::mutex> lock(ringLock_);
  return dropRemaining_;
}

bool SampleBlockRing::beginRateChange(int32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(ringLock_);
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  // Waits for the previous change to be confirmed or cancelled, not for the one armed here. False
  // means nothing was armed.
  if (!changed_.wait_until(lock, deadline, [this] { return !rateChangePending_; })) return false;
  rateChangePending_ = true;
  return true;
}

void SampleBlockRing::cancelRateChange() {
  {
    std::lock_guard<std::mutex> lock(ringLock_);
    rateChangePending_ = false;
  }
  changed_.notify_all();
}

bool SampleBlockRing::rateChangePending() const {
  std::lock_guard<std::mutex> lock(ringLock_);
  return rateChangePending_;
}

// ---------------------------------------------------------------- overruns

void SampleBlockRing::countOverrun() {
  // Callers already hold ringLock_, so the count has a lock of its own. Nothing here may take
  // ringLock_ again.
  if (!overrunCounting_.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(overrunLock_);
  ++overrunCount_;
}

void SampleBlockRing::startOverrunCount() {
  std::lock_guard<std::mutex> lock(overrunLock_);
  // Cleared before counting is switched on, so each run starts from 0.
  overrunCount_ = 0;
  overrunCounting_ = true;
}

void SampleBlockRing::stopOverrunCount() {
  std::lock_guard<std::mutex> lock(overrunLock_);
  overrunCounting_ = false;
  overrunCount_ = 0;
}

int32_t SampleBlockRing::getOverrunCount() const {
  if (!overrunCounting_) return 0;
  std::lock_guard<std::mutex> lock(overrunLock_);
  return overrunCount_;
}
