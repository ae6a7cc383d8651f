#pragma once
// The SA's video filter controls (its knob, the label that switches what
// the knob edits, the read-out) and the two filters that clean a chunked
// sweep: the LO-feedthrough filter, which reads each chunk a second time
// with the LO shifted by diffSAData bins and replaces the bins around the
// LO, and the unwanted-components filter (SBELOF), which reads each chunk at
// two LO positions and keeps what both agree on.
//
// Free of the window system: the panel that owns the controls implements
// SAFilterView with screen work only.
#include <cstdint>
#include <string>

#include "base/events.h"
#include "base/tempo.h"
#include "devices/activedevices.h"

struct MainSettings;

class ModeControl;
class SAStep;
class sdrdevice;

// LVF (text, hint; clickable: hand cursor and underline; perCycleColour: the
// per-cycle colour) and the hint of LnVF (kept as it is when keepReadoutHint).
struct VFLabels {
  std::string text;
  std::string hint;
  std::string readoutHint;
  bool keepReadoutHint = false;
  bool clickable = true;
  bool perCycleColour = false;
};

VFLabels vfLabels(int VFType, bool saProcRuns, bool perChunk, int vfSmoothParam, int foldingParam);

struct VFReadoutInputs {
  int VFType = 0;
  int rnVF = 1;
  int vfCycleTarget = 1;
  bool perChunk = false;
  bool saRunning = false;
  bool saProcRuns = false;
  int vfSmoothParam = 0;
  int foldingParam = 0;
  double attack = 0.2, decay = 0.2, attackWindow = 100, decayWindow = 100;
  double deepSmoothing = 0.01;
  int FoldingrnVF = 1, FoldingBlocks = 1000;
  double cycleTimeMs = 0;
};

std::string vfReadout(const VFReadoutInputs& in);

// The LO-feedthrough shift in bins (0: no second read), and removeLOImageHz
// brought within one bin step and a quarter of the usable chunk width.
struct LOShiftInputs {
  bool device = true;
  bool removeLOImage = false;
  bool unwantedFilter = false;
  int removeLOImageHz = 15000;
  double fStepSA = 0;
  int64_t SampleSA = 0;
  double ratioSA = 2.0;
  double SASDivRett = 1.0;
  int64_t fSA = 0;
  int64_t fRXMin = 0;
  int saChunkIndex = 0;
  int nspan = 1;
};
struct LOShift {
  int diffSAData = 0;
  int removeLOImageHz = 0;
};
LOShift loShift(const LOShiftInputs& in);

// The next VFDeepSmoothing a knob step gives (up: dir > 0).
double stepDeepSmoothing(double v, int dir);

// The filters' read-outs: the video filter's depth (LnVF), the LO image
// cutoff (LLOFSet, with a hint) and the harmonic filter's level (LSAEFSet).
enum class SAFilterText { VFReadout, LOCutoff, EFSet };

class SAFilterView {
 public:
  virtual ~SAFilterView() = default;
  virtual void showVFLabels(const VFLabels& /*labels*/) {}
  virtual void showText(SAFilterText /*which*/, const std::string& /*text*/, const std::string& /*hint*/ = {}) {}
  // CBVFType shows the type in force.
  virtual void showVFType(int /*type*/) {}
  virtual void enableLOFilterButton(bool /*on*/) {}
  virtual void showFilterSettingsTab(bool /*on*/) {}
};

class SAFilters {
 public:
  SAFilters(MainSettings& settings, ModeControl& modes, SAStep& step, const ActiveDevices& devices);
  SAFilters(const SAFilters&) = delete;
  SAFilters& operator=(const SAFilters&) = delete;

  void attachView(SAFilterView& v) { view_ = &v; }

  // Knob handlers: dir +1, -1 or 0 (a wrap).
  void mKnobVFChange(int dir);
  void LVFClick();
  void SBELOFClick();
  void mKnobFiltersSettingsChange(int dir);
  void mKnobSAEFSetChange(int dir);

  void updateVFLabels();
  void updateVFReadout();
  // The filter-settings tab.
  void showFilterSettingsTab(bool on) { view_->showFilterSettingsTab(on); }
  void updateLOCutoffLabel();
  void updateEFSetLabel();
  // The type and size in force shown again, the filter's cycle restarted.
  void showVideoFilter();
  // The LO-feedthrough shift for the layout in force (the sweep's start and
  // stop were recomputed).
  void calcdiffSAData();

  int vfSmoothParam = 0;
  int foldingParam = 0;
  uint64_t foldingApplyDeadline = 0;
  bool keepVFSize = false;
  // Whether the RX device can filter per chunk (power control's, set at
  // connection); none: it cannot.
  const uint8_t* perChunkAvailable = nullptr;

 private:
  bool saProcRuns() const;
  void log(const std::string& text, const std::string& detail, int level);

  MainSettings& s_;
  ModeControl& modes_;
  SAStep& step_;
  DeviceRole rx_;
  SAFilterView noView_;
  SAFilterView* view_ = &noView_;
  tempo clock_;
  int vfEvents_ = 0, loEvents_ = 0, efEvents_ = 0;
  Subscription layoutSub_;
};
