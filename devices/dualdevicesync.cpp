#include "devices/dualdevicesync.h"

#include <algorithm>
#include <chrono>

#include "base/tempo.h"
#include "devices/sdrdevice.h"

namespace {

constexpr int64_t kFreshPairMs = 100;
constexpr int64_t kThreadWaitMs = 2000;
constexpr int64_t kRateWindowMs = 10'000;
constexpr int64_t kMsNs = 1'000'000;

// Waits on cv until pred holds or `ms` milliseconds have passed on the
// program's clock. The clock may be a test's, so the wait is cut into slices
// of at most 10 ms after which the clock is read again.
template <class Pred>
bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t ms, Pred pred) {
  ClockSource& clk = clockSource();
  const int64_t deadline = clk.monotonicNs() + ms * kMsNs;
  while (!pred()) {
    const int64_t left = deadline - clk.monotonicNs();
    if (left <= 0) return false;
    cv.wait_for(lock, std::chrono::nanoseconds(std::min<int64_t>(left, 10 * kMsNs)));
  }
  return true;
}

}  // namespace

dualdevicesync::dualdevicesync(sdrdevice* deviceA, sdrdevice* deviceB) {
  readerA.device = deviceA;
  readerB.device = deviceB;
  readerA.twoCh = deviceA && deviceA->getRXChannels() > 1;
  readerB.twoCh = deviceB && deviceB->getRXChannels() > 1;
}

dualdevicesync::~dualdevicesync() {
  readerA.stopRequest = true;
  readerB.stopRequest = true;
  {
    std::lock_guard<std::mutex> lk(meetLock);
  }
  meetCv.notify_all();
  for (Reader* r : {&readerA, &readerB})
    if (r->thread.joinable()) r->thread.join();
}

void dualdevicesync::freeBlocks() {
  for (Reader* r : {&readerA, &readerB}) {
    r->work1 = Block();
    r->work2 = Block();
  }
  std::lock_guard<std::mutex> lk(dataLock);
  for (Reader* r : {&readerA, &readerB}) {
    r->copy1 = Block();
    r->copy2 = Block();
    r->ready = false;  // no pair can be handed out of freed blocks
  }
}

int dualdevicesync::start(int32_t samples) {
  if (readerA.running || readerB.running) return -1;
  for (Reader* r : {&readerA, &readerB})
    if (r->thread.joinable()) r->thread.join();  // ended loops of an earlier run

  freeBlocks();
  bufferSize = std::max<int32_t>(samples, 0);
  const size_t n = static_cast<size_t>(bufferSize);
  {
    std::lock_guard<std::mutex> lk(dataLock);
    for (Reader* r : {&readerA, &readerB}) {
      if (!r->device) continue;
      r->work1.assign(n, {});
      r->copy1.assign(n, {});
      if (r->twoCh) {
        r->work2.assign(n, {});
        r->copy2.assign(n, {});
      }
      r->status = -1;
      r->ready = false;
    }
  }
  {
    std::lock_guard<std::mutex> lk(meetLock);
    meet = false;
  }
  for (Reader* r : {&readerA, &readerB}) {
    if (!r->device) continue;
    r->stopRequest = false;
    r->thread = std::thread([this, r] { readLoop(*r, r == &readerB); });
  }
  return waitRunning();
}

int dualdevicesync::stop() {
  for (Reader* r : {&readerA, &readerB})
    if (r->running) r->stopRequest = true;
  {
    std::lock_guard<std::mutex> lk(meetLock);
  }
  meetCv.notify_all();
  if (waitStopped() != 0) return -1;
  for (Reader* r : {&readerA, &readerB}) {
    if (r->thread.joinable()) r->thread.join();
    r->stopRequest = false;
  }
  {
    std::lock_guard<std::mutex> lk(meetLock);
    meet = false;
  }
  freeBlocks();
  bufferSize = 0;
  return 0;
}

void dualdevicesync::setRunning(Reader& r, bool on) {
  {
    std::lock_guard<std::mutex> lk(stateLock);
    r.running = on;
  }
  stateCv.notify_all();
}

int dualdevicesync::waitRunning() {
  std::unique_lock<std::mutex> lk(stateLock);
  const bool up = waitUntil(lk, stateCv, kThreadWaitMs, [this] {
    return readerA.running && (!readerB.device || readerB.running);
  });
  return up ? 0 : -1;
}

int dualdevicesync::waitStopped() {
  std::unique_lock<std::mutex> lk(stateLock);
  const bool down =
      waitUntil(lk, stateCv, kThreadWaitMs, [this] { return !readerA.running && !readerB.running; });
  return down ? 0 : -1;
}

