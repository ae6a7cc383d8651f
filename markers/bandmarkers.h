#pragma once
// Band markers: an SA marker whose Span is above 0 measures a quantity over
// the band of that width centred on its requested frequency (plus its IF),
// chosen by its CalcMode: channel power, power spectral density, irradiance
// from the live or the MaxHold trace, received power, noise figure and gain,
// or demodulation with modulation metering. After every sweep the marker
// evaluation hands each band marker to evalSABandMarker, which writes the
// results into the marker's row, its label or (for the current marker) the
// three measurement lines between the band-edge cursors, and adds the
// irradiance and power markers to the group totals shown at the top of the
// scope.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/events.h"
#include "markers/bandcalc.h"
#include "markers/bandtexts.h"
#include "markers/markerlinks.h"

struct MainSettings;
class avgcalc;
class MarkerTables;
class FieldStrengthTables;
class RunningModes;
struct MarkerEvents;
struct SAEvents;

// The drawn marker of a row (the scope-marker model of the marker core).
class BandMarkerGroups {
 public:
  virtual ~BandMarkerGroups() = default;
  virtual void showGroup(int channel, int markerID, bool visible) = 0;
  virtual void setGroupLabel(int channel, int markerID, const std::string& text) = 0;
  // The channel marker and its drawn twin to a point index.
  virtual void placeMarker(int channel, int markerID, int pointIndex) = 0;
};

// Where the band markers draw: cursors 2 and 3 (vertical, X in MHz), the
// scope's visible X range and Y limits, the window's height.
struct BandScreenGeometry {
  double cursor2X = 0, cursor3X = 0;
  double xMin = 0, xMax = 0;
  double yTop = 0, yBottom = 0;
  int windowHeight = 0;
};

// The noise-figure panel as it stands: visible, its fields' present values.
struct NFPanelShown {
  bool visible = false;
  double gain = 0, figure = 0;
};

// Screen work: the band-edge cursors, the measurement lines, the two text
// labels at the top of the scope, the noise-figure panel. The bodies are
// what a window without them does.
class BandMarkerScreen {
 public:
  virtual ~BandMarkerScreen() = default;
  virtual BandScreenGeometry geometry() { return {}; }
  // Cursors 2 and 3 shown at x2MHz and x3MHz, or hidden (positions kept).
  virtual void showBandCursors(bool /*shown*/, double /*x2MHz*/ = 0, double /*x3MHz*/ = 0) {}
  // Measurement line k = 1, 2, 3.
  virtual void setMeasurementLine(int /*k*/, const std::string& /*text*/, bool /*visible*/) {}
  virtual void measurementLineFont(int /*size*/) {}
  // Text labels 0 and 1 at the top of the scope shown with new texts, or hidden.
  virtual void showBandLabels(bool /*shown*/, const std::string& /*text0*/ = {}, const std::string& /*text1*/ = {}) {}
  virtual void placeBandLabels(int /*fontSize*/, double /*label0Y*/, double /*label1Y*/) {}
  virtual NFPanelShown nfPanel() { return {}; }
  virtual void showNFPanel(int64_t /*freqMHz*/, double /*gain*/, double /*figure*/, NFFieldColour /*colour*/) {}
};

// Neighbouring subsystems the band markers hand work to: the noise-figure
// analyser and the demodulator. The bodies are what the program does while
// those are not there (no noise-figure result, no demodulator).
class BandMarkerPeers {
 public:
  virtual ~BandMarkerPeers() = default;
  struct NFReading {
    int status = -1;  // 0 new values, 1 measurement in progress, -1 no result
    double nf = 0, gain = 0;
  };
  virtual NFReading nfMeasureMarker(int /*first*/, int /*last*/, int /*bandWidth*/, int64_t /*span*/, int64_t /*IF*/,
                                    int64_t /*reqFrequency*/) {
    return {};
  }
  virtual NFTextMode nfTextMode() { return NFTextMode::None; }
  virtual std::string nfStateLine() { return ""; }
  virtual double nfMaxDUTGain() { return 0; }
  virtual bool rxHarmonicMode() { return false; }

