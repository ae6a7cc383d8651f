#pragma once
// The USRP access library: a C library loaded by soname on first use. Only
// the calls the USRP driver makes are declared. Every call returns 0 for
// success unless its line says otherwise; the handles are the library's own.
// Channel 0 is the first RX/TX channel, 1 the second.
#include <cstdint>

namespace usrplib {

// The names the library is looked up under (the system loader only).
inline constexpr const char* kSoname = "liberdll.so.1";
inline constexpr const char* kSonameDev = "liberdll.so";

// The receive result the library gives for an overflow, with its error code.
inline constexpr int kOverflowResult = -977;
inline constexpr int kOverflowCode = 8;

using Handle = void*;

struct Api {
  // Fills up to `entries` strings of `size` characters; the count filled.
  int (*listDevices)(char** table, int entries, int size, const char* args);
  int (*clean)(Handle* dev, Handle* rxStreamer, Handle* rxMeta, Handle* txStreamer, Handle* txMeta);
  int (*connect)(Handle* dev, Handle* rxStreamer, Handle* rxMeta, Handle* txStreamer, Handle* txMeta,
                 const char* args);
  int (*getMasterClockRate)(Handle dev, int mboard, double* rate);
  int (*setRXAntenna)(Handle dev, const char* name, int ch);
  int (*setTXAntenna)(Handle dev, const char* name, int ch);
  int (*getSN)(Handle dev, char* buffer, int size, int mboard);
  int (*getRXfSamplingRange)(Handle dev, double* min, double* max, int ch);
  int (*setRXRate)(Handle dev, double rate, int ch);
  int (*setTXRate)(Handle dev, double rate, int ch);
  int (*getRXRate)(Handle dev, double* rate, int ch);
  int (*getTXRate)(Handle dev, double* rate, int ch);
  int (*setRXBandwidth)(Handle dev, double bw, int ch);
  int (*setTXBandwidth)(Handle dev, double bw, int ch);
  int (*setRXFreq)(Handle dev, double f, int ch);
  int (*setTXFreq)(Handle dev, double f, int ch);
  int (*getRXFreq)(Handle dev, double* f, int ch);
  int (*getTXFreq)(Handle dev, double* f, int ch);
  int (*setRXGain)(Handle dev, double gain, int ch);
  int (*setTXGain)(Handle dev, double gain, int ch);
  int (*getRXGainRange)(Handle dev, double* min, double* max, int ch);
  int (*getTXGainRange)(Handle dev, double* min, double* max, int ch);
  int (*setRXAGC)(Handle dev, int on, int ch);
  int (*getRXSensorBool)(Handle dev, const char* name, int ch, uint8_t* value);
  int (*getTXSensorBool)(Handle dev, const char* name, int ch, uint8_t* value);
  int (*getRXSensorDouble)(Handle dev, const char* name, int ch, double* value);
  int (*setUpRXStreamer)(Handle dev, Handle* streamer, const char* hostFormat, const char* wireFormat,
                         const char* streamArgs, int ch);
  // The receive buffer of I/Q pairs (null: failure); frameSize receives the
  // most samples one receive delivers.
  int16_t* (*setUpRXBuffer)(Handle streamer, int* frameSize);
  int (*cleanRXBuffer)(int16_t* buffer);
  // mode 1: one burst of exactly count samples; mode 0 with count 0: continuous.
  int (*streamCmd)(Handle streamer, int64_t count, int mode);
  // Samples received (>= 0) or negative, with the library's error code.
  int (*streamRecv)(Handle streamer, Handle meta, int16_t* buffer, int frameSize, int* errorCode);
  int (*stopRXStream)(Handle streamer);
  int (*setUpTXStreamer)(Handle dev, Handle* streamer, const char* hostFormat, const char* wireFormat,
                         const char* streamArgs, int ch);
  // The transmit buffer (null: failure); samples receives its size, which
  // every send transmits in full.
  int16_t* (*setUpTXBuffer)(Handle streamer, int* samples);
  int (*streamSend)(Handle streamer, Handle meta, int16_t* buffer, int samples);
  int (*cleanTXBuffer)(int16_t* buffer);
};

// The library's calls, loaded on the first request; null when the library
// is missing or lacks one of them.
const Api* api();
// Whether the library can be loaded (start-up probe).
bool present();

}  // namespace usrplib
