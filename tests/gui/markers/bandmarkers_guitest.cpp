// Band markers as a user meets them on the virtual device: a band over the
// centre spike reads channel power, then power spectral density, then the
// irradiance as field strength, in its row and on the scope.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/netan/mainwindow_nfa.h"
#include "app/markers/mainwindow_bandmarkers.h"
#include "app/markers/mainwindow_markers.h"
#include "settings/mainsettings.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "markers/bandcalc.h"
#include "markers/bandmarkers.h"
#include "gui/markers/markereditors_ui.h"
#include "markers/markers.h"
#include "gui/netan/nfa_ui.h"
#include "gui/display/sidepanel_ui.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/windowtest_ui.h"
#include "support/workerclock.h"
#include "gui/forms/tfedbgrid.h"

namespace {

class BandMarkersWindow : public mvtest::WindowTest {
 protected:
  mvtest::WorkerFriendlyClock wclock;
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

// The screen as it is now, when the user asked for pictures.
void shot(TfMIRAVOLT& w, const char* name) {
  if (const char* dir = std::getenv("MV_BAND_SHOTS")) w.grab().save(QString::fromStdString(std::string(dir) + "/" + name));
}

// Channel power of the points strictly within half a span of the centre,
// the last of them closing the band, as the marker reads the live trace.
double channelPower(const std::vector<ScanPoint>& pts, int64_t centre, int64_t half, double enbw, double& width) {
  int first = -1, last = -1;
  for (size_t i = 0; i < pts.size(); ++i)
    if (pts[i].frequency - half < centre && centre < pts[i].frequency + half) {
      if (first < 0) first = int(i);
      last = int(i);
    }
  double sum = 0;
  for (int i = first; i < last; ++i) sum += std::pow(10.0, pts[size_t(i)].level / 10);
  width = double(pts[size_t(last)].frequency - pts[size_t(first)].frequency);
  return 10 * std::log10(sum / enbw);
}

TEST_F(BandMarkersWindow, ABandOverTheCentreSpikeReadsChannelPowerPSDAndFieldStrength) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());
  ASSERT_TRUE(w->modes->saGainManual);  // the virtual device starts in "manual": absolute levels
  sweeps(*w, 2);
  Markers& m = *w->markers;
  BandMarkers& b = *w->bandParts->bandMarkers;
  const int64_t spike = w->modes->saPoints[size_t(peakPoint(*w))].frequency;
  const int64_t bin = w->modes->getRBWSA();
  m.addSAMarker(0, 0, spike);
  ASSERT_EQ(m.tables.markerTableSA->recordCount(), 1);
  const int id = int(*fieldAsInt64(*m.tables.markerTableSAClone->lookup({{safld::ID, 1}}, safld::markerID)));
  const int64_t span = 40 * bin;
  m.tables.setSAField(0, id, safld::Span, double(span));
  m.tables.setSAField(0, id, safld::CalcMode, 0);
  sweeps(*w, 3);

  // The current band marker owns the band-edge cursors and shows its reading on the lines.
  const Scope& scope = *w->SLScope1;
  ASSERT_TRUE(scope.cursors[2].visible && scope.cursors[3].visible);
  EXPECT_LT(scope.cursors[2].position * 1e6, double(spike));
  EXPECT_GT(scope.cursors[3].position * 1e6, double(spike));
  EXPECT_TRUE(scope.cursorLinks[2].text.contains("dBm (CP)")) << scope.cursorLinks[2].text.toStdString();
  // A band in the middle of the axis needs no padding towards the middle.
  EXPECT_FALSE(scope.cursorLinks[1].text.startsWith(' ') || scope.cursorLinks[1].text.endsWith(' '))
      << "[" << scope.cursorLinks[1].text.toStdString() << "]";
  EXPECT_GT(scope.cursorLinks[2].top, scope.cursorLinks[1].top);  // the lines stack, one under the other
  shot(*w, "band_cp.png");

  // On the sweep as it stands: the sum over the band, the last point excluded, over the window's ENBW.
  const double enbw = w->saStep->getWindowENBW();
  ASSERT_GT(enbw, 0);
  double width = 0;
  const double cp = channelPower(w->modes->saPoints, spike, span / 2, enbw, width);
  b.evalSABandMarker(0, id);
  double v = 0;
  ASSERT_EQ(m.tables.getSAMarkerIValue(0, id, v), 0);
  EXPECT_NEAR(v, cp, 1e-9);
  EXPECT_NEAR(width, double(span - bin), double(bin));

