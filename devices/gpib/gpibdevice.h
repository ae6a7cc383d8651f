#pragma once
// GPIB instruments behind a serial GPIB controller: three built-in signal
// generators (HP 8671B, Marconi 2019A, HP 3325B), the HP 3708A power meter,
// and two instruments described by an imported template, a power meter and
// a PLL synthesizer. The generators are transmit devices, the power meters
// receive devices that the engine reads like a log detector.
//
// A power reading takes from tens of milliseconds to seconds, so it runs in
// a worker thread of its own: readInputs starts it and collects it on a
// later call, returning 1 meanwhile. The worker holds the task lock for its
// whole exchange; every other exchange on the link keeps clear of it.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "devices/gpib/gpiblink.h"
#include "devices/gpib/gpibtemplate.h"
#include "devices/sdrdevice.h"

class cfg;

class GPIBdevice : public sdrdevice {
 public:
  static constexpr int32_t kTypeId = 9;

  // Status and instrument timings of the built-in models (keys of the
  // device's section).
  struct BuiltinTimings {
    int timeoutPhaseLock_HP8671B = 500;            // ms
    int msSleepCWTurnOFF_HP8671B = 20;             // ms
    int usSleepPhaseLockWaitCycle_HP8671B = 5000;  // us
    int msSleepLVCmd_Marconi2019A = 100;           // ms
    int msSleepCFCmd_Marconi2019A = 20;            // ms
    int timeoutDeviceBusy_HP3325B = 2000;          // ms
  };

  // The factory's object, and the settings dialog's listing object (which
  // never connects and never reads).
  explicit GPIBdevice(const DeviceContext& context);
  ~GPIBdevice() override;

  // ---- Identity and connection ----
  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  bool isConnected() override;
  std::string getModelName() override;
  int32_t getDeviceTypeId() override { return kTypeId; }
  int32_t getDeviceCategory() override;
  std::string getCDeviceDesc() override;
  bool getSerial(std::string& serial) override;
  bool getSNDevice(std::string& serial) override;
  bool canRX() override { return isPowerMeter(); }
  bool canTX() override { return isGenerator(); }

  // ---- Reference, XO correction, oven ----
  bool isXOCorrEditable() override { return isGenerator(); }
  void setFreqRef(int64_t f) override;
  void setXOCorr(int64_t value) override;
  int setXOCorrection() override { return 0; }
  int64_t getRefClock() override { return gpibtemplate::hz(tpl.XO_FREQUENCY); }
  // The state of the reference oven as a temperature in t1: a decoded
  // reading, or 41..48, 40 stepping while the oven is not ready, 50 when it is.
  bool getTemp(double& t0, double& t1, double& t2, double& t3) override;

  // ---- Receive side (power meters) ----
  int setfLORX(int64_t f) override;
  int64_t getfLORX() override { return lastRXFrequency_; }
  int64_t getAsyncFreq() override { return lastRXFrequency_; }
  // One reading per pair of calls, never blocking: 1 while the reading runs
  // (or after a tolerated decode error), 0 with the level in dBm, -2 when
  // an earlier reading still runs, else the reading's code.
  int readInputs(double& level, double& level2) override;
  int32_t getAsyncState() override;
  bool isVFOShared() override { return isPowerMeter(); }
  bool hasTrackingGenerator() override { return isPowerMeter(); }
  int32_t getRXPort() override { return isPowerMeter() ? 1 : -1; }
  int32_t getRXChannels() override { return isPowerMeter() ? 1 : 0; }
  bool RXbufReady() override { return true; }
  int get_sampling_frequency(int64_t&, bool) override { return -1; }
  int setRXGain(double) override { return 0; }
  int setRXGainMode(const std::string&) override { return 0; }
  int startRXSweep(int64_t, int64_t, int32_t) override;
  int readInputsSweep(double*, double*) override;
  bool allowsTrigger() override { return true; }

  // ---- Transmit side (generators) ----
  int setfLOTX(int64_t f) override;
  int64_t getfLOTX() override;
  int64_t getTXDeviceFreq(int64_t f) override { return f + xoOffset(f) - TXConverter; }
  int donoffCW(bool on) override;
  int setTXAtt(double att) override;
  int32_t isTXSettled() override;
  bool hasTX() override { return true; }
  bool hasTXPanel() override { return true; }
  bool hasTXAtt() override { return isGenerator(); }
  int32_t getTXPort() override { return isGenerator() ? 1 : -1; }
  int32_t getTXChannels() override { return isGenerator() ? 1 : 0; }
  int setCW(int32_t, double, double, double, double) override { return 0; }
  int destroyTXbuf() override { return -1; }

