// The frame's controls: the menu bar with its twin pop-up menu, the tool
// panel, the right-hand panel with its splitter and the scope area with the main log behind it.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyle>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "app/devices/mainwindow_menus.h"
#include "settings/producttexts.h"
#include "gui/display/mainscope_ui.h"
#include "gui/display/sidepanel_ui.h"
#include "platform/prompt.h"
#include "gui/widgets/speedbutton.h"
#include "gui/forms/tfabout.h"
#include "gui/forms/tfcred.h"
#include "gui/widgets/namedwidgets.h"

namespace {
// Builds the main window's widget tree and wires its menus. buildControls puts a hidden tool panel
// above a body that holds the display area and the right-hand panel, then calls buildMenus, which
// fills the menu bar and hangs the same nine menus in a pop-up. The display area switches between
// the scope, the log and a powered-off note; returnToScope and showLogOnError change the page
// together with scopeHiddenForLog. Several menu handlers go through `menus`, which they read when
// an item fires, so that object must exist by then but not yet while the menus are built.
QMenu* addMenu(QMenuBar* bar, const QString& name, const QString& title) {
  QMenu* m = bar->addMenu(title);
  m->setObjectName(name);
  return m;
}

}  // namespace

void TfMIRAVOLT::buildControls() {
  auto* central = new QWidget(this);
  central->setObjectName("PanelMain");
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  PToolbar = new QWidget(central);
  PToolbar->setObjectName("PToolbar");
  // Must equal kToolbarHeight in mainwindow_frame.cpp, the amount by which the window grows and
  // shrinks with this panel.
  PToolbar->setFixedHeight(54);
  // The explicit hide keeps the panel out at the window's first showing and makes isHidden() true,
  // which toggleMenuBar and hideToolbar test before they count its height.
  PToolbar->hide();
  outer->addWidget(PToolbar);

  auto* body = new QWidget(central);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  scopeArea = new QStackedWidget(body);
  scopeArea->setObjectName("scopeArea");
  scopePage = new QWidget(scopeArea);
  scopePage->setObjectName("scopePage");
  // A plain child widget does not fill its own background, so without this the black Window colour
  // set below would not be painted.
  scopePage->setAutoFillBackground(true);
  QPalette pal = scopePage->palette();
  pal.setColor(QPalette::Window, Qt::black);
  scopePage->setPalette(pal);
  {
    auto* scopeLayout = new QVBoxLayout(scopePage);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    // The embedded waterfall sits under the scope in the same splitter.
    Splitter1 = new QSplitter(Qt::Vertical, scopePage);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    SLScope1 = new Scope(Splitter1);
    SLScope1->setObjectName("SLScope1");
    mainscope::setupMainScope(*SLScope1);
    Splitter1->addWidget(SLScope1);
    scopeLayout->addWidget(Splitter1);
  }
  Log1 = new QPlainTextEdit(scopeArea);
  Log1->setObjectName("Log1");
  Log1->setReadOnly(true);
  Log1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A scroll area gets its mouse events through the viewport, so the filter is installed there and
  // eventFilter compares against the viewport, not against Log1.
  Log1->viewport()->installEventFilter(this);
  blankPage = new QWidget(scopeArea);
  blankPage->setObjectName("blankPage");
  {
    // What a powered-off window shows in the scope's place: why it is empty.
    auto* lay = new QVBoxLayout(blankPage);
    auto* note = new QLabel("The devices are off. Press \"Power\" to switch them on and start measuring.", blankPage);
    note->setObjectName("LPoweredOff");
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    lay->addWidget(note);
  }
  // The first page added becomes the current one, so the window starts on the scope. Later
  // switches go by widget pointer, not by index.
  scopeArea->addWidget(scopePage);
  scopeArea->addWidget(Log1);
  scopeArea->addWidget(blankPage);
  // The right-hand panel beside the display, behind the splitter that slides it.
  sidePanel = std::make_unique<SidePanelUi>(body, scopeArea, settings);
  Panel3 = sidePanel->Panel3;
  // The cast gives null for any other layout type, so Panel3 has to keep a vertical box layout for
  // the buttons added here.
  auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout());
  SBToolbar = new SpeedButton(Panel3, "SBToolbar");
  SBToolbar->setText("Toolbar");
  SBToolbar->setToolTip("Show or hide the tool panel");
  SBITool = new SpeedButton(Panel3, "SBITool");
  SBITool->setText("Tools");
  side->addWidget(SBToolbar);
  side->addWidget(SBITool);
  side->addStretch(1);
  row->addWidget(sidePanel->Splitter2, 1);
  outer->addWidget(body, 1);
  setCentralWidget(central);

  // The button's down state picks the action. hideToolbar lifts the button itself as well, so
  // hiding the panel from elsewhere leaves the two in step.
  connect(SBToolbar, &QAbstractButton::clicked, this, [this] {
    if (SBToolbar->down())
      showToolbar();
    else
      hideToolbar();
  });
  buildMenus();
}

