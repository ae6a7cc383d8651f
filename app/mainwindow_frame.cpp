// Frame services of the main window: the menu bar and the tool panel with
// the window heights that go with them, the trace window, the Wine check.
#include <QMenu>
#include <QMenuBar>

#include "settings/framesvc.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_toolsmenu.h"
#include "gui/display/toolsmenu_ui.h"
#include "app/tfsmenu.h"
#include "app/tftrace.h"
#include "gui/widgets/speedbutton.h"

namespace {
// Keeps the window's height in step with the menu bar and the tool panel. The bare minimum is 682;
// the menu bar adds 20 and the docked panel 54, giving 702, 736 or, with both, 756. The methods
// below write these sums to minFormHeight as plain numbers, so a change to either constant must be
// carried into them.
constexpr int kMenuBarHeight = 20;
constexpr int kToolbarHeight = 54;
}  // namespace

bool TfMIRAVOLT::isRunningUnderWine() { return runningUnderWineLoader(); }

std::array<QMenu*, 9> TfMIRAVOLT::mainMenuItems() const {
  return {File1, Edit1, View1, Settings2, Tools1, Computation1, Scan1, Run1, Help1};
}

// Applies MainMenuEnabled rather than flipping it, so the setting has to be changed before the
// call.
void TfMIRAVOLT::toggleMenuBar() {
  const bool toolbarIn = PToolbar && !PToolbar->isHidden();
  if (!settings.frame().MainMenuEnabled) {
    minFormHeight = toolbarIn ? 736 : 682;
    setContextMenuPolicy(Qt::CustomContextMenu);  // the pop-up menu opens on right-click
    for (QMenu* m : mainMenuItems()) m->menuAction()->setVisible(false);
    menuBar()->setVisible(false);
  } else {
    setContextMenuPolicy(Qt::NoContextMenu);
    for (QMenu* m : mainMenuItems()) m->menuAction()->setVisible(true);
    menuBar()->setVisible(true);
    if (!isMaximized()) resize(width(), height() + kMenuBarHeight);
    minFormHeight = toolbarIn ? 756 : 702;
  }
}

void TfMIRAVOLT::showToolbar() {
  if (ToolsMenuUi* menu = toolsParts->toolsMenu.get()) menu->showToolsMenuPage(menu->toolsMenuPage);
  if (settings.frame().toolbarType == 0) {
    // The window grows before its minimum rises, and hideToolbar lowers the minimum before
    // shrinking. Without the menu bar that is 682 + 54 = 736, and 736 - 54 = 682 on the way back.
    if (!isMaximized()) resize(width(), height() + kToolbarHeight);
    minFormHeight = settings.frame().MainMenuEnabled ? 756 : 736;
    PToolbar->show();
  } else if (settings.frame().toolbarType == 1) {
    PToolbar->hide();
    if (FSMenu) {
      const QRect g = frameGeometry();
      // QRect::bottom() is the last row inside the frame, so one more is the first row below it.
      FSMenu->move(g.left(), g.bottom() + 1);
      FSMenu->onClose = [this] { SBToolbar->setDownState(false); };
      FSMenu->show();
    }
  }
}

void TfMIRAVOLT::hideToolbar() {
  SBToolbar->setDownState(false);
  minFormHeight = settings.frame().MainMenuEnabled ? 702 : 682;
  if (settings.frame().toolbarType == 0) {
    // The isHidden() test keeps a repeated call from taking off the 54 twice.
    if (!isMaximized() && !PToolbar->isHidden()) resize(width(), height() - kToolbarHeight);
    PToolbar->hide();
  } else if (settings.frame().toolbarType == 1) {
    if (FSMenu && FSMenu->isVisible()) FSMenu->close();
  }
}

void TfMIRAVOLT::showTraceWindow() {
  if (FTrace && !FTrace->isVisible()) FTrace->show();
}
