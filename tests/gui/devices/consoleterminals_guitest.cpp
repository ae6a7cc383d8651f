// The terminals of the main window: the GPIB terminal against a simulated
// controller on a pseudo-terminal, the Pluto console terminal against
// boards on in-process ports; and no console password in the log or in any
// window's text.
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "gui/devices/consoleterminals_ui.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "settings/mainsettings.h"
#include "devices/activedevices.h"
#include "devices/consolecredentials.h"
#include "devices/listserialcom.h"
#include "gui/devices/tfttyconsole.h"
#include "devices/plutoconsoles.h"
#include "gui/devices/tfttyconsolecp.h"
#include "peers/fakesysfs.h"
#include "peers/gpibsim.h"
#include "peers/logcapture.h"
#include "peers/plutoboards.h"
#include "platform/prompt.h"
#include "platform/serialport.h"
#include "gui/widgets/modal.h"
#include "gui/widgets/terminalview.h"
#include "support/fakeclock.h"
#include "support/testenv.h"
#include "gui/settings/settingsconsolebuttons.h"
#include "gui/forms/tfcred.h"
#include "gui/forms/tflchoice.h"
#include "gui/forms/tfpopmsg.h"
#include "gui/settings/tfsettings.h"

namespace {

using SerialDevice = mvtest::BoardDevice;

// What the list dialog showed at one opening.
struct Shown {
  std::string caption, title;
  std::vector<std::string> items;
  bool retryVisible = false, retryEnabled = false;
  std::string retryText;
};

// The windows the terminals use, and answers for the list dialog: each
// opening is recorded and answered by the next step (a row to choose, -1
// for Cancel, or Retry).
struct Windows : ::testing::Test {
  // Negative steps are commands, not rows. The answerer must test for this value before its
  // general check for a negative step, or Retry would be taken for Cancel.
  static constexpr int kRetry = -2;
  std::vector<Shown> shown;
  std::vector<int> steps;
  ScriptedPrompt boxes;

  void SetUp() override {
    FLChoice = new TFLChoice();
    FPopMsg = new TFPopMsg();
    // The answer comes from a callback in place of a user. Dialogs other than the list are
    // rejected; a test that needs another one answered wraps this callback, as the password test
    // does.
    modal::setAnswerer([this](QDialog& d) {
      if (&d != FLChoice) return int(QDialog::Rejected);
      // The snapshot is taken before answering, because a Retry leads to another opening with
      // other rows. isHidden() reads the button's own flag and so does not depend on whether the
      // dialog itself is on screen.
      Shown s{d.windowTitle().toStdString(), FLChoice->LTitolo->text().toStdString(), {},
              !FLChoice->BRetry->isHidden(), FLChoice->BRetry->isEnabled(), FLChoice->BRetry->text().toStdString()};
      for (int i = 0; i < FLChoice->ListBox1->count(); ++i)
        s.items.push_back(FLChoice->ListBox1->item(i)->text().toStdString());
      shown.push_back(s);
      // With no steps left the dialog is cancelled, so an opening the test did not plan for ends
      // instead of looping through Retry.
      const int step = steps.empty() ? -1 : steps.front();
      if (!steps.empty()) steps.erase(steps.begin());
      if (step == kRetry) return int(TFLChoice::Retry);
      if (step < 0) return int(QDialog::Rejected);
      FLChoice->ListBox1->setCurrentRow(step);
      return int(QDialog::Accepted);
    });
  }
  void TearDown() override {
    // The callback goes first, as it holds this fixture and compares against FLChoice. The window
    // pointers are globals that tests compare with null, so they are cleared after the deletion
    // and the next test starts without windows.
    modal::setAnswerer(nullptr);
    delete TtyConsole;
    TtyConsole = nullptr;
    delete TTYConsoleCP;
    TTYConsoleCP = nullptr;
    delete FLChoice;
    FLChoice = nullptr;
    delete FPopMsg;
    FPopMsg = nullptr;
  }
};

struct GpibTerminal : Windows {
  mvtest::GpibControllerSim sim;
  mvtest::FakeSysfs sys{false};  // no USB ports: only the port-table entry
  listserialCOM lister{sys.root.string()};
  CredentialCipher cipher{(mvtest::freshDir("key") / "k").string()};
  MainSettings settings{};
  ActiveDevices devices;
  PlutoConsoles consoles{lister, cipher, settings, devices};

