#pragma once
// Worker base for streaming a raw PCM I/Q file to a transmitter. A device
// class derives from it and supplies the run routine (Execute), which reads
// the file, converts each sample pair with the active offsets and pushes the
// TX buffers, calling applyPending once per buffer so that offsets posted
// from the window take effect between buffers.
//
// Lifetime: objects live in a shared_ptr, and the worker holds a reference
// while it runs. An owner that gives up on a worker which will not stop just
// drops its reference: nothing waits for the worker, and the object (with
// everything the run routine uses) is freed when the worker leaves.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class extmodthreadbase : public std::enable_shared_from_this<extmodthreadbase> {
 public:
  // Formats of the PCM file.
  enum { kPCM8 = 0, kPCM16BigEndian = 1, kPCM16LittleEndian = 2 };

  extmodthreadbase(bool createSuspended, const std::string& fileName, int32_t format, bool loop, int32_t DCOffset8,
                   int32_t readBlockSize, int32_t txBufferKSamples, int32_t DCOffset16, int32_t DCOffsetMain,
                   int32_t TXIOffset, int32_t TXQOffset);
  virtual ~extmodthreadbase();
  extmodthreadbase(const extmodthreadbase&) = delete;
  extmodthreadbase& operator=(const extmodthreadbase&) = delete;

  // Builds a T and, unless created suspended, starts its worker. The worker
  // cannot be started by the base's constructor: the run routine belongs to
  // a subclass that does not exist yet at that point.
  template <class T, class... Args>
  static std::shared_ptr<T> create(bool createSuspended, Args&&... args) {
    auto t = std::make_shared<T>(createSuspended, std::forward<Args>(args)...);
    if (!createSuspended) t->start();
    return t;
  }

  // Starts the worker once (a suspended object is started here).
  void start();
  // Asks the run routine to leave; it polls terminateRequested().
  void Terminate() { terminateRequest.store(true); }
  bool terminateRequested() const { return terminateRequest.load(); }
  // The worker has left its run routine (or never started).
  bool workerDone() const { return !workerAlive.load(); }

  void setFinished(bool value);
  bool isFinished();
  // Active offsets from the requested ones; the caller holds lock when the worker runs.
  void applyOffsets();
  // Between buffers: takes over a posted change.
  void applyPending();
  // Window side: post a new user DC offset or new TX I/Q offsets.
  void postDCOffsetMain(int32_t offset);
  void postTXOffsets(int32_t I, int32_t Q);

  // Window side: asks the worker to stop and polls `finished` every 100 ms,
  // 50 times. 0 when it finished, 1 when it did not within 5 s; the object is
  // left to its owner either way.
  int stop();

  // Completion event: runs on the window thread after the run routine
  // returned (only while someone still holds the object).
  std::function<void(extmodthreadbase&)> OnTerminate;

  bool terminated = false;  // set by the owner's completion handler; window thread only
  bool finished = true;     // under lock
  bool pending = false;     // under lock
  std::mutex lock;
  int32_t DCOffsetMain;  // under lock
  std::string fileName;
  int32_t format;
  bool loop;
  int32_t DCOffset8;
  int32_t readBlockSize;
  int32_t txBufferKSamples;
  int32_t DCOffset16;
  int32_t activeDCOffset = 0;
  int32_t TXIOffsetReq, TXQOffsetReq;  // under lock
  int32_t activeTXIOffset = 0, activeTXQOffset = 0;

 protected:
  // The run routine, on the worker thread.
  virtual void Execute() = 0;

 private:
  void workerMain();

  std::thread worker;
  std::once_flag started;
  std::atomic<bool> terminateRequest{false};
  std::atomic<bool> workerAlive{false};
};
