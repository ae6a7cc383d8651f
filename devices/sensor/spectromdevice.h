#pragma once
// The AS7265X spectral sensor (model 28): 18 optical channels from 410 nm to
// 940 nm, three temperatures and three LEDs, behind a board that speaks a
// line-oriented AT command set ("ATDATA\n\r" -> "v1, v2, ... OK\n").
//
// Positions are wavelengths in femtometres; the RX gain is the sensor gain,
// the TX level the LED current, the CW switch the LEDs. After connect a
// worker thread owns the port: it polls a spectrum about every 16 ms and
// sends what the window posted (gain, LED current, LED switch, integration
// time). Window calls only touch values under the lock, never the port, so
// they return at once however slow the sensor answers.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "devices/sdrdevice.h"
#include "devices/sensor/spectromreply.h"
#include "devices/serial/seriallink.h"

class cfg;

// The keys of the model's section the link's settings do not hold.
struct SpectromSettings {
  int64_t XO_FREQUENCY = 10'000'000;
  double REFGAIN0 = 0.0;
  int mstxStabilize = 20;          // ms
  int flushAllnCycle = 100;
  int flushAllSleepCycle = 20;     // ms
  // Factors of calibration mode custom, by slot (keys SCAL_<slot>).
  spectrom::Spectrum SCAL;
  SpectromSettings() { SCAL.fill(1.0); }
};

class Spectromdevice : public sdrdevice {
 public:
  static constexpr int32_t kTypeId = 11;
  static constexpr int32_t kModel = 28;

  // The factory's object, and the settings dialog's listing object (a
  // context with an empty descriptor, which never connects).
  explicit Spectromdevice(const DeviceContext& context);
  ~Spectromdevice() override;

  // The settings dialog opens on a sensor that is closed first.
  bool needsPowerOffForSettings() override { return true; }

  // ---- Command set ----
  // One request: flush, write the command with LF CR, read the reply line
  // up to its LF. With okRequired the line must end in "OK" and the reply
  // is the text before it; else the whole line without its LF. 0, -1 not
  // connected (or the write failed), -2 input not emptied or no character
  // within timeoutCharSer, -3 256 characters without LF, -4 fewer than two
  // characters before the LF, -5 no "OK" before the LF. reply is set on
  // success only.
  int sendCommand(const std::string& command, std::string& reply, bool okRequired);
  // Drains pending input, in up to flushAllnCycle cycles with flushAll; -1
  // when flushAll leaves input pending.
  int flushInBuffer(bool flushAll);
  // "ATVERHW" must answer "0x4041 "; then "ATVERSW" gives the version text.
  // 0, a sendCommand code, or -100 for another hardware.
  int getDeviceVer(std::string& version);
  // "ATTEMP": true with three values.
  bool readSensorTemperatures(std::array<double, 3>& t);
  // One data command in the current calibration mode; the spectrum changes
  // only when all 18 values were read. A failure is kept as the last data
  // error (a sendCommand code, 101 or 102).
  void readSpectrumData();

  // ---- Device interface ----
  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  bool isConnected() override;
  std::string getModelName() override;
  int32_t getDeviceTypeId() override { return kTypeId; }
  std::string getCDeviceDesc() override;
  bool getSerial(std::string& serial) override;

  int readSpectrum(double* levels, int64_t* positions, int32_t count) override;
  bool getTemp(double& t0, double& t1, double& t2, double& t3) override;
  double getLevelFactor() override;
  int setRXGain(double gainIndex) override;
  int setTXAtt(double ledCurrentIndex) override;
  int donoffCW(bool on) override;
  int setIntegrationTime(double ms) override;
  int setCalibMode(const std::string& mode) override;
  bool getRXGainRangeFromFreqRange(int64_t, int64_t, double& min, double& max) override;

  int64_t getTXDeviceFreq(int64_t f) override { return f + xoOffset(f) - TXConverter; }
  int32_t isTXSettled() override;
  void setXOCorr(int64_t value) override;
  int64_t xoOffset(int64_t f) const;

