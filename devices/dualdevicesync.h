#pragma once
// Reads two receivers in step: the RX device (A) and the reference receiver
// (B). Two worker threads meet before every read so both blocks start
// together; the latest completed pair waits in the copies, and a request
// accepts only a pair completed after it was made, within 100 ms.
//
// Threads: the caller's (start, stop, getDataCh1/2, rates) and one worker per
// device. The device operations run on the workers. Every wait blocks on a
// condition variable; nothing spins.
#include <atomic>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class sdrdevice;

class dualdevicesync {
 public:
  // deviceB may be absent; then device A is read alone, without meeting.
  dualdevicesync(sdrdevice* deviceA, sdrdevice* deviceB);
  // Ends the workers; a worker inside a device read is waited for.
  ~dualdevicesync();
  dualdevicesync(const dualdevicesync&) = delete;
  dualdevicesync& operator=(const dualdevicesync&) = delete;

  // Allocates blocks of `samples` and starts both workers: 0, or -1 when a
  // worker still runs or the workers did not come up within about 2 s.
  int start(int32_t samples);
  // Ends both workers and frees the blocks: 0, or -1 when a worker did not end
  // within about 2 s (its stop request stays set).
  int stop();

  // Waits for a pair read after this call and copies device A's first (Ch1)
  // or second (Ch2) channel into I1/Q1 and device B's matching channel into
  // I2/Q2; a destination pair or a block that is absent is left alone.
  // -1 for count > block size or when no fresh pair comes within 100 ms,
  // else the two read results ORed (the destinations are written only when
  // both are 0).
  int getDataCh1(double* I1, double* Q1, double* I2, double* Q2, int32_t count);
  int getDataCh2(double* I1, double* Q1, double* I2, double* Q2, int32_t count);

  // Reads per second of each worker, averaged over the last 10 s.
  int32_t getRatesA() const { return readerA.rates.load(); }
  int32_t getRatesB() const { return readerB.rates.load(); }

  // 0 as soon as both workers run (respectively have ended), -1 after about 2 s.
  int waitRunning();
  int waitStopped();

  // A completed block waits in the copies of device A (B).
  bool isReadyA() const;
  bool isReadyB() const;

 private:
  using Block = std::vector<std::complex<double>>;
  struct Reader {
    sdrdevice* device = nullptr;
    bool twoCh = false;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequest{false};
    std::atomic<int32_t> rates{0};
    // Owned by the worker while it runs.
    Block work1, work2;
    int32_t cycles = 0;
    int64_t rateDeadlineNs = 0;
    // Guarded by dataLock.
    Block copy1, copy2;
    int32_t status = -1;
    bool ready = false;
  };

  void readLoop(Reader& r, bool raisesFlag);
  bool meetPartner(Reader& r, bool raisesFlag);
  void waitForStop(Reader& r);
  void countCycle(Reader& r);
  int getData(int channel, double* I1, double* Q1, double* I2, double* Q2, int32_t count);
  bool bothReady() const;
  void freeBlocks();
  void setRunning(Reader& r, bool on);

  Reader readerA, readerB;
  int32_t bufferSize = 0;

  mutable std::mutex dataLock;  // copies, ready flags, statuses
  std::condition_variable dataCv;
  std::mutex meetLock;  // the rendezvous flag; stop requests wake waiters here
  std::condition_variable meetCv;
  bool meet = false;
  std::mutex stateLock;  // workers coming up and ending
  std::condition_variable stateCv;
};
