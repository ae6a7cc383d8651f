#pragma once
// The markers of the spectrum analyser and the tracking analyser: the two
// marker tables, the markers drawn for their rows on the main scope and the
// Smith chart, adding and placing markers, stepping them, their evaluation
// after every sweep, and the readouts with the delta to the reference marker.
//
// The SA evaluation follows the engine's finished-sweep event; the stepwise
// pass takes sub-steps of the SA step. Screen work (redraw, pop-up menu,
// page switch, the Hold button's state) goes through MarkerScreen, which the
// marker panel implements.
#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/events.h"
#include "base/numformat.h"
#include "engine/sasubsteps.h"
#include "markers/markerlinks.h"
#include "markers/markerpoints.h"
#include "markers/markertables.h"
#include "markers/drawnmarkers.h"
#include "devices/activedevices.h"

struct MainSettings;
class ModeControl;
class sdrdevice;
class DisplayFormats;
class VNAProc;
class avgcalc;
class trace;
class tempo;
struct SweepResult;
struct ModeRunChange;
struct SAEvents;
class PowerControl;
struct HousekeepingSecond;
struct TSASweepEnd;
struct TSAPoint;

// What the markers read of the screen as it stands.
struct MarkerScreenState {
  // One X-axis division of the main scope in Hz, -1 when unknown.
  double xAxisDivisionHz = -1;
  std::string measureUnit = "dBm";
  // The Smith chart's scope is on hold.
  bool smithHoldShown = false;
  // The Ctrl key is held (fine steps of the time markers).
  bool ctrlHeld = false;
};

// Screen work of the markers; the panel implements it.
class MarkerScreen {
 public:
  virtual ~MarkerScreen() = default;
  virtual MarkerScreenState state() { return {}; }
  // The drawn markers changed: draw the model again.
  virtual void markersChanged() {}
  // The marker menu, 15 pixels right of and below the mouse.
  virtual void popupMarkerMenu() {}
  virtual void syncPeakFinderButtons(bool /*peakA*/, bool /*peakH*/) {}
  virtual void hideMarkerCursors(int /*markerID*/) {}
  // The Smith chart scope's X-axis label (the current marker's readout).
  virtual void setSmithXAxisLabel(const std::string&) {}
  // A hold trace was reset: the scope channel's picture and buffer take `value`.
  virtual void clearHoldChannel(int /*channel*/, double /*value*/) {}
};

enum class MarkerPass { SA, TSA };

// A pass of the evaluation ended: for the SA after every marker of the
// Spectrum trace and the group averagers (the irradiance labels and the
// marker logs follow it), for the TSA after the markers of the main scope.
struct MarkersEvaluated {
  MarkerPass pass = MarkerPass::SA;
};

// The current row of the SA marker table moved (the noise-figure analyser
// reads its marker from it).
struct CurrentSAMarkerMoved {};

// A new SA marker was posted with a compute mode that has its own page:
// 5 the noise-figure analyser, 6 the radio.
struct MarkerPageWanted {
  int calcMode = 0;
};

struct MarkerEvents {
  Event<MarkersEvaluated> evaluated;
  Event<CurrentSAMarkerMoved> currentSAMarkerMoved;
  Event<MarkerPageWanted> pageWanted;
};

class Markers : public SASubStepWork, public MarkerTexts {
 public:
  Markers(MainSettings& settings, ModeControl& modes, const ActiveDevices& devices, DisplayFormats& formats);
  ~Markers();
  Markers(const Markers&) = delete;
  Markers& operator=(const Markers&) = delete;

  // ---- Wiring (where the window is assembled) ----
  void attachScreen(MarkerScreen* s) { screen_ = s; }
  MarkerScreen* screen() const { return screen_; }
  // The group averagers of the band markers (average, instant, peak).
  void attachGroupAverages(avgcalc* avg, avgcalc* inst, avgcalc* peak) { groupAvg_ = {avg, inst, peak}; }
  void attachLog(std::function<void(const std::string&, const std::string&, int)> log) { log_ = std::move(log); }
  void attachVNAProc(VNAProc* p) { vnaProc_ = p; }
  // The reader of the stored tables (none: a table whose file exists stays empty).
  void attachReader(MarkerTableReader* r) { reader_ = r; }
  void attachBandMarkers(BandMarkerEvaluation* b) { bandMarkers_ = b; }
  // The unit divisor and text of the readouts (the unit selector's).
  void attachUnit(const int64_t* divisor, const std::string* text) {
    unitDivisor_ = divisor;
    unitText_ = text;
  }

  MarkerTables tables;
  DrawnMarkers mainScope{9};
  DrawnMarkers extScope{3};
  MarkerEvents events;
  // The Smith chart window exists, and the VNA sub-mode was chosen at power-on.
  bool smithChartWindow = false;
  int vnaSmithChartOn = 0;

