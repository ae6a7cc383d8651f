// The TSA panel's RBW and window selectors, with the user's choices kept
// over the device's defaults, and its trigger and carrier-off buttons.
#include <string>

#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "settings/mainsettings.h"
#include "devices/sdrdevice.h"
#include "display/tsapanel.h"
#include "engine/modecontrol.h"
#include "netan/netcalibration.h"

namespace {
// Must equal the number of names in windowTypeNames, because it bounds the stored window choice: 0
// to 7 are accepted, 8 is not.
constexpr int kWindowTypes = 8;

void logError(const std::string& text, int value) { mainLevelLog().traceLog(text, std::to_string(value), -1); }
}  // namespace

const std::vector<std::string>& TSAPanel::windowTypeNames() {
  static const std::vector<std::string> names{"Rect",    "Bartlett", "Blackman", "Hamming",
                                              "Hanning", "Kaiser",   "CosSum",   "FlatTop"};
  return names;
}

// Works from the rates and sizes already in the settings and, unlike resetTSARBW, neither reads
// the device's defaults nor schedules a restart. The user's choices go on last because they
// replace both the selected entry and the FFT size.
void TSAPanel::fillTSARBWCombos() {
  rbw_ = tsarbw::fillTSARBWCombo(s_.tsa().fSamplingTSA, s_.tsa().FFTSizeTSA);
  hrbw_ = tsarbw::fillTSARBWCombo(s_.tsa().HfSamplingTSA, s_.tsa().HFFTSizeTSA);
  applyUsrTSARBW();
}

void TSAPanel::selectTSAWindowType() {
  windowIndex_ = s_.tsa().WindowTypeTSA;
  applyUsrTSAWindowType();
}

// A chosen bandwidth takes the nearest entry of the list in force, and that
// entry's FFT size.
void TSAPanel::applyUsrTSARBW() {
  // Both flags are cleared first, so a choice that finds no entry is shown as a default instead of
  // keeping the mark from an earlier call.
  rbwUser_ = hrbwUser_ = false;
  // The value -1 means that the user has chosen nothing. A failed selection is only logged: the
  // FFT size stays as the caller left it, and the stored choice is tried again at the next call.
  if (s_.tsa().UsrTSARBW != -1) {
    if (tsarbw::selectNearestComboValue(rbw_, s_.tsa().UsrTSARBW)) {
      s_.tsa().FFTSizeTSA = tsarbw::fftSizeOfComboIndex(rbw_);
      rbwUser_ = true;
    } else {
      logError("Error on setting UsrTSARBW", s_.tsa().UsrTSARBW);
    }
  }
  if (s_.tsa().UsrTSAHRBW != -1) {
    if (tsarbw::selectNearestComboValue(hrbw_, s_.tsa().UsrTSAHRBW)) {
      s_.tsa().HFFTSizeTSA = tsarbw::fftSizeOfComboIndex(hrbw_);
      hrbwUser_ = true;
    } else {
      logError("Error on setting UsrTSAHRBW", s_.tsa().UsrTSAHRBW);
    }
  }
  host_.showRBWCombo(false, rbw_, rbwUser_);
  host_.showRBWCombo(true, hrbw_, hrbwUser_);
}

void TSAPanel::applyUsrTSAWindowType() {
  windowUser_ = false;
  if (s_.tsa().UsrTSAWindowType != -1) {
    // An index outside the list leaves windowIndex_ and WindowTypeTSA at the values they had
    // before the call, so the selector still shows a usable entry.
    if (s_.tsa().UsrTSAWindowType >= 0 && s_.tsa().UsrTSAWindowType < kWindowTypes) {
      windowIndex_ = s_.tsa().UsrTSAWindowType;
      s_.tsa().WindowTypeTSA = windowIndex_;
      windowUser_ = true;
    } else {
      logError("Error on setting UsrTSAWindowType", s_.tsa().UsrTSAWindowType);
    }
  }
  host_.showWindowType(windowIndex_, windowUser_);
}

