#pragma once
// The ADALM-Pluto and the other AD936x boards reached through libiio
// (models 0, 18, 19, 23, 25, 30). The board is opened from a URI; the
// transceiver control device and the two DMA devices are worked through
// their attributes, channels, buffers and registers, all through an
// IioBackend (the system's libiio unless one is handed in).
//
// Every libiio failure is logged as "<operation> return error <code>
// (<library text>)" at level -1 and its code returned unchanged.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/devicecontext.h"
#include "devices/listserialcom.h"
#include "devices/pluto/iiobackend.h"
#include "devices/sdrdevice.h"
#include "platform/serialport.h"

class cfg;

class plutodevice : public sdrdevice {
 public:
  // Asks the user to agree to a change of the board's boot environment (the
  // question's text); absent when nobody can be asked (a power-on from the
  // command line or a remote command), which counts as no.
  using ConfirmFn = std::function<bool(const std::string&)>;

  // The board of the context; a context from listingContext only lists the
  // attached boards (the settings dialog's form).
  explicit plutodevice(const DeviceContext& context);
  static DeviceContext listingContext(int32_t configNumber, int32_t modelIndex, LogSink logSink,
                                      std::shared_ptr<IioBackend> backend = {});
  ~plutodevice() override;

  // ---- Identity and connection ----
  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  bool isConnected() override { return iioCtx != nullptr; }
  bool canRX() override { return true; }
  bool canTX() override { return true; }
  // The model may change at connection (an E310 found behind a Pluto URI).
  int32_t getModelIndex() override { return modelIndex; }
  std::string getModelName() override;
  int32_t getDeviceTypeId() override { return 0; }
  std::string getCDeviceDesc() override;
  bool getSNDevice(std::string& serial) override;
  bool hasCredential() override { return true; }
  bool hasBufferOptimize() override { return true; }
  int32_t getReadRetries() override { return 3; }
  bool isRefFreqEditable() override { return true; }
  bool isXOCorrEditable() override { return true; }
  void setFreqRef(int64_t f) override { refFrequency = f; }
  void setXOCorr(int64_t value) override { xoCorrection = value; }
  int setXOCorrection() override;
  bool hasXOCorrTX() override { return true; }
  int64_t getRefClock() override { return refFrequency; }
  // FPGA and transceiver temperatures in the first two; the others stay.
  bool getTemp(double& fpga, double& transceiver, double&, double&) override;
  int biasAntenna(bool) override { return -1; }
  int setAmp(bool) override { return -1; }

