/*
 * Runs a console window over in-process serial ports and checks how its mode, the last constructor
 * argument, decides what showing it does. Mode 1 opens at 115200 and talks to a controller, mode 0
 * opens at 57600 and sends nothing, and mode 2 leaves the port shut.
 */
#include "gui/devices/tfttyconsolecp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>

#include "peers/fakeserialport.h"
#include "gui/widgets/terminalview.h"
#include "support/fakeclock.h"

namespace {

// Every port the window builds is an in-process one this test sees.
struct PortWindow : ::testing::Test {
  mvtest::FakeClock clock;  // the controller's settle pause passes at once
  std::shared_ptr<mvtest::FakeSerialState> state = std::make_shared<mvtest::FakeSerialState>();
  void SetUp() override {
    // The lambda holds its own reference to the state, so each port built reports into the one
    // object the test reads.
    setSerialPortFactory([st = state] { return std::make_unique<mvtest::FakeSerialPort>(st); });
  }
  void TearDown() override { setSerialPortFactory(nullptr); }
};

}  // namespace

TEST_F(PortWindow, ControllerModeSwitchesVerboseOnAndOff) {
  auto w = std::make_unique<TTTYConsoleCP>(nullptr, "COMPort=7, 6.107", 7, 1);
  EXPECT_EQ(w->windowTitle().toStdString(), "Console to COMPort=7, 6.107");
  // Taken before show(), because the 2 s pause on the fake clock happens inside it.
  const int64_t shown = clock.monotonicNs();
  w->show();
  ASSERT_TRUE(state->open);
  EXPECT_EQ(w->ComPort1->comNumber(), 7);
  EXPECT_EQ(state->lastBaud, 115200);
  EXPECT_FALSE(w->ComPort1->hardwareFlow());
  EXPECT_EQ(state->written, "++ver\r\n++verbose 1\r\n");
  EXPECT_GE(clock.monotonicNs() - shown, int64_t{2'000'000'000});  // after the controller's 2 s
  w->close();
  EXPECT_EQ(state->written, "++ver\r\n++verbose 1\r\n++verbose 0\r\n");
  EXPECT_FALSE(state->open);
}

TEST_F(PortWindow, PlainModeAt57600AndOtherModesNeverOpen) {
  {
    TTTYConsoleCP w(nullptr, "COM9", 9, 0);
    w.show();
    EXPECT_TRUE(state->open);
    EXPECT_EQ(state->lastBaud, 57600);
    w.close();
    EXPECT_FALSE(state->open);
    EXPECT_TRUE(state->written.empty());
  }
  // Clears the count left by the mode 0 window, so that it covers the mode 2 window alone.
  state->opens = 0;
  TTTYConsoleCP w(nullptr, "COM9", 9, 2);
  w.show();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(state->opens, 0);
}

TEST_F(PortWindow, ControllerLinesEndingInLFStartANewLine) {
  struct Case {
    int mode;
    std::string in, shown;
  };
  // Mode 1 turns bare LFs into CR LF, but the fourth text already holds a CR LF and stays as it
  // is, its last bare LF included.
  const Case cases[] = {
      {1, "abc\n", "abc\r\n"},      {1, "abc\r\n", "abc\r\n"}, {1, "a\nb\n", "a\r\nb\r\n"},
      {1, "a\r\nb\n", "a\r\nb\n"}, {0, "abc\n", "abc\n"},
  };
  for (const Case& c : cases) {
    TTTYConsoleCP w(nullptr, "x", 7, c.mode);
    std::string text = c.in;
    w.ComTerminal1StrRecieved(text);
    EXPECT_EQ(text, c.shown) << c.mode << " " << c.in;
  }
  // Through the port onto the screen.
  TTTYConsoleCP w(nullptr, "x", 7, 1);
  w.show();
  for (char ch : std::string("abc\ndef")) state->input.push_back(static_cast<unsigned char>(ch));
  w.readPort();
  const Vt100Screen& s = w.ComTerminal1->screen();
  // Without the added CR, "def" would start in column 3 and the last line would begin with blanks.
  EXPECT_EQ(s.line(s.lineCount() - 2).substr(0, 4), "abc ");
  EXPECT_EQ(s.line(s.lineCount() - 1).substr(0, 4), "def ");
}
