// The window's side of the tools toolbar (gui/display/toolsmenu_ui.h): its
// enabling at power-on and power-off, the docking of the floating toolbar
// when the main window moves, a pinch over the scope stepping the zoom; and
// the legend button and the tool panels are gui/display/toolpanels_ui.h's.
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

#include "app/display/mainwindow_toolsmenu.h"

#include "settings/mainsettings_frame.h"
#include "app/tfsmenu.h"
#include "settings/mainsettings.h"
#include "app/mainwindow.h"
#include "devices/deviceadapt.h"
#include "app/display/mainwindow_panel.h"
#include "app/devices/mainwindow_menus.h"
#include "gui/display/scopegroup_ui.h"
#include "display/waterfallfeed.h"
#include "gui/markers/markerbar_ui.h"
#include "gui/display/toolpanels_ui.h"
#include "gui/display/toolsmenu_ui.h"
#include "gui/display/waterfall_ui.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/forms/tfmorsekp.h"

namespace {
// The id under which event() passes a pinch to handleGesture.
constexpr int kGestureZoom = 3;
}

ToolsParts::ToolsParts() = default;
ToolsParts::~ToolsParts() = default;

void ToolsParts::createToolsMenu(TfMIRAVOLT& w) {
  toolsMenu = std::make_unique<ToolsMenuUi>(&w, [] { return static_cast<QWidget*>(FSMenu); }, w.PToolbar);
  toolsMenu->dockingOff = &w.dockingFrozen;
  // Built afresh at each call, so a device changed later is seen. Without a transmitter the &&
  // tests stop before the null pointer is used, and the category is -1.
  toolsMenu->devices = [&w] {
    toolsmenu::Devices d;
    d.txExists = w.txDevice != nullptr;
    d.txConnected = d.txExists && w.txDevice->isConnected();
    d.txCanTX = d.txExists && w.txDevice->canTX();
    d.txCategory = d.txExists ? w.txDevice->getDeviceCategory() : -1;
    d.rxSACapable = ::isSACapableRXDevice(w.rxDevice);
    return d;
  };
  // The page is read when the event arrives, so the page then current is the one updated.
  w.powerSubs += w.power.poweredOn.subscribe(
      [this](const PowerOnInfo&) { toolsMenu->updateToolsMenuEnabling(toolsMenu->toolsMenuPage, true, false, false); });
  w.powerSubs += w.power.poweredOff.subscribe(
      [this](const PowerOffInfo&) { toolsMenu->updateToolsMenuEnabling(toolsMenu->toolsMenuPage, false, false, false); });
  // Starts in the same state as after a power-off, before any power event has come.
  toolsMenu->updateToolsMenuEnabling(toolsMenu->toolsMenuPage, false, false, false);

  auto* cw = namedAction(w.Tools1, "CWKeyer1", "CW K Panel");
  QObject::connect(cw, &QAction::triggered, &w, [&w] { w.menus->CWKeyer1Click(); });

  // A machine without a touch screen sends no gestures.
  for (const QInputDevice* d : QInputDevice::devices())
    if (d->type() == QInputDevice::DeviceType::TouchScreen) gestureSupported = true;
  // The gesture is grabbed only with both the setting and a touch screen. handleGesture reads the
  // setting again, so switching it off takes effect at once.
  if (w.settings.frame().GestureEnabled && gestureSupported) w.grabGesture(Qt::PinchGesture);
}

// Returns true for every pinch while gestures are enabled, even one outside the scope or too small
// for a step, so that event() accepts it and does not pass it on.
bool ToolsParts::handleGesture(TfMIRAVOLT& w, int gestureId, int flags, const QPoint& screenPos, uint64_t distance) {
  if (!w.settings.frame().GestureEnabled) return false;
  if (gestureId == kGestureZoom) {
    // The point and the scope's rectangle are both brought into window coordinates before they are
    // compared. The far edges are inclusive: with left 100 and width 400, x = 500 still counts as
    // inside.
    const QPoint p = w.mapFromGlobal(screenPos);
    const QRect scope(w.SLScope1->mapTo(&w, QPoint(0, 0)), w.SLScope1->size());
    const bool inside = p.x() >= scope.left() && p.x() <= scope.left() + scope.width() && p.y() >= scope.top() &&
                        p.y() <= scope.top() + scope.height();
    // Called for points outside the scope too, with inside as an argument, so the pinch state sees
    // each begin and end. A result of 0 means no step is due.
    if (const int step = toolsMenu->pinch.zoom(flags, inside, distance); step != 0) {
      w.scopeGroup->zoomAxis = 0;
      w.panelParts->stepKnob(w, w.scopeGroup->mKnobYZoom, step);
    }
    return true;
  }
  // Pan, rotate, two-finger tap, press and tap: taken, nothing done.
  return gestureId >= 4 && gestureId <= 7;
}

// QWidget has no separate handler for gestures, so they are picked out here; everything not
// handled goes on to QMainWindow.
bool TfMIRAVOLT::event(QEvent* e) {
  if (e->type() == QEvent::Gesture) {
    auto* ge = static_cast<QGestureEvent*>(e);
    if (auto* g = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture))) {
      int flags = 0;
      if (g->state() == Qt::GestureStarted) flags = toolsmenu::PinchZoom::Begin;
      // A cancelled pinch ends like a finished one. Updates in between keep flags at 0.
      if (g->state() == Qt::GestureFinished || g->state() == Qt::GestureCanceled) flags = toolsmenu::PinchZoom::End;
      // The spread of the fingers, in thousandths of the starting one.
      const auto distance = static_cast<uint64_t>(std::max(0.0, g->totalScaleFactor()) * 1000.0);
      // A spread of 1.25 times the starting one arrives here as 1250. The lower limit of 0 keeps a
      // negative value out of the unsigned conversion.
      if (toolsParts->handleGesture(*this, kGestureZoom, flags, g->hotSpot().toPoint(), distance)) {
        ge->accept(g);
        return true;
      }
    }
  }
  return QMainWindow::event(e);
}

// Qt can send move events before createToolsMenu has run, hence the test. The toolsParts object
// itself must already exist.
void TfMIRAVOLT::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  if (toolsParts->toolsMenu) toolsParts->toolsMenu->dock();
}

void TfMIRAVOLT::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (toolsParts->toolsMenu) toolsParts->toolsMenu->dock();
}

