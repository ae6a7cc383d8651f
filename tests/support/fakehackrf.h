#pragma once
// A simulated HackRF One on the fake USB bus: its vendor control requests
// (transceiver mode, sample rate, baseband filter, frequency, gains,
// amplifier, antenna power, hardware sync, clock output, board id, version
// text, part id and serial), its string descriptors and USB API version, and
// its bulk streams: counting bytes out of endpoint 0x81 while in RX mode,
// bytes taken in at endpoint 0x02 while in TX mode. Every control request is
// recorded in order.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fakeusb.h"

namespace mvtest {

struct FakeHackrfRequest {
  uint8_t requestType;
  uint8_t request;
  uint16_t value;
  uint16_t index;
  std::vector<uint8_t> data;  // OUT: the bytes sent; IN: the bytes answered
  bool operator==(const FakeHackrfRequest&) const = default;
};
void PrintTo(const FakeHackrfRequest& r, std::ostream* os);

class FakeHackrf final : public FakeUsbDevice {
 public:
  struct Board {
    uint16_t productId = 0x6089;
    std::string serial = "0000000000000000457863c82b2a3a5f";
    uint8_t boardId = 2;
    uint16_t usbApi = 0x0102;
    std::string version = "2024.02.1";
    uint32_t partId[2] = {0xa000cb3c, 0x00574f44};
    uint32_t serialNo[4] = {0x00000000, 0x00000000, 0x457863c8, 0x2b2a3a5f};
  };
  explicit FakeHackrf(Board board);

  int control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
              unsigned timeoutMs) override;
  int bulk(uint8_t endpoint, uint8_t* data, int length, int& transferred, unsigned timeoutMs) override;
  bool bulkReady(uint8_t endpoint) override;

  // The control requests so far.
  std::vector<FakeHackrfRequest> requests;
  void clearRequests() { requests.clear(); }

  // What the requests set.
  uint16_t transceiverMode = 0;  // 0 off, 1 RX, 2 TX
  uint32_t sampleClockHz = 0;
  uint32_t sampleDivider = 0;
  uint32_t filterHz = 0;
  uint32_t freqMhz = 0;
  uint32_t freqRestHz = 0;
  int amp = -1, antenna = -1, lna = -1, vga = -1, txVga = -1, hwSync = -1, clkOut = -1;

  // Control behaviour.
  bool unresponsive = false;       // control requests get no answer (a time-out)
  bool askedWithoutTimeout = false;  // a request came with no time-out while unresponsive
  std::set<uint8_t> stalling;      // requests answered with a stall

  // Streams, safe while the event thread runs.
  // After n more transfers the device stays silent (n < 0: no limit).
  void allowTransfers(long n);
  // The next completed transfer fails with this libusb code.
  void failNextTransfer(int code);
  uint64_t rxBytes();
  uint64_t txBytes();
  // What the board receives: fills each RX transfer (set before streaming);
  // without it the bytes count on from transfer to transfer.
  std::function<void(uint8_t* data, int length)> rxSource;
  // The first bytes taken in at the TX endpoint (up to txKeep).
  std::vector<uint8_t> txKept();
  size_t txKeep = 1 << 20;

 private:
  bool streamsOn(uint8_t endpoint) const;

  Board board_;
  std::mutex streamMutex_;
  long allowed_ = -1;
  int nextFailure_ = 0;
  uint64_t rxBytes_ = 0;
  uint64_t txBytes_ = 0;
  std::vector<uint8_t> txKept_;
};

}  // namespace mvtest