  // Tuning does not apply to a spectrometer: accepted and ignored.
  int setfLORX(int64_t f) override;
  int64_t getfLORX() override;
  int setfLOTX(int64_t f) override;
  int64_t getfLOTX() override;
  int64_t getAsyncFreq() override { return 0; }
  int readInputs(double&, double&) override;
  int startRXSweep(int64_t, int64_t, int32_t) override;
  int readInputsSweep(double* level, double* level2) override;
  int setCW(int32_t, double, double, double, double) override { return accepted(" setCW()"); }
  int setRXGainMode(const std::string&) override { return 0; }
  int get_sampling_frequency(int64_t&, bool) override { return refused(" get_sampling_frequency()"); }
  int modregb(int32_t, const std::string&, int32_t) override { return refused(" modregb()"); }
  int destroyTXbuf() override { return -1; }

  bool canRX() override { return true; }
  bool canTX() override { return true; }
  bool RXbufReady() override { return true; }
  bool hasRXGain() override { return true; }
  bool hasTXAtt() override { return true; }
  bool hasTX() override { return true; }
  bool allowsTrigger() override { return true; }
  bool isFreqEditable() override { return false; }
  bool isSpanEditable() override { return false; }
  int32_t getRXChannels() override { return 1; }
  int32_t getTXChannels() override { return 1; }
  int32_t getRXPort() override { return 1; }
  int32_t getTXPort() override { return 1; }

  SpectromSettings spm;
  std::unique_ptr<cfg> settingsStore;
  // Where listDevices finds the COM numbers (the system's serial ports).
  SerialLink::ComLister comLister;
  SerialLink& link() { return *link_; }
  bool workerRunning() const { return workerRunning_.load(); }
  int lastDataError() const { return lastDataError_.load(); }
  int calibrationMode();

 private:
  void loadDeviceSettings();
  void saveDeviceSettings();
  void setDefaults();
  void log(const std::string& op, const std::string& detail, int level);
  int accepted(const char* op) {
    logOp(op);
    return 0;
  }
  int refused(const char* op) {
    logOp(op);
    return -1;
  }
  // Sends a sequence of commands (the three LEDs), stopping at the first failure.
  int sendSequence(const char* const* commands, int n, const std::string& value);

  // The worker: every ~16 ms a status round (once a second), the posted
  // requests, a spectrum.
  void workerLoop();
  void refreshStatus();
  void applyPendingRequests();
  int startWorker();
  // Asks the worker to stop and joins it. Exchanges give up as soon as a
  // stop is asked, so the join is short; with limit, false when the worker
  // took longer than about 4 s (reported, and still joined: the port is
  // never closed under it).
  bool stopWorker(bool limited);
  // Hands a line to the window thread without waiting for it (a worker that
  // waited for the window could never be joined from it).
  void logFromWorker(const std::string& text);
  // Sleeps ms, or less when a stop is asked; false when it was.
  bool pause(int ms);

  const int32_t modelIndex_;
  std::unique_ptr<SerialLink> link_;
  int32_t xoCorrection = 0;
  uint64_t txStabilizeDeadline = 0;
  uint64_t statusDeadline = 0;

  // Guarded by mtx_.
  std::mutex mtx_;
  bool gainPending = false, ledCurrentPending = false, integrationPending = false, ledSwitchPending = false;
  double requestedGain = -1.0, requestedLedCurrent = -1.0, requestedIntegrationMs = -1.0;
  bool ledOn = false;
  int calibMode = spectrom::kCalibOff;
  spectrom::Spectrum spectrum{};
  std::array<double, 3> temperatures{};
  spectrom::ReadingPace pace;

  // Written by the worker only (by connect before it starts).
  std::atomic<int> lastDataError_{0};
  int gainResult = 0, ledResult = 0, integrationResult = 0;

  std::thread worker_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> workerRunning_{false};
  std::mutex wakeMtx_;
  std::condition_variable wake_;
  // Lines the worker handed to the window thread check it first: the object
  // may be gone when they run.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};
