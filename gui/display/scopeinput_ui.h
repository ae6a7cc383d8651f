#pragma once
// The main scope as an input surface and its measurement read-outs: the
// mouse and keyboard (axis and wheel choice, drag tuning, Ctrl-drag zoom,
// keys, the pop-up menu), clicks on traces, the data tool tip and channel
// hints, and the two user cursors with the channel power between them
// (SBCursors, SBCPPSD). Built as gui/display/sapanel_ui.h describes; the rules
// are in display/scopeinput, traceclick, scopetooltip and cursorpower.
#include <QObject>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <string>

#include "base/events.h"
#include "devices/activedevices.h"

class MainSettings;
class ModeControl;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QWidget;
class SAPanelUi;
class SAStep;
class Scope;
class ScopeCaptions;
class ScopeGroupUi;
class ScopeMarkers;
class SpeedButton;
class sdrdevice;
class DisplayFormats;
class Receiver;
namespace scanfile {
struct LoadedScans;
}

class ScopeInputUi : public QObject {
 public:
  struct Links {
    MainSettings& settings;
    ModeControl& modes;
    // The SA's transform chain: the noise bandwidth of its window.
    SAStep& saStep;
    DeviceRole rxDevice;
    DeviceRole txDevice;
    Scope& scope;
    ScopeGroupUi& group;
    SAPanelUi& saPanel;
    ScopeCaptions& captions;
    QMenu* popupMenu;    // PopupMenu1
    QMenu* channelMenu;  // PMChannel
    int& channelMenuIndex;
    QPoint& channelMenuPos;
    // Screen work of the window: the colour scheme after a change of
    // ScopeclWhite, and the scope's screenshot.
    std::function<void()> applyColourScheme;
    std::function<void()> saveScopeScreenshot;
  };
  // Builds the cursor buttons inside parent and hooks the scope's events.
  ScopeInputUi(QWidget* parent, const Links& links);
  // Takes its handlers off the scope, which outlives the panel.
  ~ScopeInputUi() override;

  // Mouse and keyboard.
  void SLScope1MouseDown(QMouseEvent* e);
  void SLScope1MouseMove(QMouseEvent* e);
  void SLScope1MouseUp(QMouseEvent* e);
  void SLScope1DblClick(QMouseEvent* e);
  void SLScope1Click();
  void SLScope1KeyDown(QKeyEvent* e);
  void SLScope1KeyUp(QKeyEvent* e);
  void SLScope1KeyPress(char key);
  bool isMouseInMarkerBand(QPoint p);
  void setSAFromCurrentMarker();
  void syncPeakFinderButtons();
  // Zoom to the current SA marker and back; with Ctrl the marker's centre
  // and span become the SA's.
  void toggleMarkerZoom(bool ctrl);
  // The wheel over the scope after a click in the plot: the current SA
  // marker up (dir > 0) or down.
  void wheelStepMarkers(int dir);
  // The pop-up menu at a point of the scope.
  void popupAt(QPoint scopePos);

  // Clicks on traces.
  void SLScope1ChannelsClick(int channel, int begin, int end, double x, double y, bool& handled);

  // Tool tip and channel hints.
  void SLScope1DataToolTip(QString& text);
  void SLScope1OverChannel(int channel);
  void SLScope1LeaveChannel();

  // Cursors.
  void SBCursorsClick();
  void SBCPPSDClick();
  void SLScope1CursorsPositionChange();
  void keepCursorsInView();
  bool findSignalBandEdges(int64_t& lower, int64_t& upper);
  bool calcCursorCPPSD(double& cp, double& psd);
  void cursorCPPSD();
  bool isMouseInCursorPair(int a, QPoint p);

  bool scopeDragArmed = false;
  bool scopeKeyHeld = false;
  int lastMouseX = -1, lastMouseY = -1;
  bool gestureUsed = false;
  int scopeWheelMode = 0;
  bool levelLineVisible = true;
  bool markerClickPending = false;
  int hoverScopeChannel = -1;
  // The markers the clicks, keys and marker zoom go to (set by the window).
  ScopeMarkers* markers = nullptr;
  // The scan files laid over the scope and the tracking analyser's formats
  // (set by the window), for the tool tip and the channel hints.
  const scanfile::LoadedScans* loadedScans = nullptr;
  const DisplayFormats* formats = nullptr;
  // Whether a click on the SA trace tunes the demodulator.
  const Receiver* receiver = nullptr;

  QWidget* PCursors = nullptr;
  SpeedButton* SBCursors = nullptr;
  SpeedButton* SBCPPSD = nullptr;
  // The peak-finder buttons of the marker bar, once it exists.
  SpeedButton* SBPeakFinder = nullptr;
  SpeedButton* SBPeakFinderH = nullptr;

 private:
  void hookScope();
  ScopeMarkers& marks();
  int rxCategory() const;
  std::string unitText(int64_t factor) const;

  MainSettings& s_;
  ModeControl& modes_;
  SAStep& saStep_;
  DeviceRole rx_;
  DeviceRole tx_;
  Scope& scope_;
  ScopeGroupUi& group_;
  SAPanelUi& saPanel_;
  ScopeCaptions& captions_;
  QMenu* popupMenu_;
  QMenu* channelMenu_;
  int& channelMenuIndex_;
  QPoint& channelMenuPos_;
  std::function<void()> applyColourScheme_;
  std::function<void()> saveScopeScreenshot_;
  Subscriptions subs_;
};
