/*
 * Turns the video filter, LO cut and unwanted-components settings into labels, readouts and
 * processor updates. The free functions compute texts and the LO shift from plain inputs, while
 * SAFilters gathers those inputs from the settings, the layout and the sweep step and passes the
 * results to the view. Knob handlers change a setting, refresh its text and then notify the
 * processor or arm a deadline. Whenever a new sweep layout is announced, the LO shift is computed
 * again and handed to the spectrum router.
 */
#include "engine/safilters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "base/levellog.h"
#include "devices/sdrdevice.h"
#include "dsp/videofilter.h"
#include "engine/modecontrol.h"
#include "engine/sapoint.h"
#include "engine/sastep.h"

namespace {

// The arguments go straight to snprintf, so their types must match the format. Text beyond 159
// characters is cut off.
std::string filterText(const char* f, auto... args) {
  char buf[160];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

// Makes a ratio usable as a divisor: not a number, infinity and anything below 1 become 1.
double atLeastOne(double r) { return (std::isfinite(r) && r >= 1.0) ? r : 1.0; }

// A quarter of the usable chunk width: the widest LO cut that leaves signal.
int64_t quarterChunk(int64_t SampleSA, double ratio, double divRett) {
  // At a rate of 2,000,000 Hz, a ratio of 1.25 and a divisor of 1, the usable width is 1,600,000
  // Hz and the result 400,000 Hz.
  return static_cast<int64_t>(std::trunc(static_cast<double>(SampleSA) / atLeastOne(ratio) / atLeastOne(divRett) * 0.25));
}

// Every sixth event raises the acceleration by one up to the limit.
void countAccel(int& events, int& knobAccel, int limit) {
  // The event counter belongs to one knob, but the acceleration passed in is shared through mode
  // control. This function only raises it.
  if (++events % 6 == 0 && knobAccel < limit) ++knobAccel;
}

}  // namespace

// A running threaded processor takes precedence over the per-chunk choice, and the label then
// cannot be clicked.
VFLabels vfLabels(int VFType, bool saProcRuns, bool perChunk, int vfSmoothParam, int foldingParam) {
  VFLabels l;
  switch (VFType) {
    case kVFPeakHold:
    case kVFAverage:
      if (saProcRuns) {
        l.text = "VFilter  ";
        l.clickable = false;
        l.keepReadoutHint = true;
      } else if (perChunk) {
        l.text = "VFilter/chunk";
        l.hint = "Click to change to Filter per cycle";
        l.readoutHint = "Video Filter Size";
      } else {
        l.text = "VFilter/cycle";
        l.hint = "Click to change to Filter per chunk if available";
        l.readoutHint = "Video Filter Size";
        l.perCycleColour = true;
      }
      break;
    case kVFSmoothing: {
      static const char* const texts[] = {"VFilter attack", "VFilter decay", "VF attackW", "VF decayW"};
      static const char* const hints[] = {"Click to set decay", "Click to set attack window",
                                          "Click to set decay window", "Click to set attack"};
      static const char* const readout[] = {"VF Smoothing\n\rAttack size", "VF Smoothing\n\rDecay size",
                                            "VF Smoothing\n\rAttack window size", "VF Smoothing\n\rDecay window size"};
      // The clamp keeps a stray parameter inside the four-entry tables. Their order, attack,
      // decay, attack window, decay window, must match vfReadout and mKnobVFChange, and each hint
      // names the entry the next click selects.
      const int p = std::clamp(vfSmoothParam, 0, 3);
      l.text = texts[p];
      l.hint = hints[p];
      l.readoutHint = readout[p];
      break;
    }
    case kVFSmoothSdB:
      l.text = "VFilter  ";
      l.clickable = false;
      l.readoutHint = "VF Smoothing\n\rSeconds per dB";
      break;
    case kVFFolding:
      if (foldingParam == 0) {
        l.text = "VF F. AVG";
        l.hint = "Click to set Folding Blocks";
        l.readoutHint = "VF Folding\n\rPre-folding average cycles\n\rFolding period (seconds)";
      } else {
        l.text = "VF F. Blocks";
        l.hint = "Click to set Folding AVG";
        l.readoutHint = "VF Folding\n\rBlocks number\n\rFolding period (seconds)";
      }
      break;
    default:
      l.keepReadoutHint = true;
      break;
  }
  return l;
}

std::string vfReadout(const VFReadoutInputs& in) {
  switch (in.VFType) {
    case kVFPeakHold:
    case kVFAverage:
      // A count of 1 combines nothing, so it reads as off.
      if (in.rnVF < 2) return "OFF";
      // The bracketed number appears when the running per-cycle filter works with fewer cycles
      // than asked for: a count of 8 with a target of 5 reads 8 and, below it, (5).
      if (!in.perChunk && in.vfCycleTarget < in.rnVF && in.saRunning && !in.saProcRuns)
        return filterText("%d\n(%d)", in.rnVF, in.vfCycleTarget);
      return filterText("%d", in.rnVF);
    case kVFSmoothing:
      switch (in.vfSmoothParam) {
        case 0: return filterText("%.2f", in.attack);
        case 1: return filterText("%.2f", in.decay);
        case 2: return filterText("%.1f", in.attackWindow);
        default: return filterText("%.1f", in.decayWindow);
      }
    case kVFSmoothSdB:
      // One decimal is dropped from 100 upwards to keep the text short. The threshold sits just
      // below 100, so 99.99 still shows two decimals.
      return filterText(in.deepSmoothing >= 99.999 ? "%.1f\n\rS/dB" : "%.2f\n\rS/dB", in.deepSmoothing);
    case kVFFolding: {
      // The period is the time all blocks take together: 20 ms per cycle and 50 blocks give 1
      // second. An unknown cycle time gives 0.
      const double period = in.cycleTimeMs > 0 ? in.cycleTimeMs * in.FoldingBlocks * 0.001 : 0;
      const int value = in.foldingParam == 0 ? in.FoldingrnVF : in.FoldingBlocks;
      if (!in.saProcRuns) return filterText("%d\n\rN/A", value);
      return filterText(period >= 100 ? "%d\n\r%.0f" : "%d\n\r%.1f", value, period);
    }
    default:
      return "";
  }
}

// Widens the requested cut to at least one bin, caps it at a quarter of the usable chunk and
// converts it to a whole number of bins. The cut in Hz is returned even when no shift is possible,
// so the caller can store it.
LOShift loShift(const LOShiftInputs& in) {
  LOShift r;
  r.removeLOImageHz = in.removeLOImageHz;
  // Writing the test as a negated comparison also turns away a bin width that is not a number,
  // which would otherwise reach the division below.
  if (!in.device || !in.removeLOImage || in.unwantedFilter || !(in.fStepSA > 0)) return r;
  const int64_t top = quarterChunk(in.SampleSA, in.ratioSA, in.SASDivRett);
  if (r.removeLOImageHz < in.fStepSA) r.removeLOImageHz = static_cast<int>(std::trunc(in.fStepSA));
  // The cap comes after the raise to one bin, so it wins where a quarter chunk is narrower than a
  // bin.
  if (r.removeLOImageHz > top) r.removeLOImageHz = static_cast<int>(top);
  if (r.removeLOImageHz <= 0) return r;
  // Rounding up makes the shift cover the whole cut: 2500 Hz at 1000 Hz per bin is 2.5 bins, so
  // the shift is 3 bins or 3000 Hz.
  int diff = static_cast<int>(std::trunc(std::ceil(r.removeLOImageHz / in.fStepSA)));
  if (diff < 1) diff = 1;
  const int64_t s = static_cast<int64_t>(std::trunc(diff * in.fStepSA));
  // W is the usable chunk width. For a single chunk with index 0 the sum below comes to fSA + s -
  // W, and if that lies under the device's lowest frequency the shift is dropped while the cut in
  // Hz is kept.
  const int64_t W =
      static_cast<int64_t>(std::trunc(static_cast<double>(in.SampleSA) / atLeastOne(in.ratioSA) / atLeastOne(in.SASDivRett)));
  // The shifted LO of the first chunk must stay within the device's range.
  if (in.fSA + s + W * in.saChunkIndex - W * in.nspan / 2 - W / 2 < in.fRXMin) diff = 0;
  r.diffSAData = diff;
  return r;
}

// The step is chosen from the value before the move, so 100 goes down to 90 and from there in
// steps of 1. Rounding to hundredths keeps repeated steps from gathering floating-point error.
double stepDeepSmoothing(double v, int dir) {
  const double step = v >= 100 ? 10 : v >= 50 ? 1 : v >= 5 ? 0.1 : 0.01;
  const double next = std::round((v + (dir > 0 ? step : -step)) * 100.0) / 100.0;
  return std::clamp(next, 0.01, 600.0);
}

SAFilters::SAFilters(MainSettings& settings, ModeControl& modes, SAStep& step, const ActiveDevices& devices)
    : s_(settings), modes_(modes), step_(step), rx_(rxRole(devices)) {
  // The shift depends on the bin width, rate and chunk count of the layout, so it has to be
  // computed anew with each one. The handler captures this object, and the subscription is
  // therefore held as a member.
  layoutSub_ = modes_.events.layoutChanged.subscribe([this](const SALayout&) { calcdiffSAData(); });
}

void SAFilters::log(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

bool SAFilters::saProcRuns() const { return modes_.saProc && modes_.saProc->exists() && modes_.saProc->isRunning(); }

void SAFilters::mKnobVFChange(int dir) {
  // Events without a direction count towards the acceleration too, hence the call before the
  // return.
  countAccel(vfEvents_, modes_.knobAccel, 100);
  if (dir == 0) return;
  const int d = dir > 0 ? 1 : -1;
  const int accel = modes_.knobAccel;
  switch (s_.sa().VFType) {
    case kVFPeakHold:
    case kVFAverage:
      // The count moves by one whatever the acceleration, as its range is only 1 to 30.
      s_.sa().rnVF = std::clamp(s_.sa().rnVF + d, 1, 30);
      modes_.checkErrFunc(144, modes_.proc.SAProcUpdCheck(144));
      if (modes_.vfPerChunk) modes_.recreateRXBufSA();
      step_.resetVFState();
      updateVFReadout();
      keepVFSize = true;
      break;
    case kVFSmoothing: {
      // Same order as the label tables, so the knob changes the value whose name is on show.
      double* v[] = {&s_.sa().VFSmoothingAttack, &s_.sa().VFSmoothingDecay, &s_.sa().VFSmoothingAttackWindow,
                     &s_.sa().VFSmoothingDecayWindow};
      const int p = std::clamp(vfSmoothParam, 0, 3);
      // Sizes move in hundredths and windows in tenths, both times the acceleration: an attack of
      // 1.00 at acceleration 5 goes up to 1.05, an attack window of 2.0 to 2.5. Rounding brings
      // the result back onto that grid before it is limited.
      if (p < 2)
        *v[p] = std::clamp(std::round((*v[p] + d * 0.01 * accel) * 100.0) / 100.0, 0.01, 99.99);
      else
        *v[p] = std::clamp(std::round((*v[p] + d * 0.1 * accel) * 10.0) / 10.0, 1.1, 100.0);
      updateVFReadout();
      modes_.checkErrFunc(145, modes_.proc.SAProcUpdCheck(145));
      break;
    }
    case kVFSmoothSdB:
      s_.sa().VFDeepSmoothing = stepDeepSmoothing(s_.sa().VFDeepSmoothing, d);
      updateVFReadout();
      modes_.checkErrFunc(145, modes_.proc.SAProcUpdCheck(145));
      break;
    case kVFFolding:
      if (foldingParam == 0) {
        s_.sa().FoldingrnVF = std::clamp(s_.sa().FoldingrnVF + d, 1, 30);
        // The general filter count follows the folding count, so both hold the same value after a
        // turn.
        s_.sa().rnVF = s_.sa().FoldingrnVF;
        updateVFReadout();
        modes_.checkErrFunc(145, modes_.proc.SAProcUpdCheck(145));
      } else {
        // A step that would reach 50000 or fall to 10 is skipped, not shortened. At an
        // acceleration of 10, a block count of 49990 stays where it is, while 49989 moves to
        // 49999.
        if (d > 0 && s_.sa().FoldingBlocks < 50000 - accel) s_.sa().FoldingBlocks += accel;
        if (d < 0 && s_.sa().FoldingBlocks > accel + 10) s_.sa().FoldingBlocks -= accel;
        updateVFReadout();
        // Only the readout follows at once. The deadline starts again with each event, so a turn
        // through many values leads to one update.
        foldingApplyDeadline = clock_.deadlineMs(1000);
      }
      break;
    default:
      break;
  }
}

void SAFilters::LVFClick() {
  switch (s_.sa().VFType) {
    case kVFPeakHold:
    case kVFAverage:
      s_.sa().rVFSync = !s_.sa().rVFSync;
      // Per-chunk filtering needs both the user's wish and an availability flag that is present
      // and set.
      modes_.vfPerChunk = s_.sa().rVFSync && perChunkAvailable && *perChunkAvailable;
      // Per-chunk filtering cannot stay asked for where it is impossible.
      s_.sa().rVFSync = modes_.vfPerChunk;
      modes_.checkErrFunc(141, modes_.proc.SAProcUpdCheck(141));
      // The mode flag is settled before the buffers are rebuilt and the filter state is cleared,
      // so frames gathered in the old mode are not carried into the new one.
      modes_.recreateRXBufSA();
      step_.resetVFState();
      break;
    case kVFSmoothing:
      // Four clicks lead through all smoothing parameters and back to the first. No processor
      // update is needed, since only the value shown and turned by the knob changes.
      vfSmoothParam = (std::clamp(vfSmoothParam, 0, 3) + 1) % 4;
      break;
    case kVFFolding:
      foldingParam = foldingParam == 0 ? 1 : 0;
      break;
    default:
      break;
  }
  updateVFLabels();
  updateVFReadout();
}

void SAFilters::updateVFLabels() {
  view_->showVFLabels(vfLabels(s_.sa().VFType, saProcRuns(), modes_.vfPerChunk, vfSmoothParam, foldingParam));
}

void SAFilters::updateVFReadout() {
  VFReadoutInputs in;
  in.VFType = s_.sa().VFType;
  in.rnVF = s_.sa().rnVF;
  in.vfCycleTarget = step_.proc.vfCycleTarget;
  in.perChunk = modes_.vfPerChunk;
  in.saRunning = modes_.isSARunning();
  in.saProcRuns = saProcRuns();
  in.vfSmoothParam = vfSmoothParam;
  in.foldingParam = foldingParam;
  in.attack = s_.sa().VFSmoothingAttack;
  in.decay = s_.sa().VFSmoothingDecay;
  in.attackWindow = s_.sa().VFSmoothingAttackWindow;
  in.decayWindow = s_.sa().VFSmoothingDecayWindow;
  in.deepSmoothing = s_.sa().VFDeepSmoothing;
  in.FoldingrnVF = s_.sa().FoldingrnVF;
  in.FoldingBlocks = s_.sa().FoldingBlocks;
  // Without a rate source the cycle time is 0, which vfReadout shows as a folding period of 0.
  in.cycleTimeMs = step_.rates ? step_.rates->cycleTimeMs() : 0;
  view_->showText(SAFilterText::VFReadout, vfReadout(in));
}

// Called when the filter type or count was changed from elsewhere, as full band does. The state is
// cleared first because the readout takes the cycle target from the sweep step.
void SAFilters::showVideoFilter() {
  view_->showVFType(s_.sa().VFType);
  step_.resetVFState();
  updateVFLabels();
  updateVFReadout();
}

void SAFilters::calcdiffSAData() {
  const SALayout& l = modes_.layout();
  LOShiftInputs in;
  in.device = rx_ != nullptr;
  in.removeLOImage = s_.sa().RemoveSALOImage;
  in.unwantedFilter = s_.sa().RXHarmonicFilter;
  in.removeLOImageHz = s_.sa().removeLOImageHz;
  in.fStepSA = l.fStepSA;
  in.SampleSA = l.SampleSA;
  // The values used without a device are only placeholders, as loShift returns before reading
  // them.
  in.ratioSA = rx_ ? rx_->rateToSpanRatio : 2.0;
  in.SASDivRett = l.SASDivRett;
  in.fSA = rx_ ? rx_->fSA : 0;
  in.fRXMin = rx_ ? rx_->fminRX : 0;
  in.saChunkIndex = step_.saChunkIndex;
  in.nspan = l.nspan;
  const LOShift r = loShift(in);
  // The limited cut is written back to the settings, so a layout with wider bins or narrower
  // chunks can change the stored value for good.
  s_.sa().removeLOImageHz = r.removeLOImageHz;
  step_.router.diffSAData = r.diffSAData;
  log("calcdiffSAData, diffSAData", std::to_string(r.diffSAData), 10);
  log("calcdiffSAData, fStepSA", std::to_string(l.fStepSA), 10);
  if (in.device && in.removeLOImage && !in.unwantedFilter) updateLOCutoffLabel();
}

void SAFilters::mKnobFiltersSettingsChange(int dir) {
  if (!modes_.isSARunning() || !rx_) return;
  countAccel(loEvents_, modes_.knobAccel, 20);
  if (dir == 0) return;
  const SALayout& l = modes_.layout();
  // One event moves the cut by whole bins: at an acceleration of 3 and 1000 Hz per bin it changes
  // by 3000 Hz. Turning up stops at a quarter of the usable chunk, turning down at one bin, the
  // same limits loShift applies.
  const double step = modes_.knobAccel * l.fStepSA;
  if (dir > 0) {
    const int64_t top = quarterChunk(l.SampleSA, rx_->rateToSpanRatio, l.SASDivRett);
    s_.sa().removeLOImageHz =
        static_cast<int>(std::min<int64_t>(static_cast<int64_t>(std::trunc(step + s_.sa().removeLOImageHz)), top));
  } else {
    const int64_t bottom = static_cast<int64_t>(std::trunc(l.fStepSA));
    s_.sa().removeLOImageHz =
        static_cast<int>(std::max<int64_t>(static_cast<int64_t>(std::trunc(s_.sa().removeLOImageHz - step)), bottom));
  }
  // The shift is planned again when the deferred re-centre runs.
  modes_.saRestartDeadline = clock_.deadlineMs(200);
  updateLOCutoffLabel();
}

void SAFilters::updateLOCutoffLabel() {
  view_->showText(SAFilterText::LOCutoff, filterText("%d\nHz", s_.sa().removeLOImageHz),
                  filterText("Cutoff +/- %d Hz from LO freq", s_.sa().removeLOImageHz));
}

void SAFilters::SBELOFClick() {
  s_.sa().RXHarmonicFilter = modes_.state.sa.on(SAOption::ELOF);
  // The unwanted-components filter and the LO shift exclude each other: the LO button is locked
  // while this filter is on, and loShift then plans no shift.
  view_->enableLOFilterButton(!s_.sa().RXHarmonicFilter);
  view_->showFilterSettingsTab(s_.sa().RXHarmonicFilter || modes_.state.sa.on(SAOption::RemoveLOImg));
  // The setting is stored before the processor check and the retune, so both run with the new
  // filter choice.
  modes_.checkErrFunc(143, modes_.SAProcCheck(143));
  modes_.checkErrFunc(102, modes_.applyCenterSA());
}

void SAFilters::mKnobSAEFSetChange(int dir) {
  countAccel(efEvents_, modes_.knobAccel, 100);
  if (dir == 0) return;
  // At an acceleration of 3 a level of 0.5 dB goes up to 0.8 dB. The result is rounded to tenths
  // and held between 0 and 60 dB.
  s_.sa().RXHFDiscriminatorLevel =
      std::clamp(std::round((s_.sa().RXHFDiscriminatorLevel + (dir > 0 ? 0.1 : -0.1) * modes_.knobAccel) * 10.0) / 10.0,
                 0.0, 60.0);
  updateEFSetLabel();
}

void SAFilters::updateEFSetLabel() {
  view_->showText(SAFilterText::EFSet, filterText("%.1f\ndB", s_.sa().RXHFDiscriminatorLevel));
}
