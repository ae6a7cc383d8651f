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

  std::unique_ptr<SmithChartUi> smithChart;
  // 1 while the chart follows a VNA sweep (the tracking sub-mode 2).
  int smithChartOn = 0;
  QAction* SmithChart1 = nullptr;

 private:
  TfMIRAVOLT& w_;
};
