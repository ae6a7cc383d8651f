#pragma once
// USRP B200mini, B200, B210, USRP2 (N210/2920, also with a CBX-120) and the
// AntSDR e200 in its UHD firmware (models 26, 27, 29, 31, 34, 37), reached
// through the USRP access library. Two groups behave differently: the
// single-board units (26, 31, 34, 37) and the USRP2 units (27, 29), which
// wait for their LOs to lock after every retune and need no stabilizing.
//
// Threads: receiving runs on the caller's thread (the window or the
// spectrum processor's worker); transmitting runs on the TX worker, which
// keeps the library's TX stream fed from the replay buffer or a modulation
// file until it is stopped. The RX lock guards the RX offsets and the
// overflow count; the TX lock the replay buffer, TX on, the TX offsets and
// the file; the worker's state flags are atomics.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/devicecontext.h"
#include "devices/sdrdevice.h"
#include "devices/usrp/usrplibrary.h"

class cfg;

class usrpdevice : public sdrdevice {
 public:
  // The unit of the context; without a TX-worker event in it an unexpected
  // end of the worker is only logged.
  explicit usrpdevice(const DeviceContext& context);
  ~usrpdevice() override;

  static bool isSingleBoard(int32_t model) { return model == 26 || model == 31 || model == 34 || model == 37; }
  static bool isUSRP2(int32_t model) { return model == 27 || model == 29; }

  // ---- Identity and connection ----
  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  bool isConnected() override { return dev != nullptr; }
  bool canRX() override { return true; }
  bool canTX() override { return true; }
  std::string getModelName() override;
  int32_t getDeviceTypeId() override { return 1; }
  std::string getCDeviceDesc() override { return deviceDesc; }
  bool getSNDevice(std::string& serial) override;
  bool hasBufferOptimize() override { return true; }
  int32_t getReadRetries() override { return 3; }
  bool isTXThreadDead() override { return txStopping.load(); }
  bool usrpFlag() override { return spareStopping.load(); }

  // ---- Reference clock, XO correction, temperatures ----
  bool isXOCorrEditable() override { return true; }
  void setFreqRef(int64_t f) override { refFrequency = f; }
  void setXOCorr(int64_t value) override { xoCorr = value; }
  int setXOCorrection() override { return 0; }
  int64_t getRefClock() override { return masterClock; }
  bool getTemp(double& t0, double& t1, double& t2, double& t3) override;

