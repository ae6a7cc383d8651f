#pragma once
#include <cstddef>
#include <cstdint>

// Standard reflected CRC-32 (ISO-HDLC / IEEE 802.3 / zlib), used to check
// and fill the payload CRC of remote-command frames.
class kdcrc32 {
 public:
  kdcrc32() = default;
  ~kdcrc32() = default;
  static uint32_t crc32Compute(const void* data, std::size_t length);
};
