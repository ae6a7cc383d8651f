#pragma once
// SDRplay receivers (models 8 RSP1, 9 RSP1A, 24 MSi.SDR, 48 RSP1B) through
// the vendor's API library. The library streams from connect until
// disconnection into the object's sample-block ring; the engine tunes, sets
// rate, gain, AGC, frequency correction and bias-T, and reads blocks from the
// ring, either directly or through the asynchronous retune/read worker.
// Receive only.
//
// Threads: the engine's thread calls every operation, the library's thread
// runs the stream callback (the ring's writer), the worker runs one retune
// or read task at a time. The device lock serialises every parameter write
// and library update and guards the current LO; the ring's locks are never
// held across a library call.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "devices/devicecontext.h"
#include "devices/gaintable.h"
#include "devices/sdrdevice.h"
#include "devices/sdrplay/sdrplayapi.h"
#include "devices/usb/sampleblockring.h"

class cfg;
class RetuneWorker;

class sdrplaydevice : public sdrdevice {
 public:
  // A listing object (the settings dialog's) is built the same way; it
  // never opens a unit, and its ring stays empty.
  explicit sdrplaydevice(const DeviceContext& context);
  static DeviceContext listingContext(int32_t configNumber, int32_t modelIndex, LogSink logSink);
  ~sdrplaydevice() override;

  // ---- Identity and connection ----
  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  bool isConnected() override { return selected; }
  bool canRX() override { return true; }
  std::string getModelName() override;
  int32_t getDeviceTypeId() override { return 3; }
  std::string getCDeviceDesc() override;
  bool getSerial(std::string& serial) override;
  bool hasMaxRateOption() override { return true; }
  int32_t getReadRetries() override { return 10; }

  // ---- XO correction, front end ----
  bool isXOCorrEditable() override { return true; }
  void setFreqRef(int64_t) override {}
  void setXOCorr(int64_t value) override { ppm = static_cast<int32_t>(value); }
  int setXOCorrection() override;
  int biasAntenna(bool on) override;
  int32_t getBiasAntenna() override;

  // ---- RX stream ----
  bool getfSamplingRange(int64_t& min, int64_t& max) override;
  int set_sampling_frequency(int64_t rate, int32_t dir) override;
  int get_sampling_frequency(int64_t& rate, bool tx) override;
  int set_rf_bandwidth(int64_t bandwidth, bool tx) override;
  int setfLORX(int64_t f) override;
  int64_t getfLORX() override;
  int setfLORXSAAsync(int64_t f, bool fast) override;
  int32_t getAsyncState() override;
  int64_t getAsyncFreq() override;
  bool hasRXGain() override { return true; }
  int setRXGain(double gain) override;
  bool hasRXGainMode() override { return true; }
  int setRXGainMode(const std::string& mode) override;
  bool getRXGainRangeFromFreqRange(int64_t fLow, int64_t fHigh, double& min, double& max) override;
  int createRXbuf(int32_t samples, int32_t kernelBuffers) override;
  bool RXbufReady() override { return ring.ready(); }
  void destroyRXbuf() override;
  int bufferStabilize() override { return ring.stabilize(); }
  int readRX(double* I, double* Q, int32_t count, bool stabilize) override;
  int readRXComplex(std::complex<double>* out, int32_t count) override;
  int readRXAsync(double* I, double* Q, int32_t count, bool stabilize) override;
  int startOverrunCount() override;
  int stopOverrunCount() override;
  int32_t getOverrunCount() override { return ring.getOverrunCount(); }
  bool allowsTrigger() override { return true; }
  bool hasFullBand() override { return true; }
  int32_t getRXChannels() override { return 1; }
  int32_t getRXPort() override { return 1; }

  // ---- TX: the receivers have none ----
  bool isSharedSamplingRate() override { return true; }
  int64_t getfLOTX() override { return -1; }
  int64_t getTXDeviceFreq(int64_t) override { return -1; }
  int destroyTXbuf() override { return -1; }
  int startTX() override { return -1; }

  // ---- Calibration ----
  int getRXIQOffset(double& I, double& Q) override;
  int setRXIQOffset(double I, double Q) override;

  // ---- Registers ----
  int modregb(int32_t selector, const std::string& name, int32_t value) override;
  int writeRTLReg(int32_t) override { return -1; }

