#pragma once
// The calibrations of the network analysis: the scalar ones of the tracking
// analyser (0 dB, an optional second sweep averaged with it, -40 dB and, in
// two-channel TSA, THRU) with their states, buffers and snapshots, and the
// VNA processor that holds the vector calibration.
//
// A calibration is armed with its button while the TSA is stopped, recorded
// point by point during the next complete sweep and applied from then on.
// The snapshot of the sweep taken when it completes tells whether the
// running configuration still matches it. The TSA panel, the point
// elaboration, the sweep driver and the calibration files all call this one
// object; what it shows goes through NetCalibrationView (screen work only).
// Window thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/events.h"
#include "engine/modestate.h"
#include "engine/tsacalibration.h"

class CalKit;
class DisplayFormats;
class ModeControl;
class VNAProc;
struct MainSettings;
struct TSAScan;

// The calibration buttons; each shows the TSA option of the same order.
enum class CalButton { SBTSACalib, SBTSACalibM40, SBTSACalibAvg, SBTSATHRUCalib };
constexpr TSAOption calOption(CalButton b) { return static_cast<TSAOption>(static_cast<int>(b)); }
static_assert(calOption(CalButton::SBTSATHRUCalib) == TSAOption::THRUCalib);

// How "Calib. Req. 0dB" looks.
struct CalibReqLook {
  bool bold = false;
  bool red = false;
  bool operator==(const CalibReqLook&) const = default;
};

class NetCalibrationView {
 public:
  virtual ~NetCalibrationView() = default;
  // An armed button stays down on a second press (all-up not allowed).
  virtual void setButtonAllowAllUp(CalButton /*b*/, bool /*allow*/) {}
  // Glyph image 0 (done) or image 1 (armed or not done).
  virtual void setButtonDone(CalButton /*b*/, bool /*done*/) {}
  // The TSA panel PTSA is enabled (LCalibReq changes only then).
  virtual bool tsaPanelEnabled() { return true; }
  virtual void showCalibReq(const CalibReqLook& /*look*/) {}
};

// ==== Vector calibration (SOLT): what the buttons show ====
// The five standards in the order of their processor index.
enum VNAStandard : int { VNALoad = 0, VNAOpen = 1, VNAShort = 2, VNAThru = 3, VNAIsolation = 4 };
struct VNACalButtons {
  struct Standard {
    bool down = false;
    // The calibrated (true) or not-calibrated glyph; none: leave as shown
    // (a standard being collected keeps its look).
    std::optional<bool> calibratedGlyph;
  };
  std::array<Standard, 5> standard;  // by VNAStandard
  // LLoad, LOpen, LShort (by VNAStandard): bold red asks for a missing
  // reflection standard; none: leave as shown.
  std::array<std::optional<bool>, 3> labelAlert;
  bool apply = false;
};
// Screen work of the calibration tab; without a panel nothing is shown.
class VNACalView {
 public:
  virtual ~VNACalView() = default;
  virtual void showVNACalButtons(const VNACalButtons& /*b*/) {}
};

// The sweep a calibration was recorded with.
struct CalSnapshot {
  int64_t start = 0, stop = 0;
  int points = 0;
  double txAtt = 0, rxGain = 0;
  int64_t fTXOffset = 0, fRXOffset = 0;
  int mult = 1;
  bool operator==(const CalSnapshot&) const = default;
};

class NetCalibration : public TSALevelCalibration {
 public:
  // options: the TSA's switches, of which the armed calibrations are read.
  NetCalibration(MainSettings& s, const TSAScan& scan, Switches<TSAOption>& options);
  ~NetCalibration();
  NetCalibration(const NetCalibration&) = delete;
  NetCalibration& operator=(const NetCalibration&) = delete;

  void attachView(NetCalibrationView& v) { view_ = &v; }
  // The mode control that the -40 dB abort and the buttons consult; a TSA
  // start resets the armed calibrations (resetArmedAtStart).
  void attachModes(ModeControl& m);

  // ---- States ----
  // 0 none, 1 stale, 2 valid.
  int calibState = 0, calibStateTHRU = 0;
  bool calibM40Done = false, calibAvgDone = false;
  CalSnapshot calSnap, thruSnap;
  // One value per TSA point: element i belongs to point i.
  std::vector<double> calBuf0dB, calBufTHRU, calBufM40, calBufAvg;
  std::unique_ptr<VNAProc> vnaProc;
  // The calibration kits; the current row is the kit the processor models
  // (made by createVNACalParamTable).
  std::unique_ptr<CalKit> calKit;
  void createVNACalParamTable(MainSettings& settings);