  void SetUp() override {
    Windows::SetUp();
    // Makes the simulator's end of the pseudo-terminal reachable as port 5, which is where the
    // COMPort=5 in the expected texts comes from.
    portTable().set(5, sim.slavePath());
  }
  void TearDown() override {
    Windows::TearDown();
    portTable().remove(5);
  }
  // Builds the terminals without a parent window; the wine flag chooses which console window
  // opens, TtyConsole or TTYConsoleCP. The settle pause is dropped to keep the tests fast.
  std::unique_ptr<ConsoleTerminals> terminals(bool wine) {
    auto t = std::make_unique<ConsoleTerminals>(nullptr, consoles, lister, settings, wine);
    t->gpib.settleMs = 0;
    t->gpib.charTimeoutMs = 10'000;  // generous: a loaded machine passes replies on late
    return t;
  }
  // The simulator receives on its own time, so this polls up to 5000 x 2 ms, about 10 seconds.
  // After that it returns whatever has arrived, and the caller's comparison fails with the real
  // lines in the message.
  std::vector<std::string> linesWhen(size_t n) {
    for (int i = 0; i < 5000 && sim.lines().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return sim.lines();
  }
};

}  // namespace

TEST_F(GpibTerminal, SearchChoiceAndAVerboseTerminalUntilItCloses) {
  auto t = terminals(false);
  steps = {0};
  t->OpenGPIBTerminal1Click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Open GPIB Terminal");
  EXPECT_EQ(shown[0].title, "GPIB controller interfaces available on serial COM port:");
  EXPECT_EQ(shown[0].items, std::vector<std::string>{"COMPort=5, 6.107"});
  EXPECT_FALSE(shown[0].retryVisible);
  EXPECT_FALSE(FPopMsg->isVisible());
  EXPECT_EQ(FPopMsg->LMsg->text().toStdString(), "Connecting to COMPort=5, 6.107...");

  ASSERT_NE(TtyConsole, nullptr);
  EXPECT_EQ(TtyConsole->windowTitle().toStdString(), "Console server COMPort=5, 6.107");
  // The window works on the port the terminals own and does not open a second one.
  // closePortOnClose is what lets closing the window shut that port further down.
  EXPECT_EQ(TtyConsole->port, &t->gpib.port());
  EXPECT_TRUE(TtyConsole->convertLF && TtyConsole->closePortOnClose && TtyConsole->convertDEL);
  EXPECT_FALSE(TtyConsole->Timer1->isActive());
  EXPECT_TRUE(t->gpib.isOpen());
  EXPECT_EQ(linesWhen(3), (std::vector<std::string>{"++ver", "++ver", "++verbose 1"}));

  TtyConsole->close();
  EXPECT_FALSE(t->gpib.isOpen());
  // Verbose mode is switched on after the version queries and off again at the close; the last
  // command has to leave before the port shuts, or the fourth line would not arrive.
  EXPECT_EQ(linesWhen(4), (std::vector<std::string>{"++ver", "++ver", "++verbose 1", "++verbose 0"}));
  EXPECT_TRUE(boxes.asked().empty());
}

// Three ways to end without a window: a port with no accepted answer, no port, and a cancelled
// list. The first two call for different messages, so the port is removed between the calls.
TEST_F(GpibTerminal, NothingOpensWithoutPortsOrControllers) {
  auto t = terminals(false);
  {
    std::lock_guard<std::mutex> l(sim.mutex());
    sim.state().lineEnd = "\n";  // answers, but in LF alone
  }
  t->openGPIBTerminal();
  portTable().remove(5);
  t->openGPIBTerminal();
  ASSERT_EQ(boxes.asked().size(), 2u);
  EXPECT_EQ(boxes.asked()[0].text, "No GPIB controller interface available on serial COM ports");
  EXPECT_EQ(boxes.asked()[1].text, "No serial COM ports available");
  for (const auto& b : boxes.asked()) {
    EXPECT_EQ(b.caption, "Error");
    EXPECT_EQ(b.icon, PromptIcon::Warning);
  }
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(TtyConsole, nullptr);
  // Cancel in the list opens nothing either.
  portTable().set(5, sim.slavePath());
  {
    std::lock_guard<std::mutex> l(sim.mutex());
    sim.state().lineEnd = "\r\n";
  }
  steps = {-1};
  t->openGPIBTerminal();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(TtyConsole, nullptr);
  EXPECT_FALSE(t->gpib.isOpen());
}

// The search waits on every port for its settle pause and the controller's
// answer, off the window thread: here the controller answers only when a
// timer of the window's loop tells it to, which it can only do while the
// search waits.
TEST_F(GpibTerminal, TheWindowsLoopRunsWhileTheSearchWaitsOnAPort) {
  auto t = terminals(false);
  t->gpib.charTimeoutMs = 3000;
  std::string reply;
  {
    std::lock_guard<std::mutex> l(sim.mutex());
    // The simulator still records the question but stays silent; the test sends the reply itself,
    // with the CR LF ending the search accepts.
    sim.state().answersVersion = false;
    reply = sim.state().versionReply + "\r\n";
  }
  std::string noteWhileWaiting;
  QTimer answer;
  answer.setInterval(2);
  // The handler runs on the window's own thread, so it may read widgets and write the string
  // without a lock. If the search held that thread, no reply would go out and the list would not
  // open.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (sim.lines().empty()) return;  // not asked yet
    noteWhileWaiting = FPopMsg->isVisible() ? FPopMsg->LMsg->text().toStdString() : "(hidden)";
    sim.peer().send(reply);
    answer.stop();
  });
  answer.start();
  steps = {-1};
  t->openGPIBTerminal();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].items, std::vector<std::string>{"COMPort=5, 6.107"});
  EXPECT_EQ(noteWhileWaiting, "Searching for GPIB controller interfaces, please wait...");
  EXPECT_FALSE(FPopMsg->isVisible());
  EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(GpibTerminal, UnderWineTheWindowOpensThePortItself) {
  mvtest::FakeClock clock;  // the controller's settle pauses pass at once
  auto t = terminals(true);
  steps = {0};
  t->openGPIBTerminal();
  ASSERT_NE(TTYConsoleCP, nullptr);
  EXPECT_EQ(TTYConsoleCP->windowTitle().toStdString(), "Console to COMPort=5, 6.107");
  EXPECT_EQ(TTYConsoleCP->mode, 1);
  EXPECT_EQ(TTYConsoleCP->comNumber, 5);
  // The terminals have let go of the port by now, so ComPort1 of the window is the one holding it.
  EXPECT_FALSE(t->gpib.isOpen());
  EXPECT_TRUE(TTYConsoleCP->ComPort1->isOpen());
  EXPECT_EQ(linesWhen(3), (std::vector<std::string>{"++ver", "++ver", "++verbose 1"}));
  EXPECT_EQ(TtyConsole, nullptr);
}

