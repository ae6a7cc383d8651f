/*
 * Plays a USB library with in-process objects: the opaque context, device and handle pointers are
 * casts of the fake's own structs. Synchronous calls go straight to the device behind the handle.
 * Asynchronous transfers pass from submitTransfer through the queue to handleEvents, which fills
 * them through the device's bulk and then runs their callbacks. One mutex guards the queue, the
 * transfer counters, the fault list and the injected asynchronous failures; the public counts and
 * the devices' claim and driver state lie outside it.
 */
#include "fakeusb.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace mvtest {

namespace {
struct FakeContext {
  int id;
};
}  // namespace

int FakeUsbDevice::control(uint8_t, uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t, unsigned) {
  return kUsbErrorPipe;
}

// A device that overrides nothing stalls; the count is still cleared so that the caller reads no
// stale value.
int FakeUsbDevice::bulk(uint8_t, uint8_t*, int, int& transferred, unsigned) {
  transferred = 0;
  return kUsbErrorPipe;
}

bool FakeUsbDevice::bulkReady(uint8_t) { return true; }

// Does nothing until a bus has opened the device. It takes the bus's mutex, so it must not be
// called from bulkReady, nor from a bulk that handleEvents runs, as both are called with that
// mutex held.
void FakeUsbDevice::wakeBus() {
  if (bus) bus->wake();
}

// The bus casts each UsbTransfer it is given back to this type, so only pointers from
// allocTransfer may be passed in. Both flags are guarded by mutex_.
struct FakeUsbBus::Transfer : UsbTransfer {
  bool queued = false;      // submitted, callback not run yet
  bool cancelling = false;  // a cancel asked for its early completion
};

int FakeUsbBus::init(UsbContext*& ctx) {
  // A failure returns before anything is allocated or counted, so no exit is owed for it.
  if (initResult < 0) return initResult;
  ctx = reinterpret_cast<UsbContext*>(new FakeContext{++liveContexts});
  return 0;
}

void FakeUsbBus::exit(UsbContext* ctx) {
  delete reinterpret_cast<FakeContext*>(ctx);
  --liveContexts;
}

int FakeUsbBus::getDeviceList(UsbContext*, std::vector<UsbDevice*>& out) {
  // The list borrows raw pointers and keeps no device alive; the count in listedRefs only shows
  // whether the list was given back.
  for (const auto& d : devices) out.push_back(reinterpret_cast<UsbDevice*>(d.get()));
  listedRefs += static_cast<int>(devices.size());
  return static_cast<int>(devices.size());
}

void FakeUsbBus::freeDeviceList(std::vector<UsbDevice*>& list) {
  // Subtracts the list's present size, so the caller must return it with the entries it was given.
  listedRefs -= static_cast<int>(list.size());
  list.clear();
}

int FakeUsbBus::getDeviceDescriptor(UsbDevice* dev, UsbDeviceDescriptor& desc) {
  desc = reinterpret_cast<FakeUsbDevice*>(dev)->descriptor;
  return 0;
}

int FakeUsbBus::open(UsbDevice* dev, UsbHandle*& handle) {
  if (openResult < 0) return openResult;
  auto* d = reinterpret_cast<FakeUsbDevice*>(dev);
  ++d->opens;
  ++liveHandles;
  d->bus = this;
  // Each open gets its own Handle, which carries the auto-detach choice, while the claim is kept
  // in the device and shared by its handles.
  handle = reinterpret_cast<UsbHandle*>(new Handle{d});
  return 0;
}

// Adds one fault for each transfer still queued on the handle. The device's claim is left as it
// is, so releaseInterface has to come before.
void FakeUsbBus::close(UsbHandle* handle) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Transfer* t : queue_)
      if (t->handle == handle) noteLocked("handle closed with a transfer in flight");
  }
  auto* h = reinterpret_cast<Handle*>(handle);
  --h->dev->opens;
  --liveHandles;
  delete h;
}

UsbDevice* FakeUsbBus::getDevice(UsbHandle* handle) { return reinterpret_cast<UsbDevice*>(deviceOf(handle)); }

int FakeUsbBus::kernelDriverActive(UsbHandle* handle, int interface) {
  // A scripted answer wins over the interface check and the bound flag.
  if (deviceOf(handle)->kernelDriverQuery != 0) return deviceOf(handle)->kernelDriverQuery;
  if (interface != 0) return kUsbErrorNotFound;
  return deviceOf(handle)->kernelDriverBound ? 1 : 0;
}

int FakeUsbBus::setAutoDetachKernelDriver(UsbHandle* handle, bool enable) {
  if (!autoDetachSupported) return kUsbErrorNotSupported;
  reinterpret_cast<Handle*>(handle)->autoDetach = enable;
  return 0;
}

