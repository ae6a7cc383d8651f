// Markers as a user meets them on the virtual device: a marker on the
// centre spike follows it, a click on a drawn marker opens the marker menu,
// "Set as reference" makes the delta appear in the current marker's label.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QImage>
#include <QMenu>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/markers/mainwindow_markers.h"
#include "settings/mainsettings.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "engine/modecontrol.h"
#include "markers/markerreadouts.h"
#include "markers/markers.h"
#include "gui/markers/markerbar_ui.h"
#include "gui/markers/markers_ui.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "support/noisestats.h"
#include "gui/windowtest_ui.h"
#include "support/workerclock.h"

namespace {

class MarkersWindow : public mvtest::WindowTest {
 protected:
  mvtest::WorkerFriendlyClock wclock;
  // Collects n sweeps that reached the scope, a display time apart.
  void sweeps(TfMIRAVOLT& w, int n) {
    const ScopeChannel& live = w.SLScope1->channel(0);
    std::vector<double> last = live.data;
    int got = 0;
    for (int i = 0; i < 20000 && got < n; ++i) {
      ASSERT_EQ(w.modes->proc.SAProcThreaded(), 0);
      if (!live.data.empty() && live.data != last) {
        ++got;
        last = live.data;
        wclock.advanceMs(w.settings.sa().minUpdateTimeSAScope);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    ASSERT_EQ(got, n);
  }
  int peakPoint(TfMIRAVOLT& w) {
    int best = 0;
    for (int k = 1; k < w.modes->saPointCount; ++k)
      if (w.modes->saPoints[size_t(k)].level > w.modes->saPoints[size_t(best)].level) best = k;
    return best;
  }
};

TEST_F(MarkersWindow, AMarkerOnTheCentreSpikeFollowsItAndTheReferenceDeltaShows) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());
  sweeps(*w, 2);
  Markers& m = *w->markers;
  m.seps = {'.', ','};
  const int k = peakPoint(*w);
  const int64_t spike = w->modes->saPoints[size_t(k)].frequency;
  const int64_t bin = w->modes->getRBWSA();
  const int64_t quiet = w->modes->saPoints[size_t(w->modes->saPointCount / 8)].frequency;
  // Markers as a click on the trace adds them: at the spike (a little off) and on the noise.
  m.addSAMarker(0, 0, spike + bin);
  m.addSAMarker(0, 0, quiet);
  ASSERT_EQ(m.tables.markerTableSA->recordCount(), 2);
  sweeps(*w, 10);
  const int spikeId = int(*fieldAsInt64(*m.tables.markerTableSAClone->lookup({{safld::ID, 1}}, safld::markerID)));
  const int quietId = int(*fieldAsInt64(*m.tables.markerTableSAClone->lookup({{safld::ID, 2}}, safld::markerID)));
  EXPECT_LE(std::llabs(m.tables.getSAMarkerLockFrequency(0, spikeId) - spike), bin);
  // The reference on the noise stays on its own point (no search window), so
  // the frequency of the delta does not wander with the noise.
  m.tables.setSAField(0, quietId, safld::BandWidth, 0);
  // Both are drawn on the scope.
  ASSERT_EQ(w->SLScope1->markerGroups.size(), 2u);