  struct DemodReading {
    std::array<double, 5> meter{};  // Abs, Neg.Tune, Pos.Tune, Neg.AC, Pos.AC (AM: Neg.Tune the percentage)
    bool bandwidthChanged = false;
    int64_t bandwidth = 0;
  };
  virtual DemodReading tuneDemodFromMarker(int64_t /*span*/, int64_t /*reqFrequency*/) { return {}; }
  virtual bool isDemodActive() { return false; }
  virtual int demodType() { return 0; }
  virtual bool saProcRunning() { return false; }
  virtual void showLedMeterValues(const std::array<double, 10>& /*values*/) {}
  virtual void showLedMeterITime() {}
};

class BandMarkers : public BandMarkerEvaluation {
 public:
  BandMarkers(MainSettings& settings, MarkerTables& tables, const FieldStrengthTables& fieldTables);

  // ---- Wiring ----
  // Follows the marker evaluation (the irradiance labels after each SA pass)
  // and the engine (a stop of the SA or TSA hides the cursors and labels).
  void follow(MarkerEvents& markers, SAEvents& engine);
  BandMarkerGroups* groups = nullptr;
  BandMarkerScreen* screen = nullptr;
  BandMarkerPeers* peers = nullptr;
  // The present SA sweep as the band computations read it.
  std::function<BandSweep()> sweepSource;
  // Frequency texts of the readouts, their unit and the label mode (none:
  // plain Hz, full labels).
  const MarkerTexts* texts = nullptr;
  // The labels are laid out only while the SA runs (none: always).
  RunningModes* modes = nullptr;

  // ---- State ----
  int irradianceUnit = 0;  // 1: irradiance shown as field strength (V/m)
  bool measurementLinesShown = false;
  int cursorOwnerMarkerID = -1, cursorOwnerChannel = -1;
  int zoomMarkerID = -1;  // the band marker the scope is zoomed to
  // Group totals of one evaluation pass, one cell per CalcMode (the
  // window's; the marker pass computes them at its end).
  // The demodulation meter's integration starts a new window.
  void resetDemodMeter() { meter_.reset(); }
  void attachGroupAverages(avgcalc* average, avgcalc* instant, avgcalc* peak) {
    groupAverages = average;
    groupInstants = instant;
    groupPeaks = peak;
  }
  avgcalc* groupAverages = nullptr;
  avgcalc* groupInstants = nullptr;
  avgcalc* groupPeaks = nullptr;

  // ---- Evaluation ----
  void evalSABandMarker(int channel, int markerID) override;
  // The SA starts: the group cells forget which modes they have seen.
  void clearGroups();

  // ---- Screen ----
  void showMeasurementCursors(int channel, int markerID, int64_t firstHz, int64_t lastHz, const std::string& line1,
                              const std::string& line2, const std::string& line3);
  // markerID -1: unconditionally.
  void hideMarkerCursors(int channel, int markerID);
  void showIrradianceGroupLabels();
  void showBandMarkerLabels(int mode, const std::string& text1, const std::string& text2);
  void layoutBandMarkerLabels();
  void hideBandMarkerLabels();

  // The highest PeakH among the irradiance markers and its label.
  bool getMaxIrradiancePeakHold(double& peakHold, std::string& label) const;

 private:
  struct Outcome;
  bool computeMode(int channel, int markerID, int mode, const BandSweep& sweep, int first, int last, double V,
                   Outcome& o);
  void writeInvalid(int channel, int markerID, double V, bool hideCursors);
  void showNFPanel(int64_t reqFrequency, double gainAvg, double nfAvg);
  std::string demodLine3(int channel, int markerID, const Outcome& o);

  MainSettings& s_;
  MarkerTables& tables_;
  const FieldStrengthTables& fieldTables_;
  uint64_t demodDeadline_ = 0, nfPanelDeadline_ = 0;
  DemodMeter meter_;
  Subscriptions subs_;
};
