#pragma once
// The device interface: every radio, board and instrument driver derives
// from sdrdevice, and the engine, network analysis, generator, spectrum
// processor and dual-device reader reach hardware only through it.
//
// Conventions of every driver:
//  - status results are 0 for success, -1 for "not supported / not possible",
//    -2 for an asynchronous operation still busy, -100 for the template
//    operations of classes without templates, other negatives the class's own;
//  - frequencies and rates are int64 Hz, gains and attenuations double dB;
//  - drivers log only through deviceLog: getModelName() + " op()" with the
//    argument as detail; level 10 per operation, 20 tuning traces, 0 connection
//    progress, 1 serial protocol traces, -1 errors.
// The base holds no lock: its operations are called from the window thread,
// the spectrum processor's worker and the dual-device readers; a driver whose
// data several threads touch guards it itself.
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "devices/devicecategory.h"

class extmodthreadbase;
class SerialPort;

// The generator's TX I/Q block: complex doubles (I real, Q imaginary) in DAC units.
using TXBuffer = std::span<const std::complex<double>>;

// The program object a driver is built for; drivers only pass it on (a
// headless instrument builds them without one).
class DeviceOwner;

class sdrdevice {
 public:
  // Receives every deviceLog call: text, detail, level.
  using LogSink = std::function<void(const std::string&, const std::string&, int)>;

  // Limits of one edit of the IQ balance panel.
  struct IQEditRange {
    double min;
    double max;
    int32_t decimals;
  };

  static constexpr int kRefGainEntries = 11;

  explicit sdrdevice(int32_t configNumber);
  sdrdevice(const sdrdevice&) = delete;
  sdrdevice& operator=(const sdrdevice&) = delete;

