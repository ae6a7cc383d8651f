#pragma once
// Device features outside the measurement modes: the XO discipline of a
// two-device tracking sweep (drift display and damped correction of the TX
// device's crystal), the temperature watch with its overheat shutdown, the
// spectral sensor's wavelength names and integration-time steps.
#include <cstdint>
#include <functional>
#include <string>

#include "devices/sdrdevice.h"

struct MainSettings;

using ExtrasLog = std::function<void(const std::string& text, const std::string& detail, int level)>;

// ---- XO discipline ----
// Colours of the drift LED by state: 0 silver, 1 yellow, 2 lime, 3 red (label
// bold and red), 4 blue.
struct XOContext {
  MainSettings& s;
  sdrdevice* dev2 = nullptr;   // the TX device object (device 2)
  int64_t trackingFreq = 0;    // frequency of the sweep point now measured, Hz
  ExtrasLog log;
};

class XODiscipline {
 public:
  // At the set-up of a tracking sweep: the RX rate in use, the RX buffer size
  // and the tone window [windowStart, windowEnd] in bins.
  void init(int64_t rxSamplingRate, int32_t rxBufferSize, int32_t windowStart, int32_t windowEnd);
  // After each processed spectrum: the strongest tone's bin, the levels of its
  // neighbours (dB) and its level (dBm).
  void step(const XOContext& c, int32_t peakBin, double levelRight, double levelLeft, double peakLevel);
  // The damped correction of the TX crystal; -1 when nothing was applied,
  // else the result of setXOCorrection (0 also when the correction rounds to 0).
  int32_t applyTXXOCorrection(const XOContext& c, double peakLevel, double driftHz);
  // True only when the state changed.
  bool setRXDriftStatus(int32_t state, const std::string& text);

  int32_t driftState() const { return state_; }
  const std::string& driftText() const { return text_; }
  double binWidth() const { return binWidth_; }
  int32_t expectedOffset() const { return expected_; }

 private:
  double binWidth_ = 0;
  int32_t expected_ = 0;
  int32_t windowStart_ = 0;
  int32_t state_ = 0;
  std::string text_;
};

// Divisor of the neighbour-level difference for a TSA window type.
double driftWindowDivisor(int32_t windowType);

// The manual items of the drift menu: direction +1 / -1 steps the stored
// correction of device 2 by "HzStepXOCorrectionL" within its limits, 0 resets
// it. -1 when device 2 is absent or its correction is not editable, else the
// result of setXOCorrection.
int stepXOCorrection(MainSettings& s, sdrdevice* dev2, int direction);

// ---- Temperatures ----
enum class TempLed { Unchanged, Yellow, Green, Orange, Red };
inline constexpr int kTempOrangeColour = 4627707;
inline constexpr const char* kOverheatReason = "services shut down due to overheat";
inline constexpr int kSpectrometerModel = 28;

struct TempWatch {
  double last = -1000.0;  // not read yet
  int stableCount = 0;
};

struct TempVerdict {
  bool read = false;      // the device answered
  TempLed led = TempLed::Unchanged;
  bool overheat = false;  // the modes were stopped
};

// Reads and judges one device. An overheat beyond "deltaErrTemp" on either
// sensor always stops the modes (stopModes with kOverheatReason) and calls the
// device's overheatShutdown, whatever the other sensor shows; otherwise a
// sensor in its warning band shows orange, one at or above its maximum red,
// and a steady reading turns yellow into green after "countdeltaTemp" checks.
// checkLine is logged first when not empty ("Check temp device 2").
TempVerdict watchTemperature(sdrdevice* dev, TempWatch& w, const MainSettings& s, const std::string& checkLine,
                             const ExtrasLog& log, const std::function<void(const std::string&)>& stopModes);

// ---- Spectral sensor ----
std::string wavelengthColorName(int32_t nm);
// The integration time after one knob step, kept within the device's limits.
double nextIntegrationTime(double current, int32_t step, const sdrdevice& d);
