#pragma once
// The scalar calibrations of the tracking analyser (0 dB, THRU, -40 dB,
// average) with their states and buffers, and the VNA processor that holds
// the vector calibration. What is here is what the calibration files need:
// the buffers, the states and the processor's point set-up. The buttons,
// the snapshots and the application to each point come with the network
// analysis sweep.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CalKit;
class DisplayFormats;
class ModeControl;
class VNAProc;
struct MainSettings;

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

class NetCalibration {
 public:
  NetCalibration();
  ~NetCalibration();

  // 0 none, 1 stale, 2 valid.
  int calibState = 0, calibStateTHRU = 0;
  bool calibM40Done = false, calibAvgDone = false;
  // One value per TSA point.
  std::vector<double> calBuf0dB, calBufTHRU, calBufM40, calBufAvg;
  std::unique_ptr<VNAProc> vnaProc;
  // The calibration kits; the current row is the kit the processor models
  // (made by createVNACalParamTable).
  std::unique_ptr<CalKit> calKit;
  void createVNACalParamTable(MainSettings& settings);

  // The four buffers anew with n elements each.
  void createTSACalBuffers(int n);
  void setCalibState(int state, bool popUp);
  void setCalibState_THRU(int state, bool popUp);
  void setCalibM40State(bool done, bool popUp);
  void setCalibAvgState(bool done, bool popUp);
  // The selected calibration-kit row into the processor.
  void applyVNACalParams();
  void checkCalib() {}
  void checkCalib_THRU() {}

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
};
