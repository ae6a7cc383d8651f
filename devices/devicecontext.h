#pragma once
// What a driver's constructor receives: one named set of values drawn from
// the settings for the device's role (the factory fills it), instead of a
// list of positional arguments. A driver reads the values it needs and
// leaves the rest.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/sdrdevice.h"

class IioBackend;
class UsbBackend;
template <class Payload>
class Event;

// A device's TX streaming worker ended: requested is true when the device
// stopped it, false when it ended by itself (a failed send or file read).
// Raised on the worker's own thread; device identifies the unit and must
// not be used by a handler that runs after the device may be gone.
struct TXWorkerEnded {
  const sdrdevice* device = nullptr;
  bool requested = false;
};

// The LO blocks handed to the external-mixer classes.
struct LORXBlock {
  std::string deviceDesc, connectionOverride;
  int32_t hzCorr = 0;
  int64_t refFrequency = 0;
  int subModel = 0;
  int64_t ifFreq = 0;
  int hfactor = 1;
  double txAtt = 0;
  bool upconversion = false, fixedLO = false;
  int64_t fixedLOFrequency = 0, ifBandwidth = 0;
  bool ifNegative = false;
  int64_t fSamplingGEN = 0;
  int fCWMSPSDiv = 0;
};
struct LOTXBlock {
  std::string deviceDesc, connectionOverride;
  int32_t hzCorr = 0;
  int64_t refFrequency = 0;
  int subModel = 0;
  int64_t rfFreq = 0;
  int hfactor = 1;
  double txAtt = 0;
  bool upconversion = false, fixedLO = false;
  int64_t fixedLOFrequency = 0, ifBandwidth = 0;
  bool shared = false;
  int64_t fSamplingGEN = 0;
  int fCWMSPSDiv = 0;
};

struct DeviceContext {
  // ---- Every driver ----
  int32_t model = 0;
  int role = 1;  // 1 RX (and TX alone), 2 TX, 3 second RX
  int32_t configNumber = 0;
  sdrdevice::LogSink logSink;
  // The unit chosen in the settings and the model's connection override.
  std::string descriptor, connectionOverride;
  int64_t xoCorrection = 0;  // classes taking 32 bits use its low half
  int64_t refFrequency = 0;
  int64_t rxConverter = 0, txConverter = 0;
  bool usedAsRX = false, usedAsTX = false;
  // The number a unit takes when neither the descriptor nor the override names one.
  int32_t defaultUnit = 1;

  // ---- Drivers that use them ----
  std::string condRXCurve, rxCurve, txCurve;
  bool realTime = false, autoCalib = false, harmonicMode = false;
  int rxChannel = 1, txChannel = 1, transceiverType = 0;
  int txMultiplier = 1;
  bool gpibClear = false;
  sdrdevice* paired = nullptr;
  int directSampling = 0;
  std::string consoleUser, consolePw;
  std::string logFilePath;
  bool fdisconnectedTXAttn = false, waIioWriteDouble = false;
  bool maxRxSamplingRate = false, noiseInject = false;
  bool extRXMixer = false, extTXMixer = false;
  LORXBlock loRX;
  LOTXBlock loTX;
  const void* hFactorTXMixerTab = nullptr;
  const void* hFactorRXMixerTab = nullptr;
  // Where a TX streaming worker reports its end (null: nowhere).
  Event<TXWorkerEnded>* txWorkerEnded = nullptr;
  // Asks the user before a device changes a board's firmware settings;
  // empty when nobody can be asked.
  std::function<bool(const std::string&)> confirm;
  // The libiio the Pluto classes use (null: the system's).
  std::shared_ptr<IioBackend> iioBackend;
  // The USB bus the dongle classes use (null: the system's libusb).
  std::shared_ptr<UsbBackend> usbBackend;
};

// The context of a unit built outside the factory (listing, tools): its
// model and descriptor, everything else as the factory's defaults.
inline DeviceContext unitContext(int32_t model, const std::string& descriptor = "") {
  DeviceContext c;
  c.model = model;
  c.descriptor = descriptor;
  return c;
}
