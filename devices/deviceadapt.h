#pragma once
// How the main window judges and describes the connected devices: the
// capability predicates every mode asks before it uses a device, the RX gain
// step colouring, the device texts of the status strip with its rotation of
// status hints. Pure functions over the device objects and the settings; the
// window only shows the results.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/sdrdevice.h"

struct MainSettings;

// ---- Capability predicates ----
bool isSACapableRXDevice(sdrdevice* rx);
// capsImported: the device capabilities were imported since power-on.
bool isTSACapable(sdrdevice* rx, sdrdevice* tx, bool capsImported);
bool isGENCapable(sdrdevice* tx);
bool isLogDetRXDevice(sdrdevice* rx);
bool isPlutoRXDevice(sdrdevice* rx);
bool isGPIBModel(int32_t model);
// runningSubMode: the tracking sub-mode that runs now (0 TSA, 1 two channels, 2 VNA).
bool isVNADualRXActive(const MainSettings& s, int runningSubMode);
bool isVNADualRXSyncedActive(const MainSettings& s, int runningSubMode);
bool isVNADualRXMode(const MainSettings& s);
bool isVNADualRXSyncedMode(const MainSettings& s);
bool isVNARFSwitchMode(const MainSettings& s);

// ---- Getters of the settings dialog: "" or -1 without a connected device ----
std::string connectedDeviceDesc(sdrdevice* d);
int32_t connectedDeviceModel(sdrdevice* d);
std::string extRXDesc(sdrdevice* d1);
int32_t extRXModel(sdrdevice* d1);
std::string extTXDesc(sdrdevice* d1);
int32_t extTXModel(sdrdevice* d1);

// ---- RX gain entries ----
// A gain the device cannot realise (not a whole number of its steps) shows
// yellow with a hint; everything else lime.
enum class GainStepColour { Lime, Yellow };
inline constexpr const char* kGainNotAvailableHint = "Yellow = Not available RX Gain";
// hasRXDevice false, or a step of 0 or less, gives Lime. A gain within a
// small tolerance of a whole number of steps counts as whole (0.3 with a
// step of 0.1 is three steps, whatever the binary rounding).
GainStepColour rxGainStepColour(bool hasRXDevice, double gain, double step);
// The RX gain modes the SA offers: the device's, one per line (lines may end
// in CR, LF or both); "manual" alone without an RX device.
std::vector<std::string> rxGainModeItems(const sdrdevice* rx);

// ---- Device texts ----
struct StatusText {
  std::string text, hint;
};
// The strip's device text from the device objects (null when absent) and
// the configured models; rx2 is the second RX device.
StatusText deviceStatusText(sdrdevice* rx, sdrdevice* tx, sdrdevice* rx2, const MainSettings& s);

// ---- Status hints ----
inline constexpr int kStatusHintCount = 10;
// The text of hint n ("" for an unknown number); altDefaultsFile names the
// alternative defaults file of hint 9 (its folder is dropped).
std::string statusHintText(int n, const std::string& altDefaultsFile = "");

// The status strip: the device text, then the listed hints one at a time.
class StatusStrip {
 public:
  struct Shown {
    std::string text, hint;
    bool red = false;  // a hint is shown (the device text uses the window-text colour)
  };

  void addStatusHint(int n);
  void removeStatusHint(int n);
  const std::vector<std::string>& hints() const { return hints_; }

  // One advance. rebuild gives a fresh device text; it is asked when force is
  // set or a device has an external mixer, else the kept text is shown again.
  Shown updateStatusDisplay(bool force, bool externalMixer, const std::function<StatusText()>& rebuild);

  // One hint number per call in the cycle 0..9; number 9 is only raised by
  // the settings loader and is not judged here. condition(n) says whether
  // hint n holds now.
  void evalStatusHint(const std::function<bool(int)>& condition);

  std::string altDefaultsFile;

 private:
  std::vector<std::string> hints_;
  size_t counter_ = 0;
  int evalNext_ = 0;
  StatusText kept_;
};