  // The four buffers anew with n elements each (fNStep without n).
  void createTSACalBuffers(int n);
  void createTSACalBuffers();
  void setCalibState(int state, bool popUp);
  int getCalibState() const { return calibState; }
  void setCalibState_THRU(int state, bool popUp);
  int getCalibState_THRU() const { return calibStateTHRU; }
  void setCalibM40State(bool done, bool popUp);
  bool getCalibM40State() const { return calibM40Done; }
  void setCalibAvgState(bool done, bool popUp);
  bool getCalibAvgState() const { return calibAvgDone; }

  // The running configuration against the snapshots.
  void checkCalib();
  void checkCalib_THRU();
  // The selected calibration-kit row into the processor.
  void applyVNACalParams();

  // ---- Buttons ----
  void SBTSACalibClick();
  void SBTSACalibM40Click();
  void SBTSACalibAvgClick();
  void SBTSATHRUCalibClick();
  // The TSA start resets an armed calibration, so the first sweep records it.
  void resetArmedAtStart();

  // ---- Per point ----
  double applyTHRU(int point, double p2) override;
  bool applyLevel(int point, double& p1) override;
  // A complete sweep completes the armed calibrations.
  void sweepEnd();

  // ==== Vector calibration (SOLT) — netan/netcalibration_vna.cpp ====
  // The sweep the applied calibration was made for (all 0: none).
  struct VNACalSnapshot {
    int64_t start = 0, stop = 0;
    int32_t points = 0;
  };
  VNACalSnapshot vnaCalSnapshot;
  // Wiring (null: not wired; then nothing restarts and nothing is shown).
  MainSettings* vnaSettings = nullptr;
  ModeControl* vnaModes = nullptr;
  DisplayFormats* vnaFormats = nullptr;
  VNACalView* vnaCalView = nullptr;

  // A standard's button changed to `down`; the state it must show.
  bool toggleVNACalStandard(bool down, int standard, uint16_t bit);
  // The Apply button changed to `down`; the state it must show.
  bool applyVNACal(bool down);
  void resetVNACal();
  void refreshVNACalButtons();
  // " " and the letters of the applied standards, or " Uncal.".
  std::string vnaCalStatusText() const;
  // The calibration is dropped when the sweep differs from the one it was made for.
  void checkCalib_VNA();
  // The processor's points and their measured frequencies for the wired
  // sweep, or the given one; -1 refused (fewer than 2 points), else the
  // processor's first error. Nothing outside the VNA sub-mode.
  int setVNAProcPoints();
  int setVNAProcPoints(const MainSettings& s, int64_t start, int64_t stop);

 private:
  void correctionButtonClick(CalButton b, void (NetCalibration::*drop)(bool, bool));
  void armOrDrop(CalButton b, bool refused, const std::function<void()>& drop);
  CalSnapshot snapshot(double rxGain) const;
  // A calibration against its snapshot: done, stale, or dropped when range or count changed.
  void recheck(const CalSnapshot& kept, double rxGain, void (NetCalibration::*setState)(int, bool));
  bool running() const;
  void stopTSA();
  // Released and shown done (image 0).
  void showDone(CalButton b);
  // The -40 dB and average corrections: their flag and button together.
  void setCorrectionState(bool& flag, CalButton b, bool done, bool popUp);
  bool down(CalButton b) const { return opts_.on(calOption(b)); }
  void release(CalButton b) { opts_.set(calOption(b), false); }
  // Armed: a press leaves the button down (the view shows it).
  bool armed(CalButton b) const { return armed_[static_cast<size_t>(b)]; }
  void setArmed(CalButton b, bool on);

  MainSettings& s_;
  const TSAScan& scan_;
  Switches<TSAOption>& opts_;
  std::array<bool, 4> armed_{};
  NetCalibrationView noView_;
  NetCalibrationView* view_ = &noView_;
  void titleChanged();
  ModeControl* modes_ = nullptr;
  Subscription runSub_;
};

// 10^(x/10) x stored; the capped form takes min(x, 0).
double m40Correction(double x, double stored);
double m40CorrectionCapped(double x, double stored);
