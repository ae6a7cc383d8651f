/*
 * Drives a serial terminal window over a fake port whose state object the tests hold, queueing
 * bytes for it to read and checking what it wrote. Queued bytes reach the screen when readPort()
 * runs; keys and pastes end up in the state's written text. Idle time passes on a fake clock and
 * the tests call the timer handler themselves, so no test waits three minutes.
 */
#include "gui/devices/tfttyconsole.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "peers/fakeserialport.h"
#include "gui/widgets/terminalview.h"
#include "support/fakeclock.h"

namespace {

// The window gets a plain pointer to the fixture's port, so the tests keep the window in a local,
// which is destroyed first.
struct Console : ::testing::Test {
  mvtest::FakeClock clock;
  std::shared_ptr<mvtest::FakeSerialState> state = std::make_shared<mvtest::FakeSerialState>();
  mvtest::FakeSerialPort port{state};
  void SetUp() override { port.open(); }
  std::unique_ptr<TTtyConsole> open(bool convert, bool autoClose) {
    auto w = std::make_unique<TTtyConsole>(nullptr, &port, "COM9", convert, convert, convert, autoClose);
    w->show();
    return w;
  }
  void receive(const std::string& bytes) {
    for (char c : bytes) state->input.push_back(static_cast<unsigned char>(c));
  }
};

TEST_F(Console, ShowClearsTheScreenWithBlankLines) {
  auto w = open(false, true);
  EXPECT_EQ(w->windowTitle().toStdString(), "Console server COM9");
  const Vt100Screen& s = w->AdTerminal1->screen();
  // 26 lines of 101 blanks: the screen's 25 rows and one scrolled above them.
  ASSERT_EQ(s.lineCount(), 27u);
  for (size_t i = 0; i < s.lineCount(); ++i) ASSERT_EQ(s.line(i), std::string(101, ' ')) << i;
  EXPECT_EQ(s.rows(), 25);
  EXPECT_EQ(s.cursorRow(), 24);
  EXPECT_EQ(s.cursorColumn(), 0);
  EXPECT_TRUE(state->written.empty());  // nothing goes to the board
}

TEST_F(Console, IdleCloseAfterThreeMinutesOnlyWithAutoClose) {
  for (bool autoClose : {true, false}) {
    SCOPED_TRACE(autoClose);
    auto w = open(false, autoClose);
    EXPECT_EQ(w->Timer1->isActive(), autoClose);
    clock.advanceMs(179'000);
    w->Timer1Timer();
    EXPECT_TRUE(w->isVisible());
    // A key press starts the count again.
    QTest::keyClick(w->AdTerminal1, Qt::Key_A);
    // This makes 358 s since opening but 179 s since the key, so the window stays; the next 2 s
    // bring it to 181 s, past the 180 s limit.
    clock.advanceMs(179'000);
    w->Timer1Timer();
    EXPECT_TRUE(w->isVisible());
    clock.advanceMs(2'000);
    if (autoClose) w->Timer1Timer();  // without auto-close the timer never runs
    EXPECT_EQ(w->isVisible(), !autoClose);
  }
}

TEST_F(Console, ReceivedTextWithAndWithoutConversions) {
  struct Case {
    bool convert;
    std::string lastRows;  // the two rows where the text lands
  };
  // Unconverted, LF only moves down, so "cd" lands in columns 2 and 3, the two DELs do nothing and
  // X follows in column 4. Converted, LF also returns to column 0, and each DEL steps back without
  // erasing, so X overwrites the c and leaves "Xd".
  for (const Case& c : {Case{false, "ab|  cdX"}, Case{true, "ab|Xd"}}) {
    SCOPED_TRACE(c.convert);
    auto w = open(c.convert, false);
    receive("\x1b[1;1Hab\ncd\x7f\x7fX");
    w->readPort();
    const Vt100Screen& s = w->AdTerminal1->screen();
    std::string r0 = s.row(0), r1 = s.row(1);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, which erases the whole row.
    r0.erase(r0.find_last_not_of(' ') + 1);
    r1.erase(r1.find_last_not_of(' ') + 1);
    EXPECT_EQ(r0 + "|" + r1, c.lastRows);
    w->close();
    EXPECT_EQ(port.isOpen(), !c.convert);  // the serial terminals close their port
    port.open();
  }
}

TEST_F(Console, KeysPasteAndCopy) {
  auto w = open(false, false);
  QTest::keyClicks(w->AdTerminal1, "ls");
  QTest::keyClick(w->AdTerminal1, Qt::Key_Return);
  QTest::keyClick(w->AdTerminal1, Qt::Key_Backspace);
  EXPECT_EQ(state->written, std::string("ls\r\x7f"));
  state->written.clear();
  QApplication::clipboard()->setText("uname -a\nreboot\r\n");
  w->Paste1Click();
  EXPECT_EQ(state->written, "uname -a\rreboot\r");

  receive("\x1b[2J\x1b[1;1Hhw_serial: 1044\r\n# ");
  w->readPort();
  // A drag from "1044" on the screen's first row to the second row's second column.
  TerminalView& t = *w->AdTerminal1;
  const QFontMetrics fm(t.font());
  // The view row of the screen's first row, since the scroll bar counts lines from the top of the
  // scrollback.
  const int row = int(t.screen().scrollBack().size()) - t.verticalScrollBar()->value();
  auto cell = [&](int r, int c) { return QPoint(c * fm.horizontalAdvance('M') + 1, r * fm.height() + 1); };
  // "hw_serial: " fills columns 0 to 10, so column 11 is the first digit.
  QTest::mousePress(t.viewport(), Qt::LeftButton, {}, cell(row, 11));
  QMouseEvent drag(QEvent::MouseMove, cell(row + 1, 1), t.viewport()->mapToGlobal(cell(row + 1, 1)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(t.viewport(), &drag);
  QTest::mouseRelease(t.viewport(), Qt::LeftButton, {}, cell(row + 1, 1));
  w->Copy1Click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "1044\n# ");
}

}  // namespace