// One side of the meeting before every read: B raises the flag and waits until
// A has taken it; A waits for the flag and takes it. False when a stop was
// requested meanwhile.
bool dualdevicesync::meetPartner(Reader& r, bool raisesFlag) {
  std::unique_lock<std::mutex> lk(meetLock);
  if (raisesFlag) {
    meet = true;
    meetCv.notify_all();
    meetCv.wait(lk, [&] { return !meet || r.stopRequest; });
    return !r.stopRequest;
  }
  meetCv.wait(lk, [&] { return meet || r.stopRequest; });
  if (r.stopRequest) return false;
  meet = false;
  meetCv.notify_all();
  return true;
}

void dualdevicesync::waitForStop(Reader& r) {
  std::unique_lock<std::mutex> lk(meetLock);
  meetCv.wait(lk, [&] { return r.stopRequest.load(); });
}

void dualdevicesync::countCycle(Reader& r) {
  ++r.cycles;
  const int64_t now = clockSource().monotonicNs();
  if (now > r.rateDeadlineNs) {
    r.rates = r.cycles / 10;
    r.cycles = 0;
    r.rateDeadlineNs = now + kRateWindowMs * kMsNs;
  }
}

void dualdevicesync::readLoop(Reader& r, bool raisesFlag) {
  setRunning(r, true);
  r.cycles = 0;
  r.rateDeadlineNs = clockSource().monotonicNs() + kRateWindowMs * kMsNs;
  const bool partnered = readerA.device && readerB.device;
  const int32_t n = static_cast<int32_t>(r.work1.size());

  if (n == 0) {
    // Without blocks there is nothing to read: wait for the stop instead of
    // cycling idle.
    waitForStop(r);
    setRunning(r, false);
    return;
  }
  while (!r.stopRequest) {
    if (partnered && !meetPartner(r, raisesFlag)) break;
    if (r.stopRequest) break;
    const int rc = r.twoCh ? r.device->readRXComplex2Ch(r.work1.data(), r.work2.data(), n)
                           : r.device->readRXComplex(r.work1.data(), n);
    {
      std::lock_guard<std::mutex> lk(dataLock);
      r.status = rc;
      if (rc == 0 && !r.ready) {
        // The work block becomes the copy; the old copy is read over next time.
        r.copy1.swap(r.work1);
        if (r.twoCh) r.copy2.swap(r.work2);
        r.ready = true;
      }
    }
    dataCv.notify_all();
    if (rc != 0) {
      // A failed device delivers nothing until the next start. Waiting here
      // also holds the partner at the meeting, so neither side cycles idle.
      waitForStop(r);
      break;
    }
    countCycle(r);
  }
  setRunning(r, false);
}

bool dualdevicesync::bothReady() const { return readerA.ready && (!readerB.device || readerB.ready); }

bool dualdevicesync::isReadyA() const {
  std::lock_guard<std::mutex> lk(dataLock);
  return readerA.ready;
}

bool dualdevicesync::isReadyB() const {
  std::lock_guard<std::mutex> lk(dataLock);
  return readerB.ready;
}

int dualdevicesync::getData(int channel, double* I1, double* Q1, double* I2, double* Q2, int32_t count) {
  if (count > bufferSize) return -1;
  std::unique_lock<std::mutex> lk(dataLock);
  readerA.ready = false;  // only blocks completed after this request count
  readerB.ready = false;
  if (!waitUntil(lk, dataCv, kFreshPairMs, [this] { return bothReady(); })) return -1;

  if (readerA.status == 0 && (!readerB.device || readerB.status == 0)) {
    auto copy = [count](const Block& b, double* I, double* Q) {
      if (!I || !Q || b.empty()) return;
      for (int32_t i = 0; i < count; ++i) {
        I[i] = b[static_cast<size_t>(i)].real();
        Q[i] = b[static_cast<size_t>(i)].imag();
      }
    };
    copy(channel == 1 ? readerA.copy1 : readerA.copy2, I1, Q1);
    copy(channel == 1 ? readerB.copy1 : readerB.copy2, I2, Q2);
    readerA.ready = false;
    readerB.ready = false;
  }
  return readerA.status | (readerB.device ? readerB.status : 0);
}

int dualdevicesync::getDataCh1(double* I1, double* Q1, double* I2, double* Q2, int32_t count) {
  return getData(1, I1, Q1, I2, Q2, count);
}

int dualdevicesync::getDataCh2(double* I1, double* Q1, double* I2, double* Q2, int32_t count) {
  return getData(2, I1, Q1, I2, Q2, count);
}
