#pragma once
// The two marker table editors ("Edit SA markers table", "Edit TSA markers
// table"): grid windows over the main tables, so every edit runs the tables'
// events, with their Export, Import and Delete all buttons, the SA grid's
// double click (zoom to the marker and back, Ctrl: tune to it) and middle
// button (tune to the marker). Built once; the Edit menu shows them.
#include <QObject>
#include <functional>

class MarkerFiles;
class Markers;
class ModeControl;
class QAction;
class QMenu;
class QWidget;
class TFedbgrid;

class MarkerEditorsUi : public QObject {
  Q_OBJECT
 public:
  struct Links {
    QWidget* window;
    Markers& markers;
    MarkerFiles& files;
    ModeControl& modes;
    // The scope's zoom to the current SA marker and its undo (true: undone
    // or nothing to do).
    std::function<bool(bool sameMarker)> restoreZoomAfterMarkerZoom;
    std::function<void()> zoomToSelectedSAMarker;
    // MMSent2SAMarkerDBGrid: the middle button also reaches the SA grid.
    bool middleButtonToGrid = false;
  };
  explicit MarkerEditorsUi(Links links);
  ~MarkerEditorsUi() override;

  TFedbgrid* editorSAMarkers = nullptr;
  TFedbgrid* editorTSAMarkers = nullptr;
  // The marker menu's "Edit": the editor of the running mode's table.
  QAction* Edit1 = nullptr;
  void addMarkerMenuItem(QMenu* markerMenu, QAction* before);
  void Edit1Click();

  void buildSAMarkerEditor();
  void buildTSAMarkerEditor();
  // "Edit SA markers" (Ctrl+M) and "Edit TSA markers": shown, not modal.
  void Editmarkers1Click();
  void EditTSAmarkers1Click();
  // Power-off closes them before the tables are saved.
  void closeEditors();

  void exportMarkersToFile(bool tsa);
  void importMarkersFromFile(bool tsa);
  void SAGridDoubleClick(bool ctrl);
  // The middle button in the SA editor (its window's mouse-down event): a
  // zoom to another marker is undone, then the SA tunes to the current one.
  void restoreMarkerZoomOnTableClick();
  // Centre := the current SA marker's ReqFrequency, span := its Span (when
  // set), while the SA runs.
  void tuneSAToCurrentMarker();

 private:
  Links l_;
};
