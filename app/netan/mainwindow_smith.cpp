// The window's side of the Smith chart window (gui/netan/smithchart_ui.h): its
// opening, title, Hold, clicks and keys, and the "Smith Chart" menu item.
#include <QAction>
#include <cmath>
#include <QKeySequence>
#include <QMenu>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "app/netan/mainwindow_smith.h"

#include "settings/mainsettings.h"
#include "app/instrument.h"
#include "app/mainwindow.h"
#include "devices/deviceadapt.h"
#include "app/markers/mainwindow_markers.h"
#include "app/display/mainwindow_images.h"
#include "gui/display/scopegroup_ui.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "engine/rbwtexts.h"
#include "engine/tsapoint.h"
#include "markers/markers.h"
#include "gui/markers/markers_ui.h"
#include "netan/netcalibration.h"
#include "netan/smithchart.h"
#include "netan/tsasweep.h"
#include "gui/netan/smithchart_ui.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/xyplot.h"

// Building and wiring happen on the first call alone; the palette, marker flags and title are
// passed on at every call. smithChartOn has to be set beforehand, because its value is handed to
// the markers and decides whether the traces are coloured here.
void SmithWindow::openSmithChartWindow() {
  if (!smithChart) {
    SmithChartUi::Links links{
        &w_, w_.settings, *w_.displayFormats, [this] { return w_.modes->isTSARunning() || w_.modes->isSweeperRunning(); },
        [this] { w_.modes->tsa.scheduleTSARestart(); }, [this] { w_.markers->evalVNAMarkers(); }, [this] { smithHoldClick(); }};
    links.channelClick = [this](int ch, int b, int e) { onSmithChannelClick(ch, b, e); };
    links.markerClick = [this](int ch, int id) {
      bool handled = false;
      onSmithMarkerClick(ch, id, handled);
    };
    links.keyPress = [this](int key, const std::string& text) { onSmithKeyPress(key, text); };
    links.dataToolTip = [this](int channel, double x, double y) { return extScopeDataToolTip(channel, x, y); };
    // Only the chart's trace channel carries VNA markers.
    links.markerHint = [this](int channel, int markerID) {
      return channel == 2 ? w_.markers->vnaMarkerHint(markerID) : std::string();
    };
    // The links capture this, and the elaborator below is given a raw pointer into the new object.
    // Whoever replaces smithChart must set that pointer again, or it dangles.
    smithChart = std::make_unique<SmithChartUi>(links);
    // The VNA points take their pixels from the chart's geometry, which
    // every grid drawing sets.
    w_.instrument->vnaElab.smithGeometry = &smithChart->geometry;
    // The core's markers of the chart follow every change of the core.
    w_.markerParts->markersUi->extChanged = [this] {
      // The callback stays installed in markersUi and looks up smithChart when it runs, hence the
      // null test.
      if (smithChart) smithChart->renderMarkers(w_.markers->extScope);
    };
    w_.markerParts->markersUi->extAxisLabel = [this](const std::string& text) {
      if (!smithChart || !smithChart->SLScopeExt) return;
      smithChart->SLScopeExt->caption = QString::fromStdString(text);
      smithChart->SLScopeExt->update();
    };
    w_.markerParts->markersUi->extHoldShown = [this] { return smithChart && smithChart->SLScopeExt && smithChart->SLScopeExt->hold; };
  }
  // The sub-mode is read once so that both dual-receiver tests judge the same mode; any one of the
  // three conditions makes choice true.
  const int subMode = w_.modes->tx.tsaSubMode();
  const bool choice = isVNARFSwitchMode(w_.settings) || isVNADualRXActive(w_.settings, subMode) ||
                      isVNADualRXSyncedActive(w_.settings, subMode);
  const scopechannels::ScopePalette& p = w_.scopeAxes->activePalette;
  smithChart->openSmithChartWindow(choice, {p.background, p.title, p.axis, p.chOldTSA}, w_.settings.sa().ScopeclWhite);
  w_.markers->smithChartWindow = true;
  w_.markers->vnaSmithChartOn = smithChartOn;
  if (smithChartOn == 1) {
    w_.markers->ensureExtScopeTSAMarker();
    // The window can be opened before or after a sweep has completed, so the flag is taken from
    // the scan. plotSweep, which follows a completed sweep, passes true outright.
    smithChart->colourTraces(w_.modes->tx.scan.tsaScanCompleted != 0, p.chActTSA, p.chOldTSA);
  }
  // Comes last because the title is written to SLScopeExt, which does not exist before the chart
  // is built.
  updateVNAChannelTitle();
}

