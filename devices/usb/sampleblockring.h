#pragma once
// The ring of equally sized sample blocks between a receiver library's
// streaming thread (the writer, one packet per callback) and the engine's
// reads (one request per call, waited for with a time-out).
//
// The writer fills the blocks in turn and marks each one full; the reader
// takes the oldest full block, converts it and frees it. A writer that finds
// the next block still full drops data instead of overwriting it (an
// overrun), and counts the event while counting is on. The ring also carries
// the retune gate, which keeps samples taken before a retune away from the
// reader, and the flag by which a sample-rate change waits until the library
// has reported the previous one.
//
// Every value is stored as a float, I and Q interleaved; each driver owns one
// ring (one per streaming unit) and gives it its parameter row.
//
// Locks: ringLock guards everything but the overrun count, overrunLock the
// count; the writer takes overrunLock only inside ringLock (order ringLock,
// then overrunLock). No library call may be made while holding either.
#include <atomic>
#include <chrono>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct SampleBlockRingParams {
  int32_t blockCount = 16;         // blocks in use, 1 .. kMaxBlocks
  int32_t minBlockSamples = 2048;  // create() raises smaller requests to this
  int32_t readTimeoutMs = 1000;    // a reader's wait for a full block
};

// What the library reports with a packet.
struct SampleBlockPacketNotes {
  bool tunerChanged = false;  // the requested tuner frequency is in effect
  bool rateChanged = false;   // the requested sample rate is in effect
};

class SampleBlockRing {
 public:
  static constexpr int32_t kMaxBlocks = 256;
  // Values (floats) of all blocks together: 4 GiB.
  static constexpr int64_t kMaxValues = int64_t(1) << 30;
  // Reader results besides 0.
  static constexpr int kNoBlocks = -1;  // no ring, or the stabilising drop failed
  static constexpr int kTimedOut = -2;

  using Clock = std::chrono::steady_clock;

  explicit SampleBlockRing(const SampleBlockRingParams& params = {});
  ~SampleBlockRing();
  SampleBlockRing(const SampleBlockRing&) = delete;
  SampleBlockRing& operator=(const SampleBlockRing&) = delete;

  // ---- Parameters ----
  // The read time-out may change at any time (a settings reload); the block
  // count and minimum take effect with the next create().
  void setParams(const SampleBlockRingParams& params);
  SampleBlockRingParams params() const;
  // The samples per block create() would use for a request.
  int32_t blockSamplesFor(int32_t requested) const;

  // ---- Storage ----
  // Allocates blockCount blocks of blockSamplesFor(samples) samples, all
  // free, both positions at block 0, and opens the retune gate; blocks of an
  // earlier create() are freed first. -1 (and no blocks) when the memory
  // cannot be had or the ring would exceed kMaxValues.
  int create(int32_t samples);
  // Frees the blocks; a waiting reader returns kNoBlocks.
  void destroy();
  bool ready() const;
  int32_t blockSamples() const;
  // Empties a ready ring: every block free, both positions back to block 0.
  void restart();

  // ---- Reader ----
  // Delivers count samples, taken from as many successive blocks as needed
  // (the rest of the last block is discarded with it), each value plus the
  // ring's offset of its channel. With stabilize, stabilize() runs first.
  // 0 when all count samples were delivered; kNoBlocks without blocks (or
  // when stabilizing fails); kTimedOut when the read time-out passed first:
  // a block whose wait timed out is not consumed, though blocks of the same
  // call already copied are.
  int read(double* I, double* Q, int32_t count, bool stabilize = false);
  int readComplex(std::complex<double>* out, int32_t count);
  // The same wait and results with the caller's own conversion:
  // copy(iq, first, n) receives n stored pairs (iq[2k] = I, iq[2k+1] = Q) for
  // the destination samples first .. first + n - 1; it runs under ringLock.
  template <class Copy>
  int readWith(int32_t count, Copy copy) {
    return readBlocks(count, &SampleBlockRing::thunk<Copy>, &copy);
  }
  // Drops blockCount blocks, waiting up to the read time-out for each, so
  // nothing written before the call remains. 0; kTimedOut when a wait timed
  // out; 0 at once without blocks, kNoBlocks when they go away meanwhile.
  // Ignores the retune gate's drop phase.
  int stabilize();

  // The offsets read() and readComplex() add (the drivers' I_Offset and
  // Q_Offset), under ringLock.
  void setOffsets(double I, double Q);
  void offsets(double& I, double& Q) const;

  // ---- Writer ----
  using PacketNotes = SampleBlockPacketNotes;

