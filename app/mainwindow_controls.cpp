// The frame's controls: the menu bar with its twin pop-up menu, the tool
// panel, the right-hand panel and the scope area with the main log behind it.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyle>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "app/producttexts.h"
#include "display/mainscope_ui.h"
#include "platform/prompt.h"
#include "platform/widgets/speedbutton.h"
#include "ui/tfabout.h"
#include "ui/tfcred.h"
#include "platform/widgets/namedwidgets.h"

namespace {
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
  PToolbar->setFixedHeight(54);
  PToolbar->hide();
  outer->addWidget(PToolbar);

  auto* body = new QWidget(central);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  scopeArea = new QStackedWidget(body);
  scopeArea->setObjectName("scopeArea");
  scopePage = new QWidget(scopeArea);
  scopePage->setObjectName("scopePage");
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
  Log1->viewport()->installEventFilter(this);
  scopeArea->addWidget(scopePage);
  scopeArea->addWidget(Log1);
  row->addWidget(scopeArea, 1);

  // The right-hand panel scrolls when its instrument panels are taller than
  // the window, instead of squeezing their controls on top of each other.
  auto* panel3Scroll = new QScrollArea(body);
  panel3Scroll->setObjectName("Panel3Scroll");
  panel3Scroll->setFrameShape(QFrame::NoFrame);
  panel3Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  panel3Scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  panel3Scroll->setWidgetResizable(true);
  Panel3 = new QWidget(panel3Scroll);
  Panel3->setObjectName("Panel3");
  Panel3->setFixedWidth(250);
  auto* side = new QVBoxLayout(Panel3);
  SBToolbar = new SpeedButton(Panel3, "SBToolbar");
  SBToolbar->setText("Toolbar");
  SBToolbar->setToolTip("Show or hide the tool panel");
  SBITool = new SpeedButton(Panel3, "SBITool");
  SBITool->setText("Tools");
  side->addWidget(SBToolbar);
  side->addWidget(SBITool);
  side->addStretch(1);
  panel3Scroll->setWidget(Panel3);
  panel3Scroll->setFixedWidth(250 + panel3Scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  row->addWidget(panel3Scroll);
  outer->addWidget(body, 1);
  setCentralWidget(central);

  connect(SBToolbar, &QAbstractButton::clicked, this, [this] {
    if (SBToolbar->down())
      showToolbar();
    else
      hideToolbar();
  });
  buildMenus();
}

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
  connect(Exit1, &QAction::triggered, this, &QWidget::close);
  TraceWindow1 = namedAction(View1, "TraceWindow1", "&Trace window");
  connect(TraceWindow1, &QAction::triggered, this, [this] { showTraceWindow(); });
  ReturntoScope1 = namedAction(View1, "ReturntoScope1", "Return to Scope");
  connect(ReturntoScope1, &QAction::triggered, this, [this] { returnToScope(); });
  About1 = namedAction(Help1, "About1", "&About");
  connect(About1, &QAction::triggered, this, [] {
    if (FAbout) FAbout->show();
  });
  Credits1 = namedAction(Help1, "Credits1", "&Credits");
  connect(Credits1, &QAction::triggered, this, [] {
    if (FCred) FCred->show();
  });
  Usage1 = namedAction(Help1, "Usage1", "&Usage");
  connect(Usage1, &QAction::triggered, this,
          [] { prompt(promptCaption::Product, product::usageText(), PromptIcon::Information, PromptButtons::Ok); });

  // The pop-up menu shares the same actions (one action per item and its twin).
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  for (QMenu* m : mainMenuItems()) PopupMenu1->addMenu(m);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });
}

void TfMIRAVOLT::returnToScope() {
  scopeArea->setCurrentWidget(scopePage);
  scopeHiddenForLog = false;
}

bool TfMIRAVOLT::eventFilter(QObject* o, QEvent* e) {
  if (Log1 && o == Log1->viewport() && e->type() == QEvent::MouseButtonDblClick) {
    returnToScope();
    return true;
  }
  return QMainWindow::eventFilter(o, e);
}
