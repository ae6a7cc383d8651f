#pragma once
// The scope group GBScopeDisplay of the right-hand panel: hold, zoom lock
// and reset, the grid switches and the "SA grid" menu items, the zoom knob
// and its read-outs, the refresh-time knobs; and the zoom of the scope
// that these and the scope's own zoom buttons drive. Built as
// gui/display/sapanel_ui.h describes.
#include <QObject>
#include <QPoint>
#include <functional>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/panelrules.h"
#include "display/scopezoom.h"
#include "devices/activedevices.h"

class Housekeeping;
class Knob;
class MainSettings;
class ModeControl;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;
class Scope;
class ScopeCaptions;
class ScopeMarkers;
class SpeedButton;
class sdrdevice;

class ScopeGroupUi : public QObject {
 public:
  struct Links {
    MainSettings& settings;
    ModeControl& modes;
    DeviceRole rxDevice;
    Scope& scope;
    ScopeCaptions& captions;
    // The knobs' shared acceleration.
    int& knobAccel;
    // The menus that hold the "SA grid" items: the main menu's and the pop-up.
    QMenu* viewMenu;
    QMenu* popupMenu;
  };
  // Builds GBScopeDisplay inside parent; the window places it.
  ScopeGroupUi(QWidget* parent, const Links& links);

  // Grid.
  void applyScopeGridStyle();
  void syncGridDivisionsMenu();
  void SBXGOFFClick();
  void SBXGDotsClick();
  void SBYGOFFClick();
  void SBYGDotsClick();
  void Autofrequencygriddivisions1Click();
  void Frequencygridwithtendivisions1Click();
  // Hold: the scope's hold off, SBHold up with it, the processor told.
  void SBHoldClick();
  void resetHold();
  // Refresh time.
  void mKnobMRtimeSAChange(int step);
  void mKnobMRtimeWFChange(int step);
  void updateSARefreshTimeLabel(bool withMeasured);
  void updateWFRefreshTimeLabel(bool withMeasured);
  // Zoom.
  void zoomInX();
  void zoomOutX();
  void zoomInY();
  void zoomOutY();
  void unzoomXAxis();
  void unzoomY();
  void saveScopeZoom();
  void restoreScopeZoom();
  // The tracking analyzer's zoom, remembered apart from the SA's.
  void saveTSAScopeZoom();
  void restoreTSAScopeZoom();
  void autoZoomYAfterStart(bool arm);
  // Aligns the embedded waterfall with the plot (the eighth sweep after a start).
  std::function<void()> alignWaterfall;
  // The scope tool bar's Save button.
  std::function<void()> saveImage;
  bool isScopeXZoomed();
  void updateZoomLabels();
  void mKnobYZoomChange(int step);
  // Every zoom change of the scope: the frequency grid divides the new
  // window while the SA runs.
  void SLScope1ZoomChanged();
  void LXYZoomClick();
  void BResetClick();
  std::optional<double> visibleXSpan();
  // The Y window re-centred by the housekeeping after a Reset: the mean of
  // the live trace's first points, and the zoom to a new window.
  double liveTraceMean();
  void zoomYWindow(double low, double high);
  // The housekeeping keeps the Y window on the live trace's mean level for
  // ms from now (Reset, and zero span's IF modes).
  void followLevelY(int ms);
  // An SA start: the zoom steps of the settings, the zoom off unless locked.
  void prepareSAStart();
  // Zoom on the current SA marker and back.
  void zoomToSelectedSAMarker();
  int restoreZoomAfterMarkerZoom(bool sameOnly);
  // Undo the zoom when it is on the current marker, else zoom to it.
  void toggleMarkerZoom();

  // Set once the housekeeping exists: Reset re-centres Y through it.
  Housekeeping* housekeeping = nullptr;

  int zoomAxis = 1;
  double zoomInFactor = 0.9, zoomOutFactor = 1.1;
  int markerZoomID = -1, markerZoomChannel = -1;
  // The markers, once the window has them (the current SA marker).
  ScopeMarkers* markers = nullptr;
  bool xyZoomLabelBold = false;
  scopezoom::AutoZoomYCounter autoZoomYCounter;
  double measuredSAUpdate = 0, measuredWFUpdate = 0;
  bool middleButtonHeld = false;
  panelrules::KnobAccelCounter refreshKnobCounterSA, refreshKnobCounterWF;

  QWidget* GBScopeDisplay = nullptr;
  // The legend button: the scope's legend shows while it is down.
  void SBLegendClick();
  // The window's handler of the legend button (the legend changes the
  // display's layout, which the waterfall follows).
  std::function<void()> onLegendClick;
  // The tracking sweep keeps the held copies of its points (it lives above
  // this layer); called when Hold goes down while a tracking scan runs.
  std::function<void()> onTSAHold;
  SpeedButton* SBLegend = nullptr;
  SpeedButton* SBHold = nullptr;
  SpeedButton* SBZLock = nullptr;
  QPushButton* BReset = nullptr;
  SpeedButton* SBXGOFF = nullptr;
  SpeedButton* SBXGDots = nullptr;
  SpeedButton* SBYGOFF = nullptr;
  SpeedButton* SBYGDots = nullptr;
  QLabel* LXYZoom = nullptr;
  QLabel* LZoomDiv = nullptr;
  Knob* mKnobYZoom = nullptr;
  Knob* mKnobMRtimeSA = nullptr;
  Knob* mKnobMRtimeWF = nullptr;
  QLabel* LMRtimeSA = nullptr;
  QLabel* LMRtimeWF = nullptr;
  QAction* Autofrequencygriddivisions1 = nullptr;
  QAction* Autofrequencygriddivisions2 = nullptr;
  QAction* Frequencygridwithtendivisions1 = nullptr;
  QAction* Frequencygridwithtendivisions2 = nullptr;

 private:
  void buildControls(QWidget* parent, QMenu* viewMenu, QMenu* popupMenu);
  void connectControls();
  void setWindowMinimumWidth(int width);

  MainSettings& s_;
  ModeControl& modes_;
  DeviceRole rx_;
  Scope& scope_;
  ScopeCaptions& captions_;
  int& knobAccel_;
};