  // One packet of the writer: holds ringLock from begin() to its end, so a
  // driver may run its own per-sample work (filters, decimation) between the
  // puts. Movable, not copyable; ends (and releases the lock) when destroyed.
  class Packet {
   public:
    Packet(Packet&& other) noexcept;
    Packet& operator=(Packet&&) = delete;
    ~Packet();
    // Whether the next put() stores its sample. False from begin() when the
    // packet is dropped as a whole (retune gate, no blocks, the block to
    // write still full: an overrun, already counted), so a writer may skip
    // its work; inside the loop rely on put()'s result.
    bool accepting() const { return cursor_ != nullptr; }
    // Stores one sample; false when it cannot, and then the rest of the
    // packet is lost. A put that finds the next block still full counts the
    // overrun (once per packet), so a packet that ends exactly as the ring
    // fills up loses nothing and counts nothing.
    bool put(float i, float q) {
      if (!cursor_) return refused();
      cursor_[0] = i;
      cursor_[1] = q;
      cursor_ += 2;
      if (cursor_ == blockEnd_) nextBlock();
      return true;
    }

   private:
    friend class SampleBlockRing;
    explicit Packet(SampleBlockRing& ring);
    void nextBlock();
    bool refused();

    SampleBlockRing* ring_;
    std::unique_lock<std::mutex> lock_;
    float* cursor_ = nullptr;
    float* blockEnd_ = nullptr;
    bool completed_ = false;  // a reader is to be woken at the end
    bool stalled_ = false;    // stopped at a full block, overrun not counted yet
  };

  // Starts a packet: applies the notes to the gates, runs the drop phase
  // and checks that there is a free block to write.
  Packet begin(PacketNotes notes = {});
  // Whole packets in the libraries' usual layouts; return the samples stored
  // (fewer than n: the rest was lost to an overrun or dropped by the gate).
  int32_t write(const int16_t* I, const int16_t* Q, int32_t n, PacketNotes notes = {});
  int32_t writeInterleaved(const float* iq, int32_t n, PacketNotes notes = {});

  // Runs f() under ringLock, for driver state that its writer reads inside
  // a packet (decimation counters, the tuned frequency). f must not call the
  // ring nor the library.
  template <class F>
  void underLock(F&& f) {
    std::lock_guard<std::mutex> lock(ringLock_);
    f();
  }

  // ---- Retune gate ----
  // A retune was requested: packets are dropped until a packet reports the
  // change, then dropCount - 1 more (the reporting one counted), and the
  // partly filled block is begun again.
  void armRetune(int32_t dropCount);
  // The retune request failed: open the gate again (nothing will report it).
  void cancelRetune();
  bool retunePending() const;
  int32_t dropRemaining() const;

  // ---- Rate-change acknowledgement ----
  // Waits up to timeoutMs for the library to report the previous change,
  // then marks a new one pending; false (nothing marked) on a time-out.
  bool beginRateChange(int32_t timeoutMs);
  // The rate request failed: nothing will report it.
  void cancelRateChange();
  bool rateChangePending() const;

  // ---- Overruns ----
  void startOverrunCount();
  void stopOverrunCount();
  // 0 while counting is off.
  int32_t getOverrunCount() const;

 private:
  using CopyFn = void (*)(void* ctx, const float* iq, int32_t first, int32_t n);
  template <class Copy>
  static void thunk(void* ctx, const float* iq, int32_t first, int32_t n) {
    (*static_cast<Copy*>(ctx))(iq, first, n);
  }
  int readBlocks(int32_t count, CopyFn copy, void* ctx);
  // Under ringLock.
  void countOverrun();
  void freeBlocks();
  float* blockStart(int32_t index) const { return storage_.get() + size_t(index) * size_t(blockWords_); }

  mutable std::mutex ringLock_;
  mutable std::mutex overrunLock_;
  std::condition_variable changed_;  // a block completed, a rate change was reported, or the blocks went away

  // ---- Under ringLock ----
  SampleBlockRingParams params_;
  int32_t blockCount_ = 0;  // of the blocks allocated
  int32_t blockWords_ = 0;  // values per block = 2 x samples
  std::unique_ptr<float[]> storage_;
  uint8_t full_[kMaxBlocks] = {};
  int32_t writeIndex_ = 0;
  float* writeCursor_ = nullptr;
  int32_t readIndex_ = 0;
  bool retunePending_ = false;
  int32_t dropRemaining_ = 0;
  int32_t dropAfterRetune_ = 0;
  bool rateChangePending_ = false;
  Clock::time_point lastPacket_{};
  double offsetI_ = 0.0, offsetQ_ = 0.0;

  std::atomic<bool> overrunCounting_{false};
  int32_t overrunCount_ = 0;  // under overrunLock
};
