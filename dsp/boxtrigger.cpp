#include "dsp/boxtrigger.h"

namespace boxtrigger {

namespace {

void command(std::vector<uint8_t>& out, uint8_t b, int firmware) {
  out.push_back(b);
  if (firmware >= kTrailerFirmware) out.push_back(kTrailer);
}

}  // namespace

std::vector<uint8_t> disarmBytes(int firmware) {
  std::vector<uint8_t> out;
  command(out, kDisarm, firmware);
  return out;
}

std::vector<uint8_t> armBytes(bool external, int level, int firmware) {
  // A level outside the box's range would wrap in the high byte.
  if (level < 0) level = 0;
  if (level > 2046) level = 2046;
  std::vector<uint8_t> out;
  command(out, kArm, firmware);
  out.push_back(external ? 1 : 0);
  if (firmware >= kTrailerFirmware) {
    out.push_back(static_cast<uint8_t>(level & 0xFF));
    out.push_back(static_cast<uint8_t>(level / 256));
  } else {
    out.push_back(static_cast<uint8_t>(level % 128));
    out.push_back(static_cast<uint8_t>(level / 128));
  }
  return out;
}

}  // namespace boxtrigger
