#pragma once
// A fake SDRplay API library, built under the real soname and loaded by the
// driver the same way as the real one. Tests set up the attached units and
// refusals, read back every update with the parameters it carried, and play
// stream packets into the callback the driver registered.
#include <cstdint>
#include <string>
#include <vector>

#include "devices/sdrplay/sdrplayapi.h"

namespace fakesdrplay {

struct UpdateCall {
  int32_t tuner, reason, reason2;
  sdrplayapi::DeviceParams device;     // as they were at the call
  sdrplayapi::ChannelParams channel;   // the selected tuner's channel
};

struct Counts {
  int lock = 0, unlock = 0, select = 0, release = 0, init = 0, uninit = 0, debugLevel = 0, getDevices = 0;
};

// Back to no units, no refusals, nothing recorded.
void reset();
void addUnit(const std::string& serial, uint8_t hwVer, int32_t tuner = 1);
// The next `times` calls of that name fail with err (e.g. "GetDevices",
// "SelectDevice", "GetDeviceParams", "Init", "Uninit").
void failCall(const std::string& name, int err, int times = 1);
// The next `times` updates for that reason fail with err.
void failUpdate(int32_t reason, int err, int times = 1);
// GetDeviceParams answers a null record (or a record without channel A).
void nullParams(bool record, bool channelA);
// Updates for that reason report their change through the stream callback,
// on another thread, before they return (as the library's thread may).
void reportDuringUpdate(int32_t reason);
std::vector<UpdateCall> updates();
Counts counts();
// The selected unit's live parameters.
sdrplayapi::DeviceParams deviceParams();
sdrplayapi::ChannelParams channelParams(int tuner = 1);
// Calls the registered stream callback of tuner A with n samples; values
// from the given start counting up. False when no stream runs.
bool stream(int32_t n, int16_t firstI, int16_t q, bool tunerChanged = false, bool rateChanged = false);
bool streaming();

}  // namespace fakesdrplay
