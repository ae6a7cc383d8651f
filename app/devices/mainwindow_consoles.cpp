// The terminals live in ConsoleTerminals; the window gives them the
// instrument's console ports and its own menu items.
#include "app/devices/mainwindow_consoles.h"

#include <QAction>
#include <QMenu>

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "base/levellog.h"
#include "gui/devices/consoleterminals_ui.h"
#include "gui/widgets/namedwidgets.h"

void createConsoleTerminals(TfMIRAVOLT& w) {
  if (!w.instrument || w.findChild<ConsoleTerminals*>("consoleTerminals", Qt::FindDirectChildrenOnly)) return;
  PlutoConsoles& consoles = w.instrument->consoles;
  consoles.logPath = mainLevelLog().logFilePath();
  auto* t = new ConsoleTerminals(&w, consoles, w.power.lister, w.settings, w.runningUnderWine);
  t->cpuSlow = &w.power.fCPUSlow;
  // The View menu is in the pop-up menu too; the tools bar's "Open
  // terminal" button triggers the item by its name.
  QAction* gpib = namedAction(w.View1, "OpenGPIBTerminal1", "Open GPIB Terminal");
  QObject::connect(gpib, &QAction::triggered, t, [t] { t->OpenGPIBTerminal1Click(); });
  QAction* terminal = namedAction(w.Tools1, "openterminal1", "Open Terminal");
  QObject::connect(terminal, &QAction::triggered, t, [t] { t->openterminal1Click(); });
}

void destroyConsoleTerminals(TfMIRAVOLT& w) {
  delete w.findChild<ConsoleTerminals*>("consoleTerminals", Qt::FindDirectChildrenOnly);
}
