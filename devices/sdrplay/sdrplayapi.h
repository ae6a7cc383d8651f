#pragma once
// The SDRplay API as this program calls it. The library is loaded on first
// use by its soname; only the calls and the record fields the driver uses are
// declared, at the places the library keeps them (each record's unused bytes
// are reserved here).
#include <cstddef>
#include <cstdint>

namespace sdrplayapi {

using Handle = void*;

// One attached unit, as the library lists it.
struct Unit {
  char SerNo[64];
  uint8_t hwVer;  // 1: RSP1 and MSi.SDR, 255: RSP1A, 6: RSP1B
  uint8_t reserved0[3];
  int32_t tuner;  // passed to every update; 2 selects channel B
  int32_t rspDuoMode;
  uint8_t valid;
  uint8_t reserved1[3];
  double rspDuoSampleFreq;
  Handle dev;
};
static_assert(offsetof(Unit, hwVer) == 64 && offsetof(Unit, tuner) == 68 && offsetof(Unit, rspDuoMode) == 72 &&
              offsetof(Unit, valid) == 76 && offsetof(Unit, rspDuoSampleFreq) == 80 && offsetof(Unit, dev) == 88);

// The unit-wide part of the parameters.
struct DeviceParams {
  double ppm;
  double sampleRate;
};

// The parameters of one tuner channel.
struct ChannelParams {
  int32_t bandwidthCode;
  int32_t ifType;
  uint8_t reserved0[4];
  int32_t gainReduction;  // dB
  uint8_t lnaState;
  uint8_t reserved1[23];
  double rfHz;
  uint8_t reserved2[24];
  uint8_t dcCorrection;
  uint8_t iqCorrection;
  uint8_t reserved3[6];
  int32_t agcControl;  // 0 off, 4 on
  int32_t agcSetPoint;  // dBfs
  uint16_t agcAttackMs;
  uint16_t agcDecayMs;
  uint16_t agcDecayDelayMs;
  uint16_t agcDecayThresholdDb;
  uint8_t reserved4[8];
  uint8_t biasT;
  uint8_t reserved5[7];
};
static_assert(offsetof(ChannelParams, gainReduction) == 12 && offsetof(ChannelParams, lnaState) == 16 &&
              offsetof(ChannelParams, rfHz) == 40 && offsetof(ChannelParams, dcCorrection) == 72 &&
              offsetof(ChannelParams, agcControl) == 80 && offsetof(ChannelParams, agcAttackMs) == 88 &&
              offsetof(ChannelParams, biasT) == 104);

struct Params {
  DeviceParams* device;
  ChannelParams* channelA;
  ChannelParams* channelB;
};

// What each stream packet reports besides its samples.
struct StreamNotes {
  uint32_t reserved0[2];
  int32_t tunerChanged;  // the requested RF frequency is in effect
  int32_t rateChanged;   // the requested sample rate is in effect
};

using StreamCallback = void (*)(int16_t* I, int16_t* Q, StreamNotes* notes, uint32_t samples, uint32_t reset,
                                void* context);
using EventCallback = void (*)(int32_t event, int32_t tuner, void* eventParams, void* context);

struct Callbacks {
  StreamCallback streamA;
  StreamCallback streamB;
  EventCallback event;
};

// Update reasons (the second reason word is always 0).
enum Reason : int32_t {
  sdrplay_api_Update_Dev_Fs = 0x1,
  sdrplay_api_Update_Dev_Ppm = 0x2,
  sdrplay_api_Update_Rsp1a_BiasTControl = 0x10,
  sdrplay_api_Update_Tuner_Gr = 0x8000,
  sdrplay_api_Update_Tuner_Frf = 0x20000,
  sdrplay_api_Update_Ctrl_Agc = 0x1000000,
};

// The calls (each named sdrplay_api_<field> in the library); a result of 0
// is success.
struct Library {
  int (*LockDeviceApi)();
  int (*UnlockDeviceApi)();
  int (*DebugEnable)(Handle dev, int32_t level);
  int (*GetDevices)(Unit* units, uint32_t* count, uint32_t max);
  const char* (*GetErrorString)(int err);
  int (*SelectDevice)(Unit* unit);
  int (*ReleaseDevice)(Unit* unit);
  int (*GetDeviceParams)(Handle dev, Params** params);
  int (*Init)(Handle dev, Callbacks* callbacks, void* context);
  int (*Uninit)(Handle dev);
  int (*Update)(Handle dev, int32_t tuner, int32_t reason, int32_t reason2);

  // The library's text for an error (never null).
  const char* errorText(int err) const;
};

inline constexpr const char* kSoname = "libsdrplay_api.so.3";

// The loaded library with every call present; null when it cannot be had.
// Loaded once and kept for the life of the program.
const Library* library();

}  // namespace sdrplayapi