  // ---- RX stream ----
  bool getfSamplingRange(int64_t& min, int64_t& max) override;
  int set_sampling_frequency(int64_t rate, int32_t dir) override;
  int get_sampling_frequency(int64_t& rate, bool tx) override;
  int set_rf_bandwidth(int64_t bw, bool tx) override;
  int setfLORX(int64_t f) override;
  int setfLORXSA(int64_t f) override;
  int64_t getfLORX() override;
  int64_t getAsyncFreq() override { return rxLO; }
  bool hasRXGain() override { return true; }
  int setRXGain(double gain) override;
  bool hasRXGainMode() override { return true; }
  int setRXGainMode(const std::string& mode) override;
  bool getRXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) override;
  int createRXbuf(int32_t samples, int32_t kernelBuffers) override;
  int createRXbuf2Ch(int32_t samples) override { return createRXbuf(samples, RXKernelBuffers); }
  bool RXbufReady() override { return rxBuffer != nullptr; }
  void destroyRXbuf() override;
  int bufferStabilize() override;
  int readRX(double* I, double* Q, int32_t count, bool stabilize) override;
  int readRXComplex(std::complex<double>* out, int32_t count) override;
  int startOverrunCount() override;
  int stopOverrunCount() override;
  int32_t getOverrunCount() override;
  bool allowsTrigger() override { return true; }
  bool hasFullBand() override { return true; }
  bool hasHarmonicMode() override { return modelHasHarmonicMode(getModelIndex()); }
  bool hasNoRXConverter() override;
  int32_t getRXChannels() override { return 1; }
  int32_t getRXPort() override { return 1; }

  // ---- TX ----
  bool hasTX() override { return true; }
  bool hasTXPanel() override { return true; }
  bool hasTXModulation() override { return true; }
  bool hasTXAtt() override { return true; }
  bool hasTrackingGenerator() override { return true; }
  bool hasBothOnBoard() override { return true; }
  bool isSharedSamplingRate() override { return !isUSRP2(getModelIndex()); }
  bool hasNoTXConverter() override { return TXConverter == 0 && getModelIndex() != 29; }
  int32_t getTXChannels() override { return 1; }
  int32_t getTXPort() override { return 1; }
  int setfLOTX(int64_t f) override;
  int64_t getfLOTX() override;
  int64_t getTXDeviceFreq(int64_t f) override;
  int setTXAtt(double att) override;
  int setCW(int32_t toneHz, double phaseA, double phaseB, double scaleA, double scaleB) override;
  int donoffCW(bool on) override;
  bool getDDSfSamplingRange(int64_t& min, int64_t& max) override;
  int stopTX() override;
  bool TXBufReady() override;
  int createTXbuf(int32_t samples, bool cyclic) override;
  int destroyTXbuf() override;
  int sendIQ(TXBuffer buffer) override;

  // ---- Calibration ----
  int getRXIQOffset(double& I, double& Q) override;
  int setRXIQOffset(double I, double Q) override;
  int getTXIQOffset(double& I, double& Q) override;
  int setTXIQOffset(double I, double Q) override;

  // ---- Second channel (the units offer one channel: it stays off) ----
  bool hasSecondChannel() override { return true; }
  int enable2ndChannel(bool on) override;
  int32_t getRXPort2() override { return 1; }
  int32_t getTXPort2() override { return 1; }
  int readRX2Ch(double* I1, double* Q1, double* I2, double* Q2, int32_t count, bool stabilize) override;
  int readRXComplex2Ch(std::complex<double>* out1, std::complex<double>* out2, int32_t count) override;
  int set_rf_bandwidthCh2nd(int64_t bw, bool tx) override;
  int setRXGainCh2nd(double gain) override;
  int setRXGainModeCh2nd(const std::string& mode) override;
  int setCWCh2nd(int32_t toneHz, double phaseA, double phaseB, double scaleA, double scaleB) override;
  int donoffCWCh2nd(bool on) override;
  int setTXAttCh2nd(double att) override;
  int sendIQCh2nd(TXBuffer buffer, TXBuffer buffer2) override;

  // ---- External modulation ----
  bool hasExtModStream() override { return true; }
  int extModStart(const std::string& fileName, int32_t format, bool loop, int32_t dcOffset) override;
  bool isExtModRunning() override;
  void setExtModDCOffset(int32_t offset) override;

  // ---- Registers ----
  int modregb(int32_t selector, const std::string& name, int32_t value) override;

  // ---- The class's own routines ----
  static bool modelHasHarmonicMode(int32_t model) { return model == 27 || model == 31; }
  // The frequency error of the reference clock at f: f / master clock x XO correction.
  int64_t xoCorrection(int64_t f) const;
  void loadSettings();
  void setDefaults();
  void saveDeviceSettings();

  // How many overflow restarts one read makes before it gives up, and how
  // many empty receives in a row it accepts.
  static constexpr int kMaxOverflowRestarts = 16;
  static constexpr int kMaxEmptyReceives = 64;
  // How long a limited stop of the TX worker waits.
  std::chrono::milliseconds txStopLimit{4020};

  // ---- Connection and settings ----
  std::string deviceDesc, argsOverride, connectionArgs, defaultConnection;
  int64_t xoCorr = 0, refFrequency = 0;
  int transceiverType = 7;
  int64_t masterClock = 16'000'000;
  int64_t rxLO = -1, previousRXLO = -1;
  int hopDelayMs = 20;
  int64_t maxHop = 200'000'000;
  int stabilizeMs = 0;
  int loLockTimeoutMs = 0, loLockCount = 0;
  int harmonicFactor = 3;
  bool customFrameSize = false;
  int recvFrameSize = 131072;
  double TX_Phase_Calib = 0, TX_Gain_Calib = 0;
  bool calibAuto = false, RXQuadratureTracking = false;
  std::string calibModeRXSFChange, calibMode, calibModeSaved;
  int extFileBufferSize = 65536;
  int64_t maxFrequency = 0;
  std::unique_ptr<cfg> cfgDevice;

  // ---- TX on the worker (see usrpdevice_tx.cpp) ----
  enum TXState { kReplayStart = 0, kReplay = 1, kFile = 2, kFileEnded = 4 };

 private:
  void log(const std::string& text, const std::string& detail = "", int level = 10);
  void logModel(const char* text, const std::string& detail = "", int level = 10);
  const usrplib::Api* lib() const { return api; }
  int readClockAndLimits();
  int setAntennas();
  int waitLOLock(bool tx);
  void settleAfterHop();
  int tuneRX(int64_t deviceFreq);
  // Stores the pairs of the pending frame into out(k, I, Q) until count
  // are stored; returns how many were stored from index `stored` on.
  template <class Put>
  int32_t takePending(int32_t stored, int32_t count, double iOff, double qOff, Put put);
  template <class Put>
  int readFrames(int32_t count, Put put, bool block);
  int setUpTXStream();

  // TX worker.
  int startTXWorker();
  bool stopTXWorker(bool limited);
  void txWorkerLoop();
  void fillFromReplay(bool start);
  int fillFromFile();
  void closeModFile();

  const usrplib::Api* api = nullptr;
  usrplib::Handle dev = nullptr, rxStreamer = nullptr, rxMeta = nullptr, txStreamer = nullptr, txMeta = nullptr;
  bool secondChannel = false;

  // RX.
  int16_t* rxBuffer = nullptr;
  int rxFrameSize = 0;
  int16_t* rxCursor = nullptr;
  int16_t* rxEnd = nullptr;
  std::mutex rxLock;
  double I_Offset = 0, Q_Offset = 0;  // under rxLock
  int32_t overflowCount = 0;          // under rxLock

  // TX.
  std::mutex txLock, txLock2;
  int16_t* txDeviceBuffer = nullptr;
  int txDeviceSamples = 0;
  std::vector<int16_t> replay;      // under txLock
  size_t replayPos = 0;             // under txLock
  bool txOn = false;                // under txLock
  bool txOn2 = false;               // under txLock2
  double TX_I_Offset = 0, TX_Q_Offset = 0;  // written under txLock
  std::FILE* modFile = nullptr;     // under txLock
  std::vector<uint8_t> fileBuffer;  // under txLock
  int fileFormat = 0;
  bool fileLoop = false;
  int fileOffset = 0;
  int centre8 = 32768, base16 = 0, shift8 = 8, shift16 = 0;
  std::atomic<int> txState{kReplayStart};

  Event<TXWorkerEnded>* txWorkerEnded = nullptr;
  std::thread txThread;
  std::mutex txThreadLock;
  std::condition_variable txThreadEnded;
  std::atomic<bool> txRunning{false}, txTerminate{false};
  std::atomic<bool> txStopping{false}, spareStopping{false};
};