// View1 must already exist, since the item is added to it. Being a QObject child of the main
// window, this object is deleted with it at the latest.
SmithWindow::SmithWindow(TfMIRAVOLT& w) : QObject(&w), w_(w) {
  SmithChart1 = namedAction(w.View1, "SmithChart1", "Smith Chart");
  SmithChart1->setShortcut(QKeySequence("Ctrl+V"));
  // The menu bar may be hidden: the window keeps the shortcut itself.
  w.addAction(SmithChart1);
  // With this as the context object, Qt drops the connection when the object is destroyed, so the
  // lambda cannot run on a dead one.
  connect(SmithChart1, &QAction::triggered, this, [this] { SmithChart1Click(); });
}

// Defined here, where SmithChartUi is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
SmithWindow::~SmithWindow() = default;

// Brings an existing window to the front but never builds one, so it does nothing until
// openSmithChartWindow has run.
void SmithWindow::SmithChart1Click() {
  if (!smithChart || !smithChart->smithChartWindow) return;
  smithChart->smithChartWindow->show();
  smithChart->smithChartWindow->raise();
}

void SmithWindow::smithHoldClick() {
  if (!smithChart || !smithChart->smithChartWindow || !w_.modes->isTSARunning()) return;
  XYPlot& chart = *smithChart->SLScopeExt;
  if (!chart.hold) {
    // Held now: the w_.markers read the values shown at this moment.
    smith::copyTSAExtPointsToHeld(w_.modes->tx.scan);
    return;
  }
  // Released: title, w_.markers and the live colours come back.
  updateVNAChannelTitle();
  w_.markers->evalVNAMarkers();
  if (smithChartOn == 1)
    smithChart->colourTraces(w_.modes->tx.scan.tsaScanCompleted != 0, w_.scopeAxes->activePalette.chActTSA,
                             w_.scopeAxes->activePalette.chOldTSA);
}

void SmithWindow::updateVNAChannelTitle() {
  // Both devices are dereferenced below, so both must be present. While the main scope's Hold
  // button is down, the title stays as it is.
  if (!w_.txDevice || !w_.rxDevice || w_.scopeGroup->SBHold->down()) return;
  smith::ChannelTitleInputs in;
  in.multdevices = w_.settings.frame().multdevices;
  // A tracking sweep in a sub-mode other than 2 counts as not running for this title.
  in.vnaRunning = w_.modes->isTSARunning() && w_.modes->tx.tsaSubMode() == 2;
  in.smithChannel = w_.displayFormats->smithChannel;
  // The limits come from the scan itself, while gain, attenuation and point count come from the
  // settings as they stand at this call.
  in.sweepStart = w_.modes->tx.scan.startFreqTSA;
  in.sweepStop = w_.modes->tx.scan.stopFreqTSA;
  in.rxHasGain = w_.rxDevice->hasRXGain();
  in.rxGain = w_.settings.tsa().rxGain;
  in.txHasAtt = w_.txDevice->hasTXAtt();
  in.txAtt = w_.settings.tsa().txAtt;
  in.txOutputRef = w_.txDevice->TXLevelAt0dB;
  in.txLevOffset = w_.settings.tsa().TXLevOffset;
  in.unitFactor = w_.settings.tsa().TSAfFact;
  // The same setting that scanTextHeader in the tracking sweep's view passes on as the offset
  // mode.
  in.scanMethod = w_.settings.tsa().FTXRXOffset;
  in.hFactor = w_.settings.tsa().hFactor;
  in.points = w_.settings.tsa().fNStep;
  in.calStatus = w_.netCalibration->vnaCalStatusText();
  const std::string title = smith::vnaChannelTitle(in);
  // Without a chart the text is dropped; nothing is lost, as openSmithChartWindow ends by calling
  // this method again.
  if (!smithChart || !smithChart->SLScopeExt) return;
  smithChart->SLScopeExt->title = QString::fromStdString(title);
  smithChart->SLScopeExt->update();
}