  // ---- State ----
  int refMarkerID = -1, refMarkerChannel = -1, refMarkerDestScope = -1;
  // 0: every marker its full label; 1: only the current marker, the others their ID.
  int markerLabelMode = 1;
  int stepMarkerIndex = -1;
  // A click hit a drawn marker; the one-second housekeeping clears it.
  bool markerClickConsumed = false;
  double peakThreshold = -50;
  // Number separators of the texts (the screen's unless a test sets them).
  numformat::Separators seps = numformat::screenSeparators();

  // ---- Adding and drawing ----
  void addSAMarker(int channel, int markerType, int64_t frequency);
  bool findSABandMarkerAt(int channel, int markerType, int64_t frequency) const;
  void addTSAMarker(int channel, int markerType, int64_t frequency);
  void addTSAMarkerExtScope(int channel, int markerType, int64_t frequency);
  void addTSAMarkerAtExtScopeClick(int channel, int index1, int index2);
  void attachSAMarkerToScope(RecordTable& row, bool fromPost);
  void attachTSAMarkerToScope(RecordTable& row, bool fromPost);
  void attachTSAMarkerToExtScope(RecordTable& row, bool fromPost);
  void removeScopeMarker(int channel, int markerID);
  void removeExtScopeMarker(int channel, int markerID);
  void clearAllMarkerGroups();
  // With true marks the SA groups for a rebuild; with false rebuilds them
  // when marked (every row gets a drawn marker).
  void deferSAMarkerRebuild(bool arm);
  void rebuildTSAMarkerGroups();
  // The Smith chart window's markers: every TSA row of DestScope 1 drawn on
  // its channel 2 (only while the window shows the VNA), then their shapes.
  void rebuildExtScopeTSAMarkerGroups();
  // A VNA start makes sure the Smith chart carries a marker (at the sweep start).
  void ensureExtScopeTSAMarker();

  // ---- Position math on the current sweeps ----
  int findTSAPointIndex(int64_t f) const;
  int findSAMarkerPoint(int width, int64_t& out, int64_t f) const;
  int findSAMarkerPointMaxHold(int width, int64_t& out, int64_t f) const;
  int findSAMinHoldMarkerPoint(int width, int64_t& out, int64_t f) const;
  int64_t weightedMarkerFrequency(int index, int level) const;
  int findHighestSAPoint() const;

  // ---- Moving and clicking ----
  int stepSAMarker(int direction);
  int stepTSAMarker(int direction, int64_t step, int destScope);
  // A click on a drawn marker of the main scope (channel, index in its list);
  // true when handled (the SA or the TSA runs).
  bool markerGroupClick(int channel, int markerIndex);
  // A click on a drawn marker of the Smith chart (its channel and marker id):
  // while the chart exists and the TSA runs, selects its row (the marker
  // pop-up opens) and consumes the click; true when handled.
  bool extScopeMarkerClick(int channel, int markerID);
  // A click near a trace of the Smith chart adds a marker there, unless the
  // same mouse action hit a marker.
  void extScopeChannelClick(int channel, int begin, int end);
  void setReferenceMarker();
  void deleteCurrentMarker();
  // The SA table's current row: its markerID and Channel; -1 when there is
  // none, or the device is missing or not connected, or the SA is stopped.
  int getCurSAMarkerID() const;
  int getCurSAMarkerChannel() const;
  void refreshSAMarkerShapes();
  void refreshTSAMarkerShapes();
  // The shape of a drawn marker of the Smith chart window (while the TSA runs).
  void setExtScopeMarkerShape(int channel, int markerID, MarkerShape shape);
  // Reference (of DestScope 1): triangle up; the selected row: triangle
  // down; else a circle.
  void updateExtScopeTSAMarkerShape(int channel, int markerID);
  void refreshExtScopeTSAMarkerShapes();

  // ---- Evaluation ----
  void evalSAMarkers(bool restartStepwise);
  int evalSAMarkersStep(bool restart);
  // The SA step's sub-step: taken while the stepwise pass has markers left.
  bool takeSubStep() override { return evalSAMarkersStep(false) == 0; }
  void evalSAMaxHoldMarkers();
  void evalSAMinHoldMarkers();
  void evalTSAMarkers();
  void evalVNAMarkers();

  // ---- Time markers (zero span): rows of type 3 placed by DTime in ns ----
  void addTimeMarker(int channel, int begin, int end, double timeNs);
  // The point at time t: 0 at or before the first point, the count (no
  // point) beyond the last, else the first point at or after t.
  int findTimePoint(double timeNs) const;
  void evalTimeMarker(int channel, int markerID);
  void evalMaxHoldTimeMarkers();
  void evalMinHoldTimeMarkers();
  // direction 1 earlier, 2 later, 0 none: 1 % of the trace (0.1 % with Ctrl).
  int stepTimeMarker(int direction);
  // DTime; -2 while the table is in edit, -1 when missing.
  double getSAMarkerDTime(int channel, int id) const;
  std::string timeText(double timeNs) const;
  std::string timeDeltaText() const;
  std::string timeMarkerHint(int channel, int markerID) const;

