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
#include "devices/sdrdevice.h"

class cfg;

class Virtualdevice : public sdrdevice {
 public:
  static constexpr int32_t kModelIndex = 20;

  // Factory form: the unit chosen in the settings with its overrides.
  Virtualdevice(DeviceOwner* owner, const std::string& deviceDesc, const std::string& connectionOverride,
                int32_t xoCorrection, int32_t defaultUnitId, int64_t RXConverter, int64_t TXConverter,
                int32_t modelIndex, int32_t configNumber, LogSink logSink);
  // Listing form: only to list units and read the option texts.
  Virtualdevice(DeviceOwner* owner, int32_t modelIndex, int32_t configNumber, LogSink logSink);

  // ---- Lifecycle, identity, streaming basics ----
  ~Virtualdevice() override;
  int listDevices() override;
  int connect() override;
  int offCWDDS() override;
  bool getfSamplingRange(int64_t& min, int64_t& max) override;
  void disconnessione() override;
  int setfLOTX(int64_t f) override;
  int setCW(int32_t toneHz, double phaseA, double phaseB, double scaleA, double scaleB) override;
  bool isConnected() override { return connected; }
  bool canRX() override { return true; }
  bool canTX() override { return true; }
  int donoffCW(bool on) override;
  int createRXbuf(int32_t samples, int32_t kernelBuffers) override;
  bool RXbufReady() override { return rxBuffer != nullptr; }
  int readRX(double* I, double* Q, int32_t count, bool fresh) override;
  void destroyRXbuf() override;
  int set_sampling_frequency(int64_t rate, int32_t dir) override;
  int set_rf_bandwidth(int64_t bw, bool tx) override;
  int setfLORX(int64_t f) override;
  bool getRXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) override;
  int64_t getfLORX() override;
  int setRXGain(double gain) override;
  int setRXGainMode(const std::string& mode) override;
  bool TXBufReady() override;
  int createTXbuf(int32_t samples, bool cyclic) override;
  int sendIQ(TXBuffer buffer) override;
  std::shared_ptr<extmodthreadbase> newextmodthread(const std::string& fileName, int32_t format, bool loop, int32_t dcOffset) override;
  int destroyTXbuf() override;
  int get_sampling_frequency(int64_t& rate, bool tx) override;
  int bufferStabilize() override;
  std::string getCDeviceDesc() override;
  bool getTemp(double& t0, double& t1, double& t2, double& t3) override;
  int setTXAtt(double att) override;
  bool getSNDevice(std::string& serial) override;
  int modreg(int32_t reg, int32_t andMask, int32_t orValue) override;
  int modregb(int32_t selector, const std::string& name, int32_t value) override;
  void stuneLO(uint32_t step) override;
  int device_reg_read(int32_t reg, uint32_t& value) override;
  int device_reg_write(int32_t reg, uint32_t value) override;

  // ---- Capabilities, references, scalar readings ----
  int setXOCorrection() override { return 0; }
  bool hasFullBand() override { return false; }
  bool isSharedSamplingRate() override { return false; }
  bool hasNoRXConverter() override { return false; }
  bool hasNoTXConverter() override { return false; }
  bool isRefFreqEditable() override { return false; }
  bool isXOCorrEditable() override { return true; }
  void setFreqRef(int64_t f) override;
  void setXOCorr(int64_t value) override;
  bool hasTXModulation() override { return true; }
  bool hasRXGain() override { return true; }
  bool hasTXAtt() override { return true; }
  int32_t getDeviceCategory() override { return kCategorySDR; }
  int readInputs(double& level, double& level2) override;
  bool isVFOShared() override { return false; }
  bool isHalfDuplex() override { return false; }
  int writeRTLReg(int32_t) override { return 0; }
  bool hasTrackingGenerator() override { return true; }
  int32_t getModelIndex() override { return modelIndex; }
  bool hasXOCorrTX() override { return false; }
  bool hasSecondChannel() override { return false; }
  int checkTSCVMode(int32_t) override { return -1; }
  int startRX() override;
  int stopRX() override;
  bool needsPowerOffForSettings() override { return false; }
  bool spareFlag() override { return false; }
  bool hasFixedValueDDS() override { return false; }
  int biasAntenna(bool) override { return -1; }
  int setAmp(bool) override { return -1; }
  bool hasExtModStream() override { return false; }
  int extModStart(const std::string& fileName, int32_t format, bool loop, int32_t dcOffset) override;
  bool isExtModRunning() override { return false; }
  void setExtModDCOffset(int32_t) override {}
  int getRXIQOffset(double&, double&) override { return -1; }
  int getTXIQOffset(double&, double&) override { return -1; }
  int getTXCalib(double&, double&) override { return -1; }
  int setRXIQOffset(double, double) override { return -1; }
  int setTXIQOffset(double, double) override { return -1; }
  int setTXCalib(double, double) override { return -1; }
  bool hasCredential() override { return false; }
  std::string getModelName() override;
  bool getSerial(std::string& serial) override;
  bool hasRXGainMode() override { return false; }
  int startRXSweep(int64_t, int64_t, int32_t) override { return -1; }
  int readInputsSweep(double*, double*) override { return -1; }
  int64_t getfLOTX() override;
  int64_t getTXDeviceFreq(int64_t f) override;
  int startTX() override { return 0; }
  int stopTX() override { return 0; }
  bool hasBufferOptimize() override { return false; }
  bool hasAutoTXCalib() override { return false; }
  void setTXQuadCalibManual() override {}
  int restoreCalibMode() override { return 0; }
  bool hasTX() override { return true; }
  bool hasE4000() override { return false; }
  bool isE4000OffsetTuning() override { return false; }
  int setfLORXSA(int64_t f) override { return setfLORX(f); }
  bool hasHarmonicMode() override { return false; }
  int createRXbuf2Ch(int32_t samples) override { return createRXbuf(samples, 0); }
  int getRXIQOffsetHi(double&, double&) override { return -1; }
  int setRXIQOffsetHi(double, double) override { return -1; }
  bool hasRXIQOffsetHi() override { return false; }

  // ---- Second channel, ports, receiver helpers ----
  int setRXCalib(double, double, double, double) override { return -1; }
  int32_t isTXSettled() override { return 2; }
  int32_t getRXChannels() override { return 1; }
  int32_t getTXChannels() override { return 1; }
  int readRX2Ch(double*, double*, double*, double*, int32_t, bool) override { return -1; }
  int setRXCalibCh2nd(double, double, double, double) override { return -1; }
  int set_rf_bandwidthCh2nd(int64_t, bool) override { return -1; }
  int setRXGainCh2nd(double) override { return -1; }
  int setRXGainModeCh2nd(const std::string&) override { return -1; }
  int setCWCh2nd(int32_t, double, double, double, double) override { return -1; }
  int donoffCWCh2nd(bool) override { return -1; }
  int setTXAttCh2nd(double) override { return -1; }
  int sendIQCh2nd(TXBuffer, TXBuffer) override { return -1; }
  int enable2ndChannel(bool) override { return -1; }
  bool hasSAMode() override { return true; }
  bool getDDSfSamplingRange(int64_t& min, int64_t& max) override;
  int32_t getRXPort() override { return 1; }
  int32_t getTXPort() override { return 1; }
  int32_t getRXPort2() override { return -1; }
  int32_t getTXPort2() override { return -1; }
  int readDemodReg(int32_t, int32_t, uint8_t*, int32_t) override { return -1; }
  int writeDemodReg(int32_t, int32_t, int32_t, int32_t) override { return -1; }
  bool hasDirectSampling() override { return false; }
  int32_t getReadRetries() override { return 4; }
  int startOverrunCount() override { return 0; }
  int stopOverrunCount() override { return 0; }
  bool allowsTrigger() override { return true; }
  bool isTXThreadDead() override { return false; }
  bool usrpFlag() override { return false; }
  int readRXComplex(std::complex<double>* out, int32_t count) override;
  int readRXComplex2Ch(std::complex<double>*, std::complex<double>*, int32_t) override { return -1; }
  int readSpectrum(double*, int64_t*, int32_t) override { return -1; }
  bool isFreqEditable() override { return true; }
  bool hasTXPanel() override { return true; }
  bool isSpanEditable() override { return true; }
  bool hasBothOnBoard() override { return true; }
  double getLevelFactor() override { return -1.0; }
  int setIntegrationTime(double) override { return -1; }
  int32_t getOverrunCount() override { return 0; }
  int setCalibMode(const std::string&) override { return -1; }
  bool hasMaxRateOption() override { return false; }
  bool getSARXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) override {
    return getRXGainRangeFromFreqRange(fStart, fStop, min, max);
  }
  int setfLORXDirect(int64_t f) override { return setfLORX(f); }
  int setfLORXSADirect(int64_t f, bool) override { return setfLORXSA(f); }
  int setTXOutput(int32_t state) override { return donoffCW(state != 0); }
  int32_t getBiasAntenna() override { return -1; }
  int setfLORXSAAsync(int64_t, bool) override { return -1; }
  int32_t getAsyncState() override { return -1; }
  int64_t getAsyncFreq() override { return fLORX; }
  int readRXAsync(double*, double*, int32_t, bool) override { return -1; }
  bool isTXAttSupported(double) override { return true; }
  bool setDetectorOffset(double) override { return false; }
  int saveGENState(int32_t) override { return -1; }
  int32_t getGENState() override { return -1; }
  int64_t adjustSpanToRate(int64_t span) override { return span; }
  void libDSPOff() override {}
  void libDSPOn() override {}

  // ---- Templates, external converters, reference clock ----
  int32_t getDeviceTypeId() override { return 12; }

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
  int32_t modelIndex = kModelIndex;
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
  int64_t fLORX = -1;
  int64_t fLOTX = -1;

 private:
  void construct(int32_t modelIndex, LogSink sink);
  void log(const char* op, const std::string& detail = "", int level = 10);
  // Sleeps until shortly before readDeadline, spins the rest, then sets the next deadline.
  void paceRead();
  uint64_t nextRandom();

  uint64_t rng[4] = {};
  int64_t wakeLatencyNs = 0;  // how late sleeps of the reader have ended lately
};
