// The window's side of the Smith chart window (netan/smithchart_ui.h).
#include <QAction>

#include "app/mainwindow.h"
#include "engine/modecontrol.h"
#include "markers/markers.h"
#include "netan/displayformats.h"
#include "netan/smithchart_ui.h"
#include "platform/widgets/xyplot.h"

void TfMIRAVOLT::openSmithChartWindow() {
  if (!smithChart)
    smithChart = std::make_unique<SmithChartUi>(SmithChartUi::Links{
        this, *this, *displayFormats, [this] { return modes->isTSARunning() || modes->isSweeperRunning(); },
        [this] { modes->scheduleTSARestart(); }, [this] { markers->evalVNAMarkers(); }, [this] { smithHoldClick(); }});
  const bool choice = isVNARFSwitchMode() || isVNADualRXActive() || isVNADualRXSyncedActive();
  const scopechannels::ScopePalette& p = activePalette;
  smithChart->openSmithChartWindow(choice, {p.background, p.title, p.axis, p.chOldTSA}, ScopeclWhite);
  markers->smithChartWindow = true;
  markers->vnaSmithChartOn = smithChartOn;
}

void TfMIRAVOLT::drawSmithGrid() {
  if (smithChart && smithChart->smithChartWindow) smithChart->drawSmithGrid();
}
void TfMIRAVOLT::smithChannelChange() {
  if (smithChart) smithChart->smithChannelChange();
}
void TfMIRAVOLT::smithMarkersFormatChange() {
  if (smithChart) smithChart->smithMarkersFormatChange();
}
void TfMIRAVOLT::fillSmithMarkersFormatCombo() {
  if (smithChart) smithChart->fillSmithMarkersFormatCombo();
}

void TfMIRAVOLT::SmithChart1Click() {
  if (smithChart && smithChart->smithChartWindow) smithChart->smithChartWindow->show();
}

void TfMIRAVOLT::smithHoldClick() {
  if (!smithChart || !smithChart->smithChartWindow || !modes->isTSARunning()) return;
  XYPlot& chart = *smithChart->SLScopeExt;
  if (chart.hold) {
    // Released: the markers and the live colours come back.
    markers->evalVNAMarkers();
    if (smithChartOn == 1) {
      const bool done = modes->tx.scan.tsaScanCompleted != 0;
      chart.channels[done ? 3 : 2].colour = activePalette.chActTSA;
      chart.channels[done ? 2 : 3].colour = activePalette.chOldTSA;
    }
  }
}
