// The correction-table editors of the settings dialog on temporary INI
// files: what a load reads (and skips), what an export writes and leaves in
// place, merges, sets of the linearization file, the questions before
// values are lost or a file is overwritten, a failed write, the main
// window's reload after an export of the file in use, and an export while
// a row is being typed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "markers/recordtable.h"
#include "platform/inifile.h"
#include "platform/prompt.h"
#include "gui/widgets/filedialog.h"
#include "settings/settingskeys.h"
#include "support/settingsdefaults.h"
#include "gui/settings/settingsmodels.h"
#include "gui/settings/tableeditors.h"
#include "gui/forms/recordtablemodel.h"
#include "gui/forms/tfedbgrid.h"
#include "gui/settings/tfsettings.h"

namespace fs = std::filesystem;

namespace {

using Kind = CorrectionTableEditor::Kind;

class TableEditors : public ::testing::Test {
 protected:
  fs::path dir;
  MainSettings live = mvtest::defaultSettings();
  std::unique_ptr<TfSettings> dlg;
  ScriptedPrompt boxes;
  // The answerer reads this at the moment a file dialog would open, so a test can change it
  // between two clicks.
  std::optional<std::string> chosen;  // what the open and save dialogs answer

  void SetUp() override {
    // The process id keeps test programs running at the same time apart. The folder is emptied
    // first, in case an earlier run with the same id left files behind that a test would then
    // read.
    dir = fs::temp_directory_path() / ("mvtableeditors_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    dlg = std::make_unique<TfSettings>();
    // Returning null keeps device listings out of these tests; the editors work without one.
    dlg->setListingBuilder([](const DeviceContext&) { return nullptr; });
    dlg->attach(live, LibraryFlags{}, dir.string() + "/");
    filedialog::setAnswerer([this](bool, const QString&) { return chosen; });
  }
  void TearDown() override {
    // The answerer is global and holds this, so it has to go before the fixture does.
    filedialog::setAnswerer(nullptr);
    dlg.reset();
    fs::remove_all(dir);
  }
  // The stream is a temporary and closes at the end of its statement, so the text is on disk when
  // the path is returned. An existing file of that name is replaced, which lets a loop reuse one
  // name.
  std::string file(const std::string& name, const std::string& text) {
    const std::string path = (dir / name).string();
    std::ofstream(path) << text;
    return path;
  }
  CorrectionTableEditor& lin() { return dlg->linearizationEditor(); }
  // The rows: one text per row, the fields joined by " ".
  static std::vector<std::string> rows(CorrectionTableEditor& e) {
    // Walks over a clone, because moving through the editor's own table would shift its current
    // row. Numbers are printed with %g, so 1000.50 reads "1000.5"; a field without a number shows
    // as -99999.
    std::vector<std::string> out;
    auto r = RecordTable::cloneOf(e.dataset());
    for (int i = 0; i < r->recordCount(); ++i) {
      r->moveTo(i);
      std::string line;
      for (size_t f = 0; f < r->fields().size(); ++f) {
        const auto d = fieldAsDouble(r->value(static_cast<int>(f)));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", d.value_or(-99999));
        line += (f ? " " : "") + std::string(buf);
      }
      out.push_back(line);
    }
    return out;
  }
  // Adds and posts one row as a user would. Fields beyond the given values keep the table's
  // defaults: {8.0, 0.5} is later exported with max_GAdB 1000.00.
  static void type(CorrectionTableEditor& e, std::vector<FieldValue> values) {
    RecordTable& t = e.dataset();
    t.append();
    for (size_t f = 0; f < values.size(); ++f) t.setValue(static_cast<int>(f), values[f]);
    ASSERT_TRUE(t.post()) << t.lastError();
  }
  static std::string status(CorrectionTableEditor& e) { return e.window()->StatusBar1->currentMessage().toStdString(); }
  static std::string key(const std::string& path, const std::string& section, const std::string& k) {
    return IniFile(path).readString(section, k, "<none>");
  }
  // Calls the handler itself after moving the combo. The handler may put the combo back if the
  // user declines to lose values.
  void chooseSet(int model) {
    QComboBox* c = lin().window()->CBSection;
    c->setCurrentIndex(c->findText(QString::fromStdString(modelNameOfIndex(model))));
    lin().onSectionChange();
  }
};

}  // namespace

TEST_F(TableEditors, LoadReadsUntilTheFirstMissingPoint) {
  const std::string path = file("lin.ini",
                                "[curve_1]\nfreq=1000,5\ncordB=abc\n"
                                "[CURVE_2]\nFREQ=x\ncordb=1\n"  // skipped, reading goes on
                                "[curve_3]\nfreq=2000\nCORDB=-1.5\nmin_GAdB=-10\nmax_GAdB=oops\ntype=2\nport=1.5\n"
                                "[curve_5]\nfreq=5000\n");
  // The comma counts as a decimal point, so the first point is 1000.5, and unreadable values fall
  // back to 0, -1000 and 1000. curve_2 has no usable frequency and is skipped, whereas the absent
  // curve_4 ends the reading before curve_5. Section and key names match in any letter case.
  lin().loadTableFile(path, 0);
  EXPECT_EQ(rows(lin()), (std::vector<std::string>{"1000.5 0 -1000 1000 0 0", "2000 -1.5 -10 1000 2 0"}));
  EXPECT_FALSE(lin().modified());
  EXPECT_EQ(status(lin()), "lin.ini loaded");

  // A missing file changes nothing.
  lin().loadTableFile((dir / "missing.ini").string(), 0);
  EXPECT_EQ(rows(lin()).size(), 2u);
  EXPECT_EQ(lin().loadedFile(), path);
}

TEST_F(TableEditors, ExportRewritesItsSetAndKeepsTheRest) {
  // Sets up ten points of set 0, a foreign section and one point of set 22. The load below finds
  // ten rows, so curve_22_1 is not taken for a point of set 0.
  std::string text = "[other]\nkeep=1\n";
  for (int n = 1; n <= 10; ++n)
    text += "[curve_" + std::to_string(n) + "]\nfreq=" + std::to_string(n * 1000) + "\ncordB=1\nnote=mine\n";
  text += "[curve_22_1]\nfreq=7\n";
  const std::string path = file("CurveCorrRX.ini", text);
  lin().loadTableFile(path, 0);
  ASSERT_EQ(rows(lin()).size(), 10u);
  // Leave 3 points, one typed with more digits than the file keeps.
  for (int i = 0; i < 7; ++i) {
    // Seven removals from the end leave 1000, 2000 and 3000. Adding 1000.6 and removing the first
    // row gives 2000, 3000 and 1000.6, which become curve_1 to curve_3.
    lin().dataset().last();
    lin().dataset().remove();
  }
  type(lin(), {1000.6, 1.234, -20.0, 20.0, int32_t{3}, int32_t{1}});
  lin().dataset().first();
  lin().dataset().remove();
  EXPECT_EQ(status(lin()), "CurveCorrRX.ini loaded modified");
  ASSERT_TRUE(lin().saveTableFile(path));
  EXPECT_EQ(status(lin()), "CurveCorrRX.ini loaded");
  // The export rounds frequencies to whole numbers and the other values to two decimals: 1000.6
  // becomes 1001 and 1.234 becomes 1.23.
  EXPECT_EQ(key(path, "curve_3", "freq"), "1001");
  EXPECT_EQ(key(path, "curve_3", "cordB"), "1.23");
  EXPECT_EQ(key(path, "curve_3", "min_GAdB"), "-20.00");
  EXPECT_EQ(key(path, "curve_3", "type"), "3");
  EXPECT_EQ(key(path, "curve_1", "freq"), "2000");
  EXPECT_EQ(key(path, "curve_1", "note"), "mine") << "unknown keys stay";
  // Reading stops at the first missing section, so removing curve_4 is enough to end the table
  // after three points. Sections 5 to 10 stay in the file untouched.
  EXPECT_FALSE(IniFile(path).sectionExists("curve_4")) << "readers see 3 points";
  for (int n = 5; n <= 10; ++n) EXPECT_EQ(key(path, "curve_" + std::to_string(n), "freq"), std::to_string(n * 1000));
  EXPECT_EQ(key(path, "curve_22_1", "freq"), "7");
  EXPECT_EQ(key(path, "other", "keep"), "1");

  // The set of model 22 goes into curve_22_n; set 0 stays.
  chooseSet(22);
  EXPECT_EQ(lin().setIndex(), 22);
  EXPECT_EQ(rows(lin()), std::vector<std::string>{"7 0 -1000 1000 0 0"}) << "the loaded file read for the new set";
  // Joins the row read from curve_22_1, so the export writes it as the second point of that set.
  type(lin(), {8.0, 0.5});
  ASSERT_TRUE(lin().saveTableFile(path));
  EXPECT_EQ(key(path, "curve_22_2", "freq"), "8");
  EXPECT_EQ(key(path, "curve_22_2", "max_GAdB"), "1000.00");
  EXPECT_EQ(key(path, "curve_1", "freq"), "2000");
}

// The editor opens on the set of the device that transmits: a table typed
// for the virtual device is written to its sections, not to the Pluto's,
// and an unsaved table keeps the set it was typed for.
TEST_F(TableEditors, OpensOnTheSetOfTheDeviceInUse) {
  // A single device is in use and its model names the set. Set 20 is written as curve_20_1,
  // whereas set 0 has no model number in its section names.
  live.frame().sdrdevModel = 20;
  dlg->FormShow();
  EXPECT_EQ(lin().setIndex(), 20);
  const std::string path = (dir / "lin.ini").string();
  type(lin(), {1000.0, -1.0});
  ASSERT_TRUE(lin().saveTableFile(path));
  EXPECT_EQ(key(path, "curve_20_1", "freq"), "1000");
  EXPECT_FALSE(IniFile(path).sectionExists("curve_1"));

  // Two devices are in use now and the second, model 1, is the one that transmits. The row typed
  // next is unsaved, so FormShow has to stay on set 20; once it is saved, the following FormShow
  // moves to set 1.
  live.frame().multdevices = 1;
  live.frame().sdrdevModel_2 = 1;
  type(lin(), {2000.0, -2.0});
  dlg->FormShow();
  EXPECT_EQ(lin().setIndex(), 20) << "unsaved values stay with their set";
  ASSERT_TRUE(lin().saveTableFile(path));
  dlg->FormShow();
  EXPECT_EQ(lin().setIndex(), 1);
}

TEST_F(TableEditors, AFailedWriteIsReportedAndTheValuesStayUnsaved) {
  const std::string path = file("lin.ini", "[curve_1]\nfreq=100\n");
  lin().loadTableFile(path, 0);
  type(lin(), {200.0, 1.0});
  // A folder that cannot exist: a file of that name is in the way.
  const std::string blocked = (fs::path(file("plain", "")) / "lin.ini").string();
  QSignalSpy reload(dlg.get(), &TfSettings::rxCorrectionsReloadRequested);
  // Makes the blocked path the file in use, so a successful export would ask for a reload. The
  // count of 0 then shows that a failed write does not.
  live.tsa().CurveCorrRXIni = blocked;
  EXPECT_FALSE(lin().saveTableFile(blocked));
  ASSERT_EQ(boxes.asked().size(), 1u);
  EXPECT_EQ(boxes.asked()[0].caption, "Error");
  EXPECT_NE(boxes.asked()[0].text.find(blocked), std::string::npos);
  EXPECT_TRUE(lin().modified());
  // The editor still belongs to the file it loaded; taking over the new path after a failure would
  // make later exports compare against a file that was not written.
  EXPECT_EQ(lin().loadedFile(), path);
  EXPECT_EQ(status(lin()), "lin.ini loaded modified");
  EXPECT_EQ(reload.count(), 0);
  EXPECT_EQ(key(path, "curve_2", "freq"), "<none>") << "the old file stays whole";
}

TEST_F(TableEditors, MergesKeepTheOldPointsTheNewFileLacks) {
  const std::string old = file("old.ini",
                               "[curve_1]\nfreq=1\ntype=1\n[curve_2]\nfreq=2\ntype=2\n"
                               "[curve_3]\nfreq=3\ntype=3\n[curve_4]\nfreq=4\ntype=2\n");
  const std::string fresh = file("new.ini", "[curve_1]\nfreq=10\ntype=1\n[curve_2]\nfreq=30\ntype=3\n");
  // Merge with an empty grid does nothing.
  chosen = fresh;
  // With no rows there is nothing to merge into, so the click ends before a question, although a
  // file is ready to be chosen.
  lin().mergeTableClick();
  EXPECT_TRUE(rows(lin()).empty());
  EXPECT_TRUE(boxes.asked().empty());

  // Rows typed by hand but no file loaded: just the new file's points.
  type(lin(), {5.0, 0.0});
  // Answers are used in the order they are pushed: the first goes to the warning about unsaved
  // values, the second to the merge itself.
  boxes.push(PromptAnswer::Yes);  // lose the typed values
  boxes.push(PromptAnswer::Yes);  // merge
  lin().mergeTableClick();
  EXPECT_EQ(rows(lin()), (std::vector<std::string>{"10 0 -1000 1000 1 0", "30 0 -1000 1000 3 0"}));
  EXPECT_EQ(boxes.asked()[0].text, "Values not saved. Do you want to continue merge and losing modified values?");
  EXPECT_EQ(boxes.asked()[1].text, "Do you want to merge linearization value types on the existing ones?");
  EXPECT_EQ(boxes.asked()[1].caption, "Merge linearization values");

  // A fresh load leaves nothing unsaved, so one answer is enough for this merge.
  lin().loadTableFile(old, 0);
  boxes.push(PromptAnswer::Yes);
  lin().mergeTableClick();
  // Points are replaced by type. The new file brings types 1 and 3, so the old points at 1 and 3
  // are dropped, and the two of type 2 are kept behind the new ones.
  EXPECT_EQ(rows(lin()), (std::vector<std::string>{"10 0 -1000 1000 1 0", "30 0 -1000 1000 3 0",
                                                   "2 0 -1000 1000 2 0", "4 0 -1000 1000 2 0"}));
  EXPECT_EQ(status(lin()), "new.ini loaded modified");

  // The ENR editor keeps every old point.
  CorrectionTableEditor& enr = dlg->enrEditor();
  const std::string e1 = file("enr1.ini", "[ENRE_1]\nfreq=1\nENR=5\n");
  const std::string e2 = file("enr2.ini", "[ENRE_1]\nfreq=2\nenr=6,5\n");
  enr.loadTableFile(e1, 0);
  // The second argument 1 merges, where 0 replaces. ENR points have no type, so the old point at 1
  // stays behind the new one at 2.
  enr.loadTableFile(e2, 1);
  EXPECT_EQ(rows(enr), (std::vector<std::string>{"2 6.5", "1 5"}));
  EXPECT_TRUE(enr.modified());
}

TEST_F(TableEditors, TheTwinsUseTheirOwnSectionsKeysAndWords) {
  struct Case {
    Kind kind;
    const char* section;
    // The key is read in one spelling and checked in another for the ramp table, CorDB and CordB;
    // reading takes no notice of letter case.
    const char* readKey;
    const char* writtenKey;
    const char* title;
    const char* deleteText;
  } cases[] = {
      {Kind::ENR, "ENRE_1", "ENR", "ENR", "Edit Noise Source ENR INI", "Are you sure to delete all ENR values?"},
      {Kind::RampOut, "Curve_1", "CorDB", "CordB", "Edit Ramp Out INI", "Are you sure to delete all Ramp Out values?"},
      {Kind::Linearization, "curve_1", "cordB", "cordB", "Edit INI Linearization File",
       "Are you sure to delete all linearization values?"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.title);
    CorrectionTableEditor& e =
        k.kind == Kind::ENR ? dlg->enrEditor() : k.kind == Kind::RampOut ? dlg->rampOutEditor() : lin();
    EXPECT_EQ(e.window()->windowTitle(), k.title);
    EXPECT_EQ(e.window()->CBSection->isHidden(), k.kind != Kind::Linearization);
    const std::string path =
        file("twin.ini", std::string("[") + k.section + "]\nfreq=100\n" + k.readKey + "=2.5\n");
    e.loadTableFile(path, 0);
    ASSERT_EQ(rows(e).size(), 1u);
    // Compares the first two fields, since a linearization row goes on with its limits, type and
    // port while an ENR row ends here.
    EXPECT_EQ(rows(e)[0].substr(0, 7), "100 2.5");
    ASSERT_TRUE(e.saveTableFile(path));
    EXPECT_EQ(key(path, k.section, k.writtenKey), "2.50");
    // No has to leave the row in place; Yes empties the table and also forgets the file, which is
    // why the status then reads "New".
    boxes.push(PromptAnswer::No);
    e.deleteAllClick();
    EXPECT_EQ(rows(e).size(), 1u);
    EXPECT_EQ(boxes.asked().back().text, k.deleteText);
    EXPECT_EQ(boxes.asked().back().caption, "Delete all");
    boxes.push(PromptAnswer::Yes);
    e.deleteAllClick();
    EXPECT_TRUE(rows(e).empty());
    EXPECT_EQ(status(e), "New");
  }
}

TEST_F(TableEditors, QuestionsBeforeValuesAreLostOrAFileOverwritten) {
  const std::string loaded = file("a.ini", "[curve_1]\nfreq=1\n");
  const std::string other = file("b.ini", "[curve_1]\nfreq=2\n[curve_2]\nfreq=3\n");
  lin().loadTableFile(loaded, 0);
  type(lin(), {9.0, 0.0});

  // An empty asked list means that the questions are not compared. The case that writes stands
  // last because it changes the file the other two expect to find unchanged.
  struct Case {
    const char* what;
    std::vector<PromptAnswer> answers;
    std::vector<std::string> asked;
    bool written;
  } cases[] = {
      {"no to overwriting",
       {PromptAnswer::No},
       {"File " + other + " already exists. Do you want to overwrite it?", "Save values to a file canceled"},
       false},
      {"no to another file",
       {PromptAnswer::Yes, PromptAnswer::No},
       {"File " + other + " already exists. Do you want to overwrite it?",
        "Possible file corrupting operation. The existing file " + other + " to overwrite is not the file " + loaded +
            " loaded. Do you want to continue to overwrite anyway?",
        "Save values to another existing file canceled"},
       false},
      {"yes to both", {PromptAnswer::Yes, PromptAnswer::Yes}, {}, true},
  };
  chosen = other;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // boxes keeps the questions of the earlier cases, so each case looks at those added after this
    // point.
    const size_t before = boxes.asked().size();
    for (PromptAnswer a : k.answers) boxes.push(a);
    lin().exportTableClick();
    std::vector<std::string> asked;
    for (size_t i = before; i < boxes.asked().size(); ++i) asked.push_back(boxes.asked()[i].text);
    if (!k.asked.empty()) {
      EXPECT_EQ(asked, k.asked);
    }
    // curve_1 in the other file starts with frequency 2, while the editor's first row has 1.
    // Reading "1" back therefore means that the file was overwritten.
    EXPECT_EQ(key(other, "curve_1", "freq") == "1", k.written);
  }

