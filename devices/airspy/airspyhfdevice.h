#pragma once
// The Airspy HF+ receiver (model 44) through libairspyhf: 77 kHz to 260 MHz,
// 192 to 912 kS/s, 0 to 54 dB of gain as a 6 dB-step attenuator and a 6 dB
// LNA, two AGC settings, the library's own I/Q correction that the balance
// panel switches off, and an asynchronous tune-then-read pair for the swept
// analyser. A tune into the 31-64 MHz gap does not reach the unit: the reads
// then deliver a noise floor instead of samples.
//
// Threads: the window thread calls the operations, the worker runs the
// asynchronous jobs, the library's streaming thread runs the callback. The
// library lock serialises the library calls of the object (taken before the
// ring's lock, never inside it); the ring's lock also guards the frequency's
// writes, the gain and the I/Q offsets, which its reads use.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "devices/devicecontext.h"
#include "devices/sdrdevice.h"
#include "devices/usb/sampleblockring.h"

class cfg;
class RetuneWorker;
struct airspyhf_device;
struct airspyhf_transfer;
struct AirspyHFLib;

class airspyhfdevice : public sdrdevice {
 public:
  explicit airspyhfdevice(const DeviceContext& context);
  static DeviceContext listingContext(int32_t configNumber, int32_t modelIndex, LogSink logSink);
  ~airspyhfdevice() override;

  // ---- Identity and connection ----
  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  bool isConnected() override { return dev != nullptr; }
  bool canRX() override { return true; }
  std::string getModelName() override;
  int32_t getDeviceTypeId() override { return 5; }
  std::string getCDeviceDesc() override;
  bool getSerial(std::string& serial) override;
  int32_t getReadRetries() override { return 10; }
  bool hasNoiseInject() override { return true; }

  // ---- XO correction (ppb), front end ----
  bool isXOCorrEditable() override { return true; }
  void setFreqRef(int64_t) override {}
  void setXOCorr(int64_t value) override { xo_correction = static_cast<int32_t>(value); }
  int setXOCorrection() override;
  int biasAntenna(bool on) override;

  // ---- RX stream ----
  bool getfSamplingRange(int64_t& min, int64_t& max) override;
  int set_sampling_frequency(int64_t rate, int32_t dir) override;
  int get_sampling_frequency(int64_t& rate, bool tx) override;
  int set_rf_bandwidth(int64_t bw, bool tx) override;
  int setfLORX(int64_t f) override { return tune(f, false); }
  int setfLORXSA(int64_t f) override { return tune(f, false); }
  int setfLORXDirect(int64_t f) override { return tune(f, false); }
  int setfLORXSADirect(int64_t f, bool noSettle) override { return tune(f, noSettle); }
  int64_t getfLORX() override;
  int setfLORXSAAsync(int64_t f, bool flag) override;
  int32_t getAsyncState() override;
  int64_t getAsyncFreq() override { return rxFreq.load(); }
  int readRXAsync(double* I, double* Q, int32_t count, bool stabilize) override;
  bool hasRXGain() override { return true; }
  int setRXGain(double gain) override;
  bool hasRXGainMode() override { return true; }
  int setRXGainMode(const std::string& mode) override;
  bool getRXGainRangeFromFreqRange(int64_t, int64_t, double&, double&) override { return false; }
  int startRX() override;
  int stopRX() override;
  int createRXbuf(int32_t samples, int32_t kernelBuffers) override;
  bool RXbufReady() override { return ring.ready(); }
  void destroyRXbuf() override;
  int bufferStabilize() override { return ring.stabilize(); }
  int readRX(double* I, double* Q, int32_t count, bool stabilize) override;
  int readRXComplex(std::complex<double>* out, int32_t count) override;
  int startOverrunCount() override;
  int stopOverrunCount() override;
  int32_t getOverrunCount() override { return ring.getOverrunCount(); }
  bool allowsTrigger() override { return true; }
  bool hasFullBand() override { return true; }
  int32_t getRXChannels() override { return 1; }
  int32_t getRXPort() override { return 1; }

