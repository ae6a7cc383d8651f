// The small tool windows offscreen: the trace window's log file menu and
// its long lines, the about box's link, the list choice, and the grid
// editor's own behaviours (append, wheel, middle button, least size).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>

#include "app/tftrace.h"
#include "markers/recordtable.h"
#include "platform/prompt.h"
#include "gui/forms/tfabout.h"
#include "gui/forms/tfedbgrid.h"
#include "gui/forms/tflchoice.h"

namespace {

std::filesystem::path tempFile(const char* name, const std::string& text) {
  const auto p = std::filesystem::path(::testing::TempDir()) / name;
  std::ofstream(p) << text;
  return p;
}

}  // namespace

TEST(TraceWindow, LogFileMenu) {
  ScriptedPrompt answers;
  TFTrace t;
  EXPECT_EQ(t.windowTitle(), "Trace Log");
  EXPECT_TRUE(t.MemoFile->isHidden());
  const auto log = tempFile("trace_window.log", "first\nsecond\n");
  t.logFilePath = log.string();
  EXPECT_FALSE(t.Refresh1Click());  // nothing opened yet: nothing done
  EXPECT_TRUE(t.MemoFile->isHidden());
  EXPECT_TRUE(t.MemoFile->toPlainText().isEmpty());

  ASSERT_TRUE(t.OpenLogFile1Click());
  EXPECT_FALSE(t.MemoFile->isHidden());
  EXPECT_EQ(t.MemoFile->toPlainText(), "first\nsecond\n");
  EXPECT_EQ(t.windowTitle().toStdString(), "Trace + " + log.string());
  std::ofstream(log, std::ios::app) << "third\n";
  EXPECT_TRUE(t.Refresh1Click());
  EXPECT_EQ(t.MemoFile->toPlainText(), "first\nsecond\nthird\n");

  // A file that cannot be read says so and keeps what is shown.
  t.logFilePath = (std::filesystem::path(::testing::TempDir()) / "no_such_dir" / "x.log").string();
  EXPECT_FALSE(t.Refresh1Click());
  EXPECT_EQ(t.MemoFile->toPlainText(), "first\nsecond\nthird\n");
  ASSERT_EQ(answers.asked().size(), 1u);
  EXPECT_EQ(answers.asked()[0].caption, "Error");

  t.CloseLogFile1Click();
  EXPECT_EQ(t.windowTitle(), "Trace");
  EXPECT_TRUE(t.MemoFile->toPlainText().isEmpty());
  EXPECT_FALSE(t.MemoFile->isHidden());
}

// A line wider than the window wraps: the window opens at the start of
// every line, none hidden to the right or scrolled away to the left.
TEST(TraceWindow, LongLinesWrapAndShortOnesStayInSight) {
  TFTrace t;
  t.resize(420, 300);
  t.Memo1->appendPlainText(QString(300, 'x'));
  t.Memo1->appendPlainText("short");
  t.show();
  QApplication::processEvents();
  EXPECT_EQ(t.Memo1->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(t.Memo1->horizontalScrollBar()->value(), 0);
  EXPECT_GT(t.Memo1->document()->firstBlock().layout()->lineCount(), 1);
  t.hide();
}

TEST(AboutBox, TheLinkOpensWebAddressesOnly) {
  TFAbout a;
  std::vector<QString> opened;
  a.openUrl = [&](const QString& u) {
    opened.push_back(u);
    return true;
  };
  struct Case {
    const char* link;
    bool opens;
  } cases[] = {
      {"https://example.org/miravolt", true}, {"HTTP://example.org", true},
      {"http", false},                         {"httpx://example.org", false},
      {"file:///etc/passwd", false},           {"http:/etc/passwd", false},
      {"javascript:alert(1)", false},          {"/usr/bin/xterm", false},
      {"", false},
  };
  for (const Case& c : cases) {
    a.ELink->setText(c.link);
    EXPECT_EQ(a.ELinkClick(), c.opens) << c.link;
  }
  EXPECT_EQ(opened.size(), 2u);
}

TEST(ListChoice, OpenNeedsASelection) {
  TFLChoice d;
  d.ListBox1->addItems({"one", "two"});
  d.show();
  d.BOk->click();
  EXPECT_TRUE(d.isVisible());  // nothing selected: still open
  d.ListBox1->setCurrentRow(1);
  d.BOk->click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.selectedIndex(), 1);
  d.show();
  d.BRetry->click();
  EXPECT_EQ(d.result(), TFLChoice::Retry);
}

