#pragma once
// The marker panel: draws the markers the core keeps on the main scope,
// passes clicks on drawn markers to the core, shows their hints, and owns
// the marker pop-up menu. The window keeps a pointer and the specified
// handler names as one-line calls.
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "markers/markers.h"

class MarkerBarUi;
class QAction;
class QMenu;
class QWidget;
class Scope;
class SpeedButton;

class MarkersUi : public QObject, public MarkerScreen {
  Q_OBJECT
 public:
  // holdButton: the scope group's SBHold; measureUnit: the level unit text;
  // xDivision: one X division of the scope in Hz.
  MarkersUi(QWidget* window, Scope& scope, Markers& core, SpeedButton* holdButton,
            std::function<std::string()> measureUnit, std::function<double()> xDivision);
  ~MarkersUi() override;

  // The marker pop-up menu and its items.
  QMenu* PMMarker = nullptr;
  QAction* Deltastart1 = nullptr;    // "Set as reference"
  QAction* Deletemarker1 = nullptr;  // "Delete"

  // A click on drawn marker `marker` of scope group `group`; true when handled.
  bool SLScope1MarkerGroupsClick(int group, int marker);
  void BMSetClick() { core_.setReferenceMarker(); }
  void BMDelClick() { core_.deleteCurrentMarker(); }
  // Draws the core's markers on the scope (each core group one scope group).
  void render();
  // The hint of the drawn marker under a scope group, empty when none.
  std::string hintOfGroup(int group) const;

  // ---- MarkerScreen ----
  void markersChanged() override;
  MarkerScreenState state() override;
  void popupMarkerMenu() override;
  void syncPeakFinderButtons(bool peakA, bool peakH) override;
  void hideMarkerCursors(int markerID) override;
  void clearHoldChannel(int channel, double value) override;

  // The marker bar (its peak-finder buttons follow the table).
  MarkerBarUi* bar = nullptr;
  // The band markers' measurement cursors of a marker (-1 all) are hidden.
  std::function<void(int markerID)> hideCursors;
  // The scope's mouse rests on a drawn marker (group) or leaves it (-1).
  void markerHover(int group);
  // Whoever draws the Smith chart's markers: runs after every change of the core.
  std::function<void()> extChanged;
  // The Smith chart's readout line and its hold.
  std::function<void(const std::string&)> extAxisLabel;
  std::function<bool()> extHoldShown;
  void setSmithXAxisLabel(const std::string& text) override {
    if (extAxisLabel) extAxisLabel(text);
  }

 private:
  QWidget* window_;
  Scope& scope_;
  Markers& core_;
  SpeedButton* hold_;
  std::function<std::string()> measureUnit_;
  std::function<double()> xDivision_;
  // The core's channel and marker id behind each scope group drawn.
  struct Drawn {
    int channel, id;
  };
  std::vector<Drawn> drawn_;
  uint64_t renderedVersion_ = ~uint64_t(0);
};
