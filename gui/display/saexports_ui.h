#pragma once
// The export items of the File menu and what the exports need of the
// screen: the save dialog and the Hold button. The commands themselves are
// SAExports' (display/saexports.h).
#include <QObject>

#include <functional>

#include "display/saexports.h"

class QAction;
class QMenu;
class QWidget;
class ScopeGroupUi;

class SAExportsUi : public QObject, public SAExportView {
  Q_OBJECT
 public:
  // The items go into menu before `before` (nullptr: at the end); the scan
  // export of the pop-up menu, ExportTSAscan1, goes into popup.
  SAExportsUi(QWidget* window, QMenu* menu, QAction* before, QMenu* popup, const ScopeGroupUi& scopeGroup);
  void attach(SAExports& exports);

  std::optional<std::string> chooseSaveFile() override;
  void saveScreenshot(SAScreenshot which) override {
    const std::function<void()>& shot = which == SAScreenshot::Scope       ? scopeScreenshot
                                        : which == SAScreenshot::Waterfall ? waterfallScreenshot
                                                                           : dpxScreenshot;
    if (shot) shot();
  }
  // The screenshots the automatic export takes (set by the window).
  std::function<void()> scopeScreenshot, waterfallScreenshot, dpxScreenshot;

  QAction* ExportSpectrumdata1 = nullptr;
  QAction* SaveMaxHoldtable1 = nullptr;
  QAction* ExportMinHoldtable1 = nullptr;
  QAction* ExportTSAscan1 = nullptr;

 private:
  QWidget* window_;
  const ScopeGroupUi& scopeGroup_;
  SAExports* exports_ = nullptr;
};