namespace {

// Two simulated boards appear as COM9 and COM10. The connected device carries the serial number of
// board 1, which is what later puts RX/TX in front of the COM10 line.
struct PlutoTerminal : Windows {
  mvtest::PlutoBoards boards{2};
  CredentialCipher cipher{(mvtest::freshDir("key") / "k").string()};
  MainSettings settings{};
  ActiveDevices devices;
  std::unique_ptr<PlutoConsoles> consoles;

  void SetUp() override {
    Windows::SetUp();
    settings.frame().ConsoleUser = "root";
    settings.frame().ConsolePw = "pw-board";
    settings.io().ComBaudRateTerminal = 9600;
    settings.frame().multdevices = 0;
    devices.sdrDevice1 = std::make_unique<SerialDevice>(mvtest::PlutoBoards::serialOf(1));
    consoles = std::make_unique<PlutoConsoles>(boards.lister, cipher, settings, devices);
    consoles->tickMs = 1;
  }
  void TearDown() override {
    // The console window points at a port inside consoles, so the windows are deleted before the
    // consoles.
    Windows::TearDown();
    consoles.reset();
  }
};

}  // namespace

TEST_F(PlutoTerminal, IdentifyThenOpenTheChosenBoardsConsole) {
  ConsoleTerminals t(nullptr, *consoles, boards.lister, settings, false);
  // The first opening is answered with Identify, the second with row 1, so two snapshots are
  // expected: port names alone, then the same rows with serial numbers.
  steps = {kRetry, 1};
  t.openterminal1Click();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "Open terminal");
  EXPECT_EQ(shown[0].title, "Devices available on serial COM port:");
  EXPECT_EQ(shown[0].items, (std::vector<std::string>{"COM9", "COM10"}));
  EXPECT_TRUE(shown[0].retryVisible && shown[0].retryEnabled);
  EXPECT_EQ(shown[0].retryText, "Identify");
  const std::string line = "RX/TX, COM10, SN=" + mvtest::PlutoBoards::serialOf(1);
  EXPECT_EQ(shown[1].items, (std::vector<std::string>{"COM9, SN=" + mvtest::PlutoBoards::serialOf(0), line}));
  EXPECT_FALSE(shown[1].retryEnabled);
  EXPECT_EQ(FPopMsg->LMsg->text().toStdString(), "Retrieving information, please wait");
  EXPECT_FALSE(FPopMsg->isVisible());

  ASSERT_NE(TtyConsole, nullptr);
  EXPECT_EQ(TtyConsole->windowTitle().toStdString(), "Console server " + line);
  EXPECT_EQ(TtyConsole->port, consoles->ports[1].get());
  EXPECT_TRUE(TtyConsole->port->isOpen());
  EXPECT_TRUE(TtyConsole->Timer1->isActive());
  EXPECT_FALSE(TtyConsole->convertLF || TtyConsole->closePortOnClose || TtyConsole->convertDEL);

  // Without Identify the plain port lines name the window; a new one
  // replaces the last.
  steps = {0};
  // A QPointer turns null when its object is deleted, so the check holds even if the new window
  // lands at the old address.
  QPointer<TTtyConsole> before = TtyConsole;
  t.openTerminal();
  ASSERT_NE(TtyConsole, nullptr);
  EXPECT_TRUE(before.isNull());
  EXPECT_EQ(TtyConsole->windowTitle().toStdString(), "Console server COM9");
  EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(PlutoTerminal, UnderWineThePlainConsoleWindowTakesThePort) {
  ConsoleTerminals t(nullptr, *consoles, boards.lister, settings, true);
  steps = {1};
  t.openTerminal();
  ASSERT_NE(TTYConsoleCP, nullptr);
  EXPECT_EQ(TTYConsoleCP->windowTitle().toStdString(), "Console to COM10");
  EXPECT_EQ(TTYConsoleCP->mode, 0);
  EXPECT_EQ(TTYConsoleCP->comNumber, 10);
  EXPECT_FALSE(consoles->ports[1]->isOpen());
  EXPECT_TRUE(TTYConsoleCP->ComPort1->isOpen());
  // Differs from the 9600 in the settings, so this window does not take its speed from
  // ComBaudRateTerminal.
  EXPECT_EQ(TTYConsoleCP->ComPort1->baud(), 57600);
}

