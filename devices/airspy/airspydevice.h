#pragma once
// The Airspy Mini (model 32) and Airspy R2 (model 33) receivers through
// libairspy: listing by serial, connection, sample rates with a half-rate
// stage of our own for the rates the hardware lacks, tuning with the
// reference correction and a wait for the tuner's PLL lock, gains from a
// gain table or the tuner's AGC, the antenna bias supply, and the stream.
// It cannot transmit.
//
// Threads: the window or engine thread calls the operations; the library's
// streaming thread runs the stream callback, which writes the sample ring
// through the half-rate stage inside one packet of the ring (under its
// lock), so the stage's state is changed elsewhere only under that lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/airspy/halfratefilter.h"
#include "devices/devicecontext.h"
#include "devices/gaintable.h"
#include "devices/sdrdevice.h"
#include "devices/usb/sampleblockring.h"
#include "devices/usb/usbaccess.h"

class cfg;
struct airspy_device;
struct airspy_transfer;
struct AirspyLib;

class airspydevice : public sdrdevice {
 public:
  explicit airspydevice(const DeviceContext& context);
  // The context of an object that only lists the attached units.
  static DeviceContext listingContext(int32_t configNumber, int32_t modelIndex, LogSink logSink);
  ~airspydevice() override;

  // ---- Identity and connection ----
  int listDevices() override;
  int connect() override;
  void disconnessione() override;
  bool isConnected() override { return dev != nullptr; }
  bool canRX() override { return true; }
  std::string getModelName() override;
  int32_t getDeviceTypeId() override { return 4; }
  std::string getCDeviceDesc() override;
  bool getSerial(std::string& serial) override;
  int32_t getReadRetries() override { return 10; }

  // ---- Reference clock, XO correction, front end ----
  bool isXOCorrEditable() override { return true; }
  void setFreqRef(int64_t) override {}
  void setXOCorr(int64_t value) override { xo_correction = static_cast<int32_t>(value); }
  int setXOCorrection() override { return 0; }
  int64_t getRefClock() override { return refClock; }
  int biasAntenna(bool on) override;
  int32_t getBiasAntenna() override { return dev ? biasT : -1; }

  // ---- RX stream ----
  bool getfSamplingRange(int64_t& min, int64_t& max) override;
  int set_sampling_frequency(int64_t rate, int32_t dir) override;
  int get_sampling_frequency(int64_t& rate, bool tx) override;
  int set_rf_bandwidth(int64_t bw, bool tx) override;
  int setfLORX(int64_t f) override { return tune(f, false); }
  int setfLORXSA(int64_t f) override { return tune(f, false); }
  int setfLORXDirect(int64_t f) override { return tune(f, false); }
  int setfLORXSADirect(int64_t f, bool noWait) override { return tune(f, noWait); }
  int64_t getfLORX() override;
  int64_t getAsyncFreq() override { return rxFreq; }
  bool hasRXGain() override { return true; }
  int setRXGain(double gain) override;
  bool hasRXGainMode() override { return true; }
  int setRXGainMode(const std::string& mode) override;
  bool getRXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) override;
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

  // ---- Console ----
  int modregb(int32_t flag, const std::string& name, int32_t value) override;

  // ---- The class's own routines ----
  void loadSettings();
  void saveDeviceSettings();
  void setDefaults();
  int loadCustomRXGainTable();
  int loadStandardRXGainTable();
  // The correction added to a tuner frequency for the reference's error.
  int64_t xoCorrectionAt(int64_t hz) const;
  // The rates the unit offers, highest first; 0, or -3 / -4 when the count
  // or the list cannot be read.
  int readSampleRates(std::vector<uint32_t>& rates);

  // ---- Connection and settings ----
  airspy_device* dev = nullptr;
  int64_t samplingRate = 0;
  int32_t modelIndex = 32;
  std::string deviceDesc, ConnectionStringOverride;
  int32_t xo_correction = 0;
  uint64_t serialNumber = 0;
  std::unique_ptr<cfg> settings;
  int32_t bufrefillTimeout = 1000;
  IXMLgaintablelistType gainTableList;
  double rxGain = -1.0;
  std::string standardGainTablePath, customGainTablePath;
  std::string CurveCorrRXIni;
  int32_t VGAsetAGC = 15;
  int64_t refClock = 24'000'000;
  uint64_t streamTick = 0;
  int32_t closedevsafems = 2000;
  int32_t biasT = 0;
  int64_t rxFreq = -1;

 private:
  int tune(int64_t f, bool noWait);
  // 1 locked, 0 not yet, -1 no unit, -2 the register read failed.
  int pllLocked();
  bool waitPllLock();
  // Logs a failed library call ("<format with %s %d>", its text and code)
  // at level 1 and answers -1.
  int libFailure(const char* format, int result);
  void log(const std::string& text, const std::string& detail = "", int level = 10);
  void applyRXLimits();

  static int streamCallback(airspy_transfer* transfer);
  // The writer: one stream packet through the half-rate stage into the ring.
  void write(const float* iq, int n);
  // Empties the ring after a retune (the half-rate stage runs on).
  void restartRing();

  const AirspyLib& lib;
  // The bus the listing asks why an attached unit was not listed.
  std::shared_ptr<UsbBackend> usb;
  // The I/Q offsets live in the ring, which adds them to every read.
  SampleBlockRing ring;
  HalfRateFilter halfRate;  // under the ring's lock
};
