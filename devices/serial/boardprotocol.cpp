/*
 * Builds the byte strings the boards expect by appending to a caller's buffer, and unpacks their
 * fixed-length value replies. No state is kept: the firmware number comes with each encoding call
 * that depends on it, and parameters must be appended in wire order after the command.
 */
#include "devices/serial/boardprotocol.h"

namespace board {

void appendCommand(Bytes& out, uint8_t cmd, int firmware) {
  out.push_back(cmd);
  if (hasSuffix(firmware)) out.push_back(kSuffix);
}

void appendTwoByte(Bytes& out, int value, int firmware) {
  const int base = hasSuffix(firmware) ? 256 : 128;
  // 4095 goes out as 0xFF 0x0F from firmware 50 (15 * 256 + 255) and as 0x7F 0x1F before it (31 *
  // 128 + 127).
  const int high = value / base;  // truncated toward zero
  out.push_back(static_cast<uint8_t>((value - high * base) & 0xFF));
  out.push_back(static_cast<uint8_t>(high & 0xFF));
}

void appendFourByte(Bytes& out, uint32_t v, int firmware) {
  if (hasSuffix(firmware)) {
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  } else {
    out.push_back(static_cast<uint8_t>((v >> 14) & 0x7F));
    out.push_back(static_cast<uint8_t>(v >> 21));
    out.push_back(static_cast<uint8_t>(v & 0x7F));
    out.push_back(static_cast<uint8_t>((v >> 7) & 0x7F));
  }
}

void appendLowHigh(Bytes& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value / 256) & 0xFF));
}

Bytes command(uint8_t cmd, int firmware) {
  Bytes out;
  appendCommand(out, cmd, firmware);
  return out;
}

bool decodeVoltage(const uint8_t* r, int& value) {
  if (r[0] != kDataHeader) return false;
  value = r[1] * 128 + r[2];
  return true;
}

bool decodeValue32(const uint8_t* r, uint32_t& value) {
  if (r[0] != kDataHeader) return false;
  // The reply 0x87 0x34 0x12 0x78 0x56 gives 0x12345678.
  value = (uint32_t{r[2]} << 24) | (uint32_t{r[1]} << 16) | (uint32_t{r[4]} << 8) | uint32_t{r[3]};
  return true;
}

}  // namespace board
