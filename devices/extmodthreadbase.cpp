#include "devices/extmodthreadbase.h"

#include "base/tempo.h"
#include "base/uipost.h"

extmodthreadbase::extmodthreadbase(bool, const std::string& fileName_, int32_t format_, bool loop_,
                                   int32_t DCOffset8_, int32_t readBlockSize_, int32_t txBufferKSamples_,
                                   int32_t DCOffset16_, int32_t DCOffsetMain_, int32_t TXIOffset, int32_t TXQOffset)
    : DCOffsetMain(DCOffsetMain_),
      fileName(fileName_),
      format(format_),
      loop(loop_),
      DCOffset8(DCOffset8_),
      readBlockSize(readBlockSize_),
      txBufferKSamples(txBufferKSamples_),
      DCOffset16(DCOffset16_),
      TXIOffsetReq(TXIOffset),
      TXQOffsetReq(TXQOffset) {
  pending = false;
  applyOffsets();
  terminated = false;
  finished = true;
}

extmodthreadbase::~extmodthreadbase() {
  // The worker holds a reference while it runs, so by now it has left its
  // run routine. When the worker itself dropped the last reference, this
  // runs on the worker thread, which cannot join itself.
  if (worker.joinable()) {
    if (worker.get_id() == std::this_thread::get_id())
      worker.detach();
    else
      worker.join();
  }
}

void extmodthreadbase::start() {
  std::call_once(started, [this] {
    workerAlive.store(true);
    worker = std::thread([self = shared_from_this()]() mutable {
      self->workerMain();
      self.reset();  // may free the object on this thread; touch nothing after
    });
  });
}

void extmodthreadbase::workerMain() {
  try {
    Execute();
  } catch (...) {
    // A failing run routine ends the stream like any other end.
  }
  setFinished(true);
  std::weak_ptr<extmodthreadbase> weak = weak_from_this();
  postToUi([weak] {
    if (auto self = weak.lock())
      if (self->OnTerminate) self->OnTerminate(*self);
  });
  workerAlive.store(false);
}

void extmodthreadbase::setFinished(bool value) {
  std::lock_guard<std::mutex> lk(lock);
  finished = value;
}

bool extmodthreadbase::isFinished() {
  std::lock_guard<std::mutex> lk(lock);
  return finished;
}

void extmodthreadbase::applyOffsets() {
  activeTXIOffset = TXIOffsetReq;
  activeTXQOffset = TXQOffsetReq;
  switch (format) {
    case kPCM8:
      activeDCOffset = DCOffset8 + DCOffsetMain;
      break;
    case kPCM16BigEndian:
    case kPCM16LittleEndian:
      activeDCOffset = DCOffset16 + DCOffsetMain;
      break;
    default:
      activeDCOffset = 0;
      break;
  }
}

void extmodthreadbase::applyPending() {
  std::lock_guard<std::mutex> lk(lock);
  if (pending) {
    applyOffsets();
    pending = false;
  }
}

void extmodthreadbase::postDCOffsetMain(int32_t offset) {
  std::lock_guard<std::mutex> lk(lock);
  DCOffsetMain = offset;
  pending = true;
}

void extmodthreadbase::postTXOffsets(int32_t I, int32_t Q) {
  std::lock_guard<std::mutex> lk(lock);
  TXIOffsetReq = I;
  TXQOffsetReq = Q;
  pending = true;
}

int extmodthreadbase::stop() {
  Terminate();
  for (int i = 0; i < 50; ++i) {
    tempo::sleepMs(100);
    if (isFinished()) return 0;
  }
  return 1;
}
