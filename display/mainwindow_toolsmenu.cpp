// The window's side of the tools toolbar (display/toolsmenu_ui.h): its
// enabling at power-on and power-off, the docking of the floating toolbar
// when the main window moves, a pinch over the scope stepping the zoom; and
// the legend button and the tool panels under the display.
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QGestureEvent>
#include <QInputDevice>
#include <QMoveEvent>
#include <QPinchGesture>
#include <QResizeEvent>
#include <algorithm>

#include "app/tfsmenu.h"
#include "app/mainwindow.h"
#include "display/scopegroup_ui.h"
#include "display/waterfallfeed.h"
#include "markers/markerbar_ui.h"
#include "display/toolsmenu_ui.h"
#include "display/waterfall_ui.h"
#include "platform/widgets/namedwidgets.h"
#include "platform/widgets/scope.h"
#include "platform/widgets/speedbutton.h"
#include "ui/tfmorsekp.h"

namespace {
constexpr int kGestureZoom = 3;
}

void TfMIRAVOLT::createToolsMenu() {
  toolsMenu = std::make_unique<ToolsMenuUi>(this, [] { return static_cast<QWidget*>(FSMenu); }, PToolbar);
  toolsMenu->dockingOff = &dockingFrozen;
  toolsMenu->devices = [this] {
    toolsmenu::Devices d;
    d.txExists = txDevice != nullptr;
    d.txConnected = d.txExists && txDevice->isConnected();
    d.txCanTX = d.txExists && txDevice->canTX();
    d.txCategory = d.txExists ? txDevice->getDeviceCategory() : -1;
    d.rxSACapable = ::isSACapableRXDevice(rxDevice);
    return d;
  };
  powerSubs += power.poweredOn.subscribe(
      [this](const PowerOnInfo&) { toolsMenu->updateToolsMenuEnabling(toolsMenu->toolsMenuPage, true, false, false); });
  powerSubs += power.poweredOff.subscribe(
      [this](const PowerOffInfo&) { toolsMenu->updateToolsMenuEnabling(toolsMenu->toolsMenuPage, false, false, false); });
  toolsMenu->updateToolsMenuEnabling(toolsMenu->toolsMenuPage, false, false, false);

  auto* cw = namedAction(Tools1, "CWKeyer1", "CW K Panel");
  connect(cw, &QAction::triggered, this, [this] { CWKeyer1Click(); });

  // A machine without a touch screen sends no gestures.
  for (const QInputDevice* d : QInputDevice::devices())
    if (d->type() == QInputDevice::DeviceType::TouchScreen) gestureSupported = true;
  if (GestureEnabled && gestureSupported) grabGesture(Qt::PinchGesture);
}


void TfMIRAVOLT::CWKeyer1Click() {
  if (FMorseKP) FMorseKP->show();
}

bool TfMIRAVOLT::handleGesture(int gestureId, int flags, const QPoint& screenPos, uint64_t distance) {
  if (!GestureEnabled) return false;
  if (gestureId == kGestureZoom) {
    const QPoint p = mapFromGlobal(screenPos);
    const QRect scope(SLScope1->mapTo(this, QPoint(0, 0)), SLScope1->size());
    const bool inside = p.x() >= scope.left() && p.x() <= scope.left() + scope.width() && p.y() >= scope.top() &&
                        p.y() <= scope.top() + scope.height();
    if (const int step = toolsMenu->pinch.zoom(flags, inside, distance); step != 0) {
      scopeGroup->zoomAxis = 0;
      stepKnob(scopeGroup->mKnobYZoom, step);
    }
    return true;
  }
  // Pan, rotate, two-finger tap, press and tap: taken, nothing done.
  return gestureId >= 4 && gestureId <= 7;
}

bool TfMIRAVOLT::event(QEvent* e) {
  if (e->type() == QEvent::Gesture) {
    auto* ge = static_cast<QGestureEvent*>(e);
    if (auto* g = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture))) {
      int flags = 0;
      if (g->state() == Qt::GestureStarted) flags = toolsmenu::PinchZoom::Begin;
      if (g->state() == Qt::GestureFinished || g->state() == Qt::GestureCanceled) flags = toolsmenu::PinchZoom::End;
      // The spread of the fingers, in thousandths of the starting one.
      const auto distance = static_cast<uint64_t>(std::max(0.0, g->totalScaleFactor()) * 1000.0);
      if (handleGesture(kGestureZoom, flags, g->hotSpot().toPoint(), distance)) {
        ge->accept(g);
        return true;
      }
    }
  }
  return QMainWindow::event(e);
}