void SmithWindow::onSmithChannelClick(int channel, int begin, int end) {
  w_.markers->extScopeChannelClick(channel, begin, end);
}

// handled is raised but never cleared, so the caller must start it at false, as the markerClick
// link does.
void SmithWindow::onSmithMarkerClick(int channel, int markerID, bool& handled) {
  if (w_.markers->extScopeMarkerClick(channel, markerID)) handled = true;
}

// Letters are matched by their text, in either case, and Space by its key code. Outside a running
// sweep every key is ignored, the screenshot key included.
void SmithWindow::onSmithKeyPress(int key, const std::string& text) {
  if (!w_.modes->isTSARunning()) return;
  if (text == "J" || text == "j") {
    w_.markers->stepTSAMarker(1, 0, 1);
  } else if (text == "K" || text == "k") {
    w_.markers->stepTSAMarker(2, 0, 1);
  } else if (key == Qt::Key_Space && w_.settings.io().screenShotEnable) {
    w_.images->saveSmithScreenshot();
  }
}

// Called for VNA sweeps after the title is updated. Unlike plotPoint it does not require a visible
// window, so a hidden chart is still given each completed sweep. While the chart is held, the
// trace colours are left alone.
void SmithWindow::plotSweep() {
  if (!smithChart || !smithChart->smithChartWindow || smithChartOn != 1) return;
  smithChart->plotSweep(w_.modes->tx.scan);
  // From now on the live trace is the one being drawn.
  if (!smithChart->SLScopeExt->hold)
    smithChart->colourTraces(true, w_.scopeAxes->activePalette.chActTSA, w_.scopeAxes->activePalette.chOldTSA);
  // The markers stand on the points just plotted.
  smithChart->renderMarkers(w_.markers->extScope);
}

void SmithWindow::plotPoint(const TSAPointStored& p) {
  if (!p.vna || smithChartOn != 1 || !smithChart || !smithChart->smithChartWindow ||
      !smithChart->smithChartWindow->isVisible())
    return;
  const TSAScan& sc = w_.modes->tx.scan;
  // The event's index is checked against the scan as it is now: with 101 points, 0 to 100 pass and
  // 101 is dropped.
  if (p.index < 0 || p.index >= sc.tsaPointCount()) return;
  // The event supplies just the index and flags; the position is read from the scan, so the
  // point's coordinates must be stored there before the event is sent.
  const TSAPoint& r = sc.tsaPoints[static_cast<size_t>(p.index)];
  // Live points go to channel 3 with the live coordinates, others to channel 2 with the completed
  // ones, the same numbering extScopeDataToolTip relies on.
  if (p.live)
    smithChart->plotPoint(3, r.smithXLive, r.smithYLive);
  else
    smithChart->plotPoint(2, r.smithXCompleted, r.smithYCompleted);
}

// Does nothing unless the chart is following a VNA sweep.
void SmithWindow::clearTraces() {
  if (smithChart && smithChartOn == 1) smithChart->clearTraces();
}

std::string SmithWindow::extScopeDataToolTip(int channel, double x, double y) const {
  if (!w_.modes->isTSARunning() || (channel != 2 && channel != 3)) return {};
  const TSAScan& scan = w_.modes->tx.scan;
  // Channel 2 becomes trace 0 and channel 3 trace 1. The position is rounded to whole pixels for
  // the search: channel 3 at (120.4, 79.5) looks in trace 1 at (120, 80).
  const int i = smith::findScanPointAtXY(scan, channel - 2, static_cast<int>(std::lround(x)),
                                         static_cast<int>(std::lround(y)));
  // A negative index means no point was found and gives an empty text; it must be tested before it
  // is cast to size_t.
  return i < 0 ? std::string() : formatFreqAuto(scan.tsaPoints[static_cast<size_t>(i)].frequency);
}
