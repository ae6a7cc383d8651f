/*
 * Adds the export actions to two menus and forwards their triggers to the SAExports object given
 * to attach(). In the other direction it serves as the view through which the exports ask for a
 * file name or a screenshot.
 */
#include "gui/display/saexports_ui.h"

#include <QAction>
#include <QMenu>

#include "gui/display/scopegroup_ui.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"

SAExportsUi::SAExportsUi(QWidget* window, QMenu* menu, QAction* before, QMenu* popup, const ScopeGroupUi& scopeGroup)
    : QObject(window), window_(window), scopeGroup_(scopeGroup) {
  ExportSpectrumdata1 = namedActionBefore(menu, before, "ExportSpectrumdata1", "Export Spectrum data");
  SaveMaxHoldtable1 = namedActionBefore(menu, before, "SaveMaxHoldtable1", "Export Max Hold table");
  ExportMinHoldtable1 = namedActionBefore(menu, before, "ExportMinHoldtable1", "Export Min Hold table");
  ExportTSAscan1 = namedAction(popup, "ExportTSAscan1", "Export last completed TSA scan");
  // The scan export starts greyed out, and nothing in this class enables it, so that is left to
  // the code that knows when a scan is complete.
  ExportTSAscan1->setEnabled(false);
  // The actions exist before attach() is called. Until then exports_ is null and a trigger does
  // nothing.
  connect(ExportSpectrumdata1, &QAction::triggered, this, [this] {
    if (exports_) exports_->ExportSpectrumdata1Click();
  });
  connect(SaveMaxHoldtable1, &QAction::triggered, this, [this] {
    if (exports_) exports_->SaveMaxHoldtable1Click();
  });
  connect(ExportMinHoldtable1, &QAction::triggered, this, [this] {
    if (exports_) exports_->ExportMinHoldtable1Click();
  });
  connect(ExportTSAscan1, &QAction::triggered, this, [this] {
    if (exports_) exports_->ExportTSAscan1Click();
  });
}

void SAExportsUi::attach(SAExports& exports) { exports_ = &exports; }


std::optional<std::string> SAExportsUi::chooseSaveFile() {
  return filedialog::save(window_, "Save", "Text files (*.txt);;All files (*)");
}