TEST_F(PlutoTerminal, NoBoardNoTerminal) {
  mvtest::PlutoBoards none(0);
  PlutoConsoles empty(none.lister, cipher, settings, devices);
  ConsoleTerminals t(nullptr, empty, none.lister, settings, false);
  t.openTerminal();
  ASSERT_EQ(boxes.asked().size(), 1u);
  EXPECT_EQ(boxes.asked()[0].caption, "Error");
  EXPECT_EQ(boxes.asked()[0].text, "No device available on serial COM port");
  EXPECT_TRUE(shown.empty());
}

namespace {

// Every text a window shows: captions, labels, edits, buttons, list and
// combo rows, hints and terminal screens.
std::vector<std::string> windowTexts() {
  std::vector<std::string> out;
  // allWidgets() includes hidden windows, so a dialog that has been closed but not deleted is
  // searched too.
  for (QWidget* w : QApplication::allWidgets()) {
    out.push_back(w->windowTitle().toStdString());
    out.push_back(w->toolTip().toStdString());
    if (auto* l = qobject_cast<QLabel*>(w)) out.push_back(l->text().toStdString());
    // text() gives the real content even when the echo mode masks it, so a password left behind in
    // a masked field counts as a find.
    if (auto* e = qobject_cast<QLineEdit*>(w)) out.push_back(e->text().toStdString());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) out.push_back(b->text().toStdString());
    if (auto* list = qobject_cast<QListWidget*>(w))
      for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
    if (auto* t = qobject_cast<TerminalView*>(w))
      for (size_t i = 0; i < t->screen().lineCount(); ++i) out.push_back(t->screen().line(i));
  }
  return out;
}

}  // namespace