  // ---- Peak finder ----
  // mode 0: markers on up to ten peaks above the threshold; 1: the highest.
  bool addPeakMarkers(int mode);
  // A peak-finder button (mode 0 all, 1 highest) went down or up; the
  // button's new down state.
  bool peakFinderClick(int mode, bool down);
  // The threshold knob turned to position (0..100): the label text when it
  // turned one way, nullopt when the position jumped or stayed.
  std::optional<std::string> peakThresholdKnob(int position, const std::string& measureUnit);
  // At every connection: the radio's or the spectrometer's default.
  void resetPeakThreshold();
  int peakKnobPosition = 0;

  // ---- Navigation, signal tracking, centre-frequency follow ----
  void selectPreviousMarker();
  void selectNextMarker();
  void toggleSignalTrack();
  // One step of the follow (once a second while the follow button is down).
  void cfFollowMarker();
  bool cfFollow = false;

  // ---- Resets, hold traces, display options ----
  void resetMarkersAverage();
  void resetMarkersPeak();
  void resetMarkersPeakHold();
  void resetAllMarkers();
  // The band framing every field-strength marker; false when there is none.
  bool computeProperFrequencyAndSpan(int64_t& centre, int64_t& span) const;
  void resetMaxHold();
  void resetMinHold();
  // SBAllLabels: every marker its full label while down.
  void setAllLabels(bool down);
  void refreshMarkers();

  // ---- Readouts ----
  std::string frequencyText(int64_t hz) const override;
  std::string refMarkerDeltaText() const;
  std::string saMarkerHint(int channel, int markerID) const;
  std::string bandMarkerHint(int channel, int markerID) const;  // empty: not a band marker
  std::string tsaMarkerHint(int channel, int markerID) const;
  std::string vnaMarkerHint(int markerID) const;

  // ---- Power-on: the stored tables replace the contents ----
  void loadMarkerTables();

  // ---- Engine events ----
  // Follows the engine: every refreshed SA sweep, the modes' starts and
  // stops, and the tracking sweep ends (the first lays out the marker
  // groups; then, unless the scope is held, the markers follow the sweep).
  void follow(SAEvents& events);
  // Follows the connection: power-on chooses the SA table's file (a
  // spectrometer keeps its own); once it settled the stored tables load and
  // the peak threshold starts from the device kind's default.
  void follow(PowerControl& power);
  // Follows the housekeeping's second: one step of the centre-frequency follow.
  void follow(Event<HousekeepingSecond>& second);
  void onSweepFinished(const SweepResult& r);
  void onModeRun(const ModeRunChange& c);
  void onTSASweepEnd(const TSASweepEnd& e);

  bool saRunning() const;
  bool tsaRunning() const;

  // The SA scan points (empty before the first SA start).
  std::span<const ScanPoint> saPoints() const;
  bool saPointsExist() const { return !saPoints().empty(); }

 private:
  // The Smith chart window exists and shows the VNA sweep.
  bool smithChartShowsVNA() const;
  // The tracking sweep as the TX engine keeps it: its points (none while no
  // tracking mode runs), the sub-mode, the edges and step of the sweep.
  const std::vector<TSAPoint>& tsaPoints() const;
  int tsaCount() const;
  int64_t tsaFrequency(int k) const;
  // The completed sweep's value of a main-scope channel at point k, or its held copy.
  double tsaValue(int channel, int k, bool held) const;
  // The reflection or transmission coefficient of the completed sweep at k, or its held copy.
  std::complex<double> tsaGamma(int k, bool held) const;
  bool tsaFirstSweepDone() const;
  int tsaSubMode() const;
  void installTableEvents();
  void evalSpectrumMarker(const ChannelMarker& m);
  void evalHoldChannel(int channel);
  void evalHoldTimeMarkers(int channel);
  void resetBandField(int field);
  void resetHoldTrace(int channel, double value);
  void finishSAPass();
  void setSALabel(MarkerGroupLook& g, int channel, int id, const std::string& full);
  int deviceCategory() const;
  int curSAMarkerField(int field) const;
  int64_t stepOrBandWidth(bool wide) const;
  void changed();
  std::string unitText() const override;
  int labelMode() const override { return markerLabelMode; }
  int64_t unitDivisor() const;
  void log(const std::string& text, int level) const;

  MainSettings& s_;
  ModeControl& modes_;
  DeviceRole rx_;
  DisplayFormats& formats_;
  MarkerScreen* screen_ = nullptr;
  VNAProc* vnaProc_ = nullptr;
  MarkerTableReader* reader_ = nullptr;
  BandMarkerEvaluation* bandMarkers_ = nullptr;
  std::array<avgcalc*, 3> groupAvg_{};
  std::function<void(const std::string&, const std::string&, int)> log_;
  const int64_t* unitDivisor_ = nullptr;
  const std::string* unitText_ = nullptr;
  std::unique_ptr<tempo> clock_;
  bool saPostGuard_ = false;
  bool saRebuildArmed_ = false;
  Subscriptions engineSubs_;
};