void TfMIRAVOLT::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  if (toolsMenu) toolsMenu->dock();
}

void TfMIRAVOLT::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (toolsMenu) toolsMenu->dock();
}

void TfMIRAVOLT::createToolPanels() {
  auto* display = qobject_cast<QVBoxLayout*>(scopePage->layout());
  // Under the display, lowest first: PTools, then PTools2 above it.
  PTools2 = new QWidget(scopePage);
  PTools2->setObjectName("PTools2");
  PTools = new QWidget(scopePage);
  PTools->setObjectName("PTools");
  for (QWidget* p : {PTools2, PTools}) {
    // The display is black; the tool panels keep the panels' colours.
    p->setAutoFillBackground(true);
    // Every colour group: a disabled control must look disabled here too.
    const QPalette app = QApplication::palette();
    QPalette pal = p->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      for (QPalette::ColorRole r : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText,
                                    QPalette::Base, QPalette::Text})
        pal.setColor(g, r, app.color(g, r));
    p->setPalette(pal);
    auto* row = new QHBoxLayout(p);
    row->setContentsMargins(4, 2, 4, 2);
    // A narrow window cuts the tool panels on the right: their row of groups
    // must not widen the display and squeeze the right-hand panel.
    p->setSizePolicy(QSizePolicy::Ignored, p->sizePolicy().verticalPolicy());
    p->hide();
    display->addWidget(p);
  }
  // The display's own tools sit under it: the scope's hold, grid, zoom and
  // legend, the marker bar and the waterfall's controls. The right-hand
  // panel keeps the instrument panels.
  auto* row = qobject_cast<QHBoxLayout*>(PTools->layout());
  for (QWidget* g : {scopeGroup->GBScopeDisplay, markerBar->GBMarkers, waterfallPanel->GBWaterfall}) {
    if (QLayout* from = Panel3->layout()) from->removeWidget(g);
    g->setParent(PTools);
    row->addWidget(g, 0, Qt::AlignTop);
  }
  row->addStretch(1);
  Label27 = namedLabel(PTools, "Label27", "<a href=\"close\" style=\"color:#404040\">X</a>");
  Label27->setToolTip("Close the tools panel");
  row->addWidget(Label27, 0, Qt::AlignTop | Qt::AlignRight);
  connect(Label27, &QLabel::linkActivated, this, [this] { Label27Click(); });
  SBITool->setToolTip("Open tools panel ");
  SBITool->setGroupIndex(30);
  SBITool->setAllowAllUp(true);
  connect(SBITool, &QAbstractButton::clicked, this, [this] { SBIToolClick(); });
  scopeGroup->onLegendClick = [this] { SBLegendClick(); };
}

void TfMIRAVOLT::SBLegendClick() {
  scopeGroup->SBLegendClick();
  waterfallFeed->scheduleWaterfallReinit();
}

void TfMIRAVOLT::setToolPanelVisible(bool visible, int kind) {
  // The panels' own state: while the log holds the display's place the page
  // under them is hidden, and a panel shown now must appear with the scope.
  const bool was1 = !PTools->isHidden(), was2 = !PTools2->isHidden();
  PTools->setVisible(kind == 1 ? visible : was1);
  // The second panel has nothing of its own yet: an empty strip stays away.
  PTools2->setVisible((kind == 2 ? visible : was2) && PTools2->layout()->count() > 0);
}

void TfMIRAVOLT::SBIToolClick() {
  const bool down = SBITool->down();
  setToolPanelVisible(down, 1);
  setToolPanelVisible(down, 2);
  if (!down) return;
  // The panels take their height from the display before the waterfall
  // is measured against the scope's safe height.
  scopePage->layout()->activate();
  waterfallPanel->keepWaterfallHeight();
}

void TfMIRAVOLT::Label27Click() {
  setToolPanelVisible(false, 1);
  SBITool->setDownState(!PTools->isHidden() || !PTools2->isHidden());
}
