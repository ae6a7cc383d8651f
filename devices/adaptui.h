#pragma once
// Fitting the main window's front panel to the connected devices: limits of
// the frequency and gain entries, RF or optical captions, the tracking
// combos and the device-dependent readouts. The order of the steps matters
// (limits before values, stop before start); the window carries them out
// through AdaptHost. Each body given here is what a window without that
// control or readout does.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/mainsettings.h"
#include "devices/coreports.h"
#include "devices/devicecaps.h"
#include "devices/sdrdevice.h"

class AdaptHost {
 public:
  virtual ~AdaptHost() = default;

  // Controls addressed by their names; a name the window does not hold is skipped.
  virtual void setCaption(const std::string& /*control*/, const std::string& /*text*/) {}
  virtual void setHint(const std::string& /*control*/, const std::string& /*hint*/, bool /*shown*/) {}
  virtual void setFontColour(const std::string& /*control*/, uint32_t /*rgb*/) {}
  virtual void setLimits(const std::string& /*control*/, double /*lo*/, double /*hi*/) {}
  virtual void setComboItems(const std::string& /*control*/, const std::vector<std::string>& /*items*/) {}
  virtual void moveLeft(const std::string& /*control*/, int /*left*/) {}
  // Knob face colour and grey ticks for a device without a sampling chain.
  virtual void greyKnob(const std::string& /*knob*/, uint32_t /*face*/) {}
  virtual void copyKnobFace(const std::string& /*from*/, const std::string& /*to*/) {}
  virtual void showSpectrometerTab(bool /*shown*/) {}

  // 1: tracking titles and panels, gain, modulation and TSA entries.
  virtual void updateTSAModeTitles() {}
  virtual void updateTSAModePanels() {}
  virtual void setRXGainSAEdit(double /*gain*/) {}
  virtual void setFModGENValue() {}
  virtual void showModAmount() {}
  virtual void showTSAStartStop() {}
  virtual void setRXGainTSAEdit() {}
  virtual void setRXGainTSACh2Edit() {}
  virtual void setResTSAEdit() {}
  // 2: gain and calibration modes, marker unit, offset.
  virtual void fillSPMCalibModes() {}
  virtual void fillMarkersUnitCombo() {}
  virtual void setRXGainModeSA() {}
  virtual void selectSPMCalibMode(int32_t /*index*/) {}
  virtual void showOffsetValue() {}
  // 3: the device-dependent readouts, labels and panels, each refreshed once.
  virtual void refreshDeviceReadouts() {}
  // 4: marker monitor and TSA unit labels.
  virtual void showMarkerMonitorLabels() {}
  virtual void setTSAFreqUnitLabels() {}
  // 5: SA entries.
  virtual void setSpanSALimits() {}
  virtual void setFSAEdit(int64_t /*f*/) {}
  virtual void setSpanSAEdit(int64_t /*span*/) {}
  virtual void applyRXGainSA() {}
  virtual void showNFSmoothing() {}
  virtual void updateEFSetLabel() {}
  // 6: TSA entries.
  virtual void setTSAFreqEditLimits() {}
  virtual void setStopFreqTSA() {}
  virtual void setStartFreqTSA() {}
  virtual void fillTSARBWCombo() {}
  virtual void selectTSAWindowType() {}
  // 7: the three RX gain entries: their stored values, or 0 without RX gain.
  virtual void restoreRXGainEntries(bool /*hasGain*/) {}
  // 8: generator entry.
  virtual void setFGENEdit(int64_t /*f*/) {}
  // 9: frequency offset.
  virtual void setMultOffsetCombo() {}
  virtual void resetFrequencyOffsets() {}
  // 10: generator readouts.
  virtual void updateGENReadouts() {}  // tone levels, TX levelling, tone offsets, tone bars
  virtual void setKnobStepLabel(const std::string& /*label*/) {}
  // 11: SA labels.
  virtual void updateSpanUnitLabels() {}
  // 12.
  virtual void applyPanelFontScale() {}
};

struct AdaptInputs {
  sdrdevice* rx = nullptr;
  sdrdevice* tx = nullptr;
  const ImportedCaps* caps = nullptr;
  // None: the TX device's own maximum, no ranges set.
  TXRanges* txRanges = nullptr;
};

// What the front panel was fitted to: subsystems with controls of their own
// (modulation, demodulator and LED-meter readouts) follow it.
struct DevicesAdapted {
  sdrdevice* rx = nullptr;
  sdrdevice* tx = nullptr;
  bool saCapable = false, tsaCapable = false, genCapable = false;
  // An SDR receiver: the demodulator and the LED meter have readouts.
  bool sdrReceiver = false;
};

// Does nothing unless both the RX and the TX device objects exist; nullopt then.
std::optional<DevicesAdapted> adaptUIToDevices(const AdaptInputs& in, MainSettings& s, AdaptHost& host);

// The lime font colour of an entry the device can realise (RGB).
inline constexpr uint32_t kLimeRGB = 0x00FF00;
// The face of a knob whose device has no sampling chain (a Windows colour
// value, 0x00BBGGRR).
inline constexpr uint32_t kGreyKnobFace = 11914429;
