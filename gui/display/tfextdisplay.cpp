/*
 * Builds a tool window that stays on top, with a menu bar, a waterfall display and a tool panel,
 * and routes its actions. Hold, zoom and copy act on the display directly, while showing, closing,
 * wheel steps and the auto-hide choice are passed to callbacks, which may be empty. The
 * constructor leaves toolRow empty for a subclass to fill, so the width the panel needs is worked
 * out later, when the window is shown or auto-hide changes. Closing by the user and by the program
 * share one path and differ only in the flag programClose_.
 */
#include "gui/display/tfextdisplay.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/waterfall.h"

// timeAxisItems decides whether the two time zoom actions exist; without it their pointers stay
// null, so users of them must check.
TFExtDisplay::TFExtDisplay(const char* objectName, const QString& caption, const QString& displayName,
                           bool timeAxisItems, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(objectName);
  setWindowTitle(caption);
  setMinimumSize(kMinWidth, kMinHeight);
  resize(722, 440);
  setAutoFillBackground(true);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  // As the layout's menu bar it sits above the layout's items, and the display gains its height
  // when it is hidden.
  outer->setMenuBar(MainMenu1);
  File1 = MainMenu1->addMenu("File");
  Save1 = namedAction(File1, "Save1", "Save");
  Print1 = namedAction(File1, "Print1", "Print");
  Close1 = namedAction(File1, "Close1", "Close");
  Edit1 = MainMenu1->addMenu("Edit");
  Copy1 = namedAction(Edit1, "Copy1", "Copy");
  View1 = MainMenu1->addMenu("View");
  Axisfrequencyzoomin1 = namedAction(View1, "Axisfrequencyzoomin1", "Axis frequency zoom in");
  Axisfrequencyzoomout1 = namedAction(View1, "Axisfrequencyzoomout1", "Axis frequency zoom out");
  if (timeAxisItems) {
    Axistimezoomin1 = namedAction(View1, "Axistimezoomin1", "Axis time zoom in");
    Axistimezoomout1 = namedAction(View1, "Axistimezoomout1", "Axis time zoom out");
  }

  display = new Waterfall(this);
  display->setObjectName(displayName);
  outer->addWidget(display, 1);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  // Makes a right click on the panel emit the signal that opens PopupMenu1 below.
  Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* panelRow = new QHBoxLayout(Panel1);
  panelRow->setContentsMargins(4, 2, 4, 2);
  toolRow = new QWidget(Panel1);
  panelRow->addWidget(toolRow, 1);
  auto* fixed = new QGridLayout();
  LWFExtResAdapt = namedLabel(Panel1, "LWFExtResAdapt", "Res Adapt");
  SBWFResAdapt = new SpeedButton(Panel1, "SBWFResAdapt");
  SBWFResAdapt->setText("RA");
  SBWFResAdapt->setToolTip("Resolution adapter");
  SBWFHoldExt = new SpeedButton(Panel1, "SBWFHoldExt");
  SBWFHoldExt->setText("Hold");
  LZReset = namedLabel(Panel1, "LZReset", "ZReset");
  BReset = new QPushButton("R", Panel1);
  BReset->setObjectName("BReset");
  BReset->setToolTip("Zoom reset");
  fixed->addWidget(LWFExtResAdapt, 0, 0);
  fixed->addWidget(SBWFResAdapt, 1, 0);
  fixed->addWidget(SBWFHoldExt, 1, 1);
  fixed->addWidget(LZReset, 0, 2);
  fixed->addWidget(BReset, 1, 2);
  panelRow->addLayout(fixed);
  outer->addWidget(Panel1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  Menuandtoolpanelautohide1 = namedAction(PopupMenu1, "Menuandtoolpanelautohide1", "Menu and tool panel auto hide", true);
  connect(Panel1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(Panel1->mapToGlobal(p)); });
  // triggered comes from the user's choice and not from setChecked, so applyAutoHide called by the
  // program neither loops back here nor reports a change.
  connect(Menuandtoolpanelautohide1, &QAction::triggered, this, [this](bool on) {
    applyAutoHide(on);
    if (onAutoHideChanged) onAutoHideChanged();
  });

  connect(SBWFHoldExt, &QAbstractButton::clicked, this, [this] { SBWFHoldExtClick(); });
  connect(BReset, &QPushButton::clicked, this, [this] { BResetClick(); });
  connect(Copy1, &QAction::triggered, this, [this] { display->copyToClipboard(); });
  connect(Close1, &QAction::triggered, this, [this] { close(); });
  connect(Axisfrequencyzoomin1, &QAction::triggered, this, [this] { display->zoomFrequencyBy(0.9); });
  connect(Axisfrequencyzoomout1, &QAction::triggered, this, [this] { display->zoomFrequencyBy(1.1); });
  if (timeAxisItems) {
    connect(Axistimezoomin1, &QAction::triggered, this, [this] { display->zoomHistoryBy(0.9); });
    connect(Axistimezoomout1, &QAction::triggered, this, [this] { display->zoomHistoryBy(1.1); });
  }
  // The y passed on is relative to the display, which is what the edge test in displayMouseMove
  // expects.
  display->onMouseMove = [this](QMouseEvent* e) { displayMouseMove(e->position().toPoint().y()); };
}