namespace {

struct GridRig {
  RecordTable table{{FieldDef{"N", FieldType::Integer}}};
  TFedbgrid grid;
  GridRig() {
    for (int n : {10, 20, 30}) {
      table.append();
      table.setValue(0, n);
      EXPECT_TRUE(table.post());
    }
    TFedbgrid::Column n;
    n.field = 0;
    n.title = "N";
    grid.bind(table, {n});
    grid.resize(800, 300);
    grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
  }
  void wheel(int delta) {
    QWidget* vp = grid.DBGrid1->viewport();
    QWheelEvent e(QPointF(10, 10), vp->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
  }
  void middleClickRow(int row) {
    const QRect r = grid.DBGrid1->visualRect(grid.DBGrid1->model()->index(row, 0));
    QTest::mouseClick(grid.DBGrid1->viewport(), Qt::MiddleButton, {}, r.center());
  }
};

}  // namespace

TEST(GridEditor, AppendWheelAndLeastSize) {
  GridRig g;
  g.table.first();
  g.grid.refresh();
  g.grid.CBAppend->setChecked(true);
  g.grid.navigatorButton("insert")->click();
  ASSERT_TRUE(g.table.setValue(0, 99));
  g.grid.navigatorButton("post")->click();
  ASSERT_EQ(g.table.recordCount(), 4);
  EXPECT_EQ(g.table.recNo(), 3);  // the new record went to the end, not before the first
  std::vector<int> order;
  for (bool more = g.table.first(); more && !g.table.eof(); more = g.table.next())
    order.push_back(fieldAsInt64(g.table.value(0)).value_or(-1));
  EXPECT_EQ(order, (std::vector<int>{10, 20, 30, 99}));
  EXPECT_EQ(g.grid.DBGrid1->model()->rowCount(), 4);
  g.table.last();
  g.table.remove();

  g.table.first();
  g.grid.refresh();
  // One notch moves one record whatever the system's scroll setting; a
  // large delta is still one notch.
  QApplication::setWheelScrollLines(7);
  g.wheel(-120);
  EXPECT_EQ(g.table.recNo(), 1);
  g.wheel(-360);
  EXPECT_EQ(g.table.recNo(), 2);
  g.wheel(120);
  EXPECT_EQ(g.table.recNo(), 1);
  EXPECT_EQ(g.grid.DBGrid1->currentIndex().row(), 1);
  QApplication::setWheelScrollLines(3);

  g.grid.resize(599, 300);
  EXPECT_EQ(g.grid.width(), 600);
  g.grid.resize(700, 179);
  EXPECT_EQ(g.grid.height(), 180);
  g.grid.resize(650, 200);
  EXPECT_EQ(g.grid.size(), QSize(650, 200));
}

TEST(GridEditor, MiddleButtonReachesTheGridFirstOrNotAtAll) {
  GridRig g;
  int presses = 0;
  int rowSeen = -1;
  g.grid.MMouseDown = [&] {
    ++presses;
    rowSeen = g.table.recNo();
  };
  g.table.first();
  g.grid.refresh();
  g.grid.passMiddleButton = false;
  g.middleClickRow(2);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(g.table.recNo(), 0);  // the grid never saw it
  g.grid.passMiddleButton = true;
  g.middleClickRow(2);
  EXPECT_EQ(presses, 2);
  // The grid moved first, so the handler found the clicked record current.
  EXPECT_EQ(g.table.recNo(), 2);
  EXPECT_EQ(rowSeen, 2);
}
