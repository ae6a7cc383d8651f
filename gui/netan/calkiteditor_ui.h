#pragma once
// The calibration-kit editor ("Edit VNA calibration parameters"): a grid
// window over the kit table, so every edit runs the table's events and the
// kit in use follows the grid's row; its Export, Import and Delete all
// buttons. Built once; the VNA calibration page's button shows it.
#include <QObject>

class CalKit;
class QWidget;
class TFedbgrid;

class CalKitEditorUi : public QObject {
  Q_OBJECT
 public:
  CalKitEditorUi(QWidget* window, CalKit& kit);
  ~CalKitEditorUi() override;

  TFedbgrid* calKitEditor = nullptr;
  void buildVNACalKitEditor();
  // Shown, not modal.
  void showEditor();
  // Power-off closes it before the kit is saved.
  void closeEditor();

  void exportVNACalParamsDialog();
  void importVNACalParamsDialog();
  void deleteAllVNACalParams();

 private:
  QWidget* window_;
  CalKit& kit_;
};