// Drives both routes a password takes, the default login from the settings and a pair typed by the
// user, then searches the window texts, captured log lines and log file for either.
TEST_F(PlutoTerminal, NoConsolePasswordInTheLogOrAnyWindow) {
  mvtest::LogCapture log(100);
  const std::string logFile = (mvtest::freshDir("log") / "main.log").string();
  mainLevelLog().setLogFilePath(logFile);
  FCred = new TFCred();
  auto dlg = std::make_unique<TfSettings>();
  dlg->attach(settings, LibraryFlags{}, "/nonexistent/");
  dlg->consoleButtons->attach(consoles.get());
  ConsoleTerminals t(nullptr, *consoles, boards.lister, settings, false);

  // The LED of board 1 with the default login.
  auto* unit = dlg->findChild<QComboBox*>("CBSDRDevices");
  unit->addItem(QString::fromStdString("SN=" + mvtest::PlutoBoards::serialOf(1)));
  unit->setCurrentIndex(unit->count() - 1);
  dlg->consoleButtons->BLED1Click();
  ASSERT_EQ(dlg->consoleButtons->BLED[0]->text(), "LED Off");
  // The user stores a (wrong) pair for device 1 through the credential
  // window; identifying the boards tries it before the default login.
  auto answerList = modal::setAnswerer(nullptr);
  // Wraps the fixture's callback: the credential window gets the typed pair, and the list dialog
  // still goes through the recorded steps.
  modal::setAnswerer([&](QDialog& d) {
    if (&d != FCred) return answerList(d);
    FCred->EUser->setText("admin");
    FCred->EPw->setText("typed-secret");
    return int(QDialog::Accepted);
  });
  dlg->consoleButtons->BSetCredential_1Click();
  steps = {kRetry, 1};
  t.openTerminal();
  ASSERT_NE(TtyConsole, nullptr);
  // Fetches pending console output now, so the screen check does not depend on Timer1 having
  // fired.
  TtyConsole->readPort();
  mainLevelLog().setLogFilePath("");

  // Collected while FCred still exists, so its edit fields are searched as well.
  const std::vector<std::string> texts = windowTexts();
  for (const char* secret : {"typed-secret", "pw-board"}) {
    for (const std::string& text : texts) EXPECT_EQ(text.find(secret), std::string::npos) << text;
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(mvtest::readFile(logFile).find(secret), std::string::npos) << secret;
  }
  // The stored pair was really typed in (and the default login after it).
  const std::vector<std::string> logins = boards.shell(0).logins();
  EXPECT_EQ(logins, (std::vector<std::string>{"root", "admin", "root", "root"}));  // LED, then identify
  EXPECT_EQ(TtyConsole->windowTitle().toStdString(), "Console server RX/TX, COM10, SN=" + mvtest::PlutoBoards::serialOf(1));
  dlg.reset();
  // The base fixture does not know FCred, so the test deletes it and clears the global itself.
  delete FCred;
  FCred = nullptr;
}
