#pragma once
// USB dongles built on the RTL2832U (models 1, 11, 12, 13, 14, 15 and 35):
// a receiver of 8-bit I/Q samples reached through the RTL access layer. It
// checks that the dongle found is the model chosen, sets direct sampling,
// the tuner's gain table, offset tuning and the ppm correction, delivers the
// samples as doubles around zero and retunes either at once or on its retune
// worker. It cannot transmit.
//
// Threads: the window thread calls every operation, the retune worker tunes
// on its own thread and the dual-device readers may call the reads. The
// device lock serialises every call into the access layer except the bulk
// read; the offset lock guards the I/Q offsets and the direct-sampling level
// correction that the reads add.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "devices/devicecontext.h"
#include "devices/rtlsdr/retuneworker.h"
#include "devices/sdrdevice.h"

class cfg;
class UsbBackend;
struct zrtlDevice;

class rtlsdrdevice : public sdrdevice {
 public:
  // The dongle of the context; a context from listingContext only lists the
  // attached dongles (the settings dialog's form).
  explicit rtlsdrdevice(const DeviceContext& context);
  static DeviceContext listingContext(int32_t configNumber, int32_t modelIndex, LogSink logSink,
                                      std::shared_ptr<UsbBackend> usb = {});
  ~rtlsdrdevice() override;

  // ---- Identity and connection ----
  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  bool isConnected() override { return handle != nullptr; }
  bool canRX() override { return true; }
  std::string getModelName() override;
  int32_t getDeviceTypeId() override { return 6; }
  std::string getCDeviceDesc() override;
  bool getSerial(std::string& serial) override;
  bool hasDirectSampling() override;
  int32_t getReadRetries() override { return 10; }

  // ---- XO correction, front end ----
  bool isXOCorrEditable() override { return true; }
  void setFreqRef(int64_t) override {}
  void setXOCorr(int64_t value) override { ppm = static_cast<int32_t>(value); }
  int setXOCorrection() override;
  int biasAntenna(bool on) override;
  int32_t getBiasAntenna() override { return handle ? biasState : -1; }
  bool hasE4000() override { return isE4000Model(); }
  bool isE4000OffsetTuning() override { return isE4000Model() && E4000OffsetTuning; }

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
  bool hasRXGain() override;
  int setRXGain(double gain) override;
  bool hasRXGainMode() override { return true; }
  int setRXGainMode(const std::string& mode) override;
  int createRXbuf(int32_t samples, int32_t kernelBuffers) override;
  bool RXbufReady() override { return !rxBuffer.empty(); }
  void destroyRXbuf() override;
  int bufferStabilize() override;
  int readRX(double* I, double* Q, int32_t count, bool stabilize) override;
  int readRXComplex(std::complex<double>* out, int32_t count) override;
  bool allowsTrigger() override { return true; }
  int64_t adjustSpanToRate(int64_t span) override { return adjustSpanToMinimumRate(span); }
  bool hasFullBand() override { return true; }
  int32_t getRXChannels() override { return 1; }
  int32_t getRXPort() override { return directSampling ? 2 : 1; }

  // ---- TX: the dongle has none ----
  bool isSharedSamplingRate() override { return true; }
  int64_t getTXDeviceFreq(int64_t) override { return -1; }
  bool TXBufReady() override;
  int destroyTXbuf() override { return -1; }
  int startTX() override { return -1; }

  // ---- Calibration ----
  int getRXIQOffset(double& I, double& Q) override;
  int setRXIQOffset(double I, double Q) override;

  // ---- Registers ----
  int modregb(int32_t selector, const std::string& name, int32_t value) override;
  int writeRTLReg(int32_t value) override;
  int readDemodReg(int32_t page, int32_t addr, uint8_t* value, int32_t len) override;
  int writeDemodReg(int32_t page, int32_t addr, int32_t value, int32_t len) override;

  // ---- The class's own routines ----
  // The per-model settings: the values of the current direct-sampling
  // mode from the user's store, the rest from the alternative-defaults file
  // when there is one.
  void loadSettings();
  void saveSettings();
  void setDefaults();
  // The gain list, gain range and frequency limits of the tuner found.
  void buildGainTables(int tunerType);
  // Waits for the retune in flight; false when it still runs after limit.
  bool waitAsyncTaskCompletion(std::chrono::milliseconds limit);
  // Waits without limit.
  void waitAsyncTaskCompletion();

  bool isE4000Model() const { return modelIndex == 12 || modelIndex == 15; }
  bool isR82xxModel() const { return modelIndex == 1 || modelIndex == 11 || modelIndex == 13 || modelIndex == 14; }
  // A whole decimal number, blanks around it allowed.
  static bool parseInteger(const std::string& text, int& value);
  static bool isDirectSamplingModel(int32_t model) { return model == 1 || model == 11 || model == 14 || model == 15; }

  // How long disconnection waits for a retune before it says so in the log
  // (and then waits on: the dongle is never closed under a retune).
  std::chrono::milliseconds asyncWaitLimit{2100};

  // ---- Connection and settings ----
  std::shared_ptr<UsbBackend> usb;
  zrtlDevice* handle = nullptr;
  std::string deviceDesc, deviceIdOverride;
  int32_t defaultIndex = 0, openedIndex = -1;
  int32_t ppm = 0;
  int32_t modelIndex = 0;
  int32_t directSampling = 0;
  std::unique_ptr<cfg> cfgDevice;

  // ---- Gains ----
  // Entries in tenths of dB (or demodulator gain values in direct sampling).
  std::vector<std::string> RXGainTable;
  std::string RXGainTableText;
  // 0: a gain is a dB value and the nearest entry is used; 1: an index into the list.
  int32_t gainKind = 0;
  // One level correction per direct-sampling gain index.
  std::vector<std::string> directSamplingLevels;
  // The tuner's LO range in use (set with the gain tables).
  int64_t loMin = 0, loMax = 0;

  // ---- Settings ----
  double I_Offset = -0.4, Q_Offset = -0.4;
  bool E4000OffsetTuning = true;
  double E4000OffsetTuningRatio = 80.0;

 private:
  void log(const std::string& text, const std::string& detail = "", int level = 10);
  // Logs the layer's failure text with its code and answers -1.
  int failure(const char* format, int code);
  // Chooses the dongle's index by the override or the stored description.
  int chooseIndex();
  std::string listingLine(uint32_t index);
  void closeHandle();
  // What the reads add to every sample: the offsets and, in direct
  // sampling, the level correction of the gain in force.
  struct Additions {
    double i = 0, q = 0, level = 0;
  };
  // One read for count samples into the buffer: 0 done (with what to add),
  // 1 none made because the samples are silence, -1 failed.
  int fetch(int32_t count, bool stabilize, Additions& add);
  // Converts buffered pairs into samples; put(k, I, Q).
  template <class Put>
  void convert(int32_t count, const Additions& add, Put put);
  // One read of the whole buffer; false when it fails or comes back short.
  bool readBuffer();
  void applyRXLimits(int64_t low, int64_t high);
  void retune();

  std::vector<uint8_t> rxBuffer;
  std::mutex deviceLock;
  std::mutex offsetLock;
  double levelCorrection = 0.0;  // under offsetLock
  int32_t biasState = 0;
  std::atomic<int> lastTuneResult{0};
  int64_t lastTunedFreq = -1;  // under deviceLock
  std::atomic<int64_t> asyncTarget{0};
  std::atomic<int> asyncResult{0};
  std::minstd_rand noise;
  // Last: its thread runs retune() and must end before the fields it reads.
  std::unique_ptr<RetuneWorker> worker;
};
