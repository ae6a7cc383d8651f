#pragma once
// Little-endian fields of the binary files the program writes and reads
// (scan, calibration, folding files): values are copied byte by byte, so a
// field may sit at any offset.
#include <algorithm>
#include <bit>
#include <cstring>

namespace lebytes {

template <class T>
void put(char* dst, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
  std::memcpy(dst, b, sizeof(T));
}

template <class T>
T get(const char* src) {
  char b[sizeof(T)];
  std::memcpy(b, src, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + sizeof(T));
  T v;
  std::memcpy(&v, b, sizeof(T));
  return v;
}

}  // namespace lebytes
