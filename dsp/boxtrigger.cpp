#include "dsp/boxtrigger.h"

#include "devices/serial/boardprotocol.h"

namespace boxtrigger {

std::vector<uint8_t> disarmBytes(int firmware) { return board::command(kDisarm, firmware); }

std::vector<uint8_t> armBytes(bool external, int level, int firmware) {
  // A level outside the box's range would wrap in the high byte.
  if (level < 0) level = 0;
  if (level > 2046) level = 2046;
  std::vector<uint8_t> out = board::command(kArm, firmware);
  out.push_back(external ? 1 : 0);
  board::appendTwoByte(out, level, firmware);
  return out;
}

}  // namespace boxtrigger
