// The marker table editors offscreen, over the marker core on a running SA:
// their columns and pick list, an open edit pausing the evaluation, the
// navigator, wheel and middle button, and Delete all asking first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>

#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "engine/modecontrol.h"
#include "markers/markerfixture.h"
#include "gui/markers/markereditors_ui.h"
#include "markers/markerfiles.h"
#include "platform/prompt.h"
#include "gui/forms/recordtablemodel.h"
#include "gui/forms/tfedbgrid.h"

namespace {

// Sets both marker table editors on the marker test rig, drives them through the grid model, the
// navigator buttons and wheel and mouse events, and reads the outcome from the record tables. A
// value set in the model opens the table's row, and busy() stays true until post or cancel;
// meanwhile sweeps leave the stored marker alone. Two callbacks take the place of the window's
// zoom: they count their calls and share one flag, so a test can tell zooming in from going back.
// Two tests run the SA before they add markers, the other two work on the tables alone.
struct EditorRig : mvtest::MarkerRig {
  EditorRig() {
    editors.buildSAMarkerEditor();
    editors.buildTSAMarkerEditor();
  }
  // The members down to zoomed are declared before editors, which is initialised from them; they
  // are thus constructed earlier and destroyed later than the editors that use them.
  QWidget window;
  MarkerFiles files{m, r.modes};
  int zoomUndos = 0, zooms = 0;
  bool zoomed = false;
  MarkerEditorsUi editors{MarkerEditorsUi::Links{&window, m, files, r.modes,
                                                 [this](bool same) {
                                                   ++zoomUndos;
                                                   // Answers true when a zoom is in place and the
                                                   // caller says it is the same one. The flag is read
                                                   // before it is cleared below, otherwise the answer
                                                   // would always be false.
                                                   const bool undone = same && zoomed;
                                                   zoomed = false;
                                                   return undone;
                                                 },
                                                 [this] {
                                                   ++zooms;
                                                   zoomed = true;
                                                 },
                                                 false}};
  QAbstractItemModel& sa() { return *editors.editorSAMarkers->DBGrid1->model(); }
  QString header(QAbstractItemModel& mdl, int c) { return mdl.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(); }
  int columnOf(QAbstractItemModel& mdl, const QString& title) {
    for (int c = 0; c < mdl.columnCount(); ++c)
      if (header(mdl, c) == title) return c;
    // No column has this title.
    return -1;
  }
};

TEST(MarkerEditors, TheGridsShowTheirColumnsInOrder) {
  EditorRig g;
  struct Col {
    const char* title;
    int width;  // 0: the default
    bool readOnly;
  };
  // Both lists are in the order of the grid's columns, since the loop below compares them by
  // index.
  const std::vector<Col> sa = {
      {"ID", 35, true},         {"Trace", 60, true},     {"ReqFrequency", 0, false}, {"LockFrequency", 0, true},
      {"IFFrequency", 80, false}, {"Span", 70, false},   {"CalcMode", 70, false},    {"NAvg", 35, false},
      {"NAvgII", 35, false},    {"NPeak", 35, false},    {"Label", 0, false},        {"BandWidth", 0, false},
      {"Value", 60, true},      {"ValueII", 60, true},   {"IValue", 60, true},       {"Peak", 60, true},
      {"PeakH", 60, true},      {"Log", 40, false},      {"GPSCoord", 60, false},    {"LogFreqSec", 0, false},
      {"Type", 60, true},       {"Track", 40, true},     {"Time", 50, false}};
  const std::vector<Col> tsa = {{"ID", 35, true},     {"Trace", 60, true},    {"ReqFrequency", 0, false},
                                {"LockFrequency", 0, true}, {"Label", 0, false}, {"Value", 60, true},
                                {"2ndValue", 60, true}, {"Unit", 60, true},   {"Log", 40, false},
                                {"LogFreqSec", 0, false}};
  RecordTable& t = *g.m.tables.markerTableSA;
  // One posted row in each table, because the edit flags are read from the cells of row 0.
  t.append();
  t.setValue(safld::ReqFrequency, 1e6);
  ASSERT_TRUE(t.post());
  RecordTable& u = *g.m.tables.markerTableTSA;
  u.append();
  u.setValue(tsafld::ReqFrequency, 1e6);
  ASSERT_TRUE(u.post());
  for (TFedbgrid* e : {g.editors.editorSAMarkers, g.editors.editorTSAMarkers}) {
    const auto& expect = e == g.editors.editorSAMarkers ? sa : tsa;
    SCOPED_TRACE(e->windowTitle().toStdString());
    QAbstractItemModel& mdl = *e->DBGrid1->model();
    e->refresh();
    // Has to be fatal: the loop below indexes the expected list by the model's column number.
    ASSERT_EQ(mdl.columnCount(), int(expect.size()));
    ASSERT_EQ(mdl.rowCount(), 1);
    const int defaultWidth = e->DBGrid1->horizontalHeader()->defaultSectionSize();
    for (int c = 0; c < mdl.columnCount(); ++c) {
      SCOPED_TRACE(expect[size_t(c)].title);
      EXPECT_EQ(g.header(mdl, c), expect[size_t(c)].title);
      // A width of 0 stands for the header's default section size, so ReqFrequency is compared
      // with that and ID with 35.
      EXPECT_EQ(e->DBGrid1->columnWidth(c), expect[size_t(c)].width ? expect[size_t(c)].width : defaultWidth);
      EXPECT_EQ(!(mdl.flags(mdl.index(0, c)) & Qt::ItemIsEditable), expect[size_t(c)].readOnly);
    }
    EXPECT_GE(e->minimumWidth(), 600);
    EXPECT_GE(e->minimumHeight(), 180);
  }
  EXPECT_EQ(g.editors.editorSAMarkers->windowTitle(), "Edit SA markers table");
  EXPECT_EQ(g.editors.editorTSAMarkers->windowTitle(), "Edit TSA markers table");
  // The value columns show grouped numbers with three decimals, empty as 0.000.
  EXPECT_EQ(g.sa().index(0, g.columnOf(g.sa(), "Value")).data().toString(), "0.000");

  // The CalcMode column's drop-down holds the calculation names in order.
  const int calc = g.columnOf(g.sa(), "CalcMode");
  // Parent of the drop-down made below, which is destroyed along with it.
  QWidget host;
  QStyleOptionViewItem opt;
  auto* box = qobject_cast<QComboBox*>(g.editors.editorSAMarkers->DBGrid1->itemDelegateForColumn(calc)->createEditor(
      &host, opt, g.sa().index(0, calc)));
  ASSERT_NE(box, nullptr);
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  EXPECT_EQ(items, QStringList({"CP", "PSD", "MWM2nMH", "MWM2", "MW", "NF/G", "DEMOD"}));
  // Picking a name and posting sets the calculation code.
  ASSERT_TRUE(g.sa().setData(g.sa().index(0, calc), "mwm2", Qt::EditRole));
  // Typed in lower case, "mwm2" must find the entry at index 3, counted from 0, and not MWM2nMH at
  // index 2, which begins with the same letters.
  g.editors.editorSAMarkers->navigatorButton("post")->click();
  EXPECT_EQ(fieldAsInt64(t.value(safld::CalcMode)), 3);
}

TEST(MarkerEditors, AnOpenEditPausesTheEvaluationUntilPosted) {
  EditorRig g;
  g.r.tone.toneAmp = 100;
  // The tone lies exactly where the first marker is put; the second marker, at 100.1 MHz, is
  // beside it.
  g.r.tone.toneHz = 100'250'000;
  ASSERT_EQ(g.r.start(100'000'000, 1'000'000), 0);
  g.r.sweeps(1);
  g.m.addSAMarker(0, 0, 100'250'000);
  g.m.addSAMarker(0, 0, 100'100'000);
  g.r.sweeps(2);
  TFedbgrid& e = *g.editors.editorSAMarkers;
  e.refresh();
  const int id = g.idOf(100'250'000);
  const int label = g.columnOf(g.sa(), "Label");
  // A label that would shift the stored fields is refused.
  EXPECT_FALSE(g.sa().setData(g.sa().index(0, label), "a;b", Qt::EditRole));
  EXPECT_EQ(e.lastRefusal(), "A label cannot hold \";\" or a line break");
  // The refused value has not opened the row, so the evaluation is not held up by it.
  EXPECT_FALSE(g.m.tables.markerTableSA->busy());

  ASSERT_TRUE(g.sa().setData(g.sa().index(0, label), "spike", Qt::EditRole));
  ASSERT_TRUE(g.m.tables.markerTableSA->busy());
  // While the row is open the readers answer "busy": the marker is not
  // placed again and its level reads as no reading.
  auto stored = [&g, id](int f) {
    return *fieldAsDouble(*g.m.tables.markerTableSAClone->lookup({{safld::markerID, int32_t(id)}}, f));
  };
  // A frequency far from the tone serves as a telltale: if one of the next three sweeps placed the
  // marker again, 1.0 would be overwritten.
  g.m.tables.setSAField(0, id, safld::LockFrequency, 1.0);
  g.r.sweeps(3);
  // The expected answer of an open row is -2000, which differs from the -1000 passed in, so the
  // two cases can be told apart.
  EXPECT_EQ(g.m.tables.getSAMarkerDBm(0, id, -1000), -2000);
  EXPECT_EQ(stored(safld::LockFrequency), 1.0);
  EXPECT_EQ(stored(safld::dBm), g.r.s.io().outOfScaledB);
  e.navigatorButton("post")->click();
  EXPECT_FALSE(g.m.tables.markerTableSA->busy());
  // One sweep after the post is enough to bring the marker back from 1.0 to within one resolution
  // bandwidth of the tone.
  g.r.sweeps(1);
  EXPECT_NEAR(stored(safld::LockFrequency), 100'250'000.0, double(g.r.modes.getRBWSA()));
  EXPECT_GT(stored(safld::dBm), g.r.s.io().outOfScaledB);
  EXPECT_EQ(g.m.tables.getSAMarkerLabel(0, id), "spike");

  // A required frequency left empty keeps the row open with the table's message.
  e.navigatorButton("insert")->click();
  e.navigatorButton("post")->click();
  EXPECT_TRUE(g.m.tables.markerTableSA->busy());
  EXPECT_EQ(e.lastRefusal(), "Field 'ReqFrequency' must have a value");
  // Cancel drops the unfinished row, which leaves the two markers added at the start.
  e.navigatorButton("cancel")->click();
  EXPECT_EQ(g.m.tables.markerTableSA->recordCount(), 2);
}

TEST(MarkerEditors, WheelDoubleClickAndMiddleButtonOfTheSAGrid) {
  EditorRig g;
  ASSERT_EQ(g.r.start(100'000'000, 1'000'000), 0);
  g.r.sweeps(1);
  g.m.addSAMarker(0, 0, 100'200'000);
  g.m.addSAMarker(0, 0, 100'300'000);
  TFedbgrid& e = *g.editors.editorSAMarkers;
  e.resize(800, 300);
  e.show();
  // The grid needs its real geometry before a cell's rectangle can be clicked.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
  RecordTable& t = *g.m.tables.markerTableSA;
  t.first();
  e.refresh();
  QWidget* vp = e.DBGrid1->viewport();
  // An angle of -120 is one wheel notch towards the user. From the first record, number 0, it must
  // move both the table and the grid's current row to 1.
  QWheelEvent down(QPointF(10, 10), vp->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  // sendEvent delivers at once, so the result can be checked without running the event loop.
  QApplication::sendEvent(vp, &down);
  EXPECT_EQ(t.recNo(), 1);
  EXPECT_EQ(e.DBGrid1->currentIndex().row(), 1);

  // The middle button tunes the SA to the current marker and leaves the grid's row.
  const QRect row0 = e.DBGrid1->visualRect(g.sa().index(0, 2));
  // The click lands on row 0 while row 1 is current. The SA must go to 100.3 MHz, the current
  // marker, and not to the 100.2 MHz under the pointer.
  QTest::mouseClick(vp, Qt::MiddleButton, {}, row0.center());
  EXPECT_EQ(t.recNo(), 1);
  EXPECT_EQ(g.r.rx->fSA, 100'300'000);
  // Tuning to the marker has asked once for the zoom to be undone; no zoom was in place, so the
  // callback answered false.
  EXPECT_EQ(g.zoomUndos, 1);

  // A double click zooms to the marker, the next one goes back.
  g.editors.SAGridDoubleClick(false);
  g.editors.SAGridDoubleClick(false);
  g.editors.SAGridDoubleClick(false);
  EXPECT_EQ(g.zooms, 2);
  e.hide();
}

TEST(MarkerEditors, DeleteAllAsksFirst) {
  EditorRig g;
  for (double f : {1e6, 2e6}) {
    RecordTable& t = *g.m.tables.markerTableTSA;
    t.append();
    t.setValue(tsafld::ReqFrequency, f);
    ASSERT_TRUE(t.post());
  }
  // The answers are used in order: the first click gets No and both rows stay, the second gets Yes
  // and the table is emptied.
  ScriptedPrompt answers({PromptAnswer::No, PromptAnswer::Yes});
  g.editors.editorTSAMarkers->BDeleteAll->click();
  EXPECT_EQ(g.m.tables.markerTableTSA->recordCount(), 2);
  g.editors.editorTSAMarkers->BDeleteAll->click();
  EXPECT_EQ(g.m.tables.markerTableTSA->recordCount(), 0);
  // The test does not call refresh() here, so the grid has to follow the emptied table by itself.
  EXPECT_EQ(g.editors.editorTSAMarkers->DBGrid1->model()->rowCount(), 0);
  // Each click must have asked once; being fatal, this also guards the indexing in the next line.
  ASSERT_EQ(answers.asked().size(), 2u);
  EXPECT_EQ(answers.asked()[0].caption, "Delete all markers");
}

}  // namespace
