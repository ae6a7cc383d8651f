#pragma once
// The Smith chart window of the VNA: a small tool window beside the main
// window with the channel and readout-format combos over a chart whose
// channels 0 and 1 draw the grid as dots and 2 and 3 the traces of CH1 and
// CH2. Created at its first opening and kept; every opening re-colours and
// redraws it (netan/smithgrid.h holds the geometry).
#include <QObject>
#include <QImage>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "netan/smithgrid.h"

class DisplayFormats;
class DrawnMarkers;
class MainSettings;
struct TSAScan;
class QComboBox;
class QLabel;
class QWidget;
class SpeedButton;
class XYPlot;

class SmithChartUi : public QObject {
 public:
  struct Links {
    QWidget* mainWindow;
    MainSettings& settings;
    DisplayFormats& formats;
    // Whether a TSA mode runs, and its restart.
    std::function<bool()> tsaRunning;
    std::function<void()> scheduleTSARestart;
    std::function<void()> evalVNAMarkers;
    // The chart's Hold button was clicked (before the chart's hold turns).
    std::function<void()> holdClick;
    // The chart's clicks and keys: a press near a trace (channel, stretch of
    // points), on a drawn marker (channel, marker id), a key (code, text).
    std::function<void(int channel, int begin, int end)> channelClick = {};
    std::function<void(int channel, int markerID)> markerClick = {};
    std::function<void(int key, const std::string& text)> keyPress = {};
    // The hint of a drawn marker (channel, marker id); empty: none.
    std::function<std::string(int channel, int markerID)> markerHint = {};
    // The data tool tip of a trace point (channel, plot coordinates); empty: none.
    std::function<std::string(int channel, double x, double y)> dataToolTip = {};
  };
  explicit SmithChartUi(const Links& links);

  // channelChoice: the channel combo takes input (an RF switch driven by
  // the box, or two receivers); palette and light scheme colour the chart.
  void openSmithChartWindow(bool channelChoice, const smith::SchemeColours& palette, bool lightScheme);
  void drawSmithGrid();
  void smithChannelChange();
  void smithMarkersFormatChange();
  void fillSmithMarkersFormatCombo();
  // A completed sweep's pixels on channel 2; channel 3, which follows the
  // next sweep point by point, starts empty.
  void plotSweep(const TSAScan& scan);
  // One point of the sweep in progress: channel 2 during the first sweep,
  // 3 after it. Nothing while the chart is held.
  void plotPoint(int channel, int px, int py);
  // Both traces emptied (the sweep stopped).
  void clearTraces();
  // The trace being drawn takes the active colour, the other the completed one.
  void colourTraces(bool completed, uint32_t active, uint32_t old);
  // The markers the core keeps for the chart, drawn on their points.
  void renderMarkers(const DrawnMarkers& model);
  // The whole window as a picture (empty before its first opening).
  QImage picture() const;

  double smithChartWidth = 450.0, smithChartHeight = 600.0;
  double smithExtraWidth = 1.0, smithExtraHeight = 0.0;
  smith::Geometry geometry;

  QWidget* smithChartWindow = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  XYPlot* SLScopeExt = nullptr;
  SpeedButton* SBSmithHold = nullptr;

 private:
  void create();
  Links l_;
  // The core's channel and marker id of each drawn marker.
  std::vector<std::pair<int, int>> drawn_;
  uint32_t titleColour_ = 0xFFFF00;
};
