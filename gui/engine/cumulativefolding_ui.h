#pragma once
// The cumulative-folding items of the menus and its two scope windows: the
// running session ("Cumulative Folding Scope", cfWindow) and a loaded file
// (cfLoadedWindow, with its "File" menu: "Merge", "Save as CSV"). The
// folding itself is CumulativeFolding's (engine/cumulativefolding.h).
#include <QObject>

#include "display/scopechannels.h"
#include "engine/cumulativefolding.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class Scope;
class TFExtScope;

class CumulativeFoldingUi : public QObject, public FoldingView {
  Q_OBJECT
 public:
  // Items go into menu (the main menu) and their twins into popup.
  CumulativeFoldingUi(QWidget* window, QMenu* menu, QMenu* popup);
  ~CumulativeFoldingUi() override;
  void attach(CumulativeFolding& folding);

  // FoldingView.
  void setFoldingChecked(bool on) override;
  void showSessionWindow() override;
  bool sessionWindowVisible() override;
  void setSessionTitle(const std::string& title) override;
  void setSessionTrace(std::span<const double> sums) override;
  void setupSessionAxis(int64_t startHz, int64_t stopHz) override;
  void showLoaded(const SACFHeader& h, std::span<const double> sums, const std::string& title) override;
  std::optional<std::string> chooseFile(bool load) override;

  // Both windows: colours of the main scope's scheme.
  void applyColoursCFScope(const scopechannels::ScopePalette& p, bool light);

  QAction* SAcumulativefolding = nullptr;
  QAction* SAcumulativefolding1 = nullptr;
  QAction* SACumulativefoldingdisplay = nullptr;
  QAction* CumulativeFoldingDisplay1 = nullptr;
  QAction* LoadCumulativeFoldingData1 = nullptr;
  QAction* LoadCumulativeFoldingData2 = nullptr;
  TFExtScope* cfWindow = nullptr;
  TFExtScope* cfLoadedWindow = nullptr;
  Scope* cfScope = nullptr;
  Scope* cfLoadedScope = nullptr;
  QMenu* loadedFileMenu = nullptr;
  QAction* Merge1 = nullptr;
  QAction* SaveasCSV1 = nullptr;

 private:
  void setupCFScope(Scope& s);
  static void setAxis(Scope& s, double dataMax, int64_t startHz, int64_t stopHz);

  QWidget* window_;
  CumulativeFolding* folding_ = nullptr;
};
