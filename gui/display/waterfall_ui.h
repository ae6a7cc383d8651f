#pragma once
// The waterfall group of the right-hand panel and the displays it drives:
// the embedded waterfall under the scope, the stand-alone waterfall window
// and the persistence window, with their menu items, knobs, buttons,
// labels, tool tips and titles. The lines and the hit matrix are the feeds'
// (display/waterfallfeed.h, display/dpxfeed.h); this panel shows them and
// turns the controls into settings. Built as gui/display/sapanel_ui.h describes.
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "base/events.h"
#include "display/detached.h"
#include "platform/panelrules.h"
#include "devices/activedevices.h"

class DPXFeed;
class Knob;
class MainSettings;
class ModeControl;
class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QWidget;
class Scope;
class ScopeCaptions;
class SpeedButton;
class TFExtDPX;
class TFExtScope;
class TFExtWF;
class Waterfall;
class WaterfallFeed;
class sdrdevice;

class WaterfallUi : public QObject {
 public:
  struct Links {
    MainSettings& settings;
    ModeControl& modes;
    DeviceRole rxDevice;
    Scope& scope;
    ScopeCaptions& captions;
    WaterfallFeed& feed;
    DPXFeed& dpx;
    int& knobAccel;
    // The splitter under which the embedded waterfall sits beside the scope.
    QSplitter* splitter;
    QMenu* viewMenu;
    QMenu* popupMenu;
    TFExtWF* window;
    TFExtDPX* dpxWindow;
    // The main scope's measured update time (ms) and the X axis's base text.
    std::function<double()> measuredSAUpdate;
    std::function<std::string()> xAxisBaseText;
  };
  // Builds GBWaterfall inside parent; the window places it.
  WaterfallUi(QWidget* parent, const Links& links);
  ~WaterfallUi() override;
  // The two windows are made after the main window; they are wired once
  // they exist (null: not yet).
  void attachWindows(TFExtWF* window, TFExtDPX* dpxWindow);

  QWidget* GBWaterfall = nullptr;
  Waterfall* SLWaterfall1 = nullptr;
  SpeedButton *SBWFOn = nullptr, *SBWFWindow = nullptr, *SBWFInfo = nullptr, *SBDPXDisplay = nullptr;
  SpeedButton *SBMaxHoldPlotTimerWFInt = nullptr, *SBWFResAdapt = nullptr, *SBRTP = nullptr;
  Knob *mKnobMinWF = nullptr, *mKnobMaxWF = nullptr;
  QLabel *LMinWF = nullptr, *LMaxWF = nullptr, *LUTFilterWFInt = nullptr, *LWFIntResAdapt = nullptr;
  QAction *WaterFall1 = nullptr, *WaterFall2 = nullptr;
  QAction *WaterfallWindow1 = nullptr, *StandaloneWaterfallWindow1 = nullptr;
  QAction *PhosphorDisplay1 = nullptr, *DigitalPhosphorDisplay1 = nullptr;

  // ---- embedded waterfall ----
  void WaterFall1Click();
  void SBWFInfoClick();
  void applyWFInfoMode();
  void mKnobMinWFChange(int dir);
  void mKnobMaxWFChange(int dir);
  void updateWFMinLabel();
  void updateWFMaxLabel();
  void SBMaxHoldPlotTimerWFIntClick();
  void LUTFilterWFIntClick();
  void updateWFReductionLabel();
  void SBWFResAdaptClick();
  void enableEmbeddedWFControls();
  // The hint of a cell from the component's "history:frequency:level".
  void SLWaterfall1DataToolTip(QString& hint, double x, double y);
  // The embedded waterfall gives up height when the scope would drop
  // below its safe height (or takes its reset height when too small).
  void keepWaterfallHeight();
  void setWaterfallVisible(bool v);
  // A drag of the splitter above the embedded waterfall: a height that
  // leaves the scope or the waterfall below its least height is refused
  // (the handle stops at the limit); the height taken is kept for the next
  // start.
  void Splitter1Moved();
  // The cells under the scope's plot (only while the embedded one shows).
  void alignWaterfallToScope();
  // Every zoom change of the scope: re-initialisation after a new width,
  // relabelling after a pan, the fixed waterfall's zoom following.
  void SLScope1ZoomChanged();

