#pragma once
// The companion PLL synthesizer boards (ADF5355, ADF4351, SI5351, LMX2595,
// LMX2820): one CW carrier with a frequency, an on/off switch and a stepped
// output level, offered as a transmit-only device.
//
// A synthesizer built as device 2 beside a log detector on the same COM
// number talks through the detector's port: both links hold the port, which
// closes when the last of them lets go, so neither object may dangle
// whichever is destroyed first.
#include <memory>

#include "devices/serial/boarddevice.h"

class ADFPLLdevice : public BoardDevice {
 public:
  // One row of the class's model table.
  struct Model;
  static constexpr int32_t kTypeId = 10;
  // What the reference-correction command can carry: correction + 8192 in
  // 14 bits.
  static constexpr int kXOCorrMin = -8192, kXOCorrMax = 8191;

  // The factory's object (context.paired may be device 1, whose port this
  // object then shares), and the settings dialog's listing object.
  explicit ADFPLLdevice(const DeviceContext& context);
  ~ADFPLLdevice() override;

  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  std::string getModelName() override;
  int32_t getDeviceTypeId() override { return kTypeId; }
  int32_t getDeviceCategory() override { return kCategorySynthesizer; }

  // 0; -1 outside the TX limits, -2 not connected, -4 no acknowledge, -5..-8
  // read-back failures (LMX2595, LMX2820 with verification on).
  int setfLOTX(int64_t f) override;
  int64_t getfLOTX() override { return lastDeviceFreq_; }
  int64_t getTXDeviceFreq(int64_t f) override;
  int donoffCW(bool on) override;
  int setTXAtt(double att) override;
  // Whether the board's output level is reliable at this attenuation.
  bool isTXAttSupported(double att) override;
  void setFreqRef(int64_t f) override;
  void setXOCorr(int64_t value) override;
  // -1 when the board refuses it, or the stored value is outside kXOCorrMin..kXOCorrMax.
  int setXOCorrection() override;
  bool getTemp(double& t0, double& t1, double& t2, double& t3) override;
  // 0; -1 firmware below 50, -3 time-out, -4 wrong reply header.
  int device_reg_read(int32_t reg, uint32_t& value) override;
  int device_reg_write(int32_t reg, uint32_t value) override;
  int saveGENState(int32_t on) override;
  int32_t getGENState() override;
  void overheatShutdown() override;
  int64_t getRefClock() override { return refFrequency_; }
  bool isXOCorrEditable() override;
  bool getTXMultiplier() override { return txMultiplier_ > 1; }

  // The receive side is absent: tuning is accepted and not stored.
  int setfLORX(int64_t f) override;
  int64_t getfLORX() override { return 0; }
  int64_t getAsyncFreq() override { return 0; }
  bool canTX() override { return true; }
  bool hasSAMode() override { return false; }
  bool isRefFreqEditable() override { return true; }
  bool hasTXAtt() override { return true; }
  bool hasTX() override { return true; }
  bool hasTXPanel() override { return true; }
  bool hasEXTTXMixerOption() override { return true; }
  bool hasTXMultiplier() override { return true; }
  int32_t getTXPort() override { return 1; }
  int32_t getTXChannels() override { return 1; }
  int createRXbuf(int32_t, int32_t) override { return accepted(" createRXbuf()"); }
  bool RXbufReady() override { return false; }

  // Whether this object talks through a log detector's port.
  bool sharesPort() const { return sharing_; }

  double REFTXPWR = 5.0;  // output power at 0 dB attenuation, dBm

 private:
  const Model* model() const;
  void loadSettings();
  void saveSettings();
  void setCapabilities();
  // Logs message (when there is one) and lets the port go.
  int refuseConnection(int code, const std::string& message);
  // 0x9F; only while the port is open. The acknowledge result.
  int powerDown();
  int modelIdentifier() const;

  bool sharing_ = false;
  int32_t refCorrection_ = 0;
  int64_t refFrequency_ = 0;
  int txMultiplier_ = 1;
  int64_t lastDeviceFreq_ = -1;
  bool verify_ = false;  // read back LMX frequencies (virtual register 260)
};
