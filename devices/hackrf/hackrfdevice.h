#pragma once
// HackRF One (model 6): a half-duplex radio that receives or transmits
// 8-bit I/Q through our HackRF access layer. Tuning with converter offsets
// and crystal correction, the sample rate (rates below 4 MS/s run the board
// at twice the rate and decimate), receive gain and transmit attenuation
// from XML gain tables, amplifier, antenna power and two raw commands.
//
// The layer's sample callbacks carry no object, so the receive ring (with
// its decimator) and the transmit store are class-wide: one board streams
// at a time. A unit built with the RX role resets the ring and owns it,
// one built with the TX role owns the transmit store; a unit built with
// neither (the settings dialog's listing) leaves both alone, since another
// unit of the class may be streaming.
//
// Threads: the framework's and the engine's thread call the operations, one
// at a time; the layer's event thread runs the ring writer and the transmit
// fill. The ring and the transmit store carry their own locks; the low-band
// receive offsets have a lock of their own, the high-band ones are atomics.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/tempo.h"
#include "devices/devicecontext.h"
#include "devices/gaintable.h"
#include "devices/sdrdevice.h"

class cfg;
struct qhrfDevice;

class HACKRFdevice : public sdrdevice {
 public:
  static constexpr int32_t kModel = 6;
  static constexpr int64_t kXOReference = 24'000'000;
  static constexpr int64_t kHighBandThreshold = 2'149'999'999;
  // The rate below which the board runs twice as fast and the ring decimates.
  static constexpr int64_t kDecimationBelow = 4'000'000;
  static constexpr int32_t kRingBlocks = 16;
  static constexpr int32_t kMinBlockSamples = 512;
  // The TX gain table's dB = attenuation - this origin.
  static constexpr double kTXAttOrigin = -61.0;

  explicit HACKRFdevice(const DeviceContext& context);
  ~HACKRFdevice() override;

  // ---- Identity and connection ----
  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  bool isConnected() override { return board != nullptr; }
  bool canRX() override { return true; }
  bool canTX() override { return true; }
  std::string getModelName() override;
  int32_t getDeviceTypeId() override { return 2; }
  int32_t getDeviceCategory() override { return 0; }
  // The settings dialog opens on a board that is closed first.
  bool needsPowerOffForSettings() override { return true; }
  std::string getCDeviceDesc() override;
  bool getSNDevice(std::string& serial) override;
  bool getSerial(std::string& serial) override { return getSNDevice(serial); }
  bool hasBufferOptimize() override { return true; }
  int32_t getReadRetries() override { return 10; }

  // ---- Reference clock, XO correction, front end ----
  bool isXOCorrEditable() override { return true; }
  void setFreqRef(int64_t) override {}
  void setXOCorr(int64_t value) override { xoCorrection = static_cast<int32_t>(value); }
  int64_t getRefClock() override { return kXOReference; }
  int biasAntenna(bool on) override;
  int32_t getBiasAntenna() override { return board ? antennaState : -1; }
  int setAmp(bool on) override;