int FakeUsbBus::claimInterface(UsbHandle* handle, int interface) {
  auto* h = reinterpret_cast<Handle*>(handle);
  if (interface != 0) return kUsbErrorNotFound;
  if (h->dev->claimed) return kUsbErrorBusy;
  if (h->dev->kernelDriverBound) {
    if (!h->autoDetach) return kUsbErrorBusy;
    h->dev->kernelDriverBound = false;
    // Remembers that this claim removed the driver, so that releaseInterface binds it again. A
    // driver taken off by detachKernelDriver does not set the flag and stays off.
    h->dev->detachedByClaim = true;
  }
  h->dev->claimed = true;
  return 0;
}

int FakeUsbBus::releaseInterface(UsbHandle* handle, int interface) {
  auto* h = reinterpret_cast<Handle*>(handle);
  if (interface != 0 || !h->dev->claimed) return kUsbErrorNotFound;
  h->dev->claimed = false;
  if (h->autoDetach && h->dev->detachedByClaim) {
    h->dev->kernelDriverBound = true;
    h->dev->detachedByClaim = false;
  }
  return 0;
}

int FakeUsbBus::resetDevice(UsbHandle* handle) {
  ++deviceOf(handle)->resets;
  return 0;
}

int FakeUsbBus::controlTransfer(UsbHandle* handle, uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, uint8_t* data, uint16_t length, unsigned timeoutMs) {
  return deviceOf(handle)->control(requestType, request, value, index, data, length, timeoutMs);
}

int FakeUsbBus::bulkTransfer(UsbHandle* handle, uint8_t endpoint, uint8_t* data, int length, int& transferred,
                             unsigned timeoutMs) {
  FakeUsbDevice* d = deviceOf(handle);
  // Synchronous bulk needs a claimed interface; the device is not asked without one.
  if (!d->claimed) {
    transferred = 0;
    return kUsbErrorIo;
  }
  return d->bulk(endpoint, data, length, transferred, timeoutMs);
}

int FakeUsbBus::getStringDescriptorAscii(UsbHandle* handle, uint8_t index, std::string& text) {
  const auto& strings = deviceOf(handle)->strings;
  auto it = strings.find(index);
  // Index 0 is refused even if the map has it: in USB it holds the language table, not a text.
  if (index == 0 || it == strings.end()) return kUsbErrorInvalidParam;
  text = it->second;
  return static_cast<int>(text.size());
}

}  // namespace mvtest

namespace mvtest {

int FakeUsbBus::getConfiguration(UsbHandle* handle, int& config) {
  config = deviceOf(handle)->configuration;
  return 0;
}

int FakeUsbBus::setConfiguration(UsbHandle* handle, int config) {
  FakeUsbDevice* d = deviceOf(handle);
  // The configuration cannot change under a claimed interface or a bound driver.
  if (d->claimed || d->kernelDriverBound) return kUsbErrorBusy;
  d->configuration = config;
  ++d->configurationsSet;
  return 0;
}

int FakeUsbBus::activeConfigInterfaces(UsbHandle* handle) { return deviceOf(handle)->interfaces; }

int FakeUsbBus::detachKernelDriver(UsbHandle* handle, int interface) {
  FakeUsbDevice* d = deviceOf(handle);
  if (d->kernelDriverQuery != 0) return d->kernelDriverQuery;
  if (interface != 0 || !d->kernelDriverBound) return kUsbErrorNotFound;
  d->kernelDriverBound = false;
  return 0;
}

UsbTransfer* FakeUsbBus::allocTransfer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (allocFails_) return nullptr;
  ++liveTransfers_;
  return new Transfer;
}

void FakeUsbBus::freeTransfer(UsbTransfer* transfer) {
  auto* t = static_cast<Transfer*>(transfer);
  if (!t) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (t->queued) {
    noteLocked("transfer freed while in flight");
    // Taken off the queue before the delete, so dueLocked cannot reach freed memory.
    queue_.erase(std::find(queue_.begin(), queue_.end(), t));
  }
  --liveTransfers_;
  delete t;
}

int FakeUsbBus::submitTransfer(UsbTransfer* transfer) {
  auto* t = static_cast<Transfer*>(transfer);
  std::lock_guard<std::mutex> lock(mutex_);
  if (t->queued) {
    noteLocked("transfer submitted while in flight");
    return kUsbErrorBusy;
  }
  if (!t->handle || !t->callback) {
    noteLocked("transfer submitted without handle or callback");
    return kUsbErrorInvalidParam;
  }
  // After failSubmitsAfter(2) two submits count 2 down to 1 and 0, and the third and later ones
  // return the code. A negative count is left alone and fails none. Misuse is turned away above
  // and uses up no count.
  if (submitsBeforeFailure_ == 0) return submitFailure_;
  if (submitsBeforeFailure_ > 0) --submitsBeforeFailure_;
  t->queued = true;
  // Clears the mark of an earlier cancel; otherwise a reused transfer would complete at once as
  // cancelled.
  t->cancelling = false;
  queue_.push_back(t);
  changed_.notify_all();
  return 0;
}

