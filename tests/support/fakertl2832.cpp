/*
 * Answers control and bulk transfers from in-memory register files. A control transfer takes the
 * mutex, picks its target from the index's high byte, offers a write to failWrite, records it in
 * ops and then applies it. Tuner traffic goes on to the I²C helpers, which answer only while bit 3
 * of demodulator page 1, register 0x01 is set, so that write has to come first. The bulk stream
 * reads the same USB registers to learn whether its FIFO is held.
 */
#include "fakertl2832.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace mvtest {

namespace {

// Moves bit i to bit 7 - i: 0x96 becomes 0x69, 0x40 becomes 0x02.
uint8_t bitReverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r = static_cast<uint8_t>(r | (0x80 >> i));
  return r;
}

}  // namespace

void PrintTo(const FakeRtlOp& op, std::ostream* os) {
  // Indexed by op.kind, so the order must match the Kind enum.
  static const char* const kinds[] = {"U", "S", "D", "I2C write", "I2C read"};
  *os << kinds[op.kind];
  if (op.kind == FakeRtlOp::Demod) *os << static_cast<int>(op.page);
  *os << " 0x" << std::hex << op.addr << " [";
  // Without the cast a uint8_t would print as a character.
  for (size_t i = 0; i < op.data.size(); ++i) *os << (i ? " " : "") << static_cast<int>(op.data[i]);
  *os << "]" << std::dec;
}

FakeRtl2832::FakeRtl2832(Board board) : board_(std::move(board)) {
  descriptor = {0x0bda, board_.productId, 1, 2, 3};
  strings = {{1, board_.manufacturer}, {2, board_.product}, {3, board_.serial}};
  bool v4 = board_.manufacturer == "RTLSDRBlog" && board_.product == "Blog V4";
  // An R828D runs on 16 MHz unless both strings mark the board as a V4; every other case gets 28.8
  // MHz.
  r82xxXtal = board_.tuner == FakeTuner::R828D && !v4 ? 16'000'000 : 28'800'000;
  if (board_.tuner == FakeTuner::E4000) tunerRegs_[0x02] = 0x40;  // chip id
}

int FakeRtl2832::tunerAddr() const {
  switch (board_.tuner) {
    case FakeTuner::E4000: return 0xc8;
    case FakeTuner::R820T: return 0x34;
    case FakeTuner::R828D: return 0x74;
    case FakeTuner::None: break;
  }
  // No uint8_t address equals -1, so without a tuner each I²C transfer ends in a pipe error.
  return -1;
}

std::vector<FakeRtlOp> FakeRtl2832::i2cWrites() const {
  std::vector<FakeRtlOp> out;
  for (const FakeRtlOp& op : ops)
    if (op.kind == FakeRtlOp::I2cWrite) out.push_back(op);
  return out;
}

int FakeRtl2832::i2cWrite(uint8_t addr, const uint8_t* data, int len) {
  // The tuner answers only through the open repeater, and only at its address.
  if (!repeaterOn() || addr != tunerAddr() || len < 1) return kUsbErrorPipe;
  // The RTL2832U moves at most 8 bytes in one I²C message to the R82xx.
  if (board_.tuner != FakeTuner::E4000 && len > 8) return kUsbErrorPipe;
  // The first byte sets the register pointer, which wraps after 0xff. A one-byte write only moves
  // the pointer, which is how an E4000 read is aimed.
  tunerPtr_ = data[0];
  for (int i = 1; i < len; ++i) tunerRegs_[tunerPtr_++] = data[i];
  return len;
}

int FakeRtl2832::i2cRead(uint8_t addr, uint8_t* data, int len) {
  if (!repeaterOn() || addr != tunerAddr()) return kUsbErrorPipe;
  if (board_.tuner == FakeTuner::E4000) {
    for (int i = 0; i < len; ++i) {
      uint8_t v = tunerRegs_[tunerPtr_];
      // Bit 0 of this register follows pllLocks, whatever was written there.
      if (tunerPtr_ == 0x07) v = static_cast<uint8_t>((v & ~1) | (pllLocks ? 1 : 0));
      data[i] = v;
      ++tunerPtr_;
    }
    return len;
  }
  // The R82xx always reads its status from register 0, bit-reversed on the wire.
  double lo = r82xxLoHz();
  bool locked = pllLocks && lo > 0;
  int fineTune = board_.tuner == FakeTuner::R828D ? 1 : 2;
  // With r82xxCalCode 5 an R820T's last byte is 0x25, sent as 0xa4.
  const uint8_t status[5] = {0x96, 0x00, static_cast<uint8_t>(locked ? 0x40 : 0x00), 0x00,
                             static_cast<uint8_t>((fineTune << 4) | (r82xxCalCode & 0x0f))};
  for (int i = 0; i < len; ++i) data[i] = bitReverse(i < 5 ? status[i] : 0);
  return len;
}