  m.tables.setSAField(0, id, safld::CalcMode, 1);
  b.evalSABandMarker(0, id);
  ASSERT_EQ(m.tables.getSAMarkerIValue(0, id, v), 0);
  EXPECT_NEAR(v, cp - 10 * std::log10(width), 1e-9);
  EXPECT_TRUE(scope.cursorLinks[2].text.contains("dBm/Hz (PSD)")) << scope.cursorLinks[2].text.toStdString();
  shot(*w, "band_psd.png");

  // Irradiance, shown as field strength through the menu.
  m.tables.setSAField(0, id, safld::CalcMode, 2);
  ASSERT_NE(w->ChangeUnit1, nullptr);
  w->ChangeUnit1->trigger();
  EXPECT_EQ(b.irradianceUnit, 1);
  sweeps(*w, 2);
  EXPECT_TRUE(scope.cursorLinks[3].text.contains("Irradiance (V/m): Average=")) << scope.cursorLinks[3].text.toStdString();
  ASSERT_TRUE(scope.labels[0].visible);
  EXPECT_TRUE(scope.labels[0].text.startsWith("Irradiance (V/m): Average=")) << scope.labels[0].text.toStdString();
  double mw = 0;
  ASSERT_EQ(m.tables.getSAMarkerIValue(0, id, mw), 0);
  EXPECT_GT(mw, 0.0);
  shot(*w, "band_vm.png");

  // The SA stops: cursors and labels go.
  ASSERT_EQ(w->modes->sa_stop(), 0);
  EXPECT_FALSE(scope.cursors[2].visible);
  EXPECT_FALSE(scope.labels[0].visible);
  w->close();
}

// The user makes the band marker in the SA marker table: a new row with its
// frequency, then Span, CalcMode and Label typed into the grid key by key
// while the SA sweeps and the grid refreshes itself, the pick list chosen
// with Tab; Post clicked at once after the last key; the row posted reads
// channel power.
TEST_F(BandMarkersWindow, ABandMarkerTypedIntoTheTableReadsChannelPower) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());
  sweeps(*w, 2);
  Markers& m = *w->markers;
  RecordTable& t = *m.tables.markerTableSA;
  const int64_t spike = w->modes->saPoints[size_t(peakPoint(*w))].frequency;
  const int64_t bin = w->modes->getRBWSA();
  const int64_t span = 40 * bin;

  w->markerParts->markerEditors->Editmarkers1Click();
  TFedbgrid& e = *w->markerParts->markerEditors->editorSAMarkers;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
  e.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
  QTableView& grid = *e.DBGrid1;
  QAbstractItemModel& mdl = *grid.model();
  auto column = [&mdl](const char* title) {
    for (int c = 0; c < mdl.columnCount(); ++c)
      if (mdl.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == title) return c;
    ADD_FAILURE() << title;
    return 0;
  };
  // Keys go where the user's keyboard goes: the first opens the cell's
  // editor, the rest reach the editor that has the focus. Between keys the
  // SA sweeps and the grid's refresh timer runs.
  auto typeInto = [&](int row, const char* title, const QString& text) {
    grid.setCurrentIndex(mdl.index(row, column(title)));
    grid.setFocus();
    for (int i = 0; i < text.size(); ++i) {
      QWidget* to = i == 0 ? &grid : QApplication::focusWidget();
      ASSERT_NE(to, nullptr);
      QTest::keyClicks(to, text.mid(i, 1));
      if (i % 3 == 0) {
        sweeps(*w, 1);
        QTest::qWait(300);
      }
    }
  };
  auto press = [](Qt::Key k) {
    QWidget* to = QApplication::focusWidget();
    ASSERT_NE(to, nullptr);
    QTest::keyClick(to, k);
  };

  e.navigatorButton("insert")->click();
  ASSERT_EQ(mdl.rowCount(), 1);
  typeInto(0, "ReqFrequency", QString::number(spike));
  press(Qt::Key_Return);  // committed only once the events after the key have run
  e.navigatorButton("post")->click();
  ASSERT_EQ(t.recordCount(), 1) << e.lastRefusal();
  EXPECT_FALSE(t.busy());
  sweeps(*w, 2);
  QTest::qWait(300);

  // Span, then Tab into CalcMode, whose pick list stays closed until asked.
  typeInto(0, "Span", QString::number(span));
  press(Qt::Key_Tab);
  QWidget* calc = QApplication::focusWidget();
  ASSERT_NE(calc, nullptr);
  // The pick list's editor: the box itself or its line edit has the focus.
  auto* box = qobject_cast<QComboBox*>(calc);
  if (!box) box = qobject_cast<QComboBox*>(calc->parentWidget());
  ASSERT_NE(box, nullptr) << calc->metaObject()->className();
  QTest::qWait(300);
  EXPECT_FALSE(box->view()->isVisible()) << "the pick list opened by itself";
  QTest::keyClicks(calc, "CP");
  sweeps(*w, 1);
  QTest::qWait(300);
  press(Qt::Key_Tab);
  press(Qt::Key_Escape);
  // The label is posted straight from its open editor: the click on Post
  // leaves the focus where it is.
  typeInto(0, "Label", "band one");
  e.navigatorButton("post")->click();
  ASSERT_FALSE(t.busy()) << e.lastRefusal();

  const int id = int(*fieldAsInt64(*m.tables.markerTableSAClone->lookup({{safld::ID, 1}}, safld::markerID)));
  t.first();
  EXPECT_EQ(fieldAsInt64(t.value(safld::Span)).value_or(-1), span);
  EXPECT_EQ(fieldAsInt64(t.value(safld::CalcMode)).value_or(-1), 0);
  EXPECT_EQ(m.tables.getSAMarkerLabel(0, id), "band one");

  // Posted, it is a band marker over the spike: its IValue is the channel power.
  sweeps(*w, 3);
  const double enbw = w->saStep->getWindowENBW();
  double width = 0;
  const double cp = channelPower(w->modes->saPoints, spike, span / 2, enbw, width);
  w->bandParts->bandMarkers->evalSABandMarker(0, id);
  double v = 0;
  ASSERT_EQ(m.tables.getSAMarkerIValue(0, id, v), 0);
  EXPECT_NEAR(v, cp, 1e-9);
  // The cursor line follows at the window's next refresh: wait for it, not a fixed time.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->SLScope1->cursorLinks[2].text.contains("dBm (CP)"); }, 10000))
      << w->SLScope1->cursorLinks[2].text.toStdString();

  // The same row made a noise-figure band from the grid (the key that opens
  // the pick list replaces "CP") is one the NF/G analyser takes, with the
  // generator as its noise source on this device.
  typeInto(0, "CalcMode", "NF/G");
  e.navigatorButton("post")->click();
  ASSERT_FALSE(t.busy()) << e.lastRefusal();
  t.first();
  EXPECT_EQ(fieldAsInt64(t.value(safld::CalcMode)).value_or(-1), int(kCalcNF))
      << fieldAsText(t.value(safld::CalcModeS)).value_or("");
  w->settings.tsa().NFNSInterface = 3;
  w->nfParts->nfaPanel->SBNFStart->click();
  EXPECT_TRUE(w->nfParts->nfaPanel->SBNFStart->down()) << w->nfParts->nfaPanel->LNFStatus->text().toStdString();
  w->nfParts->nfaPanel->SBNFStart->click();
  EXPECT_FALSE(w->nfParts->nfaPanel->SBNFStart->down());
  e.hide();
  w->close();
}

