#pragma once
// The NWT-family scalar analyzers (NWT4000-1/-2, NWT6000, D6, LTDZ and a
// simple spectrum analyzer without tracking generator) on a USB virtual COM
// port. A unit has one VFO, followed by the tracking-generator output and
// the receive path alike, and a detector of one or two channels that it
// digitizes on request.
//
// The wire protocol: every command is 0x8F, one letter and fixed-width
// decimal fields ('v' version, 'f' frequency, 'm' measure, 'x' sweep); every
// frequency or sweep command is preceded by a version exchange, so a unit
// that does not answer receives none. All exchanges run on the caller's
// thread; there is no lock and no background reading.
#include <cstdint>
#include <memory>
#include <string>

#include "devices/sdrdevice.h"
#include "devices/serial/seriallink.h"

class cfg;

// The keys of one model's section that the link's settings do not hold.
struct NWTSettings {
  int64_t FSTOPPLL = 0;            // Hz, where the VFO is parked when the output is off
  int64_t XO_FREQUENCY = 10'000'000;
  int64_t IFRX = 0;                // Hz, receive path offset (model 4)
  double REFGAIN0 = -132.7;        // dB, level of a zero reading
  bool checkafterSVFO = true;      // a version exchange after each frequency command
  int NCHANNELS = 2;
  double READ2DB = 0.132;          // dB per count
  int mstxStabilize = 20;          // ms the output needs after a frequency command
  double mindBInput = -200.0, maxdBInput = 40.0;  // plausible levels, dBm
  double REFTXPWR = 0.0;
  int mstimeoutrver = 30;          // ms, one attempt of a version request in retry mode
  int flushAllnCycle = 100;
  int flushAllSleepCycle = 20;     // ms
  bool sweepZeroPad = false;       // two 0x00 after the sweep command (model 10)
};

class NWT4000device : public sdrdevice {
 public:
  struct Model;
  static constexpr int32_t kTypeId = 7;

  // The factory's object, and the settings dialog's listing object (a
  // context with an empty descriptor, which never connects).
  explicit NWT4000device(const DeviceContext& context);
  ~NWT4000device() override;

  // ---- Protocol requests ----
  // Drains pending input: one pass, or up to flushAllnCycle passes with a
  // pause after each while input keeps arriving (flushAll). -1 when
  // flushAll leaves input pending.
  int flushInBuffer(bool flushAll);
  // The version exchange. 0 for a valid unit (100..255 but 143); -1 not
  // connected, -2 flush failed, -3 no reply, -4 byte 143, -5 below 100,
  // -6 no byte ready, -7 every retry used up.
  int getDeviceVer(uint8_t& version, bool retry, bool flushAll);
  // Programs the VFO (Hz) between its version exchanges; -1 on a failed
  // handshake or a closed port.
  int setVFO(int64_t f, bool flushAll = false);

  // ---- Device interface ----
  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  bool isConnected() override;
  std::string getModelName() override;
  int32_t getDeviceTypeId() override { return kTypeId; }
  int32_t getDeviceCategory() override { return kCategorySweepAnalyser; }
  std::string getCDeviceDesc() override;
  bool getSerial(std::string& serial) override;
  int64_t getRefClock() override { return nwt.XO_FREQUENCY; }
  SerialPort* getComPort(uint8_t& firmwareVersion, int32_t& waitUs) override;

  // Levels in dB without the reference gain REFGAIN0, which the caller
  // adds. 0, or -1 not connected, -2 flush failed, -3 no reply, -4/-5 a
  // port error reading one/two channels, -6 no plausible reading in
  // nReadInputCycle attempts.
  int readInputs(double& level, double& level2) override;
  int startRXSweep(int64_t start, int64_t step, int32_t points) override;
  // 0, 1 (an implausible reading: reuse the previous point), or a code as
  // readInputs'.
  int readInputsSweep(double* level, double* level2) override;

