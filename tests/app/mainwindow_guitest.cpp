/*
 * Builds the main window on a private store and data folder and checks its start, layout, logging,
 * session lock and close. What the start must see is written through store() before make(),
 * because the constructor already loads the settings; results are then read from the widgets, the
 * log file or a newly opened store. Log text reaches the memos through the UI queue, so the tests
 * drain it before counting lines. FTrace and FSMenu are global pointers that some tests aim at
 * local windows and reset before those windows go. The end of a session shows as a thrown
 * ProcessEnded.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "base/levellog.h"
#include "app/mainwindow.h"
#include "settings/settingsio.h"
#include "app/tfforms.h"
#include "app/tfsmenu.h"
#include "app/tftrace.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/registry.h"
#include "base/uipost.h"
#include "gui/widgets/speedbutton.h"
#include "support/fakeclock.h"
#include "support/testenv.h"
#include "gui/windowtest_ui.h"

namespace fs = std::filesystem;

namespace {
using mvtest::ProcessEnded;

// Every test gets its own configuration and data folders, a fake clock (the
// close waits "SleepBeforeClose" ms) and a process end that only throws.
class Frame : public mvtest::WindowTest {
 protected:

  // The arguments go into the fixture first, because the constructor acts on them:
  // startMinimizedFlag, for example, is already set when it returns.
  std::unique_ptr<TfMIRAVOLT> make(std::vector<std::string> a = {}) {
    args = std::move(a);
    return std::make_unique<TfMIRAVOLT>();
  }

  // A store on the same registry key, to see what the window wrote.
  std::unique_ptr<cfg> store(int config = 0) {
    // Each call opens its own cfg, and in a one-line store()->write... it is gone again at the end
    // of that statement. Number 0 means the key without a suffix; 7 would give "miravolt_7".
    return std::make_unique<cfg>(HKEY_CURRENT_USER, config ? "\\Software\\kordex\\miravolt_" + std::to_string(config)
                                                           : std::string("\\Software\\kordex\\miravolt"));
  }
};

// Splitting an empty text would give one empty string, so an empty memo is handled apart and
// counts as no lines.
QStringList memoLines(QPlainTextEdit* m) {
  return m->toPlainText().isEmpty() ? QStringList() : m->toPlainText().split('\n');
}
}  // namespace

// The number decides the key suffix, the folder suffix and the caption together: 7 gives
// miravolt_7 in both places, while -7 lies outside 1 to 31 and gives the same names as a start
// without arguments.
TEST_F(Frame, ConfigurationNumberSelectsCaptionStoreDataFolderAndLog) {
  struct Case {
    std::vector<std::string> args;
    const char* caption;
    const char* base;
    const char* data;
  };
  const Case cases[] = {
      {{}, "miravolt - v." MV_VERSION, "\\Software\\kordex\\miravolt", "kordexnet/miravolt/"},
      {{"-config", "7"}, "miravolt - Config #7 - v." MV_VERSION, "\\Software\\kordex\\miravolt_7",
       "kordexnet/miravolt_7/"},
      {{"-config", "-7"}, "miravolt - v." MV_VERSION, "\\Software\\kordex\\miravolt", "kordexnet/miravolt/"},
  };
  // The window of one case is destroyed at the end of its pass, before the next starts. In the
  // check of the refused number both searches must find the same position for "-7"; in the other
  // cases both are npos.
  for (const auto& c : cases) {
    auto w = make(c.args);
    EXPECT_EQ(w->windowTitle().toStdString(), c.caption);
    EXPECT_EQ(w->mainCfg->getBasePath(), c.base);
    const std::string data = (dir / "data" / c.data).string();
    EXPECT_EQ(w->dataFolder, data);
    EXPECT_EQ(w->settings.logFilePath, data + "miravolt.log");
    EXPECT_NE(mvtest::readFile(w->settings.logFilePath).find("*** Starting Application ***"), std::string::npos);
    // A refused number is logged with the configuration used instead.
    EXPECT_EQ(mvtest::readFile(w->settings.logFilePath).find("Configuration number \"-7\" ignored (1 to 31); configuration 0"),
              c.args.size() == 2 && c.args[1] == "-7" ? mvtest::readFile(w->settings.logFilePath).find("Configuration number")
                                                       : std::string::npos);
    // Constructed and created: default size, frame state of a fresh start.
    EXPECT_EQ(w->size(), QSize(1032, 682));
    EXPECT_EQ(w->minFormHeight, 682);
    EXPECT_EQ(w->cellulaState, 1);
    EXPECT_FALSE(w->dockingFrozen);
    EXPECT_FALSE(w->runningUnderWine);
    // Set in the loaded settings, not in the store, and before close(), which would otherwise wait
    // this many milliseconds.
    w->settings.frame().SleepBeforeClose = 0;
    w->close();
  }
}

// No "-SSA" is given: the stored key alone must request the SA start, and with it the power-on the
// SA depends on. The generator's flag stays off, so the two starts are separate.
TEST_F(Frame, StoredStartKeyImpliesPowerOn) {
  store()->writeBool("settings", "rfSSA", true);
  auto w = make({"-minimized"});
  EXPECT_TRUE(w->startSA);
  EXPECT_TRUE(w->autoPowerOnFlag);
  EXPECT_TRUE(w->startMinimizedFlag);
  EXPECT_FALSE(w->startGen);
}

TEST_F(Frame, StoredPlacementReturnsFittedToTheScreenAndClosingStoresIt) {
  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  // Where a stored placement shows: fitted into the screen, no narrower than
  // the window allows; the stored height is the client part, the menu bar
  // (20) and the docked tool panel (54) come on top of it.
  auto expectShownAt = [&](TfMIRAVOLT& w, WindowRect stored) {
    // The fit is made with the client height alone and the 74 pixels are added afterwards. With
    // room on the screen, a stored 600 therefore shows as 674.
    const WindowRect r = fitWindowToScreen(stored, {a.x(), a.y(), a.width(), a.height()});
    EXPECT_EQ(w.pos(), QPoint(r.left, r.top));
    EXPECT_EQ(w.size(), QSize(std::max(r.width, w.minimumWidth()), r.height + 20 + 54));
  };
  {
    // The inner scope releases this store before the window opens its own on the same key.
    auto s = store();
    s->writeBool("settings", "rWSPSRestore", true);
    s->writeInteger("settings", "rWLeft", 40);
    s->writeInteger("settings", "rWTop", 30);
    s->writeInteger("settings", "rWWidth", 1100);
    s->writeInteger("settings", "rWHeight", 600);
  }
  {
    auto w = make();
    w->show();
    QApplication::processEvents();
    expectShownAt(*w, {40, 30, 1100, 600});
    w->resize(1150, 700);
    w->close();
  }
  {
    auto s = store();
    EXPECT_EQ(s->readInteger("settings", "rWWidth", -1), 1150);
    // The way back of the same sum: the window is 700 high, the menu bar and panel take 74, so 626
    // is stored. Storing 700 would make the window grow by 74 at each start.
    EXPECT_EQ(s->readInteger("settings", "rWHeight", -1), 700 - 74);
    // A placement no screen can hold: the sizes are refused at load, the
    // position is moved onto the screen.
    s->writeInteger("settings", "rWLeft", 0x7fffffff);
    s->writeInteger("settings", "rWWidth", 0x7fffffff);
    s->writeInteger("settings", "rWHeight", 0x7fffffff);
  }
  auto w = make();
  w->show();
  QApplication::processEvents();
  // 1032 x 682 are the sizes used when the stored ones are refused. The top is read from the
  // window because this test did not overwrite it: it is still the value the first window saved on
  // closing.
  expectShownAt(*w, {199, w->settings.frame().rWTop, 1032, 682});
  w->close();
}

TEST_F(Frame, MenuBarAndToolPanelHeights) {
  // The tool panel starts up (stored "SBToolbar" false) and the window at 1032 x 682.
  store()->writeBool("settings", "SBToolbar", false);
  // The steps build on each other, each starting from the state the one before left, so their
  // order is part of the test.
  struct Step {
    const char* what;
    std::function<void(TfMIRAVOLT&)> act;
    int minHeight;
    int height;
    bool toolbarShown;
  };
  // The inner lambda copies "on", since it runs long after this call has returned. The setting
  // must change before toggleMenuBar(), which brings the window in line with it.
  auto menu = [](bool on) {
    return [on](TfMIRAVOLT& w) {
      w.settings.frame().MainMenuEnabled = on;
      w.toggleMenuBar();
    };
  };
  auto show = [](TfMIRAVOLT& w) { w.SBToolbar->setDownState(true); w.showToolbar(); };
  // Only the panel is hidden here; the button is left alone, so the later check that it is up
  // shows that the window released it.
  auto hide = [](TfMIRAVOLT& w) { w.hideToolbar(); };
  // The panel counts 54 and the menu bar 20: 682 + 54 = 736, + 20 = 756, - 54 = 702. Taking the
  // panel out shrinks the window, but in the last step only the minimum falls to 682 and the
  // height stays at 702.
  const Step steps[] = {
      {"menu off", menu(false), 682, 682, false},
      {"tool panel in, menu off", show, 736, 736, true},
      {"menu on with the tool panel", menu(true), 756, 756, true},
      {"tool panel out, menu on", hide, 702, 702, false},
      {"menu off again", menu(false), 682, 702, false},
  };
  auto w = make();
  // Type 0 docks the panel in the main window; type 1 would send it to the floating one.
  w->settings.frame().toolbarType = 0;
  w->resize(1032, 682);
  for (const auto& s : steps) {
    s.act(*w);
    EXPECT_EQ(w->minFormHeight, s.minHeight) << s.what;
    EXPECT_EQ(w->height(), s.height) << s.what;
    // isHidden() is asked because the window is never shown in this test, and isVisible() would be
    // false for the panel in either state.
    EXPECT_EQ(!w->PToolbar->isHidden(), s.toolbarShown) << s.what;
  }
  EXPECT_FALSE(w->SBToolbar->down());
  // Without the menu bar its nine items are hidden and the pop-up opens on right-click.
  for (QMenu* m : w->mainMenuItems()) EXPECT_FALSE(m->menuAction()->isVisible());
  EXPECT_EQ(w->contextMenuPolicy(), Qt::CustomContextMenu);
  w->settings.frame().MainMenuEnabled = true;
  w->toggleMenuBar();
  for (QMenu* m : w->mainMenuItems()) EXPECT_TRUE(m->menuAction()->isVisible());
  EXPECT_EQ(w->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(Frame, FloatingToolWindowReleasesTheButtonWhenClosed) {
  auto w = make();
  TFSMenu menu;
  // The window finds the floating form through this global. The local menu is destroyed before w,
  // so the pointer is cleared at the end and w's destructor cannot meet a dead form.
  FSMenu = &menu;
  w->settings.frame().toolbarType = 1;
  // The click toggles the button, so it must start up for the click to count as pressing it.
  w->SBToolbar->setDownState(false);
  w->SBToolbar->click();  // pressed: the tool panel goes to the floating window
  EXPECT_TRUE(menu.isVisible());
  EXPECT_TRUE(w->PToolbar->isHidden());
  menu.close();
  EXPECT_FALSE(w->SBToolbar->down());
  FSMenu = nullptr;
}

TEST_F(Frame, ErrorLineIsFramedInTheMainLogAndWrittenToTheFile) {
  auto w = make();
  TFTrace traceWin;
  FTrace = &traceWin;
  w->show();
  // Lines logged during the start are still queued. They are delivered first and then cleared from
  // both the memos and the log's own buffers, so that the counts below hold this test's error
  // alone.
  drainUiQueue();
  w->Log1->clear();
  traceWin.Memo1->clear();
  mainLevelLog().mainLog.clear();
  mainLevelLog().traceMemo.clear();

  // Level -1 marks an error. The second argument appears in brackets after the text, and the main
  // log puts a rule above, and a hint and a rule below: four lines for one call.
  mainLevelLog().traceLog("sa_start return ", "-2", -1);
  drainUiQueue();
  const QStringList log = memoLines(w->Log1);
  ASSERT_EQ(log.size(), 4);
  EXPECT_EQ(log[0], QString(48, '-'));
  EXPECT_TRUE(log[1].endsWith(" >>>> sa_start return (-2)")) << log[1].toStdString();
  EXPECT_EQ(log[2], "Double-click to return to the graphic view.");
  EXPECT_EQ(log[3], QString(48, '-'));
  EXPECT_TRUE(w->scopeHiddenForLog);
  EXPECT_EQ(w->scopeArea->currentWidget(), w->Log1);
  // The file gets the error line with a CR LF ending, which the memo's split text does not show.
  EXPECT_NE(mvtest::readFile(w->settings.logFilePath).find(">>>> sa_start return (-2)\r\n"), std::string::npos);
  // The hidden trace window still gets errors.
  EXPECT_EQ(memoLines(traceWin.Memo1).size(), 1);

  w->returnToScope();
  EXPECT_FALSE(w->scopeHiddenForLog);
  EXPECT_EQ(w->scopeArea->currentWidget(), w->scopePage);
  FTrace = nullptr;
  w->close();
}

TEST_F(Frame, MemosKeepFewerLinesThanTheLimit) {
  auto w = make();
  TFTrace traceWin;
  FTrace = &traceWin;
  w->show();
  traceWin.show();
  drainUiQueue();
  traceWin.Memo1->clear();
  w->Log1->clear();
  mainLevelLog().mainLog.clear();
  mainLevelLog().traceMemo.clear();
  mainLevelLog().MaxLinesTrace = 5;
  for (int i = 0; i < 12; ++i) mainLevelLog().traceLog("line " + std::to_string(i), "", 0);
  mainLevelLog().traceLog("detail", "", 1);  // trace window only, never the main log
  drainUiQueue();
  const QStringList memo = memoLines(traceWin.Memo1);
  ASSERT_EQ(memo.size(), 4);
  EXPECT_TRUE(memo.back().endsWith(" detail"));
  EXPECT_TRUE(memo.front().endsWith(" line 9"));
  const QStringList log = memoLines(w->Log1);
  EXPECT_EQ(log.size(), 4);
  EXPECT_TRUE(log.back().endsWith(" line 11"));
  // The log object outlives this window, so the small limit would carry over into later tests.
  mainLevelLog().MaxLinesTrace = 200;
  FTrace = nullptr;
  w->close();
}

TEST_F(Frame, ClosingSavesOnlyWhileHoldingTheLockAndThenReleasesIt) {
  {
    auto w = make();
    w->resize(1100, 640);
    w->close();
    auto s = store();
    EXPECT_EQ(s->readInteger("settings", "lockPid", -1), 0);
    EXPECT_EQ(s->readInteger("settings", "rWWidth", -1), 1100);
  }
  {
    auto w = make();
    w->resize(1050, 640);
    // Any pid but our own will do. close() must notice that the stored pid is no longer ours and
    // then write nothing: the width stays 1100 instead of 1050, and the other session's pid is not
    // reset to 0.
    store()->writeInteger("settings", "lockPid", getpid() + 1);  // another session took over
    w->close();
    auto s = store();
    EXPECT_EQ(s->readInteger("settings", "lockPid", -1), getpid() + 1);
    EXPECT_EQ(s->readInteger("settings", "rWWidth", -1), 1100);
  }
}

TEST_F(Frame, LostLockEndsTheProcessAtTheNextCheck) {
  auto w = make();
  store()->writeInteger("settings", "lockPid", getpid() + 1);
  EXPECT_NO_THROW(w->checkSessionLock());  // not yet a second after the start
  // The check looks at the store at most once a second, so the clock has to pass 1000 ms before
  // the foreign pid is noticed.
  clock.advanceMs(1001);
  try {
    w->checkSessionLock();
    ADD_FAILURE() << "the process went on";
  } catch (const ProcessEnded& e) {
    EXPECT_EQ(e.code, 0);
  }
  // The "l" straight after the pid is part of the logged text.
  const std::string expected = ">>>> This session pid=" + std::to_string(getpid()) + "l is invalid. Closed";
  EXPECT_NE(mvtest::readFile(w->settings.logFilePath).find(expected), std::string::npos);
}

// A full disk at start: the pid cannot be stored, the user is warned, and the
// once-a-second check must not take the old stored value for a take-over.
TEST_F(Frame, UnstoredLockPidKeepsTheSessionUntilTheUserCloses) {
  // A failed ASSERT leaves the test early; the destructor still lifts the injected failure, which
  // would otherwise break the store's saves in later tests.
  struct Restore {
    ~Restore() { atomicfile::setFailureInjection(nullptr); }
  } restore;
  // Only saves of the store's file fail. The log file can still be written, and it is read below.
  atomicfile::setFailureInjection([](const std::string& p) { return p.ends_with("miravolt.reg"); });
  // Must exist before make(), because the warning is asked while the window is being built.
  ScriptedPrompt boxes;
  auto w = make();
  ASSERT_FALSE(boxes.asked().empty());
  EXPECT_NE(boxes.asked()[0].text.find("This session could not be recorded"), std::string::npos);
  EXPECT_NE(store()->readInteger("settings", "lockPid", 0), getpid());
  // Three checks, each past the one-second limit, so each really compares. The stored pid is not
  // ours, yet it must not end the session while our own could not be stored.
  for (int second = 0; second < 3; ++second) {
    clock.advanceMs(1001);
    EXPECT_NO_THROW(w->checkSessionLock()) << "second " << second;
  }
  EXPECT_EQ(mvtest::readFile(w->settings.logFilePath).find("is invalid. Closed"), std::string::npos);
  // Room again: the next check stores the pid, and a take-over is still seen.
  atomicfile::setFailureInjection(nullptr);
  clock.advanceMs(1001);
  w->checkSessionLock();
  EXPECT_EQ(store()->readInteger("settings", "lockPid", 0), getpid());
  // Once our pid has been stored, a different one means a take-over again, so the same check now
  // has to throw.
  store()->writeInteger("settings", "lockPid", getpid() + 1);
  clock.advanceMs(1001);
  EXPECT_THROW(w->checkSessionLock(), ProcessEnded);
}

// Saves killed half-way (a curve export, a calibration saved in the data
// folder) leave hidden temporaries; the next start removes those of this
// program whose writer is gone, and nothing else.
TEST_F(Frame, KilledSavesLeftoversGoAtStart) {
  // Yields a pid with no process behind it. The child leaves by _exit so that it runs none of the
  // test program's exit handlers, and waitpid is needed because an unreaped child still counts as
  // an existing process.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string tail = ".mv" + std::to_string(dead) + ".Ab12Cd";
  const fs::path curves = dir / "curves", data = dir / "data" / "kordexnet" / "miravolt";
  fs::create_directories(curves);
  fs::create_directories(data);
  // The start learns of the curves folder only from this setting, so it has to be stored before
  // make(). The file rx.ini itself need not exist.
  store()->writeString("settings", "CurveCorrRXIni", (curves / "rx.ini").string());
  const std::vector<fs::path> stale = {curves / (".rx.ini" + tail), data / (".open.cal" + tail)};
  // The first name carries no ".mv" and pid, so it belongs to some other program; the second
  // carries the pid of this running process, whose save could still be under way.
  const std::vector<fs::path> kept = {curves / ".rx.ini.Ab12Cd", data / (".open.cal.mv" + std::to_string(getpid()) + ".Ab12Cd")};
  for (const auto& f : stale) mvtest::writeFile(f, "half");
  for (const auto& f : kept) mvtest::writeFile(f, "other");
  auto w = make();
  for (const auto& f : stale) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_NE(mvtest::readFile(w->settings.logFilePath).find("Temporary files of interrupted saves removed"),
            std::string::npos);
}

TEST_F(Frame, RefusedTakeOverEndsBeforeAnyWindow) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  // A stored pid without a living process is what a crashed session leaves behind, and it makes
  // the start ask before taking over.
  store()->writeInteger("settings", "lockPid", dead);
  ScriptedPrompt sp({PromptAnswer::No});
  try {
    make();
    ADD_FAILURE() << "the window was built";
  } catch (const ProcessEnded& e) {
    EXPECT_EQ(e.code, 0);
  }
  ASSERT_EQ(sp.asked().size(), 1u);
  EXPECT_EQ(sp.asked()[0].text.rfind("An old session seems to be closed incorrectly.", 0), 0u);
  // Answering No leaves the old pid in place, so the next start would ask again.
  EXPECT_EQ(store()->readInteger("settings", "lockPid", -1), dead);
}

TEST_F(Frame, TwentyTwoWindowsMainFirstEachShownAndHidden) {
  createForms();
  const std::vector<QWidget*> forms = formsInOrder();
  ASSERT_EQ(forms.size(), 22u);
  EXPECT_EQ(forms[0], fMIRAVOLT);
  EXPECT_EQ(forms[1], FTrace);
  for (size_t i = 0; i < forms.size(); ++i) {
    ASSERT_NE(forms[i], nullptr) << i;
    EXPECT_TRUE(forms[i]->isWindow()) << i;
    EXPECT_FALSE(forms[i]->windowTitle().isEmpty()) << i;
    // Comparing with the earlier forms only is enough to prove all 22 different, in 231
    // comparisons.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(forms[i], forms[j]);
  }
  fMIRAVOLT->show();
  // Starts at 1 because the main window is already shown and stays open while the others come and
  // go.
  for (size_t i = 1; i < forms.size(); ++i) {
    forms[i]->show();
    EXPECT_TRUE(forms[i]->isVisible()) << forms[i]->objectName().toStdString();
    forms[i]->hide();
    EXPECT_FALSE(forms[i]->isVisible());
  }
  // The menus of the real window are there.
  const QList<QAction*> bar = fMIRAVOLT->menuBar()->actions();
  ASSERT_EQ(bar.size(), 9);
  EXPECT_EQ(bar.front()->text(), "&File");
  fMIRAVOLT->settings.frame().SleepBeforeClose = 0;
  fMIRAVOLT->close();
  // Comes after close(), and must also null the global pointers so that nothing can reach a
  // deleted form through them.
  destroyForms();
  EXPECT_EQ(fMIRAVOLT, nullptr);
  EXPECT_EQ(FTrace, nullptr);
}
