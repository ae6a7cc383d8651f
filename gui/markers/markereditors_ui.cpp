/*
 * Builds two grid windows over the SA and TSA marker tables and turns their buttons and mouse
 * events into calls on the marker files object, the scope's zoom links and the SA control. The
 * build methods come first: they bind a column list to each table and hook up the callbacks, and
 * the show, export and import methods use the editor pointers they set. Edits go straight to the
 * bound table, so the grids keep no second copy to write back. Zooming and tuning from a row exist
 * for the SA grid alone and act on that table's current record.
 */
#include "gui/markers/markereditors_ui.h"

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QMenu>
#include <QWidget>

#include "base/fieldtext.h"
#include "engine/modecontrol.h"
#include "markers/markerfiles.h"
#include "markers/markers.h"
#include "gui/widgets/filedialog.h"
#include "gui/forms/tfedbgrid.h"

namespace {

using Column = TFedbgrid::Column;

// Has the shape that a column's text callback needs, so one function serves the value columns of
// both tables; the field number tells it which value to format.
std::string valueText(const RecordTable& t, int field) { return formatMarkerValueText(t.value(field)); }

Column col(int field, std::string title = {}, int width = 0, bool readOnly = false) {
  Column c;
  c.field = field;
  c.title = std::move(title);
  c.width = width;
  c.readOnly = readOnly;
  return c;
}

// The cell shows formatted text instead of the raw field, and the column is read-only, so that
// text is never typed back into the table.
Column valueCol(int field, std::string title) {
  Column c = col(field, std::move(title), 60, true);
  c.text = valueText;
  return c;
}

// A ";" or a line break in a label would shift the stored fields.
Column labelCol(int field) {
  Column c = col(field);
  // An empty string accepts the typed text; any other string is the reason for refusing it.
  c.refuse = [](const std::string& s) {
    return fieldtext::breaksFields(s) ? std::string("A label cannot hold \";\" or a line break") : std::string();
  };
  return c;
}

// The editor opens centred on the main window and whole on its screen
// (the SA editor is wider than a small main window).
void showEditor(TFedbgrid* e) {
  e->show();
  // show() does nothing for an editor that is already open, so raising and activating are what
  // bring it back from behind the main window.
  e->raise();
  e->activateWindow();
}

}  // namespace

// The base class is initialised before the members, so links.window is read before links is moved
// from.
MarkerEditorsUi::MarkerEditorsUi(Links links) : QObject(links.window), l_(std::move(links)) {}

// The grids' double-click and mouse-down callbacks hold a bare this, so the grids must not outlive
// this object. Deleting a null pointer does nothing, so an editor that was never built needs no
// test.
MarkerEditorsUi::~MarkerEditorsUi() {
  delete editorSAMarkers;
  delete editorTSAMarkers;
}

// The SA table must exist before this runs, as it is dereferenced for the binding. Call it once: a
// second call would replace the pointer and leave the first grid undeleted by the destructor.
void MarkerEditorsUi::buildSAMarkerEditor() {
  editorSAMarkers = new TFedbgrid(l_.window);
  editorSAMarkers->setObjectName("editorSAMarkers");
  editorSAMarkers->setWindowTitle("Edit SA markers table");
  editorSAMarkers->resize(1400, 300);
  editorSAMarkers->passMiddleButton = l_.middleButtonToGrid;
  Column calc = col(safld::CalcModeS, "CalcMode", 70);
  calc.pickList = l_.markers.tables.calcModeNames;
  std::vector<Column> cols = {
      col(safld::ID, "", 35, true),
      col(safld::Trace, "Trace", 60, true),
      col(safld::ReqFrequency),
      col(safld::LockFrequency, "", 0, true),
      col(safld::IF, "IFFrequency", 80),
      col(safld::Span, "", 70),
      calc,
      col(safld::NAvg, "", 35),
      col(safld::NAvgII, "", 35),
      col(safld::NPeak, "", 35),
      labelCol(safld::Label),
      col(safld::BandWidth),
      valueCol(safld::dBm, "Value"),
      valueCol(safld::ValueII, "ValueII"),
      valueCol(safld::IValue, "IValue"),
      valueCol(safld::Peak, "Peak"),
      valueCol(safld::PeakH, "PeakH"),
      col(safld::Log, "", 40),
      col(safld::GPSCoord, "", 60),
      col(safld::LogFreqSec),
      col(safld::smarkerType, "Type", 60, true),
      col(safld::markerTrack, "Track", 40, true),
      col(safld::DTime, "Time", 50),
  };
  editorSAMarkers->bind(*l_.markers.tables.markerTableSA, std::move(cols));
  connect(editorSAMarkers->BSave, &QAbstractButton::clicked, this, [this] { exportMarkersToFile(false); });
  connect(editorSAMarkers->BLoad, &QAbstractButton::clicked, this, [this] { importMarkersFromFile(false); });
  connect(editorSAMarkers->BDeleteAll, &QAbstractButton::clicked, this, [this] {
    l_.files.deleteAllSAMarkers();
    editorSAMarkers->refresh();
  });
  editorSAMarkers->onDoubleClick = [this](bool ctrl) { SAGridDoubleClick(ctrl); };
  editorSAMarkers->MMouseDown = [this] { restoreMarkerZoomOnTableClick(); };
}