// The nine pointers must be set before mainMenuItems is called, since it merely copies them. The
// mnemonics F, E, V, S, T, C, A, R and ? are all different, so a letter leads straight to one
// menu. A further menu needs a free letter and a place in mainMenuItems, or the pop-up and
// toggleMenuBar would miss it.
void TfMIRAVOLT::buildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
  File1 = addMenu(bar, "File1", "&File");
  Edit1 = addMenu(bar, "Edit1", "&Edit");
  View1 = addMenu(bar, "View1", "&View");
  Settings2 = addMenu(bar, "Settings2", "&Settings");
  Tools1 = addMenu(bar, "Tools1", "&Tools");
  Computation1 = addMenu(bar, "Computation1", "&Computation");
  Scan1 = addMenu(bar, "Scan1", "Sc&an");
  Run1 = addMenu(bar, "Run1", "&Run");
  Help1 = addMenu(bar, "Help1", "&?");

  Exit1 = namedAction(File1, "Exit1", "E&xit");
  // Goes through the window's close(), so closeEvent runs just as it does for the title bar's
  // button.
  connect(Exit1, &QAction::triggered, this, &QWidget::close);
  TraceWindow1 = namedAction(View1, "TraceWindow1", "&Trace window");
  connect(TraceWindow1, &QAction::triggered, this, [this] { showTraceWindow(); });
  ReturntoScope1 = namedAction(View1, "ReturntoScope1", "Return to Scope");
  connect(ReturntoScope1, &QAction::triggered, this, [this] { ReturntoScope1Click(); });
  About1 = namedAction(Help1, "About1", "&About");
  connect(About1, &QAction::triggered, this, [this] { menus->About1Click(); });
  Credit1 = namedAction(Help1, "Credit1", "&Credits");
  connect(Credit1, &QAction::triggered, this, [this] { menus->Credit1Click(); });
  Usageinfo1 = namedAction(Help1, "Usageinfo1", "&Usage Agreement");
  connect(Usageinfo1, &QAction::triggered, this, [this] { menus->Usageinfo1Click(); });
  ChangeUnit1 = namedAction(View1, "ChangeUnit1", "Change Unit");
  connect(ChangeUnit1, &QAction::triggered, this, [this] { menus->ChangeUnit1Click(); });
  Savesettings1 = namedAction(Settings2, "Savesettings1", "Save settings to file");
  connect(Savesettings1, &QAction::triggered, this, [this] { menus->Savesettings1Click(); });
  Restoresettingsfromafile1 = namedAction(Settings2, "Restoresettingsfromafile1", "Restore settings from file");
  connect(Restoresettingsfromafile1, &QAction::triggered, this, [this] { menus->Restoresettingsfromafile1Click(); });
  Resettodefaults1 = namedAction(Settings2, "Resettodefaults1", "Reset to defaults");
  connect(Resettodefaults1, &QAction::triggered, this, [this] { menus->Resettodefaults1Click(); });

  // The pop-up menu shares the same actions (one action per item and its twin).
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // addMenu inserts the menu's own menuAction, so hiding or disabling that action affects the bar
  // and the pop-up alike.
  for (QMenu* m : mainMenuItems()) PopupMenu1->addMenu(m);
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { menus->PopupMenu1Popup(); });
  // Qt emits this signal only under the CustomContextMenu policy, which toggleMenuBar sets while
  // the menu bar is off. The point is in window coordinates, while popup() wants screen ones.
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });
}

// Undoes showLogOnError: page and flag change together, so scopeHiddenForLog does not stay set
// once the scope is back.
void TfMIRAVOLT::returnToScope() {
  scopeArea->setCurrentWidget(scopePage);
  scopeHiddenForLog = false;
}

// Returning true swallows the double click, so the memo does not also select the word under the
// mouse. Other events take the base class's path. Log1 is null until buildControls has made it,
// hence the test before viewport().
bool TfMIRAVOLT::eventFilter(QObject* o, QEvent* e) {
  if (Log1 && o == Log1->viewport() && e->type() == QEvent::MouseButtonDblClick) {
    Log1DblClick();
    return true;
  }
  return QMainWindow::eventFilter(o, e);
}
