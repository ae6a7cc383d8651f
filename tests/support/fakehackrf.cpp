/*
 * Answers control requests from the board description and keeps what they set in plain fields,
 * while the bulk side produces or swallows stream bytes. The two halves meet in transceiverMode:
 * request 1 sets it under streamMutex_ and wakes the bus, and streamsOn then decides which
 * endpoint moves data. Transfer allowance, planned failure and byte counts share that mutex, so a
 * test may change or read them during streaming.
 */
#include "fakehackrf.h"

#include <algorithm>
#include <ostream>

namespace mvtest {

namespace {

uint32_t le32(const uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
  // fit after << 24.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint8_t kOut = 0x40;
constexpr uint8_t kIn = 0xc0;

}  // namespace

// Bytes are cast to int so that the stream prints numbers, not characters.
void PrintTo(const FakeHackrfRequest& r, std::ostream* os) {
  *os << (r.requestType == kIn ? "IN " : "OUT ") << static_cast<int>(r.request) << " value " << r.value << " index "
      << r.index << " [";
  for (size_t i = 0; i < r.data.size(); ++i) *os << (i ? " " : "") << static_cast<int>(r.data[i]);
  *os << "]";
}

FakeHackrf::FakeHackrf(Board board) : board_(std::move(board)) {
  // Read from board_, because the parameter has been moved from. The 1, 2 and 3 are the keys of
  // the strings set below.
  descriptor = {0x1d50, board_.productId, 1, 2, 3, board_.usbApi};
  strings = {{1, "Great Scott Gadgets"}, {2, "HackRF One"}, {3, board_.serial}};
}

int FakeHackrf::control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                        uint16_t length, unsigned timeoutMs) {
  // Comes first, so an unresponsive board neither records the request nor changes state. It
  // returns at once instead of sitting out timeoutMs.
  if (unresponsive) {
    // A real board that never answers holds a request without time-out for ever.
    if (timeoutMs == 0) askedWithoutTimeout = true;
    return kUsbErrorTimeout;
  }
  FakeHackrfRequest rec{requestType, request, value, index, {}};
  // Cuts the answer to the length the host asked for and records just the bytes delivered; the
  // return value is that count.
  auto answer = [&](std::vector<uint8_t> bytes) {
    const size_t n = std::min<size_t>(bytes.size(), length);
    std::copy_n(bytes.begin(), n, data);
    bytes.resize(n);
    rec.data = bytes;
    requests.push_back(rec);
    return static_cast<int>(n);
  };
  // Stalled requests return before anything is recorded, as do refused ones further down.
  if (stalling.count(request) || (requestType != kOut && requestType != kIn)) return kUsbErrorPipe;
  const bool out = requestType == kOut;
  if (out) rec.data.assign(data, data + length);

  if (out) {
    switch (request) {
      case 1:
        if (value > 2) return kUsbErrorPipe;
        {
          std::lock_guard<std::mutex> lock(streamMutex_);
          transceiverMode = value;
        }
        wakeBus();
        break;
      case 6:
        if (length != 8) return kUsbErrorPipe;
        sampleClockHz = le32(data);
        sampleDivider = le32(data + 4);
        break;
      // The width is split over two 16-bit fields: 1750000 arrives as value 46064 and index 26,
      // since 26 * 65536 + 46064 = 1750000.
      case 7: filterHz = value | static_cast<uint32_t>(index) << 16; break;
      case 16:
        if (length != 8) return kUsbErrorPipe;
        freqMhz = le32(data);
        freqRestHz = le32(data + 4);
        break;
      case 17: amp = value; break;
      case 23: antenna = value; break;
      case 29:
        // Depends on the board's API version: the default 0x0102 accepts this request but stalls
        // request 32, which needs 0x0103.
        if (board_.usbApi < 0x0102) return kUsbErrorPipe;
        hwSync = value;
        break;
      case 32:
        if (board_.usbApi < 0x0103) return kUsbErrorPipe;
        clkOut = value;
        break;
      default: return kUsbErrorPipe;
    }
    requests.push_back(rec);
    return length;
  }

  switch (request) {
    case 14: return answer({board_.boardId});
    case 15: return answer(std::vector<uint8_t>(board_.version.begin(), board_.version.end()));
    case 18: {
      std::vector<uint8_t> b(24);
      for (int i = 0; i < 2; ++i) putLe32(&b[4 * i], board_.partId[i]);
      for (int i = 0; i < 4; ++i) putLe32(&b[8 + 4 * i], board_.serialNo[i]);
      return answer(b);
    }
    // Gains: the firmware answers 1 when it took the value, 0 when not.
    case 19: {
      // 16 is taken and answered with 1; 12 is not a multiple of 8, so lna keeps its value and the
      // answer is 0. Both are recorded.
      const bool ok = index <= 40 && index % 8 == 0;
      if (ok) lna = index;
      return answer({static_cast<uint8_t>(ok)});
    }
    case 20: {
      const bool ok = index <= 62 && index % 2 == 0;
      if (ok) vga = index;
      return answer({static_cast<uint8_t>(ok)});
    }
    case 21: {
      const bool ok = index <= 47;
      if (ok) txVga = index;
      return answer({static_cast<uint8_t>(ok)});
    }
    default: return kUsbErrorPipe;
  }
}

// Takes no lock itself: bulk and bulkReady call it with streamMutex_ already held.
bool FakeHackrf::streamsOn(uint8_t endpoint) const {
  return (endpoint == 0x81 && transceiverMode == 1) || (endpoint == 0x02 && transceiverMode == 2);
}

bool FakeHackrf::bulkReady(uint8_t endpoint) {
  std::lock_guard<std::mutex> lock(streamMutex_);
  return streamsOn(endpoint) && allowed_ != 0;
}

int FakeHackrf::bulk(uint8_t endpoint, uint8_t* data, int length, int& transferred, unsigned) {
  std::lock_guard<std::mutex> lock(streamMutex_);
  transferred = 0;
  if (!streamsOn(endpoint) || allowed_ == 0) return kUsbErrorTimeout;
  // A negative allowance is never counted down, which makes it unlimited. A planned failure below
  // also uses up one transfer.
  if (allowed_ > 0) --allowed_;
  if (nextFailure_ != 0) {
    const int r = nextFailure_;
    nextFailure_ = 0;
    return r;
  }
  const auto n = static_cast<size_t>(length);
  if (endpoint == 0x81) {
    // Runs with streamMutex_ held, so rxSource must not call rxBytes, allowTransfers or other
    // methods that lock it.
    if (rxSource)
      rxSource(data, length);
    else
      for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(rxBytes_ + i);
    rxBytes_ += n;
  } else {
    // The inner min stops the unsigned subtraction from wrapping if txKeep was lowered below what
    // is held. With txKeep 10 and 8 bytes held, a transfer of 5 keeps 2, yet txBytes_ grows by 5.
    const size_t keep = std::min(n, txKeep - std::min(txKeep, txKept_.size()));
    txKept_.insert(txKept_.end(), data, data + keep);
    txBytes_ += n;
  }
  transferred = length;
  return 0;
}

void FakeHackrf::allowTransfers(long n) {
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    allowed_ = n;
  }
  // Called after the lock is released, so a thread it wakes can enter bulkReady without waiting
  // for this one.
  wakeBus();
}

void FakeHackrf::failNextTransfer(int code) {
  std::lock_guard<std::mutex> lock(streamMutex_);
  nextFailure_ = code;
}

uint64_t FakeHackrf::rxBytes() {
  std::lock_guard<std::mutex> lock(streamMutex_);
  return rxBytes_;
}

uint64_t FakeHackrf::txBytes() {
  std::lock_guard<std::mutex> lock(streamMutex_);
  return txBytes_;
}

std::vector<uint8_t> FakeHackrf::txKept() {
  std::lock_guard<std::mutex> lock(streamMutex_);
  return txKept_;
}

}  // namespace mvtest
