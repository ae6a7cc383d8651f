#pragma once
// Fitting the main window's front panel to the connected devices: limits of
// the frequency and gain entries, RF or optical captions, the tracking
// combos. The core computes the fit as one value; the window shows it, with
// the panels' values, in one place (limits before values, stop before start).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/coreports.h"
#include "devices/devicecaps.h"
#include "devices/sdrdevice.h"

struct MainSettings;

struct AdaptInputs {
  sdrdevice* rx = nullptr;
  sdrdevice* tx = nullptr;
  const ImportedCaps* caps = nullptr;
  // None: the TX device's own maximum, no ranges set.
  TXRanges* txRanges = nullptr;
};

// The named controls of the front panel that depend on the devices, by name;
// a name the window does not hold is skipped. Entries (limits and combo
// items) go in before any value is shown; the wording after the panels have
// shown their values.
struct PanelFit {
  struct Limits {
    std::string control;
    double lo = 0, hi = 0;
  };
  struct Items {
    std::string control;
    std::vector<std::string> items;
  };
  struct Text {
    std::string control, text;
  };
  struct Hint {
    std::string control, hint;
    bool shown = false;  // a hint not shown stays with the control but gives no tooltip
  };
  struct Colour {
    std::string control;
    uint32_t rgb = 0;
  };
  struct Left {
    std::string control;
    int left = 0;
  };
  std::vector<Limits> limits;
  std::vector<Items> combos;
  std::vector<Text> captions;
  std::vector<Hint> hints;
  std::vector<Colour> fontColours;
  std::vector<Left> moves;
  // Knobs of a device without a sampling chain: this face and grey ticks.
  std::vector<std::string> greyKnobs;
  uint32_t greyFace = 0;
  // (from, to): the second knob takes the first one's face.
  std::vector<std::pair<std::string, std::string>> knobFaceCopies;
  // With an SA-capable receiver: the spectrometer tab shows (a spectrometer) or hides.
  std::optional<bool> spectrometerTab;

  const Limits* limitsOf(const std::string& control) const;
  const std::vector<std::string>* itemsOf(const std::string& control) const;
  const std::string* captionOf(const std::string& control) const;
};

// What the front panel was fitted to: subsystems with controls of their own
// (modulation, demodulator and LED-meter readouts) follow it.
struct DevicesAdapted {
  sdrdevice* rx = nullptr;
  sdrdevice* tx = nullptr;
  bool saCapable = false, tsaCapable = false, genCapable = false;
  // An SDR receiver: the demodulator and the LED meter have readouts.
  bool sdrReceiver = false;
  // The multiplier offset modes were left (the TX device has a converter):
  // the tracking panel resets its offsets.
  bool offsetsReset = false;
  PanelFit fit;
};

// The window's side of the fitting: it shows the fitted panel in one place,
// entries first, then the panels' values, then the wording.
class AdaptHost {
 public:
  virtual ~AdaptHost() = default;
  virtual void showFit(const DevicesAdapted& /*fitted*/) {}
};

// Computes the fit, applies what the core owns (the TX level ranges, the
// offset mode) and hands the result to the window. Does nothing unless both
// the RX and the TX device objects exist; nullopt then.
std::optional<DevicesAdapted> adaptUIToDevices(const AdaptInputs& in, MainSettings& s, AdaptHost& host);

// The lime font colour of an entry the device can realise (RGB).
inline constexpr uint32_t kLimeRGB = 0x00FF00;
// The face of a knob whose device has no sampling chain (a Windows colour
// value, 0x00BBGGRR).
inline constexpr uint32_t kGreyKnobFace = 11914429;