  // A row being typed: export does nothing.
  lin().dataset().append();
  // chosen still names an existing file, so an unchanged count shows that the export stopped
  // before the overwrite question.
  const size_t before = boxes.asked().size();
  lin().exportTableClick();
  EXPECT_EQ(boxes.asked().size(), before);
  // Drops the pending row, so the steps below start from a table that is not being edited.
  lin().dataset().cancel();

  // Import over unsaved values asks first; closing asks too.
  type(lin(), {11.0, 0.0});
  boxes.push(PromptAnswer::No);
  chosen = loaded;
  lin().importTableClick();
  EXPECT_EQ(boxes.asked().back().text,
            "Values not saved. Are you sure to load new linearization values and overwrite the existing ones?");
  // Declining leaves the table unsaved, so the close query right after has something to ask about.
  EXPECT_TRUE(lin().modified());
  boxes.push(PromptAnswer::No);
  EXPECT_FALSE(lin().editorCloseQuery());
  EXPECT_EQ(boxes.asked().back().text, "Values not saved. Do you want to close anyway?");

  // The section combo puts itself back when the user keeps the values.
  boxes.push(PromptAnswer::No);
  chooseSet(22);
  // The combo has already moved when the question comes, so after No both the set and the
  // displayed name must be back at 0, or later rows would seem to belong to set 22.
  EXPECT_EQ(lin().setIndex(), 0);
  EXPECT_EQ(lin().window()->CBSection->currentText().toStdString(), modelNameOfIndex(0));
  // Without a loaded file a new set starts empty.
  boxes.push(PromptAnswer::Yes);
  // Forgets the loaded file along with the rows. The change of set then has no file to read points
  // from, and the table stays empty once the user agrees to lose the typed row.
  lin().deleteAllClick();
  type(lin(), {12.0, 0.0});
  boxes.push(PromptAnswer::Yes);
  chooseSet(22);
  EXPECT_TRUE(rows(lin()).empty());
}

