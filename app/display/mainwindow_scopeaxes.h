#pragma once
// The main scope's title, axes, channel looks and colours, and the captions
// of the tracking analyzer's panel and menus: what the window shows around
// the traces as the modes start, stop and change. The panels beside the
// scope reach it as their ScopeCaptions. It also holds the scans laid over
// the scope (their headers, channel keys, Y offsets and reference), whose
// title and axes it shows while no tracking mode runs.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "display/scanfile.h"
#include "gui/display/scopecaptions_ui.h"
#include "display/scopechannels.h"
#include "display/scopezoom.h"

class TfMIRAVOLT;
struct TSAXAxis;
struct OffsetAxis;

class ScopeAxes : public ScopeCaptions {
 public:
  explicit ScopeAxes(TfMIRAVOLT& w) : w_(w) {}

  // Channels and colours.
  scopechannels::ScopeColourSettings scopeColourSettings() const;
  void applyColourScheme();
  void clearScopeChannelNames();
  void setupSAScopeChannels();
  // The SA's start, stop and new layout on the scope.
  void freeSADisplayData();
  void saStopDisplay();
  void prepareSAStartDisplay();
  void showSAStartDisplay();
  void refreshAfterSpanChange(bool sweepDevice);
  // A new centre while the SA runs: X axis, title and waterfall start over.
  void refreshAfterCenterChange();

  // ScopeCaptions
  void updateScopeTitle() override;
  void updateXAxisLabel() override;
  void updateXAxis2Label() override;
  void updateYAxisLabels() override;
  void autoZoomYAfterStart(bool arm) override;
  void applyXTicks() override;
  void refreshSADisplays() override;
  std::pair<double, double> getXGridRange() override;
  std::string currentMeasureUnitText() override;
  bool loadedScanShown() const override;
  int64_t xAxisUnitScale() const override { return xAxisScale; }
  const scopechannels::ScopePalette& scopePalette() const override { return activePalette; }

  // Captions of the tracking-analyzer panel and menus by sub-mode and scan
  // method, and the offset controls (found by name: the panel owns them).
  void updateTSAModeTitles();
  void updateHarmonicFactorLabel();
  void updateTSAModePanels();
  // The tracking scan on the scope: its X axis over the point index, the TX
  // axis of an offset or multiplier, the start and stop of the display, and
  // the sweeper's progress and swept-frequency read-out.
  void setXAxisTSA(const TSAXAxis& a);
  void updateOffsetAxis(const OffsetAxis& a);
  void tsaStartDisplay();
  void tsaStopDisplay(bool wasRunning);
  void sweeperDisplay(bool running);

  void setXaxisSA();
  void fitXAxisFont();
  void updateXAxisLabelThrottled();
  // Y captions of the SA (kind 0) or of the tracking analyzer's display
  // format (kind 1), then the titles and readouts built from them.
  void updateYAxisTitles(int kind);
  void resetScopeAxisLabels();
  double getXAxisDivisionValue();
  // The marker unit selector CBMarkersUnit (owned by the marker panel) and
  // the divisor and text the marker readouts use.
  void fillMarkersUnitCombo();
  void applyMarkersUnit();

  scopechannels::ScopePalette activePalette{};
  scanfile::LoadedScans loadedScans;
  int64_t markerUnitDivisor = 1000;
  std::string markerUnitText = "kHz";
  std::string xAxisBaseText, xAxis2BaseText;
  std::array<std::string, 3> yAxisBaseTexts;
  int64_t xAxisScale = 1000000;
  int xLabelWidth = 0;
  scopezoom::ThrottledLabel xLabelThrottle;

 private:
  TfMIRAVOLT& w_;
};
