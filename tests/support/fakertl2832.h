#pragma once
// A simulated RTL2832U dongle on the fake USB bus: the demodulator's register
// pages, the USB and system blocks, the I²C bus behind the repeater with an
// E4000 or R820T/R828D register map, and a bulk sample stream on endpoint
// 0x81. Every write and I²C transfer is recorded in order.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "fakeusb.h"

namespace mvtest {

enum class FakeTuner { None, E4000, R820T, R828D };

struct FakeRtlOp {
  enum Kind { Usb, Sys, Demod, I2cWrite, I2cRead } kind;
  uint16_t addr;  // register address; the I²C address for I²C transfers
  uint8_t page;   // demodulator page
  std::vector<uint8_t> data;  // bytes written (I²C: register byte first); I²C read: the bytes returned
  bool operator==(const FakeRtlOp&) const = default;
};
void PrintTo(const FakeRtlOp& op, std::ostream* os);

class FakeRtl2832 final : public FakeUsbDevice {
 public:
  struct Board {
    FakeTuner tuner = FakeTuner::R820T;
    uint16_t productId = 0x2838;
    std::string manufacturer = "Realtek";
    std::string product = "RTL2838UHIDIR";
    std::string serial = "00000001";
  };
  explicit FakeRtl2832(Board board);

  int control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
              unsigned timeoutMs) override;
  int bulk(uint8_t endpoint, uint8_t* data, int length, int& transferred, unsigned timeoutMs) override;

  // Register files.
  uint8_t demod(int page, int addr) const { return demod_[page & 0x0f][addr & 0xff]; }
  uint8_t sys(uint16_t addr) const { return sys_[addr]; }
  uint8_t usb(uint16_t addr) const { return usb_[addr]; }
  bool gpio(int pin) const { return (sys_[0x3001] >> pin) & 1; }
  bool repeaterOn() const { return demod_[1][0x01] & 0x08; }
  // The tuner's registers as last written.
  uint8_t tunerReg(int reg) const { return tunerRegs_[reg & 0xff]; }
  // The R82xx LO the PLL registers program (0 when they program none).
  double r82xxLoHz() const;

  // Recorded writes and I²C transfers, and helpers to pick from them.
  std::vector<FakeRtlOp> ops;
  std::vector<FakeRtlOp> i2cWrites() const;
  void clearOps() { ops.clear(); }

  // Behaviour.
  bool pllLocks = true;          // the tuner's PLL reports lock
  uint8_t r82xxCalCode = 0x05;   // the IF filter calibration result
  uint32_t r82xxXtal;            // the crystal the R82xx runs on
  bool stalled = false;          // bulk reads deliver nothing
  unsigned lastBulkTimeoutMs = 0;
  // Fills a bulk read; the default counts bytes from the last FIFO reset.
  std::function<void(uint8_t*, int)> samples;
  // A control write for which this answers true fails (pipe error).
  std::function<bool(const FakeRtlOp&)> failWrite;
  mutable std::mutex mutex;

 private:
  int tunerAddr() const;
  int i2cWrite(uint8_t addr, const uint8_t* data, int len);
  int i2cRead(uint8_t addr, uint8_t* data, int len);

  Board board_;
  uint8_t demod_[16][256] = {};
  std::vector<uint8_t> usb_ = std::vector<uint8_t>(0x10000, 0);
  std::vector<uint8_t> sys_ = std::vector<uint8_t>(0x10000, 0);
  uint8_t tunerRegs_[256] = {};
  uint8_t tunerPtr_ = 0;
  uint64_t streamPos_ = 0;
};

}  // namespace mvtest
