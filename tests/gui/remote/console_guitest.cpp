// The "Command Line" window on the window's instrument: its items, typing
// a line with local echo, the answer below it, and the answer's line
// feed starting the next line at the left edge.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "gui/widgets/terminalview.h"
#include "gui/remote/tfcmdline.h"
#include "gui/windowtest_ui.h"

namespace {

class ConsoleWindow : public mvtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    FCMDLine = new TFCMDLine();
  }
  void TearDown() override {
    delete FCMDLine;
    FCMDLine = nullptr;
    WindowTest::TearDown();
  }
  static std::string screenText() {
    std::string all;
    const Vt100Screen& s = FCMDLine->EmulVT1->screen();
    for (int r = 0; r < s.rows(); ++r) all += s.row(r) + "|";
    return all;
  }
};

TEST_F(ConsoleWindow, TypedLinesAreAnsweredInTheTerminal) {
  auto w = startUnthreadedVirtualWindow({"-hiddenmenus"});
  auto* popup = w->findChild<QAction*>("CommandLine1");
  ASSERT_NE(popup, nullptr);
  // Opened from the pop-up menu's Tools.
  emit w->PopupMenu1->aboutToShow();
  emit w->Tools1->aboutToShow();
  popup->trigger();
  emit w->PopupMenu1->aboutToHide();
  ASSERT_TRUE(FCMDLine->isVisible());
  QTest::keyClicks(FCMDLine->EmulVT1, "SELECTDEVICE 2");
  QTest::keyClick(FCMDLine->EmulVT1, Qt::Key_Return);
  EXPECT_EQ(w->instrument->console.selectedDevice(), 2);
  const Vt100Screen& s = FCMDLine->EmulVT1->screen();
  EXPECT_EQ(s.row(0).substr(0, 14), "SELECTDEVICE 2");
  EXPECT_EQ(s.row(1).substr(0, 2), "OK");
  // The answer ends with a line feed only: the next line starts at the
  // screen's left edge, not under the answer's end.
  QTest::keyClicks(FCMDLine->EmulVT1, "selectdevicx");
  QTest::keyClick(FCMDLine->EmulVT1, Qt::Key_Backspace);
  QTest::keyClicks(FCMDLine->EmulVT1, "e 3");
  QTest::keyClick(FCMDLine->EmulVT1, Qt::Key_Return);
  EXPECT_EQ(w->instrument->console.selectedDevice(), 3) << screenText();
  QTest::keyClicks(FCMDLine->EmulVT1, "nonsense");
  QTest::keyClick(FCMDLine->EmulVT1, Qt::Key_Return);
  EXPECT_EQ(s.row(2).substr(0, 15), "selectdevice 3 ") << screenText();
  EXPECT_EQ(s.row(3).substr(0, 3), "OK ");
  EXPECT_EQ(s.row(4).substr(0, 9), "nonsense ");
  EXPECT_EQ(s.row(5).substr(0, 2), "? ");
  // A many-line answer (its lines ended by LF CR) starts at the edge too.
  QTest::keyClicks(FCMDLine->EmulVT1, "help");
  QTest::keyClick(FCMDLine->EmulVT1, Qt::Key_Return);
  EXPECT_EQ(s.row(7).substr(0, 10), "Available:") << screenText();
  FCMDLine->hide();
}

// Both items are hidden ones: without the switch neither shows (nor takes
// its shortcut), whichever menu opens Tools.
TEST_F(ConsoleWindow, WithoutTheHiddenMenuSwitchNoItemShows) {
  auto w = startUnthreadedVirtualWindow({});
  auto* main = w->findChild<QAction*>("CommandLine2");
  auto* popup = w->findChild<QAction*>("CommandLine1");
  ASSERT_TRUE(main && popup);
  for (bool fromPopup : {false, true}) {
    if (fromPopup) emit w->PopupMenu1->aboutToShow();
    emit w->Tools1->aboutToShow();
    EXPECT_FALSE(main->isVisible() || main->isEnabled()) << fromPopup;
    EXPECT_FALSE(popup->isVisible() || popup->isEnabled()) << fromPopup;
    if (fromPopup) emit w->PopupMenu1->aboutToHide();
  }
}

// With the hidden-menu switch the main menu's Tools shows its item (which
// follows the power) and the pop-up's Tools its own (always enabled); both
// open the console with Ctrl+Alt+C.
TEST_F(ConsoleWindow, TheHiddenMenuSwitchShowsEachMenusItem) {
  auto w = startUnthreadedVirtualWindow({"-hiddenmenus"});
  auto* main = w->findChild<QAction*>("CommandLine2");
  auto* popup = w->findChild<QAction*>("CommandLine1");
  ASSERT_TRUE(main && popup);
  ASSERT_TRUE(w->Tools1->actions().contains(main) && w->Tools1->actions().contains(popup));
  EXPECT_EQ(main->shortcut(), QKeySequence("Ctrl+Alt+C"));
  EXPECT_EQ(popup->shortcut(), QKeySequence("Ctrl+Alt+C"));
  const bool powered = w->instrument->power.powerOn;
  struct Opening {
    const char* from;
    bool popupMenu;
  } openings[] = {{"main menu", false}, {"pop-up", true}, {"main menu again", false}};
  for (const Opening& o : openings) {
    SCOPED_TRACE(o.from);
    if (o.popupMenu) emit w->PopupMenu1->aboutToShow();
    emit w->Tools1->aboutToShow();
    EXPECT_EQ(main->isVisible(), !o.popupMenu);
    EXPECT_EQ(popup->isVisible(), o.popupMenu);
    if (o.popupMenu) emit w->PopupMenu1->aboutToHide();
  }
  EXPECT_EQ(main->isEnabled(), powered);
  w->instrument->powerOff();
  EXPECT_FALSE(main->isEnabled());
  emit w->PopupMenu1->aboutToShow();
  emit w->Tools1->aboutToShow();
  EXPECT_TRUE(popup->isEnabled());
  popup->trigger();
  emit w->PopupMenu1->aboutToHide();
  EXPECT_TRUE(FCMDLine->isVisible());
  FCMDLine->hide();
}

}  // namespace