  // ---- stand-alone window ----
  void WaterfallWindow1Click();
  void showExtWFWindow(bool showing);
  void applyExtWFView();
  void updateExtWFMinLabel();
  void updateExtWFMaxLabel();
  void updateExtWFReductionLabel();
  void extWFRefreshKnobChange(int dir);
  // "%dms", or with the measured average when the lines come slower.
  void updateExtWFRefreshTimeLabel(double measuredMs, bool slow);
  bool isExtWFYZoomed() const;

  // ---- persistence window ----
  void PhosphorDisplay1Click();
  void dpxLevelKnob(bool stepMin, int dir);
  void dpxMinKnobChange(int dir);
  void dpxMaxKnobChange(int dir);
  void dpxDisplayMaxKnobChange(int dir);
  void dpxDepthKnobChange(int dir);
  void dpxPersistenceKnobChange(int dir);
  void updateDPXMinLabel();
  void updateDPXMaxLabel();
  void updateDPXColorResLabel();
  void updateDPXHitsLabel();
  void updateDPXPersistenceLabel();
  void updateDPXAxisLabel();
  void refreshDPXTitle();

  // The scope's persistent mode chosen; off hides the scope's cursor 4.
  void SBRTPClick();
  // Pictures "SAWF_" and "SAPP_" of the waterfall in use and of the
  // persistence display into the screenshot folder.
  bool saveWaterfallScreenshot();
  bool saveDPXScreenshot();
  // A key on a waterfall: the space key saves a screenshot when allowed.
  void SLWaterfall1KeyPress(int key);

  // The SA started (the displays set up and shown) or stopped (closed).
  void saRunChanged(bool running);
  // Zero span on: both waterfalls hidden (their frequency axis means
  // nothing in time); off while the SA runs: the one in use shown again.
  // The level and persistence labels follow the new unit either way.
  void zeroSpanChanged(bool on);
  // The external scope shown with its mode's title and empty channels.
  void showExtScope(TFExtScope& w);

 private:
  // The level pair of one display (its spectrometer pair for a
  // spectrometer) stepped by a knob within the generic level limits.
  enum class LevelPair { Embedded, Window, Persistence };
  void stepLevels(LevelPair pair, bool stepMin, int dir);

  class EmbeddedView;
  class WindowView;
  class DPXWindowView;
  void buildControls(QWidget* parent, QMenu* viewMenu, QMenu* popupMenu);
  void connectControls();
  void connectWindow();
  void connectDPXWindow();
  bool spectrometer() const;
  std::string unitText();
  void knobAccelStep(panelrules::KnobAccelCounter& c);

  MainSettings& s_;
  ModeControl& modes_;
  DeviceRole rx_;
  Scope& scope_;
  ScopeCaptions& captions_;
  WaterfallFeed& feed_;
  DPXFeed& dpx_;
  int& knobAccel_;
  QSplitter* splitter_;
  TFExtWF* window_ = nullptr;
  TFExtDPX* dpxWindow_ = nullptr;
  std::function<double()> measuredSAUpdate_;
  std::function<std::string()> xAxisBaseText_;
  std::unique_ptr<EmbeddedView> embeddedView_;
  std::unique_ptr<WindowView> windowView_;
  std::unique_ptr<DPXWindowView> dpxView_;
  int lastScopeViewWidth_ = -1;
  double lastScopeZoomWidth_ = -1;
  panelrules::KnobAccelCounter extRefreshAccel_, depthAccel_, persistenceAccel_;
  panelrules::WheelDivider extWheel_, dpxWheel_;
  Subscription runs_;
};
