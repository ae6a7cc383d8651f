#pragma once
// The companion log-detector boards (AD8318, AD8317, AD8307): a logarithmic
// RF detector whose output voltage a 10-bit converter measures. The board
// sends the converter count on request; this class turns it into a level
// and offers the board as a receive-only device. It cannot be tuned: the
// frequency the engine sets is only remembered, for the range check and the
// callers' frequency-dependent corrections.
//
// A synthesizer board on the same USB link talks through this object's
// link (boardLink); the link is shared, so either object may go first.
#include <memory>

#include "devices/serial/boarddevice.h"

class LOGDETdevice : public BoardDevice {
 public:
  // One row of the class's model table.
  struct Model;
  static constexpr int32_t kTypeId = 8;

  // The factory's object, and the settings dialog's listing object (a
  // context with an empty descriptor, which never connects).
  explicit LOGDETdevice(const DeviceContext& context);
  ~LOGDETdevice() override;

  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  std::string getModelName() override;
  int32_t getDeviceTypeId() override { return kTypeId; }
  int32_t getDeviceCategory() override { return kCategoryLogDetector; }

  // The level in dBm without the reference offset REFGAIN0 (refGainSA[0]),
  // which the caller adds. -1 not connected, -3 time-out, -4 wrong reply
  // header, -6 no plausible reading in nReadInputCycle attempts.
  int readInputs(double& level, double& level2) override;
  int setfLORX(int64_t f) override;  // remembered only; -1 outside the RX limits
  int64_t getfLORX() override { return rememberedFreq_; }
  int64_t getAsyncFreq() override { return rememberedFreq_; }
  bool setDetectorOffset(double delta) override;
  SerialPort* getSharedComPort() override;
  int bufferStabilize() override;

  bool canRX() override { return true; }
  bool RXbufReady() override { return true; }
  bool isVFOShared() override { return true; }
  bool hasTrackingGenerator() override { return true; }
  bool hasTX() override { return true; }
  bool isTXAttSupported(double) override { return true; }
  int32_t getRXChannels() override { return 1; }
  int32_t getRXPort() override { return 1; }
  int offCWDDS() override { return -1; }
  int setXOCorrection() override { return -1; }
  int donoffCW(bool) override { return -1; }
  int setfLOTX(int64_t) override { return -1; }
  int64_t getfLOTX() override { return -1; }
  int64_t getTXDeviceFreq(int64_t) override { return -1; }
  int setTXAtt(double) override { return accepted(" setTXAtt()"); }

  // Settings, read at construction; the state keys are saved at disconnection.
  double READ2DB = 0.0395;   // dB per millivolt
  int anCh = 2;              // converter channel of the detector voltage
  double mindBInput = -200.0, maxdBInput = 40.0;  // plausibility window, dBm
  int anmVoltREF = 3000;     // converter reference, mV

 private:
  const Model* model() const;

  void loadSettings();
  void saveSettings();
  void setCapabilities();

  int64_t rememberedFreq_ = -1;
};
