#pragma once
// The waterfall feed: after every shown SA sweep it builds one line for the
// waterfall in use (the embedded one under the scope, or the stand-alone
// window's), with its update time, time hold, row labels and time markers,
// and it sets the waterfalls up. It follows the engine's finished-sweep
// event; the waterfalls themselves are reached through WaterfallView (screen
// work only), which the window's waterfall panel implements.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/events.h"
#include "devices/coreports.h"
#include "display/waterfallline.h"
#include "engine/saevents.h"

struct MainSettings;

class ModeControl;

// The size and frequency axis of a waterfall display as it stands.
struct WaterfallGeometry {
  // Pixels of the data area along the frequency axis.
  int dataWidth = 0;
  bool hasFrequencyExtent = false;
  // Pixels along the history (time) axis.
  int historyExtent = 0;
  int rows = 0;
  // Cells per line (the frequency axis's data maximum).
  int cells = 0;
  // Tick values (MHz) of the frequency axis's two ends.
  double tickMin = 0, tickMax = 0;
};

// One waterfall display as the feed uses it.
class WaterfallView {
 public:
  virtual ~WaterfallView() = default;
  virtual WaterfallGeometry geometry() = 0;
  // History rows and cells per line.
  virtual void setGrid(int rows, int cells) = 0;
  virtual void setTickRange(double mn, double mx) = 0;
  virtual void setLevelRange(double mn, double mx) = 0;
  // The frequency labels and the axis caption shown (or too narrow a range).
  virtual void setFrequencyLabels(bool shown, const std::string& caption) = 0;
  // The frequency zoom follows the scope's X zoom (fixed resolution).
  virtual void setZoomPinned(bool pinned) = 0;
  virtual void pushLine(const double* values, int n) = 0;
  // Data and marker groups.
  virtual void clear() = 0;
  // A time marker at the newest row and the lowest frequency.
  virtual void addTimeMarker(const std::string& label) = 0;
  virtual void dropEmptyTimeMarkerGroup() = 0;
  virtual void moveTimeMarkersToMinTick() = 0;
  // Embedded only: cells under the scope's plot, and the height kept.
  virtual void fitToScope() {}
};

class WaterfallFeed {
 public:
  WaterfallFeed(MainSettings& s, ModeControl& modes);
  ~WaterfallFeed();
  WaterfallFeed(const WaterfallFeed&) = delete;
  WaterfallFeed& operator=(const WaterfallFeed&) = delete;

  void attach(WaterfallView* embedded, WaterfallView* window) {
    int_ = embedded;
    ext_ = window;
  }
  // The scope's view (zoom and ticks in MHz, the embedded data width).
  std::function<wfline::ScopeView()> scopeView;
  // The frequency unit text for MHz and the local time (h, m, s).
  std::function<std::string()> freqUnitMHz;
  std::function<void(int&, int&, int&)> localTime;
  // Whether the threaded processor runs (its peak and mean feed the hold).
  std::function<bool()> threadedRunning;
  std::function<int()> deviceCategory;
  // The scope's X zoom off, and a zoom by 1.0 (its zoom handling runs).
  std::function<void()> unzoomScopeX, touchScopeZoom;
  std::function<void(const std::string& text, const std::string& detail, int level)> log;

  // Every shown sweep while the waterfall is on.
  void feedWaterfall(const SweepResult& r);
  void updateWF(const SweepResult& r);
  void pushWaterfallLine(const SweepResult& r);
  void pushExtWaterfallLine(const SweepResult& r);
  int getWFparam(std::span<const ScanPoint> pts, wfline::FreqWindow& w);

  void initWaterfallOnStart();
  void initWFintDynRes();
  void initWaterfallFixedRes(bool full);
  void setupExtWaterfall(bool full);
  void updateWFStartEnd();
  void updateSLWaterfallZStartEnd();
  void applyWFLevelRange();
  void applyExtWFLevelRange();
  // A scope resize or a change of its visible range: the next feed
  // re-initialises once ms_initWFdelayed has passed.
  void scheduleWaterfallReinit();
  // After a zoom change: the embedded waterfall (dynamic: anew; fixed:
  // without full set-up) or the window's, without full set-up.
  void resetWaterfallOnZoom();
  // Both waterfalls and the labels start over (switching on, off, places).
  void clearAll();

  wfline::RowLabels wfRowLabels;
  int wfMarkerCountdown = 0;
  wfline::TimeHold holdInt, holdExt;  // their counts are wfHoldCountInt / Ext
  std::vector<double> wfLineBuffer, wfExtLineBuffer, wfReduceBuffer;
  uint64_t wfNextLineDeadline = 0, wfExtNextLineDeadline = 0;
  bool wfReinitPending = false;
  uint64_t wfReinitDeadline = 0;
  uint64_t wfLastFeedTick = 0, wfExtLastFeedTick = 0;
  // The housekeeping's rate meters count the feeds (the update-time labels).
  SweepRates* rates = nullptr;

 private:
  struct Line {
    bool holdOn;
    int process;
    int updateMs;
    wfline::TimeHold& hold;
    uint64_t& deadline;
  };
  // Builds nothing when the gate is closed; else pushes line (or the hold's).
  void finishLine(WaterfallView& v, const double* line, int n, const Line& l, bool markers);
  bool gateOpen(uint64_t deadline) const;
  void countFeed(bool window, uint64_t& last);
  // Both embedded-waterfall feeds: a pending re-initialisation waits for
  // its deadline and then runs reinit; outside Hold (holdOn) the refresh
  // interval gates the line. False: no line this sweep.
  bool embeddedLineDue(void (WaterfallFeed::*reinit)(), bool& holdOn);
  void addRowLabel(WaterfallView& v, const std::string& text);
  void levels(const SweepResult& r, bool holdOn, int process, std::vector<double>& out);
  void fillBlank(WaterfallView& v, std::vector<double>& line);
  void frequencyLabels(WaterfallView& v, const wfline::FreqWindow& w);

  MainSettings& s_;
  ModeControl& modes_;
  WaterfallView* int_ = nullptr;
  WaterfallView* ext_ = nullptr;
  std::vector<double> levels_;
  Subscription sweeps_, runs_;
};
