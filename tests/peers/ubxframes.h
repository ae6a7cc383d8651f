#pragma once
// UBX frames as a u-blox receiver sends them: the navigation messages the
// GPS reader takes (NAV-PVT, NAV-DOP, NAV-CLOCK) built from the values of
// one fix, with their Fletcher checksums.
#include <cstdint>
#include <string>
#include <vector>

namespace mvtest {

// A UBX frame with its checksum (bad: the second checksum byte spoilt).
inline std::string ubx(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload, bool bad = false) {
  std::string body = {static_cast<char>(cls), static_cast<char>(id), static_cast<char>(payload.size() & 0xFF),
                      static_cast<char>(payload.size() >> 8)};
  for (uint8_t b : payload) body += static_cast<char>(b);
  uint8_t a = 0, c = 0;
  for (char ch : body) {
    a = static_cast<uint8_t>(a + static_cast<uint8_t>(ch));
    c = static_cast<uint8_t>(c + a);
  }
  if (bad) c = static_cast<uint8_t>(c + 1);
  return "\xB5\x62" + body + static_cast<char>(a) + static_cast<char>(c);
}

inline void putLE(std::vector<uint8_t>& p, size_t at, int64_t v, int n) {
  for (int i = 0; i < n; ++i) p[at + size_t(i)] = static_cast<uint8_t>(uint64_t(v) >> (8 * i));
}

// What one set of messages carries.
struct UbxFix {
  int year, month, day, hour, minute, second;
  bool fixOk;
  int numSV;
  int32_t lon, lat, hMSL;  // 1e-7 degree, mm
  int tDOP;                // 0.01
  int32_t clkD;            // ns/s
};

inline std::string navPvt(const UbxFix& f, size_t payload = 84, bool bad = false) {
  std::vector<uint8_t> p(payload, 0);
  putLE(p, 4, f.year, 2);
  p[6] = uint8_t(f.month);
  p[7] = uint8_t(f.day);
  p[8] = uint8_t(f.hour);
  p[9] = uint8_t(f.minute);
  p[10] = uint8_t(f.second);
  p[21] = f.fixOk ? 0x01 : 0x00;
  p[23] = uint8_t(f.numSV);
  putLE(p, 24, f.lon, 4);
  putLE(p, 28, f.lat, 4);
  putLE(p, 36, f.hMSL, 4);
  return ubx(0x01, 0x07, p, bad);
}
inline std::string navDop(const UbxFix& f) {
  std::vector<uint8_t> p(18, 0);
  putLE(p, 8, f.tDOP, 2);
  return ubx(0x01, 0x04, p);
}
inline std::string navClock(const UbxFix& f) {
  std::vector<uint8_t> p(20, 0);
  putLE(p, 8, f.clkD, 4);
  return ubx(0x01, 0x22, p);
}
// One set in the order the reader takes it.
inline std::string navSet(const UbxFix& f) { return navPvt(f) + navDop(f) + navClock(f); }

}  // namespace mvtest
