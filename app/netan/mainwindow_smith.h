#pragma once
// The window's side of the Smith chart window (gui/netan/smithchart_ui.h): its
// opening on the window's palette, the title, Hold, the chart's clicks and
// keys, and the View menu's "Smith Chart" item (Ctrl+V).
#include <QObject>
#include <memory>
#include <string>

class QAction;
class SmithChartUi;
class TfMIRAVOLT;
struct TSAPointStored;

class SmithWindow : public QObject {
 public:
  // Adds the menu item; the chart window is built at its first opening.
  explicit SmithWindow(TfMIRAVOLT& w);
  ~SmithWindow() override;

  void openSmithChartWindow();
  void SmithChart1Click();
  void smithHoldClick();
  // The chart's title: calibration status, devices, the running VNA sweep.
  void updateVNAChannelTitle();
  void onSmithChannelClick(int channel, int begin, int end);
  void onSmithMarkerClick(int channel, int markerID, bool& handled);
  void onSmithKeyPress(int key, const std::string& text);
  // A completed VNA sweep on the chart (while it shows the VNA), with its markers.
  void plotSweep();
  // A point of the VNA sweep in progress on its trace; both traces emptied
  // when the sweep stops.
  void plotPoint(const TSAPointStored& p);
  void clearTraces();
  // The data tool tip: the frequency of the one point of the chart's trace
  // (channel 2 the completed sweep, 3 the live one) plotted at (x, y).
  std::string extScopeDataToolTip(int channel, double x, double y) const;

  std::unique_ptr<SmithChartUi> smithChart;
  // 1 while the chart follows a VNA sweep (the tracking sub-mode 2).
  int smithChartOn = 0;
  QAction* SmithChart1 = nullptr;

 private:
  TfMIRAVOLT& w_;
};