  // ---- RX stream ----
  bool getfSamplingRange(int64_t& min, int64_t& max) override;
  int set_sampling_frequency(int64_t rate, int32_t kind) override;
  int get_sampling_frequency(int64_t& rate, bool tx) override;
  int set_rf_bandwidth(int64_t bandwidth, bool tx) override;
  int setfLORX(int64_t f) override;
  int64_t getfLORX() override;
  int setfLORXSA(int64_t f) override;
  int setfLORXSAAsync(int64_t, bool) override { return -1; }
  int64_t getAsyncFreq() override { return curLORX; }
  bool hasRXGain() override { return true; }
  int setRXGain(double gain) override;
  bool hasRXGainMode() override { return true; }
  int setRXGainMode(const std::string& mode) override;
  bool getRXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) override;
  bool getSARXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) override;
  int createRXbuf(int32_t samples, int32_t kernelBuffers) override;
  // The spectrum analyser's single-size buffer.
  int createRXbuf2Ch(int32_t samples) override { return createRXbufSA(samples); }
  bool RXbufReady() override { return rxBuffer != nullptr; }
  void destroyRXbuf() override;
  int bufferStabilize() override;
  int readRX(double* I, double* Q, int32_t count, bool drop) override;
  int readRXComplex(std::complex<double>* out, int32_t count) override;
  bool allowsTrigger() override { return realTime; }
  bool hasFullBand() override { return true; }
  bool hasHarmonicMode() override { return true; }
  bool hasNoRXConverter() override { return RXConverter == 0; }
  int32_t getRXChannels() override;
  int32_t getRXPort() override;

  // ---- TX and tones ----
  bool hasTX() override { return true; }
  bool hasTXPanel() override { return true; }
  bool hasTXModulation() override { return true; }
  bool hasTXAtt() override { return true; }
  bool hasTrackingGenerator() override { return true; }
  bool hasBothOnBoard() override { return true; }
  bool isSharedSamplingRate() override { return true; }
  bool hasNoTXConverter() override { return TXConverter == 0; }
  bool hasFixedValueDDS() override { return fUseDDSCW; }
  int32_t getTXChannels() override;
  int32_t getTXPort() override;
  int setfLOTX(int64_t f) override;
  int64_t getfLOTX() override;
  int setTXAtt(double att) override;
  int setCW(int32_t f, double phaseI, double phaseQ, double scaleI, double scaleQ) override;
  int donoffCW(bool on) override;
  int offCWDDS() override;
  int setTXOutput(int32_t on) override;
  bool getDDSfSamplingRange(int64_t& min, int64_t& max) override;
  bool TXBufReady() override { return txBuffer != nullptr; }
  int createTXbuf(int32_t samples, bool cyclic) override;
  int destroyTXbuf() override;
  int sendIQ(TXBuffer buffer) override;
  int saveGENState(int32_t) override { return -1; }

  // ---- Calibration ----
  int getRXIQOffset(double& I, double& Q) override;
  int setRXIQOffset(double I, double Q) override;
  int getTXIQOffset(double& I, double& Q) override;
  int setTXIQOffset(double I, double Q) override;
  int getTXCalib(double& phase, double& gain) override;
  int setTXCalib(double phase, double gain) override;
  int setRXCalib(double phaseI, double phaseQ, double scaleI, double scaleQ) override;
  bool hasAutoTXCalib() override { return true; }
  void setTXQuadCalibManual() override;
  int restoreCalibMode() override;
  int setCalibMode(const std::string& mode) override;

  // ---- Second channel ----
  bool hasSecondChannel() override { return true; }
  int enable2ndChannel(bool on) override;
  int checkTSCVMode(int32_t channel) override { return phyDev && (channel == 1 || channel == 2) ? 0 : -1; }
  int32_t getRXPort2() override;
  int32_t getTXPort2() override;
  int readRX2Ch(double* I, double* Q, double* I2, double* Q2, int32_t count, bool drop) override;
  int readRXComplex2Ch(std::complex<double>* out, std::complex<double>* out2, int32_t count) override;
  int setRXCalibCh2nd(double phaseI, double phaseQ, double scaleI, double scaleQ) override;
  int set_rf_bandwidthCh2nd(int64_t bandwidth, bool tx) override;
  int setRXGainCh2nd(double gain) override;
  int setRXGainModeCh2nd(const std::string& mode) override;
  int setCWCh2nd(int32_t f, double phaseI, double phaseQ, double scaleI, double scaleQ) override;
  int donoffCWCh2nd(bool on) override;
  int setTXAttCh2nd(double att) override;
  int sendIQCh2nd(TXBuffer buffer, TXBuffer buffer2) override;

  // ---- Sweeps, external modulation and converters ----
  int setIntegrationTime(double) override { return -1; }
  // The streaming thread of a raw PCM file, running; null without a board.
  std::shared_ptr<extmodthreadbase> newextmodthread(const std::string& fileName, int32_t format, bool loop,
                                                    int32_t dcOffset) override;
  int extModStart(const std::string&, int32_t, bool, int32_t) override { return -1; }
  bool hasEXTRXMixerOption() override { return true; }
  bool hasEXTTXMixerOption() override { return true; }

  // ---- Registers and console ----
  int modreg(int32_t reg, int32_t mask, int32_t value) override;
  int modregb(int32_t reg, const std::string& command, int32_t value) override;
  void stuneLO(uint32_t step) override;
  int device_reg_read(int32_t reg, uint32_t& value) override;
  int device_reg_write(int32_t reg, uint32_t value) override;

  // ---- The class's own routines ----
  void loadSettings();
  void setDefaults();
  // TX DC offsets and phase/gain into the transceiver's quadrature
  // registers of the main TX chain; -1 unless "calib_mode" is manual.
  int setIQOffsetTX();
  int setPhaseGainTX();
  // "<a> <b>": a channel attribute holding exactly two numbers.
  bool readTwoNumbers(IioChannel* ch, const std::string& attr, double& a, double& b);
  // The open sequence (connect runs it and reacts to its result).
  int initSDRDevice();
  // Logs "<operation> return error <code> (<text>)" at level -1.
  void reportError(const std::string& operation, int code, int level = -1);
  bool is_REVC(IioContext* ctx);
  int getTSCVType(IioContext* ctx);
  void GetFWInformations();
  bool checkE310Device();
  // The URI a scanned context of this description has ("" when none).
  std::string getURIfromdeviceDesc();
  int writeChannelDouble(IioChannel* ch, const std::string& attr, double value);
  int loadGainTable(const std::string& path, bool custom);
  int loadCustomGainTable() { return loadGainTable(PathNameCustomGainTable, true); }
  int loadStandardGainTable() { return loadGainTable(PathNameStandardGainTable, false); }
  // The spectrum analyser's RX buffer: the active channel only, with the
  // kernel-buffer option while real-time, else one kernel buffer.
  int createRXbufSA(int32_t samples);
  // "[min step max]" as the driver reports an available range.
  static bool parseAvailableRange(const std::string& text, double& min, double& max);
  // Reports the board's transceiver as PTSCVType through its console;
  // true when the board was changed and rebooted.
  bool extendPluto(const std::string& user, const std::string& password);
  // Opens the attached boards' serial consoles on consolePortA, then B, at
  // ComBaudRatePluto (closing both first); how many opened, -1 when no
  // console is attached.
  int OpenComSerPluto();
  void CloseComSerPluto();
  // Whether a host name or URI names the family's boards (listing).
  static bool isPlutoFamilyUri(const std::string& uri);
  static bool isAntSDRFamilyUri(const std::string& uri);
  // Default network addresses (the URIDEFctx defaults).
  static constexpr const char* kPlutoDefaultURI = "ip:192.168.2.1";
  static constexpr const char* kAntSDRDefaultURI = "ip:192.168.1.10";
  static constexpr const char* kPlutoHostName = "pluto.local";
  static constexpr const char* kAntSDRHostName = "ant.local";

  // Asked before the board's boot environment is changed (see ConfirmFn).
  ConfirmFn confirmFirmwareChange;

  // ---- libiio handles (invalid once the context is destroyed) ----
  std::shared_ptr<IioBackend> iio;
  IioContext* iioCtx = nullptr;
  IioDevice *phyDev = nullptr, *txDmaDev = nullptr, *rxDmaDev = nullptr, *xadcDev = nullptr;
  IioChannel *rx0_i = nullptr, *rx0_q = nullptr, *tx0_i = nullptr, *tx0_q = nullptr;
  IioChannel *tx0_i_dac = nullptr, *tx0_q_dac = nullptr;
  IioBuffer *rxBuffer = nullptr, *txBuffer = nullptr;
  IioChannel *txChain = nullptr, *rxChain = nullptr, *txLO = nullptr, *rxLO = nullptr;
  IioChannel *rx0s_i = nullptr, *rx0s_q = nullptr, *tx0s_i = nullptr, *tx0s_q = nullptr;
  IioChannel *tx0s_i_dac = nullptr, *tx0s_q_dac = nullptr, *txChainS = nullptr, *rxChainS = nullptr;
  IioChannel *rx1_i = nullptr, *rx1_q = nullptr, *tx1_i = nullptr, *tx1_q = nullptr, *tx1_i_dac = nullptr,
             *tx1_q_dac = nullptr, *tx1_i_F2 = nullptr, *tx1_q_F2 = nullptr, *tx1_chain = nullptr,
             *rx1_chain = nullptr;
  IioChannel *rx2_i = nullptr, *rx2_q = nullptr, *tx2_i = nullptr, *tx2_q = nullptr, *tx2_i_dac = nullptr,
             *tx2_q_dac = nullptr, *tx2_i_F2 = nullptr, *tx2_q_F2 = nullptr, *tx2_chain = nullptr,
             *rx2_chain = nullptr;

  // ---- Connection and identity ----
  std::string URI, deviceDesc, URIOverride, URIDEFctx, phyAllowedList, phyExtend;
  bool WA_iio_channel_attr_write_double = false;
  int64_t xoCorrection = 0, refFrequency = 0;
  bool RXQuadratureTracking = false;
  std::string consoleUser, consolePassword, consoleLogPath;
  int32_t SleepAfterExtend = 12000, SleepAfterExtendPlus = 20000;
  int32_t ComBaudRatePluto = 9600;
  // The console dialogue's tick (its waits are 27 ticks).
  int32_t consoleTickMs = 55;
  double FPGATempOffset = -20.0;
  double lastFPGATemp = -1000.0, lastAD936xTemp = -1000.0;
  std::unique_ptr<cfg> cfgDevice;
  std::unique_ptr<SerialPort> consolePortA, consolePortB;
  std::string PathNameStandardGainTable, PathNameCustomGainTable, curveCorrPath;
  int32_t EXTFileMod_DCoffset = 2048, EXTFileMod_sizebuf = 4096, EXTFileMod_sizetxbuf = 1024;
  int32_t EXTFileMod_DCoffset16 = -160;
  double I_Offset = 0.0, Q_Offset = 0.0;
  double TX_I_Offset = 0.0, TX_Q_Offset = 0.0, TX_Phase_Calib = 0.0, TX_Gain_Calib = 0.0;
  std::string calibMode, calibModeRXSFChange, calibModeSaved;
  double fw_version = -1.0;
  bool realTime = false;
  int32_t modelIndex = 0;
  bool fdisconnectedTXAttn = false;
  int32_t kernelBuffersSet = -1;
  int64_t prevLORX = -1;
  int32_t msdelayfLORXHop = 20;
  int64_t maxfLORXHop = 200'000'000;
  int32_t DefaultRXCh = 1, DefaultTXCh = 1;
  std::string tx1_i_Ch, tx1_q_Ch, tx1_i_F2_Ch, tx1_q_F2_Ch, tx1_i_dac_Ch, tx1_q_dac_Ch, rx1_i_Ch, rx1_q_Ch,
      tx1_chain_Ch, rx1_chain_Ch;
  std::string tx2_i_Ch, tx2_q_Ch, tx2_i_F2_Ch, tx2_q_F2_Ch, tx2_i_dac_Ch, tx2_q_dac_Ch, rx2_i_Ch, rx2_q_Ch,
      tx2_chain_Ch, rx2_chain_Ch;
  int64_t ownMinSamplingRate = 3'125'001, ownMaxSamplingRate = 60'000'000;
  bool secondChannelEnabled = false;
  int32_t PTSCVType = 0;
  int32_t TSCVType = 5;
  std::mutex rxOffsetLock;
  int32_t SAhfactor = 3;
  double minRXGain = 0.0, maxRXGain = 73.0;
  int64_t curLORX = -1;
  bool tscvDetectFailed = false;
  bool rxDecimation = false, txInterpolation = false;
  double TXAttnInterpolationCompensation = 6.0;
  bool f2r2tInterpolationBug = true;
  listserialCOM listSerial;
  double MinRXGainDecimation = 30.0;
  bool fSetDefaultPortA = false, fSetDMASamplingRate = false, fUseDDSCW = false, fForceMINCAMPSAFE = true,
       fBypassSetxocorrection = true;
  int32_t fw_type = 6;
  bool swapIQ = false;
  // Limits of the radio's own that the base has no field for.
  int64_t minSamplingRateInterp = 390'625;  // the rate below which the chain interpolates
  int64_t halfRateValue = 1'562'501;
  int64_t harmonicLOMax = 6'000'000'000;

 private:
  void log(const std::string& text, const std::string& detail = "", int level = 10);
  void closeContext();
  void lookUpChannels();
  void applyAD9363Limits();
  void deriveSamplingRanges();
  int initChains(IioChannel* tx, IioChannel* rx);
  int resetRXCalib(IioChannel* i, IioChannel* q);
  int initTransceiver();
  // Channel-name settings and their handles, in lookup order.
  int createRXBuffer(int32_t samples, int32_t kernelBuffers, bool withSecond);
  int refillRX(bool drop);
  // Whether the current harmonic order reads I and Q exchanged; -1 for an
  // order the reads do not know.
  int exchangedIQ() const;
  int dmaRateRX(int64_t rate);
  int dmaRateTX(int64_t rate);
  void applyHopPause(int64_t lo);
  bool gainRangeOverBand(int64_t a, int64_t b, bool sa, double& min, double& max);
  void setDerivedLimits(int64_t loMinRX, int64_t loMaxRX, int64_t loMinTX, int64_t loMaxTX, bool samplingToo);
  bool harmonicModeFlag = false;
  // 1 or 2: the physical chain the main TX uses; -1 when neither.
  int txChannelNumber() const;
  // One register pair of the main TX chain's quadrature correction: the DC
  // offsets, or the phase and gain.
  int writeTXQuad(bool offsets);
  int writeCWTones(IioChannel* i, IioChannel* q, const char* iName, const char* qName, int32_t f, double phaseI,
                   double phaseQ, double scaleI, double scaleQ);
  int writeRXCalib(IioChannel* i, IioChannel* q, const char* iName, const char* qName, double phaseI, double phaseQ,
                   double scaleI, double scaleQ);
  // The synthesizer registers before the first nudge of this board.
  bool stuneSaved = false;
  uint32_t stuneReg563 = 0, stuneReg561 = 0;
  // Temperature readings refused as jumps, kept to tell a spike from a real
  // change (the same pair three times in a row is a change).
  struct TempPair {
    double fpga, transceiver;
  };
  std::vector<TempPair> refusedTemps;
};