// Takes the state from the button, so a program that changes the button itself has to call this to
// bring the display in line.
void TFExtDisplay::SBWFHoldExtClick() { display->setHold(SBWFHoldExt->down()); }

void TFExtDisplay::BResetClick() { display->unzoomFrequency(); }

// Sets tick, menu bar and tool panel together. The width check comes last because it depends on
// whether Panel1 is hidden.
void TFExtDisplay::applyAutoHide(bool on) {
  Menuandtoolpanelautohide1->setChecked(on);
  MainMenu1->setVisible(!on);
  Panel1->setVisible(!on);
  keepToolPanelWhole();
}

// A panel that needs 760 pixels raises the minimum to 760 and widens a 722 wide window to it; one
// that needs 600 leaves the minimum at kMinWidth, 710. Hiding the panel lowers the minimum again
// but does not shrink the window.
void TFExtDisplay::keepToolPanelWhole() {
  // isHidden tells whether the panel itself was hidden, so the answer is right even before the
  // window is on screen, when isVisible would be false.
  const int panel = Panel1->isHidden() ? 0 : Panel1->minimumSizeHint().width();
  const int least = std::max(kMinWidth, panel);
  if (minimumWidth() != least) setMinimumWidth(least);
  if (width() < least) resize(least, height());
}

bool TFExtDisplay::autoHide() const { return Menuandtoolpanelautohide1->isChecked(); }

// Without auto-hide it leaves menu and panel alone. Visibility is set only when it differs, which
// spares a new layout on every mouse move.
void TFExtDisplay::displayMouseMove(int y) {
  if (!autoHide()) return;
  const bool top = y < 4;
  const bool bottom = y > display->height() - 4;
  if (MainMenu1->isVisible() != top) MainMenu1->setVisible(top);
  if (Panel1->isVisible() != bottom) Panel1->setVisible(bottom);
}

// By now the subclass has filled toolRow, so the panel's size hint is complete, which it could not
// be in the constructor.
void TFExtDisplay::showEvent(QShowEvent* e) {
  keepToolPanelWhole();
  QWidget::showEvent(e);
  if (onShown) onShown();
}

// onClosed runs for both kinds of closing and before the base class handles the event;
// onUserClosed follows at the end, and only when closeByProgram is not at work.
void TFExtDisplay::closeEvent(QCloseEvent* e) {
  if (onClosed) onClosed();
  QWidget::closeEvent(e);
  if (!programClose_ && onUserClosed) onUserClosed();
}

// close delivers its event before it returns, so the flag covers exactly this one closing and can
// be cleared straight after.
void TFExtDisplay::closeByProgram() {
  programClose_ = true;
  close();
  programClose_ = false;
}

// Only the direction counts: deltas of 120 and 240 both give one step of 1. A purely horizontal
// wheel has dy 0 and gives none, yet is accepted too, so it does not travel on to a parent.
void TFExtDisplay::wheelEvent(QWheelEvent* e) {
  const int dy = e->angleDelta().y();
  if (dy != 0 && onWheel) onWheel(dy > 0 ? 1 : -1);
  e->accept();
}

// Calls the subclass's adaptFonts after the base class, on every change of size and with the first
// one when the window appears.
void TFExtDisplay::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  adaptFonts();
}

// A null hint leaves the knob without a tool tip.
Knob* TFExtDisplay::toolKnob(QWidget* parent, const char* name, const char* hint) {
  auto* k = new Knob(parent, name);
  k->setFixedSize(40, 40);
  if (hint) k->setToolTip(hint);
  return k;
}

SpeedButton* TFExtDisplay::toolButton(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* b = new SpeedButton(parent, name);
  b->setText(text);
  if (hint) b->setToolTip(hint);
  return b;
}

// Each knob takes two grid columns, so the next one belongs at col + 2.
void TFExtDisplay::placeKnob(QGridLayout* g, int col, QLabel* caption, Knob* knob, QLabel* value) {
  // The caption reaches over the value's column: a long one stays whole
  // without widening the knob's.
  g->addWidget(caption, 0, col, 1, 2);
  g->addWidget(knob, 1, col);
  g->addWidget(value, 1, col + 1);
}