  // ---- RX stream ----
  bool getfSamplingRange(int64_t& min, int64_t& max) override;
  int set_sampling_frequency(int64_t rate, int32_t dir) override;
  int get_sampling_frequency(int64_t& rate, bool tx) override;
  int set_rf_bandwidth(int64_t bandwidth, bool tx) override;
  int setfLORX(int64_t f) override;
  int64_t getfLORX() override;
  int setfLORXSA(int64_t f) override { return setfLORX(f); }
  int setfLORXDirect(int64_t f) override { return setfLORX(f); }
  int setfLORXSADirect(int64_t f, bool) override { return setfLORX(f); }
  int64_t getAsyncFreq() override { return rxFrequency; }
  bool hasRXGain() override { return true; }
  int setRXGain(double gain) override;
  int setRXGainMode(const std::string& mode) override;
  bool getRXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) override;
  bool getSARXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) override {
    return getRXGainRangeFromFreqRange(fStart, fStop, min, max);
  }
  int createRXbuf(int32_t samples, int32_t kernelBuffers) override;
  bool RXbufReady() override;
  void destroyRXbuf() override;
  int bufferStabilize() override;
  int startRX() override;
  int stopRX() override;
  int readRX(double* I, double* Q, int32_t count, bool stabilize) override;
  int readRXComplex(std::complex<double>* out, int32_t count) override;
  int startOverrunCount() override;
  int stopOverrunCount() override;
  int32_t getOverrunCount() override;
  bool allowsTrigger() override { return true; }
  bool hasFullBand() override { return true; }
  int32_t getRXChannels() override { return 1; }
  int32_t getRXPort() override { return 1; }

  // ---- TX and tones ----
  bool hasTX() override { return true; }
  bool hasTXPanel() override { return true; }
  bool hasTXModulation() override { return true; }
  bool hasTXAtt() override { return true; }
  bool hasBothOnBoard() override { return true; }
  bool isSharedSamplingRate() override { return true; }
  bool isVFOShared() override { return true; }
  bool isHalfDuplex() override { return true; }
  int32_t getTXChannels() override { return 1; }
  int32_t getTXPort() override { return 1; }
  int setfLOTX(int64_t f) override;
  int64_t getfLOTX() override;
  int64_t getTXDeviceFreq(int64_t f) override { return txBoardFrequency(f); }
  int setTXAtt(double att) override;
  int32_t isTXSettled() override;
  int setCW(int32_t toneHz, double phaseA, double phaseB, double scaleA, double scaleB) override;
  int donoffCW(bool on) override;
  bool getDDSfSamplingRange(int64_t& min, int64_t& max) override;
  int startTX() override;
  int stopTX() override;
  bool TXBufReady() override;
  int createTXbuf(int32_t samples, bool cyclic) override;
  int destroyTXbuf() override;
  int sendIQ(TXBuffer buffer) override;

  // ---- Calibration ----
  bool hasRXIQOffsetHi() override { return true; }
  int getRXIQOffset(double& I, double& Q) override;
  int setRXIQOffset(double I, double Q) override;
  int getRXIQOffsetHi(double& I, double& Q) override;
  int setRXIQOffsetHi(double I, double Q) override;
  int getTXIQOffset(double& I, double& Q) override;
  int setTXIQOffset(double I, double Q) override;

  // ---- External modulation ----
  bool hasExtModStream() override { return true; }
  int extModStart(const std::string& fileName, int32_t format, bool loop, int32_t dcOffset) override;
  bool isExtModRunning() override;
  void setExtModDCOffset(int32_t value) override { setExtModParam(value); }
  // DC offset of the file stream: the value plus the stored offset of the
  // file's sample width.
  void setExtModParam(int32_t value);

  // ---- Registers ----
  // "setrfbw" and "setclkoutenable" with flag 0 on an open board; the
  // layer's result.
  int modregb(int32_t flag, const std::string& command, int32_t value) override;

  // ---- The class's own routines ----
  void loadSettings();
  void saveSettings();
  void setDefaults();
  int loadCustomRXGainTable();
  int loadStandardRXGainTable();
  int loadCustomTXGainTable();
  int loadStandardTXGainTable();

  // The crystal correction of a frequency: f / 24 MHz x correction, toward zero.
  int64_t xoCorrectionOf(int64_t f) const;
  int64_t rxBoardFrequency(int64_t f) const;
  int64_t txBoardFrequency(int64_t f) const;

  // ---- State (tests read it) ----
  qhrfDevice* board = nullptr;
  std::string deviceDesc, connectionOverride;
  int32_t xoCorrection = 0;
  std::unique_ptr<cfg> cfgDevice;
  std::string serialText;
  int64_t samplingRate = 0;  // the last rate requested (0 = none)
  int64_t rxFrequency = -1, txFrequency = -1;
  double rxGain = -1.0;
  int32_t antennaState = 0;
  bool realTime = false;
  // The board streams RX (between startRX and stopRX).
  std::atomic<bool> rxStreaming{false};

  // ---- Settings ----
  std::string RXCurveIni, TXCurveIni;
  std::string pathStandardRXGainTable, pathCustomRXGainTable;
  std::string pathStandardTXGainTable, pathCustomTXGainTable;
  IXMLgaintablelistType RXGainTable, TXGainTable;
  int32_t txIOffsetSetting = 0, txQOffsetSetting = 0;
  int32_t mstxStabilize = 5, mstxStabilizeCreateTXBuf = 200;
  int32_t EXTFileMod_DCoffset = 0, EXTFileMod_DCoffset16 = 0, EXTFileMod_sizebuf = 65536;
  int32_t stopstreamingTimeout = 3000, bufrefillTimeout = 1000;
  int32_t UTBSize = 16384;

 private:
  void log(const std::string& text, const std::string& detail = "", int level = 10);
  // Logs "<call> failed: <layer text> (<code>)" at level 1.
  void logFailure(const char* call, int code);
  void closeBoard();
  static std::string listText(int id, const std::string& serial);
  // The listing's lines for an open board; -1 when a request fails.
  int describeBoard(qhrfDevice* dev, const std::string& serial);
  // The list text of an open board ("ID:%d SN:%s"); empty when its id cannot be read.
  std::string boardText(qhrfDevice* dev, const std::string& serial, int& result);
  // The serial of the board whose text is the device description; empty when none.
  std::string lookUpSerial();
  // Waits until the stream runs (true) or has stopped (false); false on a time-out.
  bool waitStreaming(bool running, int32_t timeoutMs);
  // After a layer call that starts (running) or stops a stream: its failure
  // or a stream that does not follow in time is logged under the call's
  // name and gives -1.
  int streamChange(int result, const char* call, bool running);
  // The class-wide ring back to nothing, with this unit's read time-out;
  // release only frees it.
  void resetRing(bool release);
  void setDecimation(bool on);
  // The receive offsets of the band of the tuned frequency.
  void bandOffsets(double& I, double& Q);

  tempo clock;
  int64_t txSettleDeadline = 0;
  // Low-band receive offsets; the high-band ones are read without a lock by
  // the reader, so they are atomics.
  std::mutex offsetLock;
  double iOffset = -2.7, qOffset = 1.7;
  std::atomic<double> iOffsetHigh{-2.7}, qOffsetHigh{-0.7};
};
