// The window's side of the Smith chart window (netan/smithchart_ui.h): its
// opening, title, Hold, clicks and keys, and the "Smith Chart" menu item.
#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "app/mainwindow.h"
#include "display/scopegroup_ui.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "markers/markers.h"
#include "markers/markers_ui.h"
#include "netan/netcalibration.h"
#include "netan/smithchart.h"
#include "netan/smithchart_ui.h"
#include "platform/widgets/namedwidgets.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/xyplot.h"

void TfMIRAVOLT::openSmithChartWindow() {
  // The chart object and its callbacks are made on the first opening only; later openings reuse
  // them and just refresh the choice, colours and marker state below.
  if (!smithChart) {
    SmithChartUi::Links links{
        this, *this, *displayFormats, [this] { return modes->isTSARunning() || modes->isSweeperRunning(); },
        [this] { modes->tsa.scheduleTSARestart(); }, [this] { markers->evalVNAMarkers(); }, [this] { smithHoldClick(); }};
    links.channelClick = [this](int ch, int b, int e) { onSmithChannelClick(ch, b, e); };
    links.markerClick = [this](int ch, int id) {
      // The link has no way to return the flag, so whether a marker took the click is dropped
      // here.
      bool handled = false;
      onSmithMarkerClick(ch, id, handled);
    };
    links.keyPress = [this](int key, const std::string& text) { onSmithKeyPress(key, text); };
    smithChart = std::make_unique<SmithChartUi>(links);
    // The core's markers of the chart follow every change of the core.
    markersUi->extChanged = [this] {
      if (smithChart) smithChart->renderMarkers(markers->extScope);
    };
    markersUi->extAxisLabel = [this](const std::string& text) {
      if (!smithChart || !smithChart->SLScopeExt) return;
      smithChart->SLScopeExt->caption = QString::fromStdString(text);
      smithChart->SLScopeExt->update();
    };
    markersUi->extHoldShown = [this] { return smithChart && smithChart->SLScopeExt && smithChart->SLScopeExt->hold; };
  }
  // Any one of the three modes is enough to turn the choice on; it is worked out at each opening,
  // since the object may date from another mode.
  const bool choice = isVNARFSwitchMode() || isVNADualRXActive() || isVNADualRXSyncedActive();
  const scopechannels::ScopePalette& p = activePalette;
  smithChart->openSmithChartWindow(choice, {p.background, p.title, p.axis, p.chOldTSA}, ScopeclWhite);
  // The markers learn of the window before the marker is ensured and the title is built. Only
  // smithChartOn == 1 asks for the TSA marker.
  markers->smithChartWindow = true;
  markers->vnaSmithChartOn = smithChartOn;
  if (smithChartOn == 1) markers->ensureExtScopeTSAMarker();
  updateVNAChannelTitle();
}

void TfMIRAVOLT::createSmithChartMenu() {
  SmithChart1 = namedAction(View1, "SmithChart1", "Smith Chart");
  SmithChart1->setShortcut(QKeySequence("Ctrl+V"));
  // The menu bar may be hidden: the window keeps the shortcut itself.
  addAction(SmithChart1);
  connect(SmithChart1, &QAction::triggered, this, [this] { SmithChart1Click(); });
}

// The menu item never creates the chart: until openSmithChartWindow has run, a click does nothing.
// raise() follows show() because a window that is already visible may lie behind others.
void TfMIRAVOLT::SmithChart1Click() {
  if (!smithChart || !smithChart->smithChartWindow) return;
  smithChart->smithChartWindow->show();
  smithChart->smithChartWindow->raise();
}

// Reads the plot's hold flag without changing it, so the flag must already have its new value when
// this runs. Clicks are ignored while the TSA is stopped.
void TfMIRAVOLT::smithHoldClick() {
  if (!smithChart || !smithChart->smithChartWindow || !modes->isTSARunning()) return;
  XYPlot& chart = *smithChart->SLScopeExt;
  if (!chart.hold) {
    // Held now: the markers read the values shown at this moment.
    smith::copyTSAExtPointsToHeld(modes->tx.scan);
    return;
  }
  // Released: title, markers and the live colours come back.
  updateVNAChannelTitle();
  markers->evalVNAMarkers();
  if (smithChartOn == 1) {
    // Channels 2 and 3 swap roles with the scan state: once a scan has completed, 3 gets the
    // active colour and 2 the old one; before that it is the other way round.
    const bool done = modes->tx.scan.tsaScanCompleted != 0;
    chart.channels[done ? 3 : 2].colour = activePalette.chActTSA;
    chart.channels[done ? 2 : 3].colour = activePalette.chOldTSA;
  }
}

void TfMIRAVOLT::updateVNAChannelTitle() {
  // While the main scope's Hold button is down the title is left alone, so it keeps describing the
  // held traces. Both devices must exist because their gain, attenuator and level properties are
  // read below.
  if (!txDevice || !rxDevice || scopeGroup->SBHold->down()) return;
  smith::ChannelTitleInputs in;
  in.multdevices = multdevices;
  // A running TSA alone does not count as a vector measurement; the multi-channel mode must be 2
  // as well.
  in.vnaRunning = modes->isTSARunning() && rmultiChMode == 2;
  in.smithChannel = displayFormats->smithChannel;
  in.sweepStart = modes->tx.scan.startFreqTSA;
  in.sweepStop = modes->tx.scan.stopFreqTSA;
  in.rxHasGain = rxDevice->hasRXGain();
  in.rxGain = rxGain;
  in.txHasAtt = txDevice->hasTXAtt();
  in.txAtt = txAtt;
  in.txOutputRef = txDevice->TXLevelAt0dB;
  in.txLevOffset = TXLevOffset;
  in.unitFactor = TSAfFact;
  in.scanMethod = FTXRXOffset;
  in.hFactor = hFactor;
  in.points = fNStep;
  in.calStatus = netCalibration->vnaCalStatusText();
  const std::string title = smith::vnaChannelTitle(in);
  if (!smithChart || !smithChart->SLScopeExt) return;
  smithChart->SLScopeExt->title = QString::fromStdString(title);
  smithChart->SLScopeExt->update();
}

void TfMIRAVOLT::onSmithChannelClick(int channel, int begin, int end) {
  markers->extScopeChannelClick(channel, begin, end);
}

// The flag is only ever raised, never cleared, so a true set earlier by the caller survives.
void TfMIRAVOLT::onSmithMarkerClick(int channel, int markerID, bool& handled) {
  if (markers->extScopeMarkerClick(channel, markerID)) handled = true;
}

void TfMIRAVOLT::onSmithKeyPress(int key, const std::string& text) {
  // Keys act only during a running TSA. The letters are matched by text, so J and K work in either
  // case, while Space is matched by key code and also needs screenShotEnable.
  if (!modes->isTSARunning()) return;
  if (text == "J" || text == "j") {
    markers->stepTSAMarker(1, 0, 1);
  } else if (text == "K" || text == "k") {
    markers->stepTSAMarker(2, 0, 1);
  } else if (key == Qt::Key_Space && screenShotEnable) {
    saveSmithScreenshot();
  }
}