  // ---- The class's own routines ----
  void loadSettings();
  void saveDeviceSettings();
  void setDefaults();
  // The limits fixed once the unit is known (at connect).
  void applyModelLimits();
  int loadCustomRXGainTable();
  int loadStandardRXGainTable();
  // The unit of the lookup text (a listing line), or with an empty text the
  // one at that index of the library's table; -1 when none.
  int findUnit(const std::string& lookup, int32_t index);
  // Parameters, callbacks and streaming of the selected unit.
  int initSdrplayStream();
  // 0 when no task runs (waiting up to asyncWaitLimit), else -1.
  int waitAsyncTaskCompletion();
  // The packets to drop after a retune from cur to f (Hz).
  int32_t retuneDropCount(int64_t cur, int64_t f) const;
  // Whether the library's hardware version belongs to this model.
  bool acceptsHardware(uint8_t hwVer) const;
  std::string unitLine(int index, const sdrplayapi::Unit& unit) const;
  // The ring the library's stream fills.
  static void sdrplayStreamCallback(int16_t* I, int16_t* Q, sdrplayapi::StreamNotes* notes, uint32_t samples,
                                    uint32_t reset, void* context);
  static void sdrplayStreamBCallback(int16_t*, int16_t*, sdrplayapi::StreamNotes*, uint32_t, uint32_t, void*) {}
  static void sdrplayEventCallback(int32_t, int32_t, void*, void*) {}

  static constexpr int64_t kTunerMin = 10'000, kTunerMax = 2'000'000'000;

  std::chrono::milliseconds asyncWaitLimit{2100};

  // ---- Connection ----
  int32_t modelIndex = 0;
  std::string deviceDesc, connectionOverride;
  int32_t defaultIndex = 0, unitIndex = 0;
  int32_t ppm = 0;
  std::unique_ptr<cfg> cfgDevice;

  // ---- Settings ----
  int32_t bufrefillTimeout = 1000, setsamplingfreqTimeout = 1000;
  int32_t npktsDropAfterChangeRFBand = 1000, npktsDropAfterChangeRFFreq = 380;
  int32_t DCenable = 1, IQenable = 1, setPoint_dBfs = 0;
  struct AgcValues {
    int32_t attackMs, decayMs, decayDelayMs, decayThresholdDb;
  };
  AgcValues slowAttack{100, 50, 10, 0}, fastAttack{1, 0, 0, 0}, hybrid{50, 20, 5, 0};
  double mingainmaxsf = 32.0;
  int32_t maxsfthredshold = 8'000'000;
  int32_t debuglevel = 0;
  std::string standardRXGainTablePath, customRXGainTablePath;
  bool maxRateOption = false;

  SampleBlockRing ring;

 private:
  void log(const std::string& text, const std::string& detail = "", int level = 10);
  // Logs a refused update at level -1 and answers -1.
  int updateFailed(const char* reason, int err);
  // Writes with set, sends the update and, when the library refuses it,
  // writes the previous values back with restore: under the device lock.
  template <class Set, class Restore>
  int applyUpdate(int32_t reason, Set set, Restore restore);
  // 1: the gate is armed for a retune to the tuner frequency f of lo;
  // 0: f is in effect already (lo counts as tuned); -1: refused.
  int prepareRetune(int64_t lo, int64_t& f);
  // Sends f; a refused frequency is taken back and the gate opened again.
  int sendTunerFrequency(int64_t lo, int64_t f);
  void asyncWorker();

  const sdrplayapi::Library* api = nullptr;
  bool selected = false;
  sdrplayapi::Unit unit{};
  sdrplayapi::Params* params = nullptr;
  sdrplayapi::ChannelParams* channel = nullptr;
  sdrplayapi::Callbacks callbacks{};
  IXMLgaintablelistType gainTable;

  std::mutex deviceLock;
  int64_t currentLO = -1;  // under deviceLock
  std::atomic<double> storedGain{-1.0};
  std::atomic<int32_t> biasState{0};

  // ---- Asynchronous tasks ----
  enum class Task { retune, read };
  std::atomic<Task> task{Task::retune};
  std::atomic<int> taskResult{0};
  // A finished retune whose gain row has not been applied yet.
  std::atomic<bool> gainAfterRetune{false};
  int64_t pendingLO = 0;
  int64_t pendingHz = 0;
  double* readI = nullptr;
  double* readQ = nullptr;
  int32_t readCount = 0;
  bool readStabilize = false;
  // Last: its thread runs tasks on the fields above and ends first.
  std::unique_ptr<RetuneWorker> worker;
};
