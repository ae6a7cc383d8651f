#pragma once
// The device interface: every radio, board and instrument driver derives
// from sdrdevice, and the engine, network analysis, generator, spectrum
// processor and dual-device reader reach hardware only through it.
//
// Every operation has a base body, so a driver overrides only what its unit
// really does or where its answer differs from the base's:
//  - status results are 0 for success, -1 for "not supported / not possible",
//    -2 for an asynchronous operation still busy, -100 for the template
//    operations of classes without templates, other negatives the class's own;
//    a capability question answers false, a count 0, a port or model -1, a
//    text empty, unless its line says otherwise;
//  - an operation the unit does not support logs its name at level 10
//    (getModelName() + " op()") and returns the value above; questions and
//    the per-sample reads do not log;
//  - the RX stream operations keep what they are asked (LO, rates,
//    bandwidth, buffer) and succeed, so that a unit which needs no
//    programming for a value overrides nothing for it; the reads themselves
//    are the driver's;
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
struct DeviceContext;

// The generator's TX I/Q block: complex doubles (I real, Q imaginary) in DAC units.
using TXBuffer = std::span<const std::complex<double>>;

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

  // Takes the model, configuration number, log sink, converters and roles
  // of the context; a driver reads the rest of it itself.
  explicit sdrdevice(const DeviceContext& context);
  sdrdevice(const sdrdevice&) = delete;
  sdrdevice& operator=(const sdrdevice&) = delete;
  virtual ~sdrdevice();

  // ---- Identity and connection ----
  // Who the unit is, how it is found and opened, and what the settings
  // dialog offers for it. The name and the category are those of the
  // model's registration row.
  virtual int listDevices();  // the units found, one line each in deviceList; none here
  virtual int connect();      // opens the unit; sets unitOpen
  virtual void disconnessione();  // closes it; harmless when not open
  virtual bool isConnected() { return unitOpen; }
  virtual bool canRX() { return false; }
  virtual bool canTX() { return false; }
  virtual int32_t getModelIndex() { return modelIndex_; }
  virtual std::string getModelName();
  virtual int32_t getDeviceCategory();  // a DeviceCategory
  virtual int32_t getDeviceTypeId() { return -1; }
  virtual std::string getCDeviceDesc();
  virtual bool getSNDevice(std::string& serial);
  virtual bool getSerial(std::string& serial) { return getSNDevice(serial); }
  virtual bool hasCredential() { return false; }
  virtual bool needsPowerOffForSettings() { return false; }
  virtual bool spareFlag() { return false; }
  virtual bool hasBufferOptimize() { return false; }
  virtual bool hasMaxRateOption() { return false; }
  virtual bool hasDirectSampling() { return false; }
  virtual bool hasNoiseInject() { return false; }
  virtual int32_t getReadRetries() { return 0; }
  virtual bool isTXThreadDead() { return false; }
  virtual bool usrpFlag() { return false; }

  // ---- Reference clock, XO correction, temperatures, front end ----
  virtual bool isRefFreqEditable() { return false; }
  virtual bool isXOCorrEditable() { return false; }
  virtual void setFreqRef(int64_t f);
  virtual void setXOCorr(int64_t value);
  virtual int setXOCorrection();  // not supported: 0
  virtual bool hasXOCorrTX() { return false; }
  virtual int64_t getRefClock() { return 10'000'000; }
  virtual bool getTemp(double& t0, double& t1, double& t2, double& t3);
  virtual void overheatShutdown() {}
  virtual int biasAntenna(bool on);
  virtual int32_t getBiasAntenna() { return -1; }
  virtual int setAmp(bool on);
  virtual bool hasE4000() { return false; }
  virtual bool isE4000OffsetTuning() { return false; }

  // ---- RX stream ----
  // Tuning, rates, gains, buffers and reads of the receiver. The base keeps
  // the LO, rates, bandwidth and buffer size it is given (see the top).
  virtual bool getfSamplingRange(int64_t& min, int64_t& max);
  virtual int set_sampling_frequency(int64_t rate, int32_t dir);
  virtual int get_sampling_frequency(int64_t& rate, bool tx);
  virtual int set_rf_bandwidth(int64_t bw, bool tx);
  virtual int setfLORX(int64_t f);  // -1 outside fminRX..fmaxRX
  virtual int64_t getfLORX();
  virtual int setfLORXSA(int64_t f) { return setfLORX(f); }
  virtual int setfLORXDirect(int64_t f) { return setfLORX(f); }
  virtual int setfLORXSADirect(int64_t f, bool) { return setfLORXSA(f); }
  virtual int setfLORXSAAsync(int64_t f, bool flag);  // not supported: -1; busy: -2
  virtual int32_t getAsyncState() { return -1; }
  virtual int64_t getAsyncFreq() { return rxLO_; }
  virtual bool hasRXGain() { return false; }
  virtual int setRXGain(double gain);
  virtual bool hasRXGainMode() { return false; }
  virtual int setRXGainMode(const std::string& mode);
  virtual bool getRXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max);
  virtual bool getSARXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) {
    return getRXGainRangeFromFreqRange(fStart, fStop, min, max);
  }
  virtual int createRXbuf(int32_t samples, int32_t kernelBuffers);
  virtual int createRXbuf2Ch(int32_t samples) { return createRXbuf(samples, 0); }
  virtual bool RXbufReady() { return rxBufferSamples_ > 0; }
  virtual void destroyRXbuf();
  virtual int bufferStabilize();
  virtual int startRX() { return 0; }
  virtual int stopRX() { return 0; }
  // Fills count I and Q samples; any non-zero result is a failed read.
  virtual int readRX(double* I, double* Q, int32_t count, bool fresh);
  // The spectrum processor's refill; the base reads through readRX.
  virtual int readRXComplex(std::complex<double>* out, int32_t count);
  virtual int readRXAsync(double* I, double* Q, int32_t count, bool fresh);  // not supported: -1
  virtual int startOverrunCount() { return 0; }
  virtual int stopOverrunCount() { return 0; }
  virtual int32_t getOverrunCount() { return 0; }
  virtual bool allowsTrigger() { return false; }
  virtual int64_t adjustSpanToRate(int64_t span) { return span; }
  virtual bool hasFullBand() { return false; }
  virtual bool hasSAMode() { return true; }
  virtual bool isFreqEditable() { return true; }
  virtual bool isSpanEditable() { return true; }
  virtual bool hasHarmonicMode() { return false; }
  virtual bool hasNoRXConverter() { return false; }
  virtual int32_t getRXChannels() { return 0; }
  virtual int32_t getRXPort() { return -1; }

  // ---- TX and tones ----
  // The transmitter's LO, level, DDS test tones and I/Q stream.
  virtual bool hasTX() { return false; }
  virtual bool hasTXPanel() { return false; }
  virtual bool hasTXModulation() { return false; }
  virtual bool hasTXAtt() { return false; }
  virtual bool hasTrackingGenerator() { return false; }
  virtual bool hasBothOnBoard() { return false; }
  virtual bool isSharedSamplingRate() { return false; }
  virtual bool isVFOShared() { return false; }
  virtual bool isHalfDuplex() { return false; }
  virtual bool hasNoTXConverter() { return false; }
  virtual bool hasFixedValueDDS() { return false; }
  virtual int32_t getTXChannels() { return 0; }
  virtual int32_t getTXPort() { return -1; }
  virtual int setfLOTX(int64_t f);
  virtual int64_t getfLOTX();  // none: -1
  virtual int64_t getTXDeviceFreq(int64_t f) { return f - TXConverter; }
  virtual int setTXAtt(double att);
  virtual bool isTXAttSupported(double) { return true; }
  virtual int32_t isTXSettled() { return 2; }  // not applicable
  virtual int setCW(int32_t toneHz, double phaseA, double phaseB, double scaleA, double scaleB);
  virtual int donoffCW(bool on);
  virtual int offCWDDS();  // not supported: 0
  virtual int setTXOutput(int32_t state) { return donoffCW(state != 0); }
  virtual bool getDDSfSamplingRange(int64_t& min, int64_t& max);
  virtual int startTX() { return 0; }
  virtual int stopTX() { return 0; }
  virtual bool TXBufReady() { return false; }
  virtual int createTXbuf(int32_t samples, bool cyclic);
  virtual int destroyTXbuf();
  virtual int sendIQ(TXBuffer buffer);
  virtual bool hasTXMultiplier() { return false; }
  virtual bool getTXMultiplier() { return false; }
  virtual int saveGENState(int32_t value);
  virtual int32_t getGENState() { return -1; }

  // ---- Calibration ----
  // IQ offsets and balance of both paths, the transceiver's calibration
  // modes and the receiver library's own correction.
  virtual int getRXIQOffset(double& I, double& Q);
  virtual int setRXIQOffset(double I, double Q);
  virtual bool hasRXIQOffsetHi() { return false; }
  virtual int getRXIQOffsetHi(double& I, double& Q);
  virtual int setRXIQOffsetHi(double I, double Q);
  virtual int getTXIQOffset(double& I, double& Q);
  virtual int setTXIQOffset(double I, double Q);
  virtual int getTXCalib(double& phase, double& gain);
  virtual int setTXCalib(double phase, double gain);
  virtual int setRXCalib(double phaseI, double phaseQ, double scaleI, double scaleQ);
  virtual bool hasAutoTXCalib() { return false; }
  virtual void setTXQuadCalibManual() {}
  virtual int restoreCalibMode() { return 0; }
  virtual int setCalibMode(const std::string& mode);
  // The user opened or closed the RX IQ-balance panel: a device that
  // corrects the balance by itself stands aside meanwhile.
  virtual void onIQPanelOpened() {}
  virtual void onIQPanelClosed() {}
  virtual void libDSPOff() {}
  virtual void libDSPOn() {}

  // ---- Second channel ----
  virtual bool hasSecondChannel() { return false; }
  virtual int enable2ndChannel(bool on);
  virtual int checkTSCVMode(int32_t mode);
  virtual int32_t getRXPort2() { return -1; }
  virtual int32_t getTXPort2() { return -1; }
  virtual int readRX2Ch(double* I1, double* Q1, double* I2, double* Q2, int32_t count, bool fresh);
  virtual int readRXComplex2Ch(std::complex<double>* out1, std::complex<double>* out2, int32_t count);
  virtual int setRXCalibCh2nd(double phaseI, double phaseQ, double scaleI, double scaleQ);
  virtual int set_rf_bandwidthCh2nd(int64_t bw, bool tx);
  virtual int setRXGainCh2nd(double gain);
  virtual int setRXGainModeCh2nd(const std::string& mode);
  virtual int setCWCh2nd(int32_t toneHz, double phaseA, double phaseB, double scaleA, double scaleB);
  virtual int donoffCWCh2nd(bool on);
  virtual int setTXAttCh2nd(double att);
  virtual int sendIQCh2nd(TXBuffer buffer, TXBuffer buffer2);

  // ---- Sweep, detectors and spectrometer ----
  // Scalar readings of analysers, detectors and the spectral sensor.
  virtual int readInputs(double& level, double& level2);
  virtual int startRXSweep(int64_t start, int64_t step, int32_t points);
  virtual int readInputsSweep(double* levels, double* levels2);
  virtual bool setDetectorOffset(double) { return false; }
  virtual int readSpectrum(double* levels, int64_t* positions, int32_t count);
  virtual double getLevelFactor() { return -1.0; }
  virtual int setIntegrationTime(double ms);
  virtual SerialPort* getComPort(uint8_t& firmwareVersion, int32_t& waitUs);
  virtual SerialPort* getSharedComPort() { return nullptr; }
  // 0, or a negative code with its reason in error.
  virtual int importCustomTemplate(const std::string& path, std::string& error);  // -100
  virtual bool hasCustomTemplate() { return false; }
  virtual int exportCustomTemplate(const std::string& path);  // -100

  // ---- External modulation and external converters ----
  virtual std::shared_ptr<extmodthreadbase> newextmodthread(const std::string& fileName, int32_t format, bool loop,
                                                            int32_t dcOffset);
  virtual bool hasExtModStream() { return false; }
  virtual int extModStart(const std::string& fileName, int32_t format, bool loop, int32_t dcOffset);
  virtual bool isExtModRunning() { return false; }
  virtual void setExtModDCOffset(int32_t) {}
  virtual bool hasEXTRXMixerOption() { return false; }
  virtual bool hasEXTTXMixerOption() { return false; }
  virtual bool hasEXTRXMixer() { return false; }
  virtual bool hasEXTTXMixer() { return false; }
  virtual std::string getEXTRXDesc() { return {}; }
  virtual int32_t getEXTRXModel() { return -1; }
  virtual std::string getEXTTXDesc() { return {}; }
  virtual int32_t getEXTTXModel() { return -1; }
  virtual int64_t getTXConverter() { return TXConverter; }
  virtual int64_t getRXConverter() { return RXConverter; }
  virtual bool usesSharedLO() { return false; }

  // ---- Registers and console ----
  virtual int modreg(int32_t reg, int32_t andMask, int32_t orValue);
  virtual int modregb(int32_t selector, const std::string& name, int32_t value);  // not supported: 0
  virtual void stuneLO(uint32_t step);
  virtual int device_reg_read(int32_t reg, uint32_t& value);
  virtual int device_reg_write(int32_t reg, uint32_t value);
  virtual int writeRTLReg(int32_t value);  // not supported: 0
  virtual int readDemodReg(int32_t page, int32_t addr, uint8_t* value, int32_t len);
  virtual int writeDemodReg(int32_t page, int32_t addr, int32_t value, int32_t len);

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

  // ---- Shared data, filled by each class's defaults routine and settings
  // loader, read by the window, the engine and the settings dialog ----

  // Identity and connection: the settings dialog's captions and limits for
  // the unit's fields, the units listDevices found, where the settings live.
  std::vector<std::string> deviceList;
  // What to do about an attached unit that the last listDevices could not
  // open (permission, a kernel driver holding it), in one line; empty when
  // there is nothing to do.
  std::string listingHint;
  std::string XOCorrUnitLabel, connStringLabel, XOCorrLabel;
  std::string refFreqUnitLabel = "Hz";
  int32_t maxConnStringLength = 256;
  std::string optionCaption = "Optimize buffer size", optionHint;
  int32_t XOCorrMin = -10000, XOCorrMax = 10000;
  std::string settingsFolder;
  std::string registryKey;
  std::string altDefaultsFile;
  LogSink logSink;
  // Temperature limits of the unit's two sensors (degrees Celsius).
  double tempTooHigh[2] = {65.0, 65.0};
  double tempWarning[2] = {60.0, 60.0};

  // RX stream: frequency, rate and span limits, gains, buffers, and the
  // spectrum processor's parameters.
  int64_t fminRX = 1000, fmaxRX = 1'000'000;
  int64_t fminSA = 1000, fmaxSA = 1'000'000;
  int64_t fmaxSAHarmonic = 1'000'000;
  // Centre and span of the SA's full band (devices with hasFullBand).
  int64_t fSAFullBand = 0, SpanSAFullBand = 0;
  int64_t defaultSpanSA = 999'000;
  int64_t defaultCenterSA = 1000 + 999'000 / 2;
  int64_t maxSamplingRate = 60'000'000;
  int64_t minSamplingRate = 200'000;
  int64_t minSamplingRateDefault = 200'000;
  int32_t samplingRateStep = 1'000'000;
  double spanToRateFactor = 2.0;
  double rateToSpanRatio = 2.0;
  int64_t minSpan = 100'000;
  int64_t maxSpan = 60'000'000;
  int32_t ZeroSpanSamplingRateStep = 100'000;
  double RXGainMin = 0.0, RXGainMax = 1.0;
  double RXGainStep = 1.0;
  std::string gainModes = "manual\rAGC";
  std::string gainChoices, powerChoices;
  // Entry 0 for FFT sizes not listed, then 128, 256, ... 65536 (refGainIndex).
  double refGainSA[kRefGainEntries] = {};
  double refGainAutoSA[kRefGainEntries] = {};
  int32_t RXFullScale = 256;
  double sampleScale = 1.0;
  int32_t stabilizeBuffers = 1;
  int32_t minRXBufferSize = 128;
  int32_t RXKernelBuffers = 1;
  int32_t maxFFTBuffer = 0;
  int32_t SAProcThreadMinBufSize = 8192;
  bool SAProcThreadFFTDropData = false;
  int32_t SAProcThreadFFTQueueSize = 15, SAProcThreadFFTQueueSizeZS = 127;
  // LO harmonic in use (1, 3 or 5) and whether harmonic mixing is allowed.
  int32_t harmonic = 1;
  bool harmonicMode = false;

  // TX and tones.
  int64_t fminTX = 1000, fmaxTX = 1'000'000;
  int64_t fminGEN = 1000, fmaxGEN = 1'000'000;
  double TXAttMin = -1.0, TXAttMax = 0.0;
  double TXAttStep = 0.1;
  double TXLevelAt0dB = 10.0;
  double toneLevelMin = -90.0, toneLevelMax = 0.0;
  int32_t TXFullScale = 256;
  int64_t RXConverter = 0, TXConverter = 0;

  // Calibration.
  IQEditRange iqEditRange[3] = {{-100.0, 100.0, 1}, {0.0, 255.0, 0}, {0.0, 255.0, 0}};
  std::string calibModes = "-";
  int32_t calibModeIndex = 0;

  // Tracking sweeps: limits, reference gains and the parameter sets (per-device
  // keys of the same names).
  int64_t fminTSA = 1000, fmaxTSA = 1'000'000;
  int64_t fminTXTSA = 1000, fmaxTXTSA = 1'000'000;
  int64_t fminRXTSA = 100'000;
  double refGainTSA = 0.0, refGainAutoTSA = 0.0;
  int32_t TSAParamPriority = 0;
  int32_t HfCW = 0, HfOffsetLO = 0;
  int32_t fBandwidthRXTSA = 1'000'000, fBandwidthRXTSAH = 1'000'000;
  int32_t fBandwidthTXTSA = 1'000'000, fBandwidthTXTSAH = 1'000'000;
  int32_t HfSamplingTSA = 1'000'000, HFFTSizeTSA = 256;
  int32_t fOffsetLO = 0, fCW = 0, fWindow = 100'000, fBandwidth = 1'000'000;
  int32_t fSamplingTSA = 1'000'000, FFTSizeTSA = 256;
  int32_t fBandwidthTSALSB = 1'000'000, fSamplingTSALSB = 1'000'000;
  int32_t fOffsetLOTSALSB = 0, fWindowTSALSB = 100'000;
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

  // Sweep, detectors and spectrometer.
  double detectorMaxLevel = 10.0, detectorDynamicRange = 10.0;
  int32_t spectralChannels = 0;
  int32_t spectralChannelWidth = 20'000'000;
  double integrationTimeMin = 2.8, integrationTimeMax = 714.0, integrationTimeStep = 2.8;

  // Noise-figure analysis (keys).
  double NFMaxDUTGainAtMaxRXGainRef = 40.0;
  double NFMaxDUTGainAtMaxRXGainRefPerdB = 0.4;
  double NFMaxDUTGainAtMaxRXGainRefBw = 1'000'000.0;
  double NFMaxRXGainRef = -1.0;
  double NFNPRAttn = -80.0, NFNPRAmp = 70.0, NFNPRfOffset = -50000.0;
  int64_t NFNPRSamplingRateFBW = 8'000'000;

  // Last used with this model (keys): SA centre, span and gain, generator
  // frequency and attenuation, zero-span rate.
  int64_t fSA = 10'000'000, fGEN = 10'000'000, SpanSA = 1'000'000;
  double RXGainSA = 0.0, TXAttGEN = 0.0;
  int64_t fCampZeroSpan = 1'000'000;

 protected:
  // Logs getModelName() + text at level 10 (the "not supported" line).
  void logOp(const char* text, const std::string& detail = "");

  // Set by a driver's connect once its unit is open, cleared by disconnessione.
  bool unitOpen = false;
  // Written by the drivers only.
  std::string programFolder;
  bool isRXRole = false, isTXRole = false;
  bool autoTXCalib = false;
  int32_t asyncStabilizeBuffers = 16;
  int32_t maxTempJump = 10;
  double RXGainMinDefault = 0.0, RXGainMaxDefault = 1.0;

 private:
  int32_t modelIndex_ = 0;
  // What the RX stream operations of the base keep.
  int64_t rxLO_ = -1, txLO_ = -1;
  int64_t rxRate_ = 0, txRate_ = 0;
  int32_t rxBufferSamples_ = 0;
};