// Only marks the transfer: the callback still comes from a later handleEvents, so the transfer
// must stay alive until then. A transfer that is not queued, or is already being cancelled, gives
// not found.
int FakeUsbBus::cancelTransfer(UsbTransfer* transfer) {
  auto* t = static_cast<Transfer*>(transfer);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!t->queued || t->cancelling) return kUsbErrorNotFound;
  t->cancelling = true;
  changed_.notify_all();
  return 0;
}

// Needs mutex_ held. Finds the oldest transfer that can complete; one whose device is not ready
// does not hold up those behind it.
FakeUsbBus::Transfer* FakeUsbBus::dueLocked() {
  for (Transfer* t : queue_)
    if (t->cancelling || deviceOf(t->handle)->bulkReady(t->endpoint)) return t;
  return nullptr;
}

int FakeUsbBus::handleEvents(UsbContext* ctx, int timeoutUs) {
  // Collects the batch so that the callbacks run after the lock is released; they may submit
  // again, which takes the same mutex.
  std::vector<Transfer*> done;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ctx) noteLocked("events handled without a context");
    if (eventsFailure_ != 0) return eventsFailure_;
    // When the time runs out with nothing due, the loop below finds no transfer and the call
    // returns 0.
    changed_.wait_for(lock, std::chrono::microseconds(timeoutUs),
                      [&] { return eventsFailure_ != 0 || dueLocked() != nullptr; });
    if (eventsFailure_ != 0) return eventsFailure_;
    // Everything due now completes in this call; what the callbacks submit
    // again waits for the next one.
    while (Transfer* t = dueLocked()) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), t));
      // Cleared before the callback, or submitting the same transfer again from there would count
      // as a fault.
      t->queued = false;
      t->actualLength = 0;
      // A cancel wins over waiting data: bulk is not called and the length stays 0.
      if (t->cancelling) {
        t->status = kUsbTransferCancelled;
        ++cancelled_;
      } else {
        int moved = 0;
        int r = deviceOf(t->handle)->bulk(t->endpoint, t->buffer, t->length, moved, 0);
        // Kept whatever the result, so bytes moved before an error are still reported.
        t->actualLength = moved;
        t->status = r == 0                    ? kUsbTransferCompleted
                    : r == kUsbErrorTimeout   ? kUsbTransferTimedOut
                    : r == kUsbErrorPipe      ? kUsbTransferStall
                    : r == kUsbErrorNoDevice  ? kUsbTransferNoDevice
                    : r == kUsbErrorOverflow  ? kUsbTransferOverflow
                                              : kUsbTransferError;
      }
      // Counted before any callback of the batch runs: with three transfers due, the first
      // callback already sees all three.
      ++completions_;
      done.push_back(t);
    }
  }
  // A callback must not free another transfer of this batch, since the loop still has to call it.
  for (Transfer* t : done) t->callback(t);
  return 0;
}

void FakeUsbBus::failAllocs(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  allocFails_ = on;
}

void FakeUsbBus::failSubmitsAfter(int n, int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  submitsBeforeFailure_ = n;
  submitFailure_ = code;
}

void FakeUsbBus::failEvents(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  eventsFailure_ = code;
  // Ends a wait in progress at once with the code. The queue is untouched, so its transfers can
  // complete after failEvents(0).
  changed_.notify_all();
}

int FakeUsbBus::liveTransfers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return liveTransfers_;
}

void FakeUsbBus::wake() {
  // Taking the lock keeps the wake-up from falling between handleEvents' readiness check and its
  // wait, where it would be lost.
  std::lock_guard<std::mutex> lock(mutex_);
  changed_.notify_all();
}

int FakeUsbBus::inFlight() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A transfer leaves this count when handleEvents takes it off the queue, shortly before its
  // callback runs.
  return static_cast<int>(queue_.size());
}

std::vector<std::string> FakeUsbBus::faults() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so the caller can read it while a stream adds more.
  return faults_;
}

int FakeUsbBus::completions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return completions_;
}

int FakeUsbBus::cancelledCompletions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

// The caller must hold mutex_; locking it here again would deadlock.
void FakeUsbBus::noteLocked(std::string fault) { faults_.push_back(std::move(fault)); }

std::string FakeUsbBus::errorText(int code) { return "fake USB error " + std::to_string(code); }

}  // namespace mvtest
