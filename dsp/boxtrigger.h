#pragma once
// The controller box's level-trigger commands as bytes on its serial port.
// Disarm is the command 134; arming is the command 136, the source (0 line,
// 1 external) and the level in two bytes. Firmware 50 and later splits the
// level at 256 and follows every command byte with its trailer 0xA4; older
// firmware splits it at 128 and has no trailer. The window thread and the
// processor's worker send the same bytes.
#include <cstdint>
#include <vector>

namespace boxtrigger {

constexpr uint8_t kDisarm = 134;
constexpr uint8_t kArm = 136;
constexpr uint8_t kTrailer = 0xA4;
constexpr int kTrailerFirmware = 50;

std::vector<uint8_t> disarmBytes(int firmware);
// level: 0..2046 (rising edge below 1024, falling edge at level - 1024).
std::vector<uint8_t> armBytes(bool external, int level, int firmware);

}  // namespace boxtrigger