double FakeRtl2832::r82xxLoHz() const {
  uint8_t r10 = tunerRegs_[0x10], r12 = tunerRegs_[0x12], r14 = tunerRegs_[0x14];
  // For example r14 = 0x45 gives 4 * 5 + 1 + 13 = 34. With sdm 0x8000 and 28.8 MHz the VCO is 57.6
  // MHz * 34.5 = 1987.2 MHz, and divNum 2 divides it by 8 to 248.4 MHz.
  int nint = 4 * (r14 & 0x3f) + (r14 >> 6) + 13;
  int sdm = (r12 & 0x08) ? 0 : (tunerRegs_[0x16] << 8) | tunerRegs_[0x15];
  double vco = 2.0 * r82xxXtal * (nint + sdm / 65536.0);
  // Outside this range the result is 0, which i2cRead reports as unlocked; registers still at zero
  // end here too.
  if (vco < 1.77e9 || vco >= 3.54e9) return 0;
  int divNum = r10 >> 5;
  return vco / (2 << divNum);
}

int FakeRtl2832::control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                         uint16_t length, unsigned) {
  std::lock_guard<std::mutex> lock(mutex);
  if (request != 0 || (requestType != 0x40 && requestType != 0xc0)) return kUsbErrorPipe;
  bool write = requestType == 0x40;
  int block = index >> 8;
  std::vector<uint8_t> bytes(data, data + length);

  if (block == 0) {  // demodulator: page in the index, register in the value's high byte
    if ((value & 0xff) != 0x20) return kUsbErrorPipe;
    // Value 0x1520 with index 0x0011 means page 1, register 0x15; the mask drops bit 4.
    int page = index & 0x0f;
    int addr = value >> 8;
    if (write) {
      FakeRtlOp op{FakeRtlOp::Demod, static_cast<uint16_t>(addr), static_cast<uint8_t>(page), bytes};
      // Asked before anything is recorded or stored, so a failed write leaves no trace. It runs
      // with the mutex held and must not lock it again.
      if (failWrite && failWrite(op)) return kUsbErrorPipe;
      ops.push_back(op);
      for (int i = 0; i < length; ++i) demod_[page][(addr + i) & 0xff] = data[i];
    } else {
      for (int i = 0; i < length; ++i) data[i] = demod_[page][(addr + i) & 0xff];
    }
    return length;
  }
  if (block == 1 || block == 2) {
    std::vector<uint8_t>& file = block == 1 ? usb_ : sys_;
    if (write) {
      FakeRtlOp op{block == 1 ? FakeRtlOp::Usb : FakeRtlOp::Sys, value, 0, bytes};
      if (failWrite && failWrite(op)) return kUsbErrorPipe;
      ops.push_back(op);
      for (int i = 0; i < length; ++i) file[(value + i) & 0xffff] = data[i];
      // A FIFO reset restarts the stream.
      if (block == 1 && value == 0x2148 && length == 2 && (data[0] & 0x10)) streamPos_ = 0;
    } else {
      for (int i = 0; i < length; ++i) data[i] = file[(value + i) & 0xffff];
    }
    return length;
  }
  if (block == 6) {
    auto addr = static_cast<uint8_t>(value & 0xff);
    if (write) {
      FakeRtlOp op{FakeRtlOp::I2cWrite, addr, 0, bytes};
      if (failWrite && failWrite(op)) return kUsbErrorPipe;
      // Recorded before the tuner decides, so a write refused behind a closed repeater still
      // appears in ops.
      ops.push_back(op);
      return i2cWrite(addr, data, length);
    }
    int r = i2cRead(addr, data, length);
    ops.push_back({FakeRtlOp::I2cRead, addr, 0, r > 0 ? std::vector<uint8_t>(data, data + r) : bytes});
    return r;
  }
  return kUsbErrorPipe;
}

int FakeRtl2832::bulk(uint8_t endpoint, uint8_t* data, int length, int& transferred, unsigned timeoutMs) {
  std::lock_guard<std::mutex> lock(mutex);
  transferred = 0;
  lastBulkTimeoutMs = timeoutMs;
  if (endpoint != 0x81) return kUsbErrorPipe;
  // Endpoint A stays silent while its FIFO is held in reset.
  bool held = usb_[0x2148] || usb_[0x2149];
  if (stalled || held) return kUsbErrorTimeout;
  if (samples) {
    samples(data, length);
  } else {
    // The pattern runs on across reads: after 300 bytes the next read starts at 44.
    for (int i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(streamPos_ + i);
  }
  streamPos_ += static_cast<uint64_t>(length);
  transferred = length;
  return 0;
}

}  // namespace mvtest