  int setfLORX(int64_t f) override;
  int64_t getfLORX() override;
  int64_t getAsyncFreq() override { return lastRXFrequency; }
  int setfLOTX(int64_t f) override;
  int64_t getfLOTX() override;
  int64_t getTXDeviceFreq(int64_t f) override { return f + xoOffset(f) - TXConverter; }
  int donoffCW(bool on) override;
  // The output switched for the receive side: the device frequency is the
  // receive one (converter offset and IFRX added).
  int donoffCWSharedRX(bool on);
  // The engine starts and stops only its RX device, which shares the VFO:
  // the output follows.
  int startRX() override;
  int stopRX() override;
  int32_t isTXSettled() override;
  void setXOCorr(int64_t value) override;
  // XO offset of a frequency: f / XO_FREQUENCY * xoCorrection, truncated.
  int64_t xoOffset(int64_t f) const;

  bool canRX() override { return true; }
  bool canTX() override { return true; }
  bool RXbufReady() override { return true; }
  bool isXOCorrEditable() override { return true; }
  bool isVFOShared() override { return true; }
  bool hasTX() override { return true; }
  bool hasSAMode() override { return true; }
  bool allowsTrigger() override { return true; }
  bool hasTXPanel() override { return true; }
  bool hasTrackingGenerator() override;
  int32_t getRXChannels() override { return 1; }
  int32_t getTXChannels() override { return 1; }
  int32_t getRXPort() override { return 1; }
  int32_t getTXPort() override { return 1; }
  bool getRXGainRangeFromFreqRange(int64_t, int64_t, double&, double&) override { return false; }
  bool getSARXGainRangeFromFreqRange(int64_t, int64_t, double&, double&) override { return false; }

  // No tone, gain, rate or buffer to set: accepted without effect.
  int offCWDDS() override { return accepted(" offCWDDS()"); }
  int setCW(int32_t, double, double, double, double) override { return accepted(" setCW()"); }
  int createRXbuf(int32_t, int32_t) override { return accepted(" createRXbuf()"); }
  int set_sampling_frequency(int64_t, int32_t) override { return accepted(" set_sampling_frequency()"); }
  int set_rf_bandwidth(int64_t, bool) override { return accepted(" set_rf_bandwidth()"); }
  int setRXGain(double) override { return accepted(" setRXGain()"); }
  int setRXGainMode(const std::string&) override { return accepted(" setRXGainMode()"); }
  int setTXAtt(double) override { return accepted(" setTXAtt()"); }
  int bufferStabilize() override;

  NWTSettings nwt;
  std::unique_ptr<cfg> settingsStore;
  // Where listDevices finds the COM numbers (the system's serial ports).
  SerialLink::ComLister comLister;
  SerialLink& link() { return *link_; }
  bool outputOn() const { return cwOn; }
  int64_t vfo() const { return vfoFrequency; }

 private:
  const Model* model() const;
  void loadDeviceSettings();
  void saveDeviceSettings();
  void setDefaults();
  void log(const std::string& op, const std::string& detail, int level);
  int accepted(const char* op) {
    logOp(op);
    return 0;
  }
  // One reading of 2 x NCHANNELS bytes, already pending, into dB levels.
  int readReading(double& level, double& level2);
  bool plausible(double level, double level2) const;
  // The device frequency of a receive-side request.
  int64_t rxDeviceFreq(int64_t vfo) const;
  // Switches the output at `deviceFreq` (on: sent twice) or parks it.
  int switchOutput(bool on, int64_t deviceFreq);

  const int32_t modelIndex_;
  std::unique_ptr<SerialLink> link_;
  int32_t xoCorrection = 0;
  int64_t vfoFrequency = 0;
  bool cwOn = false;
  uint64_t txStabilizeDeadline = 0;
  int64_t lastRXFrequency = -1;
  int64_t lastTXFrequency = -1;
};
