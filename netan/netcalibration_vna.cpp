// The vector calibration of the network analyser: collecting the short,
// open, load, thru and isolation standards one sweep each, applying the
// error terms, dropping them when the sweep changes, and the state the
// buttons and titles show. The arithmetic is the processor's.
#include <string>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "dsp/vnaproc.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "netan/netcalibration.h"
#include "netan/vnaelab.h"

namespace {

constexpr uint16_t kReflection = VNAProc::calLoad | VNAProc::calOpen | VNAProc::calShort;

uint16_t bitOf(int standard) { return static_cast<uint16_t>(1u << standard); }

}  // namespace

bool NetCalibration::toggleVNACalStandard(bool down, int standard, uint16_t bit) {
  VNAProc& p = *vnaProc;
  if (down) {
    // Collecting is refused while a correction is applied: release Apply first.
    if (p.testCalStatus(VNAProc::calValid)) return false;
    const int row = vnaFormats ? vnaFormats->vnaDirection : 0;
    if (p.startCalCollect(standard, row) != 0) return false;
    // The standard is collected from the first point of a whole sweep.
    if (vnaModes && vnaModes->isTSARunning()) vnaModes->tsa.scheduleTSARestart();
    return true;
  }
  const int collecting = p.getCalCollecting();
  if ((collecting != -1 && collecting != standard) || p.testCalStatus(VNAProc::calValid)) return true;
  p.clearCalStandard(bit);
  refreshVNACalButtons();
  return false;
}

bool NetCalibration::applyVNACal(bool down) {
  VNAProc& p = *vnaProc;
  if (!down) {
    p.disableCorrection();  // the collected standards stay
    refreshVNACalButtons();
    return false;
  }
  const bool partial = p.testCalStatus(kReflection) && !(p.testCalStatus(VNAProc::calLoad) &&
                                                         p.testCalStatus(VNAProc::calOpen) &&
                                                         p.testCalStatus(VNAProc::calShort));
  if (p.getCalCollecting() != -1 || partial) return false;
  if (const int r = p.computeErrorTerms(); r != 0) {
    mainLevelLog().traceLog("Calibration error ", std::to_string(r), -1);
    return false;
  }
  if (vnaModes && vnaSettings) {
    const TSAScan& sc = vnaModes->tx.scan;
    vnaCalSnapshot = {sc.startFreqTSA, sc.stopFreqTSA, vnaSettings->tsa().fNStep};
  }
  refreshVNACalButtons();
  return true;
}

void NetCalibration::resetVNACal() {
  vnaProc->clearCal();
  refreshVNACalButtons();
  vnaCalSnapshot = {};
}

void NetCalibration::checkCalib_VNA() {
  if (!vnaSettings || !vnaModes || vnaModes->tx.tsaSubMode() != 2) return;
  const TSAScan& sc = vnaModes->tx.scan;
  const VNACalSnapshot& k = vnaCalSnapshot;
  if (sc.startFreqTSA != k.start || sc.stopFreqTSA != k.stop || vnaSettings->tsa().fNStep != k.points) resetVNACal();
}

void NetCalibration::refreshVNACalButtons() {
  const VNAProc& p = *vnaProc;
  const int collecting = p.getCalCollecting();
  VNACalButtons b;
  for (int k = VNALoad; k <= VNAIsolation; ++k) {
    VNACalButtons::Standard& st = b.standard[static_cast<size_t>(k)];
    const bool collected = p.testCalStatus(bitOf(k)), inProgress = collecting == k;
    st.down = collected || inProgress;
    if (inProgress) continue;  // keeps its look until the sweep completes it
    st.calibratedGlyph = collected;
    if (k > VNAShort) continue;
    // A missing reflection standard shows red once another one is in.
    const uint16_t others = static_cast<uint16_t>(kReflection & ~bitOf(k));
    b.labelAlert[static_cast<size_t>(k)] = !collected && p.testCalStatus(others);
  }
  b.apply = p.testCalStatus(VNAProc::calValid);
  if (vnaCalView) vnaCalView->showVNACalButtons(b);
}

std::string NetCalibration::vnaCalStatusText() const {
  std::string t = " ";
  const VNAProc& p = *vnaProc;
  if (p.testCalStatus(VNAProc::calValid)) {
    const struct {
      uint16_t bit;
      char letter;
    } order[] = {{VNAProc::calShort, 'S'}, {VNAProc::calOpen, 'O'}, {VNAProc::calLoad, 'L'},
                 {VNAProc::calThru, 'T'},  {VNAProc::calIsolation, 'I'}};
    for (const auto& o : order)
      if (p.testCalStatus(o.bit)) t += o.letter;
  }
  if (t == " ") t += "Uncal.";
  return t;
}

int NetCalibration::setVNAProcPoints() {
  if (!vnaSettings || !vnaModes) return 0;
  const TSAScan& sc = vnaModes->tx.scan;
  return setVNAProcPoints(*vnaSettings, sc.startFreqTSA, sc.stopFreqTSA);
}

int NetCalibration::setVNAProcPoints(const MainSettings& s, int64_t start, int64_t stop) {
  if (s.tsa().rmultiChMode != 2) return 0;
  const int n = s.tsa().fNStep;
  // The step divides by n - 1; a calibration file can carry any count.
  if (n < 2) {
    mainLevelLog().traceLog("setVNAProcPoints refused, points", std::to_string(n), 20);
    return -1;
  }
  vnaProc->setPointCount(n);
  const int64_t step = (stop - start) / (n - 1);
  for (int i = 0; i < n; ++i)
    if (const int r = vnaProc->setPointFrequency(vnaPointRXFrequency(s, start + i * step), i); r != 0) return r;
  return 0;
}
