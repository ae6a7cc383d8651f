/*
 * Answers what the connected devices can do and turns their state into status texts, a gain colour
 * and a list of gain modes. The capability checks accept null pointers, so callers need not test
 * for a device first. StatusStrip alternates between a device text, obtained through a callback
 * and kept between calls, and the hints now active. Its hint list, display counter and evaluation
 * index carry over from call to call, so the result depends on how often and in what order its
 * methods run.
 */
#include "devices/deviceadapt.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "devices/modellist.h"

namespace {

bool connected(sdrdevice* d) { return d != nullptr && d->isConnected(); }

// Strings must be passed as c_str(), since a std::string cannot go through printf-style arguments.
// A result longer than 1023 characters is cut, still terminated.
std::string format(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// What the device text shows of one device.
struct Shown {
  std::string name, id, unit;
  long long conv = 0;
};

// A null device gives empty texts and a converter of 0, so the status text can be built with one
// role unfilled.
Shown describe(sdrdevice* d, bool txSide) {
  Shown r;
  if (d == nullptr) return r;
  r.name = d->getModelName();
  if (!d->getSerial(r.id)) r.id = "id unknown";
  // Dividing by 1000 and converting to a whole number drops the fraction: 1500 becomes 1. The type
  // matches the %lld in the formats.
  r.conv = static_cast<long long>((txSide ? d->getTXConverter() : d->getRXConverter()) / 1000);
  r.unit = d->getDeviceCategory() == kCategorySpectrometer ? "pm" : "kHz";
  return r;
}

// The range is checked before the lookup, so an invalid saved model number gives an empty name.
std::string nameOf(int model) {
  return model >= 0 && model < modelCount ? modelName(model) : "";
}

}  // namespace

bool isSACapableRXDevice(sdrdevice* rx) {
  if (!connected(rx) || !rx->canRX()) return false;
  const int c = rx->getDeviceCategory();
  return c == kCategorySDR || c == kCategorySweepAnalyser || c == kCategorySpectrometer;
}

bool isTSACapable(sdrdevice* rx, sdrdevice* tx, bool capsImported) {
  // tx is tested for null first because its methods are called directly here, while connected()
  // covers rx.
  if (tx == nullptr || !connected(rx) || !tx->isConnected() || !tx->canTX() || !rx->canRX()) return false;
  // One device in both roles needs its own tracking generator; two separate devices do not.
  if (rx == tx && !rx->hasTrackingGenerator()) return false;
  return capsImported;
}

bool isGENCapable(sdrdevice* tx) { return connected(tx) && tx->canTX(); }

bool isLogDetRXDevice(sdrdevice* rx) {
  return connected(rx) && rx->canRX() && rx->getDeviceCategory() == kCategoryLogDetector;
}

// Unlike the checks above, this one does not require the device to be connected.
bool isPlutoRXDevice(sdrdevice* rx) { return rx != nullptr && rx->getDeviceTypeId() == 0; }

bool isGPIBModel(int32_t m) { return deviceClassOf(m) == DeviceClass::gpib; }

// The mode is a parameter so that a caller can ask about one other than the current setting;
// isVNADualRXMode passes the current one.
bool isVNADualRXActive(const MainSettings& s, int sub) {
  return s.tsa().VNASWInterface == 2 && s.frame().multdevices != kSingleDevice && sub == 2;
}
// Needs interface value 3 where the function above needs 2, so the two are never true together.
bool isVNADualRXSyncedActive(const MainSettings& s, int sub) {
  return s.tsa().VNASWInterface == 3 && s.frame().multdevices != kSingleDevice && sub == 2;
}
bool isVNADualRXMode(const MainSettings& s) { return isVNADualRXActive(s, s.tsa().rmultiChMode); }
bool isVNADualRXSyncedMode(const MainSettings& s) { return isVNADualRXSyncedActive(s, s.tsa().rmultiChMode); }
bool isVNARFSwitchMode(const MainSettings& s) { return s.tsa().VNASWInterface == 1 && s.tsa().rmultiChMode == 2; }

std::string connectedDeviceDesc(sdrdevice* d) { return connected(d) ? d->getCDeviceDesc() : ""; }
// Model 0 is a real model, so -1 stands for no connected device.
int32_t connectedDeviceModel(sdrdevice* d) { return connected(d) ? d->getModelIndex() : -1; }
std::string extRXDesc(sdrdevice* d) { return connected(d) ? d->getEXTRXDesc() : ""; }
int32_t extRXModel(sdrdevice* d) { return connected(d) ? d->getEXTRXModel() : -1; }
std::string extTXDesc(sdrdevice* d) { return connected(d) ? d->getEXTTXDesc() : ""; }
int32_t extTXModel(sdrdevice* d) { return connected(d) ? d->getEXTTXModel() : -1; }

// Lime means the gain is a whole multiple of the step, or that there is nothing to check. The
// negated comparison also catches a step that is NaN, and keeps a zero step out of the division.
GainStepColour rxGainStepColour(bool hasRXDevice, double gain, double step) {
  if (!hasRXDevice || !(step > 0.0)) return GainStepColour::Lime;
  const double steps = gain / step;
  // Relative tolerance: a decimal step (0.1) is never exact in binary.
  const double tol = 1e-6 * std::max(1.0, std::fabs(steps));
  // Gain 10 with step 3 gives 3.33 steps, 0.33 away from 3, hence Yellow. Gain 0.3 with step 0.1
  // misses 3 only by rounding and stays Lime. The floor of 1.0 keeps the tolerance from vanishing
  // near zero gain.
  return std::fabs(steps - std::round(steps)) > tol ? GainStepColour::Yellow : GainStepColour::Lime;
}

StatusText deviceStatusText(sdrdevice* rx, sdrdevice* tx, sdrdevice* rx2, const MainSettings& s) {
  StatusText r;
  // Without any device the text names the models from the settings, and the hint stays empty.
  if (rx == nullptr && tx == nullptr && rx2 == nullptr) {
    if (s.frame().multdevices == kSingleDevice) {
      r.text = format("RX/TX=%s", nameOf(s.frame().sdrdevModel).c_str());
    } else if (s.frame().multdevices == kDualDevices) {
      r.text = format("RX=%s, TX=%s", nameOf(s.frame().sdrdevModel).c_str(), nameOf(s.frame().sdrdevModel_2).c_str());
    } else {
      r.text = format("RX=%s, TX=%s, RX 2=%s", nameOf(s.frame().sdrdevModel).c_str(),
                      nameOf(s.frame().sdrdevModel_2).c_str(), nameOf(s.frame().sdrdevModel_3).c_str());
    }
    return r;
  }
  const Shown a = describe(rx, false), b = describe(tx, true), c = describe(rx2, false);
  const bool spectro = rx != nullptr && rx->getDeviceCategory() == kCategorySpectrometer;
  // The default offsets are -|0| = -0.0, which printf shows as "-0.00".
  const double ro = s.tsa().RXLevOffset + 0.0, to = s.tsa().TXLevOffset + 0.0;
  // The layout follows the set-up, not the number of devices present: a triple set-up without rx2
  // uses the two-device text, and a single set-up ignores rx2.
  const int count =
      s.frame().multdevices == kSingleDevice ? 1 : (s.frame().multdevices == kTripleDevices && rx2 != nullptr ? 3 : 2);
  if (count == 1) {
    // In this layout the name and ID come from rx alone; tx adds its converter, and only if it can
    // transmit.
    const bool canTX = tx != nullptr && tx->canTX();
    if (spectro) {
      r.text = canTX ? format("RX/TX = %s RX conv.%lld%s TX conv.%lld%s RX%s ID = %s", a.name.c_str(), a.conv,
                              a.unit.c_str(), b.conv, b.unit.c_str(), "/TX", a.id.c_str())
                     : format("RX = %s ID = %s", a.name.c_str(), a.id.c_str());
      // The spectrometer text already holds the ID and leaves out the level offsets, so the hint
      // repeats it. For other categories the ID appears only in the hint.
      r.hint = r.text;
    } else {
      r.hint = format("RX%s ID = %s", canTX ? "/TX" : "", a.id.c_str());
      r.text = canTX ? format("RX/TX = %s RX OFST%.2fdB conv.%lld%s, TX OFST%.2fdB conv.%lld%s", a.name.c_str(), ro,
                              a.conv, a.unit.c_str(), to, b.conv, b.unit.c_str())
                     : format("RX = %s OFST%.2fdB conv.%lld%s", a.name.c_str(), ro, a.conv, a.unit.c_str());
    }
  } else if (count == 2) {
    if (spectro) {
      r.text = format(" RX = %s conv.%lld%s ID = %s, TX = %s conv.%lld%s ID = %s", a.name.c_str(), a.conv,
                      a.unit.c_str(), a.id.c_str(), b.name.c_str(), b.conv, b.unit.c_str(), b.id.c_str());
      r.hint = r.text;
    } else {
      r.hint = format(" RX ID = %s, TX ID = %s", a.id.c_str(), b.id.c_str());
      r.text = format(" RX = %s OFST%.2fdB conv.%lld%s, TX = %s OFST%.2fdB conv.%lld%s", a.name.c_str(), ro, a.conv,
                      a.unit.c_str(), b.name.c_str(), to, b.conv, b.unit.c_str());
    }
  } else {
    if (spectro) {
      r.text = format(" RX = %s conv.%lld%s ID = %s, TX = %s conv.%lld%s ID = %s, RX 2 = %s conv.%lld%s ID = %s",
                      a.name.c_str(), a.conv, a.unit.c_str(), a.id.c_str(), b.name.c_str(), b.conv, b.unit.c_str(),
                      b.id.c_str(), c.name.c_str(), c.conv, c.unit.c_str(), c.id.c_str());
      r.hint = r.text;
    } else {
      r.hint = format(" RX ID = %s, TX ID = %s, RX 2 ID = %s", a.id.c_str(), b.id.c_str(), c.id.c_str());
      // Both receivers show the same RX offset; only name and converter are their own.
      r.text = format(" RX = %s OFST%.2fdB conv.%lld%s, TX = %s OFST%.2fdB conv.%lld%s, RX 2 = %s OFST%.2fdB conv.%lld%s",
                      a.name.c_str(), ro, a.conv, a.unit.c_str(), b.name.c_str(), to, b.conv, b.unit.c_str(),
                      c.name.c_str(), ro, c.conv, c.unit.c_str());
    }
  }
  return r;
}

std::string statusHintText(int n, const std::string& altDefaultsFile) {
  switch (n) {
    case 0: return "The Cumulative Folding is running";
    case 1: return "Trigger and Video Filter are both enabled";
    case 2: return "The Folding Video Filter type can be running with multithreading active only";
    case 3: return "The FFT size could be too low for the Radio demodulation";
    case 4: return "The VNA RF Switch is configured but not connected";
    case 5: return "The Radio requires kernel buffers active, see the Device Options tab from Settings";
    case 6:
      return "The Radio is on standby because Multithreading is off due to some active filters or swept mode or by "
             "configuration";
    case 7: return "Enable the SA multithreading to speed up the NF/G Analyzer";
    case 8: return "Enable the Synchronously SA marker update option to speed up the NF/G Analyzer";
    case 9: {
      // Cuts after the last slash or backslash, so "cfg/alt.ini" gives "alt.ini"; a name without
      // either is used whole.
      const size_t cut = altDefaultsFile.find_last_of("/\\");
      const std::string name = cut == std::string::npos ? altDefaultsFile : altDefaultsFile.substr(cut + 1);
      return format("Some default settings are superseded by the %s file", name.c_str());
    }
    default: return "";
  }
}

// A hint already listed is not added again and keeps its place. List order is the order in which
// hints are shown.
void StatusStrip::addStatusHint(int n) {
  const std::string t = std::to_string(n);
  if (std::find(hints_.begin(), hints_.end(), t) == hints_.end()) hints_.push_back(t);
}

// The list may shrink below the display counter; updateStatusDisplay corrects that before it uses
// the counter as an index.
void StatusStrip::removeStatusHint(int n) {
  const std::string t = std::to_string(n);
  hints_.erase(std::remove(hints_.begin(), hints_.end(), t), hints_.end());
}

// Counter 0 shows the device text and counter k shows the k-th hint. From 0 with two hints,
// successive calls show the device text, the first hint, the second, then the device text again;
// without hints each call shows the device text.
StatusStrip::Shown StatusStrip::updateStatusDisplay(bool force, bool externalMixer,
                                                   const std::function<StatusText()>& rebuild) {
  // Must come before the indexing below, since hints may have been removed since the last call.
  if (force || counter_ > hints_.size()) counter_ = 0;
  Shown r;
  if (counter_ > 0) {
    r.red = true;
    r.text = statusHintText(std::stoi(hints_[counter_ - 1]), altDefaultsFile);
  } else {
    // Otherwise the kept text is reused, so a change of device shows up only after a forced
    // update.
    if (force || externalMixer) kept_ = rebuild();
    r.text = kept_.text;
    r.hint = kept_.hint;
  }
  ++counter_;
  return r;
}

// Tests one hint per call, in turn, so a changed condition may take up to kStatusHintCount calls
// to show.
void StatusStrip::evalStatusHint(const std::function<bool(int)>& condition) {
  const int n = evalNext_;
  // Advances before the early return; otherwise the turn would stay on hint 9 for good.
  evalNext_ = (evalNext_ + 1) % kStatusHintCount;
  // Hint 9 is not tested here and keeps the state that addStatusHint or removeStatusHint gave it.
  if (n == 9) return;
  if (condition(n)) addStatusHint(n);
  else removeStatusHint(n);
}

// Splits the device's text into one item per line. Empty pieces are dropped, so a CR LF pair makes
// no blank item, and a device with an empty text gives an empty list.
std::vector<std::string> rxGainModeItems(const sdrdevice* rx) {
  if (rx == nullptr) return {"manual"};
  std::vector<std::string> items;
  std::string item;
  // The added newline closes the last item, which would otherwise be lost when the text does not
  // end in a line break.
  for (char c : rx->gainModes + "\n") {
    if (c != '\r' && c != '\n') {
      item += c;
    } else if (!item.empty()) {
      items.push_back(item);
      item.clear();
    }
  }
  return items;
}
