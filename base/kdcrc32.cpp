#include "kdcrc32.h"

#include <zlib.h>

#include <algorithm>

// zlib's CRC-32 is the same checksum, computed several bytes at a time: a
// megabyte push is stamped about ten times faster than byte by byte.
uint32_t kdcrc32::crc32Compute(const void* data, std::size_t length) {
  const auto* p = static_cast<const Bytef*>(data);
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib counts in z_size_t; taken in pieces so no length is ever cut.
  while (length > 0) {
    const std::size_t piece = std::min<std::size_t>(length, std::size_t(1) << 30);
    crc = crc32_z(crc, p, static_cast<z_size_t>(piece));
    p += piece;
    length -= piece;
  }
  return static_cast<uint32_t>(crc);
}
