// The calibration-kit editor offscreen: its columns, an edit in the grid
// handing the kit to the processor, the refusals, and Export / Import going
// through the dialogs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "settings/mainsettings.h"
#include "dsp/vnaproc.h"
#include "netan/calkit.h"
#include "gui/netan/calkiteditor_ui.h"
#include "platform/prompt.h"
#include "gui/windowtest_ui.h"
#include "gui/forms/tfedbgrid.h"

namespace {

struct EditorRig {
  EditorRig() {
    kit.attachProcessor(&proc);
    ui.buildVNACalKitEditor();
  }
  QAbstractItemModel& grid() { return *ui.calKitEditor->DBGrid1->model(); }
  MainSettings s;
  VNAProc proc{2, 50.0, true};
  CalKit kit{s};
  QWidget window;
  CalKitEditorUi ui{&window, kit};
};

TEST(CalKitEditor, ColumnsEditsAndRefusals) {
  EditorRig g;
  TFedbgrid& e = *g.ui.calKitEditor;
  EXPECT_EQ(e.windowTitle(), "Edit VNA calibration parameters");
  EXPECT_EQ(e.width(), 1080);
  RecordTable& t = *g.kit.CPVNATable;
  t.append();
  ASSERT_TRUE(t.post());
  e.refresh();
  const std::pair<const char*, int> cols[] = {
      {"Name", 140},        {"C0  (1e-15)", 60}, {"C1  (1e-27)", 60}, {"C2  (1e-36)", 60},
      {"C3  (1e-45)", 60},  {"Open Delay", 60},  {"L0  (1e-12)", 60}, {"L1  (1e-24)", 60},
      {"L2  (1e-33)", 60},  {"L3  (1e-42)", 60}, {"Short Delay", 60}, {"Load Delay", 60},
      {"Load C (1e-15)", 80}, {"Load R", 60}};
  QAbstractItemModel& m = g.grid();
  ASSERT_EQ(m.columnCount(), 15);
  for (int c = 0, k = 0; c < m.columnCount(); ++c) {
    const QString title = m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    if (title == "Load L (1e-12)") {  // between Load C and Load R
      EXPECT_EQ(e.DBGrid1->columnWidth(c), 80);
      continue;
    }
    EXPECT_EQ(title, cols[k].first);
    EXPECT_EQ(e.DBGrid1->columnWidth(c), cols[k].second) << cols[k].first;
    ++k;
  }

  // A name that would shift the stored fields, and a value the file could
  // not hold, are refused; a comma decimal is taken.
  EXPECT_FALSE(m.setData(m.index(0, 0), "a;b", Qt::EditRole));
  EXPECT_EQ(e.lastRefusal(), "A name cannot hold \";\" or a line break");
  EXPECT_FALSE(m.setData(m.index(0, 14), "1e16", Qt::EditRole));
  ASSERT_TRUE(m.setData(m.index(0, 0), "N-type", Qt::EditRole));
  ASSERT_TRUE(m.setData(m.index(0, 14), "75,5", Qt::EditRole));
  e.navigatorButton("post")->click();
  EXPECT_EQ(g.kit.currentLabel(), "N-type");
  EXPECT_TRUE(g.kit.calKitAutoSave);
  // The posted row is the kit in use: a 75.5 ohm load.
  EXPECT_NEAR(g.proc.loadModel(1e6).real(), (75.5 - 50) / (75.5 + 50), 1e-12);
}

TEST(CalKitEditor, ExportAndImportGoThroughTheDialogs) {
  EditorRig g;
  const auto dir = mvtest::freshDir("calkiteditor");
  RecordTable& t = *g.kit.CPVNATable;
  t.append();
  t.setValue(kitfld::Label, std::string("one"));
  ASSERT_TRUE(t.post());
  const std::string file = (dir / "kits.tbl").string();
  {
    mvtest::ScriptedFileDialogs dialogs;
    dialogs.files = {file};
    g.ui.calKitEditor->BSave->click();
  }
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(g.kit.calKitModified);
  {
    ScriptedPrompt answers({PromptAnswer::Yes});
    g.ui.calKitEditor->BDeleteAll->click();
  }
  EXPECT_TRUE(t.isEmpty());
  {
    mvtest::ScriptedFileDialogs dialogs;
    dialogs.files = {file};
    g.ui.calKitEditor->BLoad->click();
  }
  EXPECT_EQ(g.kit.currentLabel(), "one");
}

}  // namespace
