#pragma once
// The persistence display's feed: it keeps the hit matrix, adds each shown
// sweep to it and lets it fade (or, while the threaded processor runs, takes
// the processor's own map), and draws the matrix onto the display one level
// row per line. It follows the engine's finished-sweep event; the display
// is reached through DPXView (screen work only), which the persistence
// window implements.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/events.h"
#include "display/dpx.h"
#include "engine/saevents.h"

struct MainSettings;

class ModeControl;

class DPXView {
 public:
  virtual ~DPXView() = default;
  virtual bool showing() = 0;
  virtual void setShown(bool shown) = 0;
  virtual bool held() = 0;
  // Cells per line (frequency-axis data maximum) and whether it has extent.
  virtual int cells() = 0;
  virtual void setCells(int cells) = 0;
  virtual bool hasFrequencyExtent() = 0;
  // Pixels of the data area along the frequency axis.
  virtual int dataWidth() = 0;
  virtual void setRows(int rows) = 0;
  virtual void setTickRange(double mn, double mx) = 0;
  // The level axis along the rows, and the top of the colour scale.
  virtual void setLevelRange(double bottom, double top) = 0;
  virtual void setColourMax(int hits) = 0;
  virtual void pushLine(const double* values, int n) = 0;
  virtual void clear() = 0;
  // The info line and the labels of the window (texts of their own).
  virtual void refreshTitle() {}
};

class DPXFeed {
 public:
  DPXFeed(MainSettings& s, ModeControl& modes);
  ~DPXFeed();
  DPXFeed(const DPXFeed&) = delete;
  DPXFeed& operator=(const DPXFeed&) = delete;

  void attach(DPXView* view) { view_ = view; }
  std::function<int()> deviceCategory;
  // The frame time of zero span (s per point), for its time axis.
  std::function<double()> frameTime;
  std::function<void(const std::string& text, const std::string& detail, int level)> log;

  // The sweep handler: accumulates, fades and draws (unthreaded), or takes
  // the processor's map (threaded).
  void onSweep(const SweepResult& r);

  bool isDPXDataReady();
  void allocDPXMatrix();
  void freeDPXMatrix() { dpxMatrix.free(); }
  void accumulateDPXSweep(std::span<const ScanPoint> trace);
  void decayDPXMatrix();
  void drawDPX();
  void calcDPXLevelStep();
  void clearDPX();
  void setupDPXDisplay();
  void applyDPXLevelRange();
  void applyDPXColorScale();
  void showDPXWindow(bool showing);
  // The persistence display switched on or off (its button and menu items).
  void togglePersistence();
  // "Amp Samples": the rows of the matrix (the matrix and the processor's
  // map start over while the SA runs); "Max Data Samples": the most cells
  // per display line.
  void CBDPXSamplesextChange(int rows);
  void CBDPXResextChange(int cells);
  // The scope's persistent mode in effect for the RX device (none: left).
  void updatePersistenceFlag(bool hasRXDevice);
  // The level range of the rows in force (the SPM pair for spectrometers).
  void levelRange(double& top, double& bottom);

  dpx::Matrix dpxMatrix;
  double dpxLevelStep = 0;
  bool dpxClearRequest = false;
  uint64_t dpxDecayDeadline = 0, dpxDrawDeadline = 0, dpxTitleDeadline = 0;
  std::vector<double> dpxLineBuffer, dpxReduceBuffer;
  // The processor's last map result: -1 the row count differed.
  int lastMapResult = 0;

 private:
  void updateTitleThrottled();

  MainSettings& s_;
  ModeControl& modes_;
  DPXView* view_ = nullptr;
  dpx::DrawGate gate_;
  std::vector<double> levels_, row_, emptyLine_;
  Subscription sweeps_;
};