// A band marker posted with the noise-figure or the radio compute mode
// brings that page of the side column into view, with the focus.
TEST_F(BandMarkersWindow, ANoiseFigureOrRadioMarkerBringsItsPageForward) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());
  sweeps(*w, 2);
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QScrollArea& frame = *w->sidePanel->Panel3Frame;
  ASSERT_GT(frame.verticalScrollBar()->maximum(), 0);  // the column is taller than the window
  auto inView = [&frame](QWidget* page) {
    const int top = page->mapTo(frame.widget(), QPoint(0, 0)).y() - frame.verticalScrollBar()->value();
    return top >= 0 && top < frame.viewport()->height();
  };
  QWidget* nfg = w->findChild<QWidget*>("TabSheetNFG");
  QWidget* radio = w->findChild<QWidget*>("TabSheetDMD");
  ASSERT_TRUE(nfg && radio);
  RecordTable& t = *w->markers->tables.markerTableSA;
  const int64_t f = w->modes->saPoints[size_t(peakPoint(*w))].frequency;
  const struct {
    int calcMode;
    QWidget* page;
  } cases[] = {{kCalcNF, nfg}, {kCalcDemod, radio}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calcMode);
    // Away first: the page is out of view and without the focus.
    frame.verticalScrollBar()->setValue(0);
    if (inView(c.page)) frame.verticalScrollBar()->setValue(frame.verticalScrollBar()->maximum());
    ASSERT_FALSE(inView(c.page));
    w->SLScope1->setFocus();
    t.append();
    t.setValue(safld::ReqFrequency, double(f + c.calcMode));
    t.setValue(safld::Span, double(40 * w->modes->getRBWSA()));
    t.setValue(safld::CalcMode, int32_t(c.calcMode));
    ASSERT_TRUE(t.post());
    EXPECT_TRUE(inView(c.page));
    EXPECT_TRUE(c.page->isAncestorOf(QApplication::focusWidget()));
  }
  w->close();
}

}  // namespace