TEST_F(TableEditors, ExportingTheFileInUseAsksTheMainWindowToReload) {
  struct Case {
    Kind kind;
    const char* key;   // the setting that names the file
    const char* name;  // the setting names it in other letters
    int rx, tx, ramp;
  } cases[] = {
      {Kind::Linearization, "CurveCorrRXIni", "CurveCorrRX.INI", 1, 0, 0},
      {Kind::Linearization, "CurveCorrRXIni_2", "rx2.ini", 1, 0, 0},
      {Kind::Linearization, "CurveCorrTXIni_2", "TX2.ini", 0, 1, 0},
      {Kind::Linearization, "PathNameENRTAB", "unrelated.ini", 0, 0, 0},
      {Kind::RampOut, "CurveCorrRampOutIni", "RAMP.ini", 0, 0, 1},
      {Kind::ENR, "PathNameENRTAB", "enr.ini", 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The spies are made anew for each case and start at 0, so the counts belong to this one
    // export.
    QSignalSpy rx(dlg.get(), &TfSettings::rxCorrectionsReloadRequested);
    QSignalSpy tx(dlg.get(), &TfSettings::txCurveLoadRequested);
    QSignalSpy ramp(dlg.get(), &TfSettings::rampOutLoadRequested);
    // The setting and the saved path differ in letter case, as in "TX2.ini" and "tx2.ini", and
    // must still count as the same file. "unrelated.ini" is named by the ENR setting, so a
    // linearization export to it asks for nothing.
    mvkey::setField(*mvkey::findKey(k.key), live, (dir / k.name).string());
    std::string lowerName = k.name;
    for (char& ch : lowerName) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    CorrectionTableEditor& e =
        k.kind == Kind::ENR ? dlg->enrEditor() : k.kind == Kind::RampOut ? dlg->rampOutEditor() : lin();
    type(e, {1.0, 2.0});
    ASSERT_TRUE(e.saveTableFile((dir / lowerName).string()));
    EXPECT_EQ(rx.count(), k.rx);
    EXPECT_EQ(tx.count(), k.tx);
    EXPECT_EQ(ramp.count(), k.ramp);
    // Clears the path again, so a later case cannot match through a setting that an earlier one
    // filled.
    mvkey::setField(*mvkey::findKey(k.key), live, std::string());
  }
}

TEST_F(TableEditors, TheEditorOpensWithRoomForRowsAndExportTakesTheRowBeingTyped) {
  TFedbgrid* w = lin().window();
  // The window has to be shown for its layout to give the grid a real height and for a cell editor
  // to open in it.
  w->show();
  EXPECT_EQ(w->size(), QSize(792, 391));
  QTableView* grid = w->DBGrid1;
  // Divides the visible height by the height of one row: at least eight whole rows must fit.
  EXPECT_GE(grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize(), 8);

  // A new row: its frequency taken, its correction still being typed into
  // the grid, neither posted nor the cell closed.
  w->navigatorButton("insert")->click();
  // Puts the frequency into the pending row without posting it, so the table is still busy when
  // the next cell is opened.
  ASSERT_TRUE(w->model()->setData(w->model()->index(0, 0), "1500", Qt::EditRole));
  const QModelIndex cor = w->model()->index(0, 1);
  grid->setCurrentIndex(cor);
  grid->edit(cor);
  auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cor));
  ASSERT_NE(editor, nullptr);
  // Selects the old text so that the typed 2.5 replaces it instead of being added to it.
  editor->selectAll();
  QTest::keyClicks(editor, "2.5");
  const std::string path = (dir / "typed.ini").string();
  chosen = path;
  // A click made by code does not move the keyboard focus, so the cell editor is still open here.
  // The export has to take over its text and post the row before writing, or the file would lack
  // the 2.50.
  w->BSave->click();
  EXPECT_EQ(key(path, "curve_1", "freq"), "1500");
  EXPECT_EQ(key(path, "curve_1", "cordB"), "2.50");
  // Not busy means that the row was posted to the table and not just copied into the file.
  EXPECT_FALSE(lin().dataset().busy());
  w->hide();
}