  // ---- Lifecycle, identity, streaming basics ----
  virtual ~sdrdevice();
  virtual int listDevices() = 0;
  virtual int connect() = 0;
  virtual int offCWDDS() = 0;
  virtual bool getfSamplingRange(int64_t& min, int64_t& max) = 0;
  virtual void disconnessione() = 0;
  virtual int setfLOTX(int64_t f) = 0;
  virtual int setCW(int32_t toneHz, double phaseA, double phaseB, double scaleA, double scaleB) = 0;
  virtual bool isConnected() = 0;
  virtual bool canRX() = 0;
  virtual bool canTX() = 0;
  virtual int donoffCW(bool on) = 0;
  virtual int createRXbuf(int32_t samples, int32_t kernelBuffers) = 0;
  virtual bool RXbufReady() = 0;
  virtual int readRX(double* I, double* Q, int32_t count, bool fresh) = 0;
  virtual void destroyRXbuf() = 0;
  virtual int set_sampling_frequency(int64_t rate, int32_t dir) = 0;
  virtual int set_rf_bandwidth(int64_t bw, bool tx) = 0;
  virtual int setfLORX(int64_t f) = 0;
  virtual bool getRXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) = 0;
  virtual int64_t getfLORX() = 0;
  virtual int setRXGain(double gain) = 0;
  virtual int setRXGainMode(const std::string& mode) = 0;
  virtual bool TXBufReady() = 0;
  virtual int createTXbuf(int32_t samples, bool cyclic) = 0;
  virtual int sendIQ(TXBuffer buffer) = 0;
  virtual std::shared_ptr<extmodthreadbase> newextmodthread(const std::string& fileName, int32_t format, bool loop, int32_t dcOffset) = 0;
  virtual int destroyTXbuf() = 0;
  virtual int get_sampling_frequency(int64_t& rate, bool tx) = 0;
  virtual int bufferStabilize() = 0;
  virtual std::string getCDeviceDesc() = 0;
  virtual bool getTemp(double& t0, double& t1, double& t2, double& t3) = 0;
  virtual int setTXAtt(double att) = 0;
  virtual bool getSNDevice(std::string& serial) = 0;
  virtual int modreg(int32_t reg, int32_t andMask, int32_t orValue) = 0;
  virtual int modregb(int32_t selector, const std::string& name, int32_t value) = 0;
  virtual void stuneLO(uint32_t step) = 0;
  virtual int device_reg_read(int32_t reg, uint32_t& value) = 0;
  virtual int device_reg_write(int32_t reg, uint32_t value) = 0;

  // ---- Capabilities, references, scalar readings ----
  virtual int setXOCorrection() = 0;
  virtual bool hasFullBand() = 0;
  virtual bool isSharedSamplingRate() = 0;
  virtual bool hasNoRXConverter() = 0;
  virtual bool hasNoTXConverter() = 0;
  virtual bool isRefFreqEditable() = 0;
  virtual bool isXOCorrEditable() = 0;
  virtual void setFreqRef(int64_t f) = 0;
  virtual void setXOCorr(int64_t value) = 0;
  virtual bool hasTXModulation() = 0;
  virtual bool hasRXGain() = 0;
  virtual bool hasTXAtt() = 0;
  virtual int32_t getDeviceCategory() = 0;  // a DeviceCategory
  virtual int readInputs(double& level, double& level2) = 0;
  virtual bool isVFOShared() = 0;
  virtual bool isHalfDuplex() = 0;
  virtual int writeRTLReg(int32_t value) = 0;
  virtual bool hasTrackingGenerator() = 0;
  virtual int32_t getModelIndex() = 0;
  virtual bool hasXOCorrTX() = 0;
  virtual bool hasSecondChannel() = 0;
  virtual int checkTSCVMode(int32_t mode) = 0;
  virtual int startRX() = 0;
  virtual int stopRX() = 0;
  virtual bool needsPowerOffForSettings() = 0;
  virtual bool spareFlag() = 0;
  virtual bool hasFixedValueDDS() = 0;
  virtual int biasAntenna(bool on) = 0;
  virtual int setAmp(bool on) = 0;
  virtual bool hasExtModStream() = 0;
  virtual int extModStart(const std::string& fileName, int32_t format, bool loop, int32_t dcOffset) = 0;
  virtual bool isExtModRunning() = 0;
  virtual void setExtModDCOffset(int32_t dcOffset) = 0;
  virtual int getRXIQOffset(double& I, double& Q) = 0;
  virtual int getTXIQOffset(double& I, double& Q) = 0;
  virtual int getTXCalib(double& phase, double& gain) = 0;
  virtual int setRXIQOffset(double I, double Q) = 0;
  virtual int setTXIQOffset(double I, double Q) = 0;
  virtual int setTXCalib(double phase, double gain) = 0;
  virtual bool hasCredential() = 0;
  virtual std::string getModelName() = 0;
  virtual bool getSerial(std::string& serial) = 0;
  virtual bool hasRXGainMode() = 0;
  virtual int startRXSweep(int64_t start, int64_t step, int32_t points) = 0;
  virtual int readInputsSweep(double* levels, double* levels2) = 0;
  virtual int64_t getfLOTX() = 0;
  virtual int64_t getTXDeviceFreq(int64_t f) = 0;
  virtual int startTX() = 0;
  virtual int stopTX() = 0;
  virtual bool hasBufferOptimize() = 0;
  virtual bool hasAutoTXCalib() = 0;
  virtual void setTXQuadCalibManual() = 0;
  virtual int restoreCalibMode() = 0;
  virtual bool hasTX() = 0;
  virtual bool hasE4000() = 0;
  virtual bool isE4000OffsetTuning() = 0;
  virtual int setfLORXSA(int64_t f) = 0;
  virtual bool hasHarmonicMode() = 0;
  virtual int createRXbuf2Ch(int32_t samples) = 0;
  virtual int getRXIQOffsetHi(double& I, double& Q) = 0;
  virtual int setRXIQOffsetHi(double I, double Q) = 0;
  virtual bool hasRXIQOffsetHi() = 0;
  // The user opened or closed the RX IQ-balance panel: a device that
  // corrects the balance by itself stands aside meanwhile.
  virtual void onIQPanelOpened() {}
  virtual void onIQPanelClosed() {}

  // ---- Second channel, ports, receiver helpers ----
  virtual int setRXCalib(double phaseI, double phaseQ, double scaleI, double scaleQ) = 0;
  virtual int32_t isTXSettled() = 0;
  virtual int32_t getRXChannels() = 0;
  virtual int32_t getTXChannels() = 0;
  virtual int readRX2Ch(double* I1, double* Q1, double* I2, double* Q2, int32_t count, bool fresh) = 0;
  virtual int setRXCalibCh2nd(double phaseI, double phaseQ, double scaleI, double scaleQ) = 0;
  virtual int set_rf_bandwidthCh2nd(int64_t bw, bool tx) = 0;
  virtual int setRXGainCh2nd(double gain) = 0;
  virtual int setRXGainModeCh2nd(const std::string& mode) = 0;
  virtual int setCWCh2nd(int32_t toneHz, double phaseA, double phaseB, double scaleA, double scaleB) = 0;
  virtual int donoffCWCh2nd(bool on) = 0;
  virtual int setTXAttCh2nd(double att) = 0;
  virtual int sendIQCh2nd(TXBuffer buffer, TXBuffer buffer2) = 0;
  virtual int enable2ndChannel(bool on) = 0;
  virtual bool hasSAMode() = 0;
  virtual bool getDDSfSamplingRange(int64_t& min, int64_t& max) = 0;
  virtual int32_t getRXPort() = 0;
  virtual int32_t getTXPort() = 0;
  virtual int32_t getRXPort2() = 0;
  virtual int32_t getTXPort2() = 0;
  virtual int readDemodReg(int32_t page, int32_t addr, uint8_t* value, int32_t len) = 0;
  virtual int writeDemodReg(int32_t page, int32_t addr, int32_t value, int32_t len) = 0;
  virtual bool hasDirectSampling() = 0;
  virtual int32_t getReadRetries() = 0;
  virtual int startOverrunCount() = 0;
  virtual int stopOverrunCount() = 0;
  virtual bool allowsTrigger() = 0;
  virtual bool isTXThreadDead() = 0;
  virtual bool usrpFlag() = 0;
  virtual int readRXComplex(std::complex<double>* out, int32_t count) = 0;
  virtual int readRXComplex2Ch(std::complex<double>* out1, std::complex<double>* out2, int32_t count) = 0;
  virtual int readSpectrum(double* levels, int64_t* positions, int32_t count) = 0;
  virtual bool isFreqEditable() = 0;
  virtual bool hasTXPanel() = 0;
  virtual bool isSpanEditable() = 0;
  virtual bool hasBothOnBoard() = 0;
  virtual double getLevelFactor() = 0;
  virtual int setIntegrationTime(double ms) = 0;
  virtual int32_t getOverrunCount() = 0;
  virtual int setCalibMode(const std::string& mode) = 0;
  virtual bool hasMaxRateOption() = 0;
  virtual bool getSARXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) = 0;
  virtual int setfLORXDirect(int64_t f) = 0;
  virtual int setfLORXSADirect(int64_t f, bool flag) = 0;
  virtual int setTXOutput(int32_t state) = 0;
  virtual int32_t getBiasAntenna() = 0;
  virtual int setfLORXSAAsync(int64_t f, bool flag) = 0;
  virtual int32_t getAsyncState() = 0;
  virtual int64_t getAsyncFreq() = 0;
  virtual int readRXAsync(double* I, double* Q, int32_t count, bool fresh) = 0;
  virtual bool isTXAttSupported(double att) = 0;
  virtual bool setDetectorOffset(double dB) = 0;
  virtual SerialPort* getComPort(uint8_t& firmwareVersion, int32_t& waitUs);
  virtual int saveGENState(int32_t value) = 0;
  virtual int32_t getGENState() = 0;
  virtual int64_t adjustSpanToRate(int64_t span) = 0;
  virtual void libDSPOff() = 0;
  virtual void libDSPOn() = 0;

  // ---- Templates, external converters, reference clock (base bodies) ----
  virtual int importCustomTemplate(const std::string& path);
  virtual bool hasCustomTemplate();
  virtual int exportCustomTemplate(const std::string& path);
  virtual bool hasNoiseInject();
  virtual int32_t getDeviceTypeId() = 0;
  virtual SerialPort* getSharedComPort();
  virtual void overheatShutdown();
  virtual bool hasEXTRXMixerOption();
  virtual bool hasEXTTXMixerOption();
  virtual bool hasEXTRXMixer();
  virtual bool hasEXTTXMixer();
  virtual std::string getEXTRXDesc();
  virtual int32_t getEXTRXModel();
  virtual std::string getEXTTXDesc();
  virtual int32_t getEXTTXModel();
  virtual int64_t getTXConverter();
  virtual int64_t getRXConverter();
  virtual bool hasTXMultiplier();
  virtual bool getTXMultiplier();
  virtual bool usesSharedLO();
  virtual int64_t getRefClock();

  // ---- The base's own operations ----
  // Passes the three values unchanged to logSink; nothing when it is empty.
  void deviceLog(const std::string& text, const std::string& detail, int level);
  // deviceLog with an empty detail at level 0.
  void deviceLogShort(const std::string& text);
  // Every "." and "," replaced by the locale's decimal separator.
  static std::string normaliseDecimalSeparator(const std::string& text);
  // fminRX/fmaxRX from the unit's tuning range and the RX converter offsets;
  // -1 marks a limit the unit cannot reach.
  void deriveRXRange(int64_t devMin, int64_t devMax, int64_t convMin, int64_t convMax);
  // fminTX/fmaxTX likewise for the TX converter.
  void deriveTXRange(int64_t devMin, int64_t devMax, int64_t convMin, int64_t convMax);
  // The span rule of receivers whose lowest rate has a gap below it: a span
  // whose rate falls between 300,001 and minSamplingRate is widened.
  int64_t adjustSpanToMinimumRate(int64_t span) const;
  // Index into the reference-gain tables for an FFT size (0 for sizes not listed).
  static int refGainIndex(int32_t fftSize);
  // Section of the per-model settings: "settings\device_<model>".
  static std::string deviceSection(int32_t modelIndex);
  // A sink that writes into the program's levelled log.
  static LogSink mainLogSink();

  // ---- Shared data, filled by each class's defaults routine ----
  int32_t XOCorrMin = -10000, XOCorrMax = 10000;
  double spanToRateFactor = 2.0;
  int32_t samplingRateStep = 1'000'000;
  int32_t stabilizeBuffers = 1;
  int32_t minRXBufferSize = 128;
  int64_t maxSamplingRate = 60'000'000;
  int64_t minSpan = 100'000;
  int64_t minSamplingRate = 200'000;
  int64_t maxSpan = 60'000'000;
  double toneLevelMin = -90.0, toneLevelMax = 0.0;
  double TXLevelAt0dB = 10.0;
  // Entry 0 for FFT sizes not listed, then 128, 256, ... 65536 (refGainIndex).
  double refGainSA[kRefGainEntries] = {};
  double refGainAutoSA[kRefGainEntries] = {};
  double refGainTSA = 0.0, refGainAutoTSA = 0.0;
  int64_t fminTSA = 1000, fmaxTSA = 1'000'000;
  int64_t fminTXTSA = 1000, fmaxTXTSA = 1'000'000;
  int64_t fminRXTSA = 100'000;
  int64_t fminRX = 1000, fmaxRX = 1'000'000;
  int64_t fminTX = 1000, fmaxTX = 1'000'000;
  int64_t fminGEN = 1000, fmaxGEN = 1'000'000;
  int64_t fminSA = 1000, fmaxSA = 1'000'000;
  // Centre and span of the SA's full band (devices with hasFullBand).
  int64_t fSAFullBand = 0, SpanSAFullBand = 0;
  int64_t fmaxSAHarmonic = 1'000'000;
  double RXGainMin = 0.0, RXGainMax = 1.0;
  double TXAttMin = -1.0, TXAttMax = 0.0;
  int32_t TXFullScale = 256, RXFullScale = 256;
  int64_t defaultSpanSA = 999'000;
  int64_t defaultCenterSA = 1000 + 999'000 / 2;
  int32_t RXKernelBuffers = 1;
  int32_t maxTempJump = 10;
  std::string XOCorrUnitLabel, connStringLabel, XOCorrLabel;
  double RXGainStep = 1.0;
  IQEditRange iqEditRange[3] = {{-100.0, 100.0, 1}, {0.0, 255.0, 0}, {0.0, 255.0, 0}};
  double detectorMaxLevel = 10.0, detectorDynamicRange = 10.0;
  double sampleScale = 1.0;
  int32_t TSAParamPriority = 0;
  int32_t maxFFTBuffer = 0;
  // Tracking-sweep parameter set (per-device keys of the same names).
  int32_t HfCW = 0, HfOffsetLO = 0;
  int32_t fBandwidthRXTSA = 1'000'000, fBandwidthRXTSAH = 1'000'000;
  int32_t fBandwidthTXTSA = 1'000'000, fBandwidthTXTSAH = 1'000'000;
  int32_t HfSamplingTSA = 1'000'000, HFFTSizeTSA = 256;
  int32_t fOffsetLO = 0, fCW = 0, fWindow = 100'000, fBandwidth = 1'000'000;
  int32_t fSamplingTSA = 1'000'000, FFTSizeTSA = 256;
  int32_t fBandwidthTSALSB = 1'000'000, fSamplingTSALSB = 1'000'000;
  int32_t fOffsetLOTSALSB = 0, fWindowTSALSB = 100'000;
  int64_t RXConverter = 0, TXConverter = 0;
  // Reads per point; a device file may hold anything, so loaders pass them
  // through clampReadCount (0 would leave a point's average undefined).
  int32_t nlettureTSA = 1, nlettureVNA = 1, nlettureTSAEF = 1;
  static int32_t clampReadCount(int32_t n) { return n < 1 ? 1 : n > 1000 ? 1000 : n; }
  int32_t WindowTypeTSA = 0;
  // The same set for dual-device reading.
  int32_t HfCW_DDSync = 0, HfOffsetLO_DDSync = 0;
  int32_t fBandwidthRXTSA_DDSync = 1'000'000, fBandwidthRXTSAH_DDSync = 1'000'000;
  int32_t fBandwidthTXTSA_DDSync = 1'000'000, fBandwidthTXTSAH_DDSync = 1'000'000;
  int32_t HfSamplingTSA_DDSync = 1'000'000, HFFTSizeTSA_DDSync = 256;
  int32_t fOffsetLO_DDSync = 0, fCW_DDSync = 0, fWindow_DDSync = 100'000, fBandwidth_DDSync = 1'000'000;
  int32_t fSamplingTSA_DDSync = 1'000'000, FFTSizeTSA_DDSync = 256;
  int32_t sRxBufferDDSync = 32768;
  LogSink logSink;
  std::vector<std::string> deviceList;
  std::string programFolder;
  std::string settingsFolder;
  bool isRXRole = false, isTXRole = false;
  bool autoTXCalib = false;
  int32_t harmonic = 1;
  bool harmonicMode = false;
  std::string registryKey;
  std::string altDefaultsFile;
  std::string gainModes = "manual\rAGC";
  int32_t maxConnStringLength = 256;
  int64_t fSA = 10'000'000, fGEN = 10'000'000, SpanSA = 1'000'000;
  double RXGainSA = 0.0, TXAttGEN = 0.0;
  int32_t calibModeIndex = 0;
  int64_t fCampZeroSpan = 1'000'000;
  int32_t spectralChannels = 0;
  int32_t spectralChannelWidth = 20'000'000;
  double integrationTimeMin = 2.8, integrationTimeMax = 714.0, integrationTimeStep = 2.8;
  double TXAttStep = 0.1;
  std::string refFreqUnitLabel = "Hz";
  std::string gainChoices, powerChoices;
  std::string optionCaption = "Optimize buffer size", optionHint;
  std::string calibModes = "-";
  int32_t asyncStabilizeBuffers = 16;
  int32_t SAProcThreadMinBufSize = 8192;
  bool SAProcThreadFFTDropData = false;
  int32_t SAProcThreadFFTQueueSize = 15, SAProcThreadFFTQueueSizeZS = 127;
  int32_t ZeroSpanSamplingRateStep = 100'000;
  double rateToSpanRatio = 2.0;
  double NFMaxDUTGainAtMaxRXGainRef = 40.0;
  double NFMaxDUTGainAtMaxRXGainRefPerdB = 0.4;
  double NFMaxDUTGainAtMaxRXGainRefBw = 1'000'000.0;
  double NFMaxRXGainRef = -1.0;
  double NFNPRAttn = -80.0, NFNPRAmp = 70.0, NFNPRfOffset = -50000.0;
  int64_t NFNPRSamplingRateFBW = 8'000'000;
  double RXGainMinDefault = 0.0, RXGainMaxDefault = 1.0;
  int64_t minSamplingRateDefault = 200'000;
  double tempTooHigh[2] = {65.0, 65.0};
  double tempWarning[2] = {60.0, 60.0};
};
