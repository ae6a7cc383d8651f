#pragma once
// The virtual device (model 20): every mode runs without hardware. As RX
// device it delivers pseudo-random noise paced to the sampling rate; as TX
// device it accepts every operation and emits nothing.
//
// Signal model: each component of each complex sample is an integer drawn
// uniformly from -4..3, independent of frequency, gain, rate or TX data.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/tempo.h"
#include "devices/devicecontext.h"
#include "devices/sdrdevice.h"

class cfg;

class Virtualdevice : public sdrdevice {
 public:
  static constexpr int32_t kModelIndex = 20;

  // The unit chosen in the settings with its overrides; a default context
  // lists units and reads the option texts.
  explicit Virtualdevice(const DeviceContext& context);
  ~Virtualdevice() override;

  // ---- Identity and connection ----
  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  bool isConnected() override { return connected; }
  bool canRX() override { return true; }
  bool canTX() override { return true; }
  std::string getModelName() override;
  // An SDR whatever model it stands in for.
  int32_t getDeviceCategory() override { return kCategorySDR; }
  int32_t getDeviceTypeId() override { return 12; }
  std::string getCDeviceDesc() override;
  bool getSerial(std::string& serial) override;
  int32_t getReadRetries() override { return 4; }
  bool isXOCorrEditable() override { return true; }
  void setXOCorr(int64_t value) override;
  int setXOCorrection() override { return 0; }
  int biasAntenna(bool) override { return -1; }
  int setAmp(bool) override { return -1; }

  // ---- RX stream ----
  int set_sampling_frequency(int64_t rate, int32_t dir) override;
  int get_sampling_frequency(int64_t& rate, bool tx) override;
  bool hasRXGain() override { return true; }
  int setRXGain(double gain) override;
  int setRXGainMode(const std::string& mode) override;
  int createRXbuf(int32_t samples, int32_t kernelBuffers) override;
  bool RXbufReady() override { return rxBuffer != nullptr; }
  void destroyRXbuf() override;
  int bufferStabilize() override;
  int startRX() override;
  int stopRX() override;
  int readRX(double* I, double* Q, int32_t count, bool fresh) override;
  int readRXComplex(std::complex<double>* out, int32_t count) override;
  int setfLORXSAAsync(int64_t, bool) override { return -1; }
  bool allowsTrigger() override { return true; }
  int32_t getRXChannels() override { return 1; }
  int32_t getRXPort() override { return 1; }

  // ---- TX and tones ----
  bool hasTX() override { return true; }
  bool hasTXPanel() override { return true; }
  bool hasTXModulation() override { return true; }
  bool hasTXAtt() override { return true; }
  bool hasTrackingGenerator() override { return true; }
  bool hasBothOnBoard() override { return true; }
  int32_t getTXChannels() override { return 1; }
  int32_t getTXPort() override { return 1; }
  int setfLOTX(int64_t f) override;
  int64_t getfLOTX() override;
  int64_t getTXDeviceFreq(int64_t f) override;
  int setTXAtt(double att) override;
  int setCW(int32_t toneHz, double phaseA, double phaseB, double scaleA, double scaleB) override;
  int donoffCW(bool on) override;
  bool TXBufReady() override;
  int createTXbuf(int32_t samples, bool cyclic) override;
  int destroyTXbuf() override;
  int sendIQ(TXBuffer buffer) override;
  int saveGENState(int32_t) override { return -1; }

  // ---- Calibration, second channel, sweeps, external modulation ----
  int setCalibMode(const std::string&) override { return -1; }
  int enable2ndChannel(bool) override { return -1; }
  int readInputs(double& level, double& level2) override;
  int setIntegrationTime(double) override { return -1; }
  int extModStart(const std::string& fileName, int32_t format, bool loop, int32_t dcOffset) override;

  // ---- Registers ----
  int modregb(int32_t, const std::string&, int32_t) override;

  // ---- The class's own routines ----
  void loadSettings();
  void setDefaults();
  void saveSettings();
  // Unit number following "ID" and ending at a blank ("ID7 x" -> 7).
  static bool getIDfromdeviceDesc(const std::string& text, int32_t& number);
  // XO offset at a frequency: whole xoFrequency steps times xoCorrection.
  int32_t xoCorrectionOffset(int64_t frequency) const;
  // Where a hardware driver would program its TX synthesizer.
  int writeTXFreq(int64_t frequency);

  std::string deviceDesc;
  std::string connectionOverride;
  int32_t defaultUnitId = 1;
  int32_t unitId = 0;
  std::unique_ptr<cfg> settingsStore;
  std::unique_ptr<tempo> timer;
  int64_t xoFrequency = 40'000'000;
  int32_t xoCorrection = 0;
  bool connected = false;
  std::unique_ptr<uint8_t[]> txBuffer;
  int32_t txBufferLength = 0;
  int64_t samplingRate = 0;
  int32_t readPeriodUs = 0;
  std::unique_ptr<uint8_t[]> rxBuffer;
  int32_t rxBufferLength = 0;
  int64_t readDeadline = 0;
  int64_t fLOTX = -1;

 private:
  void log(const char* op, const std::string& detail = "", int level = 10);
  // Sleeps until shortly before readDeadline, spins the rest, then sets the next deadline.
  void paceRead();
  uint64_t nextRandom();

  uint64_t rng[4] = {};
  int64_t wakeLatencyNs = 0;  // how late sleeps of the reader have ended lately
};
