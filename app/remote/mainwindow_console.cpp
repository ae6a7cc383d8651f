// The instrument's console interprets the lines; the window lends it the
// "Command Line" terminal and the external scope, opens the terminal from
// its two "Command Line" items, and passes it the log lines to echo.
#include "app/remote/mainwindow_console.h"

#include <QAction>
#include <QMenu>

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_waterfall.h"
#include "engine/powercontrol.h"
#include "gui/display/extscopefeed_ui.h"
#include "gui/display/tfextscope.h"
#include "gui/display/waterfall_ui.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/terminalview.h"
#include "gui/remote/tfcmdline.h"

namespace {

constexpr const char* kObjectName = "commandConsole";

// The external scope window as the console drives it.
class ExtScopeTarget : public ConsoleScope {
 public:
  explicit ExtScopeTarget(TfMIRAVOLT& w) : w_(w) {}
  void setScopeUse(int use) override {
    if (FExtScope) FExtScope->scopeUse = use;
  }
  void closeWindow() override {
    if (FExtScope) FExtScope->close();
  }
  void showExtScope() override {
    if (FExtScope && w_.waterfallParts->waterfallPanel) w_.waterfallParts->waterfallPanel->showExtScope(*FExtScope);
  }
  void clearChannel(int k) override {
    if (Scope* s = scope(k)) s->clearChannel(k);
  }
  void nameChannel(int k, const std::string& name) override {
    if (Scope* s = scope(k)) s->channel(k).name = QString::fromStdString(name);
  }
  void setTriggerSource(int source) override { w_.waterfallParts->extScopeFeed->triggerSource = source; }

 private:
  Scope* scope(int k) {
    if (!FExtScope || !FExtScope->display) return nullptr;
    Scope* s = FExtScope->display;
    while (s->channelCount() <= k) s->addChannel();
    return s;
  }
  TfMIRAVOLT& w_;
};

class ConsoleWindowPart : public QObject {
 public:
  explicit ConsoleWindowPart(TfMIRAVOLT& w) : QObject(&w), w_(w), console_(w.instrument->console), scope_(w) {
    setObjectName(kObjectName);
    lend();
    // "Command Line" in the main menu's Tools (follows the power) and in the
    // pop-up's Tools (always enabled). The pop-up shares the main menu's
    // Tools menu: the item of the menu it opens from is the one shown. Both
    // are hidden items, shown only with the hidden-menu start-up switch.
    CommandLine2 = namedAction(w.Tools1, "CommandLine2", "Command Line");
    CommandLine2->setEnabled(false);
    CommandLine1 = namedAction(w.Tools1, "CommandLine1", "Command Line");
    for (QAction* a : {CommandLine1, CommandLine2}) {
      a->setShortcut(QKeySequence("Ctrl+Alt+C"));
      a->setVisible(false);
      connect(a, &QAction::triggered, this, [this] { CommandLine1Click(); });
    }
    if (w.showHiddenMenus) {
      CommandLine2->setVisible(true);
      connect(w.PopupMenu1, &QMenu::aboutToShow, this, [this] { fromPopup_ = true; });
      connect(w.PopupMenu1, &QMenu::aboutToHide, this, [this] { fromPopup_ = false; });
      connect(w.Tools1, &QMenu::aboutToShow, this, [this] {
        CommandLine1->setVisible(fromPopup_);
        CommandLine2->setVisible(!fromPopup_);
      });
    }
    subs_ += w.power.poweredOn.subscribe([this](const PowerOnInfo&) { CommandLine2->setEnabled(true); });
    subs_ += w.power.poweredOff.subscribe([this](const PowerOffInfo&) { CommandLine2->setEnabled(false); });
  }
  ~ConsoleWindowPart() override {
    console_.terminal = nullptr;
    console_.scope = nullptr;
  }

  // The parts of the window the console reaches (the terminal is built late).
  void lend() {
    console_.terminal = FCMDLine;
    console_.scope = &scope_;
  }

  void CommandLine1Click() {
    if (!FCMDLine) return;
    lend();
    FCMDLine->OnKeyPress = [this](char key) { console_.onConsoleKeyPress(key); };
    FCMDLine->show();
    FCMDLine->raise();
    FCMDLine->EmulVT1->setFocus();
  }

  QAction* CommandLine1 = nullptr;
  QAction* CommandLine2 = nullptr;

 private:
  TfMIRAVOLT& w_;
  Console& console_;
  bool fromPopup_ = false;  // the Tools menu opens inside the pop-up
  ExtScopeTarget scope_;
  Subscriptions subs_;
};

}  // namespace

void createConsole(TfMIRAVOLT& w) {
  if (!w.instrument || w.findChild<QObject*>(kObjectName, Qt::FindDirectChildrenOnly)) return;
  new ConsoleWindowPart(w);
}

void destroyConsole(TfMIRAVOLT& w) { delete w.findChild<QObject*>(kObjectName, Qt::FindDirectChildrenOnly); }