  // ---- TX: the receiver has none ----
  bool isSharedSamplingRate() override { return true; }
  int64_t getfLOTX() override { return -1; }
  int64_t getTXDeviceFreq(int64_t) override { return -1; }
  int destroyTXbuf() override { return -1; }
  int startTX() override { return -1; }

  // ---- Calibration ----
  int getRXIQOffset(double& I, double& Q) override;
  int setRXIQOffset(double I, double Q) override;
  // The balance is set on unprocessed samples: the library's correction
  // stands aside while the panel is open.
  void onIQPanelOpened() override { libDSPOff(); }
  void onIQPanelClosed() override { libDSPOn(); }
  void libDSPOff() override { setLibDSP(false); }
  void libDSPOn() override { setLibDSP(true); }

  // ---- Console ----
  int modregb(int32_t block, const std::string& name, int32_t value) override;

  // ---- The class's own routines ----
  void loadSettings();
  void saveDeviceSettings();
  void setDefaults();
  void applyDeviceRanges();
  // Waits for the asynchronous job in flight; false when it still runs
  // after limit.
  bool waitAsyncTaskCompletion(int limitMs);
  // Whether a frequency lies strictly inside the gap that is never tuned.
  bool inGap(int64_t f) const { return f > gapStart && f < gapEnd; }

  // ---- Connection and settings ----
  airspyhf_device* dev = nullptr;
  int64_t samplingRate = 0;
  int32_t modelIndex = 44;
  std::string deviceDesc, ConnectionStringOverride;
  int32_t xo_correction = 0;  // ppb
  uint64_t serialNumber = 0;
  std::unique_ptr<cfg> settings;
  int32_t bufrefillTimeout = 1000;
  uint64_t streamTick = 0;
  int32_t closedevsafems = 3000;
  int64_t gapStart = 31'000'000, gapEnd = 64'000'000;
  double MinNoiseTh = 5e-07;
  int32_t SleepAfterSetFreq = 64;
  bool noiseInject = false;
  // How long disconnection waits for a job before it says so in the log
  // (and then waits on: the unit is never closed under a job).
  int32_t asyncWaitLimitMs = 2100;

 private:
  int tune(int64_t f, bool noSettle);
  void setLibDSP(bool on);
  // The worker's job: a tune or a read, as asked last.
  void runAsyncJob();
  // The rates the unit offers, highest first; 0, or -3 / -4 when the count
  // or the list cannot be read.
  int readSampleRates(std::vector<uint32_t>& rates);
  int libFailure(const char* format, int result);
  void log(const std::string& text, const std::string& detail = "", int level = 10);
  // A sign drawn for the noise: -1 or +1; the caller holds noiseLock.
  double noiseSign();
  int streaming();

  static int streamCallback(airspyhf_transfer* transfer);
  // The reader: the noise floor inside the gap, else a read of the ring
  // with the offsets and, at low gains, the injected noise. put(k, I, Q)
  // stores sample k.
  template <class Put>
  int read(int32_t count, bool stabilize, Put put);

  const AirspyHFLib& lib;
  std::mutex libLock;
  SampleBlockRing ring;
  // Written under the ring's lock; getAsyncFreq reads it without.
  std::atomic<int64_t> rxFreq{-1};
  double rxGain = -1.0;              // under the ring's lock
  double I_Offset = 0, Q_Offset = 0;  // under the ring's lock
  std::mutex noiseLock;               // inside the ring's lock when both are held
  std::minstd_rand noise;             // under noiseLock

  // The pending asynchronous job.
  enum class Job { tune, read };
  Job asyncJob = Job::tune;
  int64_t asyncTarget = 0;
  struct {
    double* I = nullptr;
    double* Q = nullptr;
    int32_t count = 0;
    bool stabilize = false;
  } asyncRead;
  std::atomic<int> asyncResult{0};
  // Last: its thread runs the jobs and must end before the fields they use.
  std::unique_ptr<RetuneWorker> worker;
};
