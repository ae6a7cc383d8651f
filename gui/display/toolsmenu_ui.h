#pragma once
// The tools toolbar: fifteen buttons SpeedButton1..SpeedButton15 on the
// floating tool window and their mirrors on the main window's toolbar panel
// PToolbar, in two pages (display/toolsmenu.h holds the rules). A button
// runs the menu item of its page entry; the page button turns the page.
#include <QObject>
#include <array>
#include <functional>

#include "display/toolsmenu.h"

class QWidget;
class SpeedButton;

class ToolsMenuUi : public QObject {
 public:
  // window: where the menu items are found by name; floating: the floating
  // tool window (null while it does not exist); panel: PToolbar.
  ToolsMenuUi(QWidget* window, std::function<QWidget*()> floating, QWidget* panel);

  // What the enabling reads of the devices, asked at every update.
  std::function<toolsmenu::Devices()> devices;

  void showToolsMenuPage(int page);
  void toolsMenuNextPage();
  void updateToolsMenuEnabling(int page, bool enable, bool restore, bool lock);
  void mirrorToolsMenuToToolbar();
  void mirrorToolsMenuEnabling();
  // The docking rule after the main window moved or changed size.
  void dock();

  int toolsMenuPage = 0;
  // The zoom gesture in progress over the scope.
  toolsmenu::PinchZoom pinch;
  // 1 while the window is built and from its close on.
  bool* dockingOff = nullptr;
  std::array<SpeedButton*, toolsmenu::kButtons> floatingButtons{};
  std::array<SpeedButton*, toolsmenu::kButtons> panelButtons{};

 private:
  void build();
  void run(int index);
  QWidget* window_;
  std::function<QWidget*()> floating_;
  QWidget* panel_;
  QWidget* builtOn_ = nullptr;
  toolsmenu::Enabling enabling_;
};