  // A click on the quiet marker selects it and opens the marker menu; "Set as reference".
  ASSERT_TRUE(w->markerParts->markersUi->SLScope1MarkerGroupsClick(1, 0));
  EXPECT_TRUE(m.markerClickConsumed);
  w->markerParts->markersUi->PMMarker->hide();
  w->markerParts->markersUi->Deltastart1->trigger();
  EXPECT_EQ(m.refMarkerID, quietId);
  // Select the spike marker; its label carries the delta to the reference.
  ASSERT_TRUE(w->markerParts->markersUi->SLScope1MarkerGroupsClick(0, 0));
  w->markerParts->markersUi->PMMarker->hide();
  sweeps(*w, 1);
  const int64_t df = m.tables.getSAMarkerLockFrequency(0, spikeId) - m.tables.getSAMarkerLockFrequency(0, quietId);
  const double dl = m.tables.getSAMarkerDBm(0, spikeId, 0) - m.tables.getSAMarkerDBm(0, quietId, 0);
  // The spike stands about 15.7 dB above the noise's median and its reading
  // wanders by about 1.1 dB (8 dB less is a 4-sigma dip of the noise under
  // it); the quiet marker reads a single noise point, which lies more than
  // 5 dB above that median in one sweep in nine and more than 10 dB in one in
  // a thousand. So the spike is judged against the floor the chain puts the
  // noise at, and the delta by its sign.
  const double floorDb = mvtest::virtualNoiseMedianDb(w->modes->layout().saFFTOrder, w->modes->proc.getRXGainInUse(),
                                                      w->settings.tsa().RXLevOffset);
  EXPECT_GT(m.tables.getSAMarkerDBm(0, spikeId, 0), floorDb + 8);
  EXPECT_GT(dl, 0.0);
  // The label was made in the pass before the quiet marker's new reading, so
  // the level difference is compared to the readout's own text.
  const std::string delta = markertext::frequencyText(df, w->scopeAxes->markerUnitDivisor, m.seps) + " " + w->scopeAxes->markerUnitText;
  const QString label = w->SLScope1->markerGroups[0].markers[0].text;
  EXPECT_TRUE(label.contains(QString::fromStdString(" (" + delta + " / "))) << label.toStdString();
  EXPECT_EQ(m.refMarkerDeltaText(), delta + " / " + markertext::fixed(dl, 2, m.seps) + " dB");
  EXPECT_EQ(w->SLScope1->markerGroups[1].markers[0].text.toStdString(), "2");  // the others show their ID
  if (const char* shot = std::getenv("MV_MARKER_SHOT")) w->grab().save(shot);

  // "Delete" removes the current marker from table and scope.
  w->markerParts->markersUi->Deletemarker1->trigger();
  EXPECT_EQ(m.tables.markerTableSA->recordCount(), 1);
  EXPECT_EQ(w->SLScope1->markerGroups.size(), 1u);
  w->close();
}

TEST_F(MarkersWindow, TheMarkerBarFindsTheSpikeStepsThroughMarkersAndShowsHints) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());
  sweeps(*w, 2);
  Markers& m = *w->markers;
  MarkerBarUi& bar = *w->markerParts->markerBar;
  RecordTable& t = *m.tables.markerTableSA;
  const int k = peakPoint(*w);
  const int64_t spike = w->modes->saPoints[size_t(k)].frequency;
  // A threshold between the noise and the spike: both buttons put their marker on the spike.
  m.peakThreshold = w->modes->saPoints[size_t(k)].level - 3;
  bar.SBPeakFinderH->click();
  bar.SBPeakFinder->click();
  EXPECT_TRUE(bar.SBPeakFinderH->down());
  EXPECT_TRUE(bar.SBPeakFinder->down());
  ASSERT_GE(t.recordCount(), 2);
  EXPECT_EQ(fieldAsInt64(*m.tables.markerTableSAClone->lookup({{safld::markerType, int32_t(MarkerPeakH)}},
                                                              safld::ReqFrequency)),
            spike);
  sweeps(*w, 1);
  // Previous and next walk the rows and stop at the ends.
  t.moveTo(0);
  bar.BMNext->click();
  EXPECT_EQ(t.recNo(), 1);
  bar.BMPrev->click();
  bar.BMPrev->click();
  EXPECT_EQ(t.recNo(), 0);
  // The readout unit follows the selector.
  bar.CBMarkersUnit->setCurrentIndex(2);
  emit bar.CBMarkersUnit->activated(2);
  EXPECT_EQ(w->scopeAxes->markerUnitText, "MHz");
  // The mouse resting on the drawn PeakH marker shows its hint.
  sweeps(*w, 1);
  ASSERT_FALSE(w->SLScope1->markerGroups.empty());
  const ScopeMarkerGroup& g = w->SLScope1->markerGroups[0];
  const QPoint at(int(std::lround(w->SLScope1->xToPixel(g.markers[0].x))),
                  int(std::lround(w->SLScope1->yToPixel(g.markers[0].y, g.yAxis))) - 4);
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->SLScope1->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w->SLScope1, &move);
  EXPECT_TRUE(w->SLScope1->toolTip().contains(" MHz / ")) << w->SLScope1->toolTip().toStdString();
  if (const char* shot = std::getenv("MV_MARKERBAR_SHOT")) w->grab().save(shot);
  // Releasing "all peaks" deletes its markers and keeps the highest-peak marker.
  bar.SBPeakFinder->click();
  EXPECT_FALSE(bar.SBPeakFinder->down());
  EXPECT_EQ(t.recordCount(), 1);
  EXPECT_TRUE(bar.SBPeakFinderH->down());
  w->close();
}

}  // namespace