// Unlike the SA grid, this one gets no double-click or mouse-down callback, so clicks in it
// neither zoom nor tune.
void MarkerEditorsUi::buildTSAMarkerEditor() {
  editorTSAMarkers = new TFedbgrid(l_.window);
  editorTSAMarkers->setObjectName("editorTSAMarkers");
  editorTSAMarkers->setWindowTitle("Edit TSA markers table");
  editorTSAMarkers->resize(760, 300);
  std::vector<Column> cols = {
      col(tsafld::ID, "", 35, true),
      col(tsafld::Trace, "Trace", 60, true),
      col(tsafld::ReqFrequency),
      col(tsafld::LockFrequency, "", 0, true),
      labelCol(tsafld::Label),
      valueCol(tsafld::dBm, "Value"),
      valueCol(tsafld::SecondValue, "2ndValue"),
      col(tsafld::Unit, "Unit", 60, true),
      col(tsafld::Log, "", 40),
      col(tsafld::LogFreqSec),
  };
  editorTSAMarkers->bind(*l_.markers.tables.markerTableTSA, std::move(cols));
  connect(editorTSAMarkers->BSave, &QAbstractButton::clicked, this, [this] { exportMarkersToFile(true); });
  connect(editorTSAMarkers->BLoad, &QAbstractButton::clicked, this, [this] { importMarkersFromFile(true); });
  connect(editorTSAMarkers->BDeleteAll, &QAbstractButton::clicked, this, [this] {
    l_.files.deleteAllTSAMarkers();
    editorTSAMarkers->refresh();
  });
}

// The action belongs to the menu. It goes in front of before; with a null before, Qt appends it at
// the end.
void MarkerEditorsUi::addMarkerMenuItem(QMenu* markerMenu, QAction* before) {
  Edit1 = new QAction("Edit", markerMenu);
  Edit1->setObjectName("Edit1");
  markerMenu->insertAction(before, Edit1);
  connect(Edit1, &QAction::triggered, this, [this] { Edit1Click(); });
}

// When neither mode is running, nothing opens.
void MarkerEditorsUi::Edit1Click() {
  if (l_.modes.isSARunning())
    Editmarkers1Click();
  else if (l_.modes.isTSARunning())
    EditTSAmarkers1Click();
}

// Both openers need their editor built already, since showEditor does not test for null.
void MarkerEditorsUi::Editmarkers1Click() { showEditor(editorSAMarkers); }
void MarkerEditorsUi::EditTSAmarkers1Click() { showEditor(editorTSAMarkers); }

// The null test lets this run before the editors are built, and hidden editors are left alone.
void MarkerEditorsUi::closeEditors() {
  for (TFedbgrid* e : {editorSAMarkers, editorTSAMarkers})
    if (e && e->isVisible()) e->close();
}

// The check comes before the file dialog, so a refused export never asks for a name. No path from
// the dialog means nothing is written.
void MarkerEditorsUi::exportMarkersToFile(bool tsa) {
  if (!l_.files.canExport(tsa)) return;
  TFedbgrid* e = tsa ? editorTSAMarkers : editorSAMarkers;
  const auto path = filedialog::save(e, "Export markers");
  if (path) l_.files.exportMarkersTo(tsa, *path);
}

// Confirmation comes before the file dialog. The refresh runs even when no file was chosen.
void MarkerEditorsUi::importMarkersFromFile(bool tsa) {
  if (!l_.files.confirmImport(tsa)) return;
  TFedbgrid* e = tsa ? editorTSAMarkers : editorSAMarkers;
  const auto path = filedialog::open(e, "Import markers");
  if (path) l_.files.importMarkersFrom(tsa, *path);
  e->refresh();
}

void MarkerEditorsUi::SAGridDoubleClick(bool ctrl) {
  if (ctrl) {
    // The zoom is undone before tuning; in the other order the restored view would replace the one
    // just tuned.
    if (l_.restoreZoomAfterMarkerZoom) l_.restoreZoomAfterMarkerZoom(false);
    tuneSAToCurrentMarker();
    return;
  }
  // A second double click on the same marker goes back to the previous view.
  if (l_.restoreZoomAfterMarkerZoom && l_.restoreZoomAfterMarkerZoom(true)) return;
  // Reached when there was no zoom to undo for this marker, or when no undo link is set.
  if (l_.zoomToSelectedSAMarker) l_.zoomToSelectedSAMarker();
}

void MarkerEditorsUi::restoreMarkerZoomOnTableClick() {
  if (l_.restoreZoomAfterMarkerZoom) l_.restoreZoomAfterMarkerZoom(false);
  tuneSAToCurrentMarker();
}

void MarkerEditorsUi::tuneSAToCurrentMarker() {
  RecordTable& t = *l_.markers.tables.markerTableSA;
  // The emptiness test has to precede the field reads, which need a current record; a busy table
  // is left alone too.
  if (!l_.modes.isSARunning() || t.isEmpty() || t.busy()) return;
  const auto f = fieldAsInt64(t.value(safld::ReqFrequency));
  const auto span = fieldAsInt64(t.value(safld::Span));
  if (!f) return;
  // If the centre is not accepted, the span stays as it was, so the view is not half changed. For
  // a marker at 100000000 with span 2000000, the centre is set first and then the span; with span
  // 0 only the centre moves.
  if (l_.modes.sa.setCentre(*f) != SAControl::kDone) return;
  // A point marker has no span of its own: the view keeps its span.
  if (span && *span > 0) l_.modes.sa.setSpan(*span);
}