  // ---- Registers ----
  int modreg(int32_t, int32_t, int32_t) override;
  int modregb(int32_t, const std::string&, int32_t) override;
  int device_reg_read(int32_t, uint32_t&) override;
  int device_reg_write(int32_t, uint32_t) override;

  // ---- Templates (models 45 and 46) ----
  bool hasCustomTemplate() override { return isTemplateModel(); }
  // 0, or -1 with "File %s not exist", -2 not a template model, or the
  // validation's code and message; a refused template changes nothing.
  int importCustomTemplate(const std::string& path, std::string& message) override;
  // 0, -2 not a template model, -3 the file could not be written.
  int exportCustomTemplate(const std::string& path) override;
  int validateTemplate(std::string& message) const;

  // ---- Link operations ----
  // 0 with the instrument's status byte, or -101 not a number, -102 no
  // match, -103 engine error, -104 match not a number, -105 no status byte,
  // or the link's code.
  int readStatusByte(int& status);
  GPIBLink& link() { return *link_; }
  // The COM number and address the connection string gives (the settings'
  // address when it names none).
  void resolveConnection(int& com, int& address);

  // XO offset of a generator frequency: f / XO_FREQUENCY x xoCorrection,
  // truncated; 0 without a usable reference frequency.
  int32_t xoOffset(int64_t f);
  int setVFO(int64_t f);

  // Settings (loaded at construction).
  std::unique_ptr<cfg> settingsStore;
  SerialLink::ComLister comLister;
  GPIBTemplate tpl;
  BuiltinTimings timings;
  int32_t xoCorrection = 0;
  double lastLevel = -1000.0;
  bool cwOn = false;
  bool highRangeOutput = false;
  std::atomic<double> lastPowerReading{0.0};

 private:
  bool isGenerator() const;
  bool isPowerMeter() const { return modelIndex_ == 42 || modelIndex_ == 45; }
  bool isTemplateModel() const { return modelIndex_ == 45 || modelIndex_ == 46; }
  void loadDeviceSettings();
  void saveDeviceSettings();
  void setDefaults();
  void log(const std::string& op, const std::string& detail, int level);

  // The read worker.
  void enableWorker();
  void workerLoop();
  void asyncReadTask();
  int waitAsyncTaskCompletion();
  void stopWorker();
  // Sleeps ms, ending early when the worker is being stopped.
  void pauseMs(int ms);

  // Status tests and waits shared by the instruments.
  int statusTest(int mask, bool negate, bool& result);
  int matchReply(const std::string& expression, const std::string& reply);
  int decodeNumber(const std::string& expression, const std::string& reply, double& value);

  // Built-in instruments.
  int hp8671bWaitPhaseLock();
  int hp8671bOutput(bool on);
  int hp8671bLevel(double x);
  int marconiVerdict(int& verdict);
  int marconiSend(const std::string& text, int sleepMs, const char* repeatLog);
  int hp3325bBusyWait();
  int hp3708aWaitIdle(int& status);
  int hp3708aReading();

  // Template instruments.
  int templateWait(const std::string& command, const std::string& expression, int mask, bool negate, int timeoutMs,
                   int cycleUs, int timeoutCode);
  int waitDeviceReady();
  int waitPhaseLocked();
  int errorTest(bool& error);
  int errorText(std::string& text);
  int commandCheck(const std::string& command);
  // The checks and waits a template sets around one of its commands.
  struct TemplateSteps {
    bool readyBefore, testError;
    int msSleep;
    bool readyAfter, lockAfter;
  };
  int templateCommand(const std::string& command, const TemplateSteps& steps);
  int templateOutput(bool on);
  int templateLevel(double x);
  int templateFrequency(int64_t f);
  int templateOven(double& value);
  int templatePowerReading();
  int ovenStep(bool notReady, std::atomic<int>& counter, double& value);

  const int32_t modelIndex_;
  std::shared_ptr<GPIBLink> link_;
  std::string deviceDescriptor_, comOverride_;
  int defaultComNumber_ = 1;
  int comNumber_ = 1;
  bool clearAtConnection_ = false;
  bool saveState_ = false;
  bool xoWarned_ = false;

  int64_t lastRXFrequency_ = -1, lastTXFrequency_ = -1;
  int64_t txFrequencyCorrected_ = -1;
  uint64_t txStabilizeDeadline_ = 0;
  int decodeErrorCount_ = 0;

  // Worker state: enabled_ and asyncResult_ are the only values the two
  // threads share besides the link, which the task lock guards.
  std::mutex taskLock_;
  std::mutex workerMtx_;
  std::condition_variable workerCv_;
  std::thread worker_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<int> asyncResult_{0};
  bool asyncPending_ = false;
};
