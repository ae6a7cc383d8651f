/*
 * Puts a grid over the kit table and hands its Save, Load and Delete all buttons to the kit.
 * buildVNACalKitEditor has to run first: until then showEditor and closeEditor do nothing, and the
 * import and delete handlers need the grid to exist. Import and delete change the kit, not the
 * grid, so both end with a refresh that makes the grid show the new rows.
 */
#include "gui/netan/calkiteditor_ui.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>

#include "base/fieldtext.h"
#include "netan/calkit.h"
#include "gui/widgets/filedialog.h"
#include "gui/forms/tfedbgrid.h"

namespace {

using CalColumn = TFedbgrid::Column;

// The text that refuse returns is the reason for turning the entry down, so an empty string means
// the value is accepted. An empty cell passes without being read as a number.
CalColumn calCol(int field, const char* title, int width) {
  CalColumn c;
  c.field = field;
  c.title = title;
  c.width = width;
  // What the file could not hold back as typed is refused here.
  c.refuse = [](const std::string& s) {
    if (s.empty() || cpvna::readNumber(s)) return std::string();
    return std::string("A kit value is a number between -1e15 and 1e15");
  };
  return c;
}

CalColumn calLabelCol() {
  CalColumn c;
  c.field = kitfld::Label;
  c.title = "Name";
  c.width = 140;
  c.refuse = [](const std::string& s) {
    return fieldtext::breaksFields(s) ? std::string("A name cannot hold \";\" or a line break") : std::string();
  };
  return c;
}

}  // namespace

CalKitEditorUi::CalKitEditorUi(QWidget* window, CalKit& kit) : QObject(window), window_(window), kit_(kit) {}

CalKitEditorUi::~CalKitEditorUi() { delete calKitEditor; }

void CalKitEditorUi::buildVNACalKitEditor() {
  calKitEditor = new TFedbgrid(window_);
  calKitEditor->setObjectName("calKitEditor");
  calKitEditor->setWindowTitle("Edit VNA calibration parameters");
  calKitEditor->resize(1080, 300);
  using namespace kitfld;
  // The power of ten in a title is the unit of its cells: 50 under "C0  (1e-15)" means 50e-15.
  std::vector<CalColumn> cols = {
      calLabelCol(),
      calCol(C0, "C0  (1e-15)", 60),
      calCol(C1, "C1  (1e-27)", 60),
      calCol(C2, "C2  (1e-36)", 60),
      calCol(C3, "C3  (1e-45)", 60),
      calCol(ODelay, "Open Delay", 60),
      calCol(L0, "L0  (1e-12)", 60),
      calCol(L1, "L1  (1e-24)", 60),
      calCol(L2, "L2  (1e-33)", 60),
      calCol(L3, "L3  (1e-42)", 60),
      calCol(SDelay, "Short Delay", 60),
      calCol(LDelay, "Load Delay", 60),
      calCol(LC, "Load C (1e-15)", 80),
      calCol(LL, "Load L (1e-12)", 80),
      calCol(LR, "Load R", 60),
  };
  calKitEditor->bind(*kit_.CPVNATable, std::move(cols));
  connect(calKitEditor->BSave, &QAbstractButton::clicked, this, [this] { exportVNACalParamsDialog(); });
  connect(calKitEditor->BLoad, &QAbstractButton::clicked, this, [this] { importVNACalParamsDialog(); });
  connect(calKitEditor->BDeleteAll, &QAbstractButton::clicked, this, [this] { deleteAllVNACalParams(); });
}

void CalKitEditorUi::showEditor() {
  if (!calKitEditor) return;
  calKitEditor->show();
  calKitEditor->raise();
  calKitEditor->activateWindow();
}

void CalKitEditorUi::closeEditor() {
  if (calKitEditor && calKitEditor->isVisible()) calKitEditor->close();
}

void CalKitEditorUi::exportVNACalParamsDialog() {
  // The kit is asked before the file dialog opens, and a dialog that yields no path leaves the kit
  // untouched.
  if (!kit_.canExport()) return;
  const auto path = filedialog::save(calKitEditor, "Save VNA parameters to a file");
  if (path) kit_.exportVNACalParamsTo(*path);
}

void CalKitEditorUi::importVNACalParamsDialog() {
  if (!kit_.confirmImport()) return;
  const auto path = filedialog::open(calKitEditor, "Load VNA parameters");
  if (path) kit_.importVNACalParamsFrom(*path);
  // Runs whether or not a path came back; only a refused confirmation skips it.
  calKitEditor->refresh();
}

void CalKitEditorUi::deleteAllVNACalParams() {
  kit_.deleteAllVNACalParams();
  calKitEditor->refresh();
}