// Runs in layers: the device's defaults overwrite the settings, the lists are built from those
// sizes, and the user's choices then go on top. Without a device it returns before anything is
// changed.
int TSAPanel::resetTSARBW() {
  sdrdevice* d = tsaCapsDevice;
  if (!d) return -1;
  // The flag's pointer is optional; null counts as not synchronised.
  const bool dual = dualDeviceSync && *dualDeviceSync;
  s_.tsa().HFFTSizeTSA = dual ? d->HFFTSizeTSA_DDSync : d->HFFTSizeTSA;
  s_.tsa().FFTSizeTSA = dual ? d->FFTSizeTSA_DDSync : d->FFTSizeTSA;
  s_.tsa().WindowTypeTSA = d->WindowTypeTSA;
  rbw_ = tsarbw::fillTSARBWCombo(s_.tsa().fSamplingTSA, s_.tsa().FFTSizeTSA);
  hrbw_ = tsarbw::fillTSARBWCombo(s_.tsa().HfSamplingTSA, s_.tsa().HFFTSizeTSA);
  windowIndex_ = s_.tsa().WindowTypeTSA;
  applyUsrTSARBW();
  applyUsrTSAWindowType();
  // Another resolution: the calibrations no longer apply.
  if (cal_) {
    cal_->createTSACalBuffers();
    cal_->setCalibState(0, true);
    cal_->setCalibState_THRU(0, true);
  }
  scheduleTSARestart();
  if (cal_) cal_->setVNAProcPoints();
  return 0;
}

// A failed reset is only reported. The user's choice is already stored by then, so the next
// successful reset applies it.
void TSAPanel::resetAfterRBWChange(int r) {
  if (r != 0) mainLevelLog().traceLog("Error resetTSARBW", std::to_string(r), -1);
}

void TSAPanel::CBTSARBWChange(int index) {
  // The index has to be set before the value is read from the list. The bandwidth is stored, not
  // the index, because the reset rebuilds the list and an index could then point at another
  // bandwidth.
  rbw_.index = index;
  s_.tsa().UsrTSARBW = tsarbw::comboItemValue(rbw_);
  resetAfterRBWChange(resetTSARBW());
}

void TSAPanel::CBTSAHRBWChange(int index) {
  hrbw_.index = index;
  s_.tsa().UsrTSAHRBW = tsarbw::comboItemValue(hrbw_);
  resetAfterRBWChange(resetTSARBW());
}

void TSAPanel::CBTSAWindowTypeChange(int index) {
  // The list of windows is fixed, so here the index itself can be stored.
  s_.tsa().UsrTSAWindowType = index;
  resetAfterRBWChange(resetTSARBW());
}

void TSAPanel::BTSARBWDefaultClick() {
  // With all three choices at -1, the reset leaves the device's defaults in force.
  s_.tsa().UsrTSARBW = s_.tsa().UsrTSAHRBW = s_.tsa().UsrTSAWindowType = -1;
  resetAfterRBWChange(resetTSARBW());
}

// ---------------------------------------------------------------- trigger and TX

void TSAPanel::armTSATrigger(bool withTX) {
  // Held down until the sweep it lets go ends: a press meanwhile arms nothing.
  modes_.state.tsa.set(TSAOption::TriggerHeld, true);
  modes_.state.tsa.set(TSAOption::Trigger, true);
  modes_.tx.scan.markSweepStart();
  if (!withTX) return;
  modes_.tx.gen().genTXOn();
  // The carrier just came on: what the receiver buffered before is stale.
  modes_.tx.bufferStabilizeTick(true);
}

void TSAPanel::SBTriggerClick() {
  // armTSATrigger sets both options, so a second press during the same sweep returns here.
  if (!modes_.state.tsa.on(TSAOption::Trigger) || modes_.state.tsa.on(TSAOption::TriggerHeld)) return;
  armRunningTrigger();
}

void TSAPanel::SBManualTriggerClick() {
  const bool manual = modes_.state.tsa.on(TSAOption::ManualTrigger);
  host_.enableControls(TSAControls::Trigger, manual);
  // Leaving manual mode disables the button, so a sweep still waiting for it has to be let go
  // here.
  if (!manual) armRunningTrigger();
}

void TSAPanel::armRunningTrigger() {
  if (modes_.isTSARunning())
    armTSATrigger(true);
  else if (modes_.isSweeperRunning())
    modes_.tx.gen().latchTrigger(true);
}

void TSAPanel::SBTXTSAOffClick() {
  const bool off = modes_.state.tsa.on(TSAOption::TXOff);
  host_.enableControls(TSAControls::TXLevel, !off);
  // The level controls follow the button even when nothing runs; the carrier is switched only
  // during a tracking scan or a sweeper run.
  if (!modes_.isTSARunning() && !modes_.isSweeperRunning()) return;
  if (off)
    modes_.tx.gen().genTXOff();
  else
    modes_.tx.gen().genTXOn();
}
