/*
 * Lets the user pick a serial port in the shared FLChoice dialog and puts a terminal window on it.
 * Both paths end in one of two window pointers: TtyConsole, which is handed an open SerialPort
 * object, or under Wine TTYConsoleCP, which gets a port number after the port here has been
 * closed. The window of that kind left from before is dropped first. The GPIB path uses the port
 * held by gpib, the other path a port held by consoles_, so the destructor has to look for a
 * window on either.
 */
#include "gui/devices/consoleterminals_ui.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "base/levellog.h"
#include "base/parseargument.h"
#include "base/tempo.h"
#include "devices/listserialcom.h"
#include "gui/devices/tfttyconsole.h"
#include "devices/plutoconsoles.h"
#include "gui/devices/tfttyconsolecp.h"
#include "platform/nestedwait.h"
#include "platform/prompt.h"
#include "platform/serialport.h"
#include "gui/widgets/modal.h"
#include "gui/widgets/terminalview.h"
#include "gui/forms/tflchoice.h"
#include "gui/forms/tfpopmsg.h"

ConsoleTerminals::ConsoleTerminals(QWidget* window, PlutoConsoles& consoles, listserialCOM& lister,
                                   const MainSettings& settings, bool runningUnderWine)
    : QObject(window),
      gpib(std::shared_ptr<SerialPort>(makeSerialPort())),
      isRunningUnderWine(runningUnderWine),
      window_(window),
      consoles_(consoles),
      lister_(lister),
      settings_(settings) {
  setObjectName("consoleTerminals");
}

ConsoleTerminals::~ConsoleTerminals() {
  // A terminal left on one of these ports must not outlive them.
  if (TtyConsole) {
    // Ports are matched by address; a window whose port belongs to neither gpib nor consoles_ is
    // left alone.
    bool ours = TtyConsole->port == &gpib.port();
    for (const auto& p : consoles_.ports) ours = ours || TtyConsole->port == p.get();
    if (ours) dropTtyConsole();
  }
  gpib.close();
}

void ConsoleTerminals::dropTtyConsole() {
  if (!TtyConsole) return;
  // A visible window closes first (the GPIB terminal's handler turns verbose
  // mode off).
  if (TtyConsole->isVisible()) TtyConsole->close();
  // The handler holds a pointer to the ConsoleTerminals object. close() above has run it if the
  // window was visible, and from here on it can no longer be called.
  TtyConsole->OnClose = nullptr;
  delete TtyConsole;
  TtyConsole = nullptr;
}

void ConsoleTerminals::dropTtyConsoleCP() {
  if (!TTYConsoleCP) return;
  if (TTYConsoleCP->isVisible()) TTYConsoleCP->close();
  delete TTYConsoleCP;
  TTYConsoleCP = nullptr;
}

void ConsoleTerminals::gpibTerminalClosed() { gpib.terminalClosed(); }

void ConsoleTerminals::openGPIBTerminal() {
  TFLChoice* d = FLChoice;
  if (!d) return;
  d->setWindowTitle("Open GPIB Terminal");
  d->LTitolo->setText("GPIB controller interfaces available on serial COM port:");
  d->ListBox1->clear();
  d->BRetry->setVisible(false);

  // A window from an earlier GPIB session may still be up; its reading and sending do nothing
  // while this port is closed.
  gpib.close();
  gpib.fCPUSlow = cpuSlow != nullptr && *cpuSlow;
  std::vector<std::string> numbers;
  if (lister_.listCOMPorts(numbers) <= 0) {
    prompt("Error", "No serial COM ports available", PromptIcon::Warning);
    return;
  }
  // Each port takes its settle pause and the controller's answer: the
  // search runs off the window thread.
  std::vector<std::string> entries;
  // The locals are captured by reference, which relies on runWithWaitNote returning only when the
  // work is done.
  runWithWaitNote("Searching for GPIB controller interfaces, please wait...",
                  [&] { gpib.probeControllers(numbers, entries); });
  if (entries.empty()) {
    prompt("Error", "No GPIB controller interface available on serial COM ports", PromptIcon::Warning);
    return;
  }
  for (const std::string& e : entries) d->ListBox1->addItem(QString::fromStdString(e));
  if (modal::exec(*d) != QDialog::Accepted || d->selectedIndex() < 0) return;
  // The list text alone carries the choice: comOfEntry reads the port number back out of it, so
  // the entry format and that parser must stay in step.
  const std::string chosen = d->ListBox1->item(d->selectedIndex())->text().toStdString();

  // Closing an old GPIB window runs terminalClosed() on gpib, so this must come before openOn()
  // and not hit the fresh connection.
  if (isRunningUnderWine)
    dropTtyConsoleCP();
  else
    dropTtyConsole();
  const int com = GPIBTerminalPort::comOfEntry(chosen);
  if (com < 0) return;
  if (gpib.openOn(com) != serialOk) {
    mainLevelLog().traceLog("GPIB Fail to open COM port", std::to_string(com), 20);
    return;
  }
  runWithWaitNote(QString::fromStdString("Connecting to " + chosen + "..."), [this] { tempo::sleepMs(gpib.settleMs); });

  if (isRunningUnderWine) {
    // The window opens the port by its number itself.
    gpib.close();
    TTYConsoleCP = new TTTYConsoleCP(nullptr, chosen, com, 1);
    TTYConsoleCP->show();
    TTYConsoleCP->ComTerminal1->setFocus();
    return;
  }
  // The flags are convertLF, closePortOnClose, convertDEL and autoClose, so this window has no
  // idle limit. While OnClose is set, closeEvent runs it instead of looking at closePortOnClose.
  TtyConsole = new TTtyConsole(nullptr, &gpib.port(), chosen, true, true, true, false);
  TtyConsole->OnClose = [this] { gpibTerminalClosed(); };
  TtyConsole->show();
  // Sent after show(), which blanks the screen and starts the polling, so that the answers can
  // appear below the blank lines.
  gpib.sendGPIBCMD("++ver", nullptr);
  gpib.sendGPIBCMD("++verbose 1", nullptr);
  {
    const NestedWait painting;
    QApplication::processEvents();
  }
  TtyConsole->AdTerminal1->setFocus();
}

void ConsoleTerminals::openTerminal() {
  if (consoles_.OpenComSerPluto() <= 0) {
    prompt("Error", "No device available on serial COM port", PromptIcon::Warning);
    return;
  }
  TFLChoice* d = FLChoice;
  if (!d) return;
  auto fill = [d](const std::vector<std::string>& lines) {
    d->ListBox1->clear();
    for (const std::string& l : lines) d->ListBox1->addItem(QString::fromStdString(l));
  };
  d->setWindowTitle("Open terminal");
  d->LTitolo->setText("Devices available on serial COM port:");
  fill(consoles_.portLines());
  d->BRetry->setVisible(true);
  d->BRetry->setEnabled(true);
  d->BRetry->setText("Identify");
  int r = modal::exec(*d);
  // Identify ends the dialog with Retry. The list is refilled and the dialog runs once more with
  // the button disabled, so the boards are identified at most once per call.
  if (r == TFLChoice::Retry) {
    std::vector<std::string> lines;
    runWithWaitNote("Retrieving information, please wait", [&] { lines = consoles_.identifyLines(); });
    fill(lines);
    d->BRetry->setEnabled(false);
    r = modal::exec(*d);
  }
  if (r != QDialog::Accepted || d->selectedIndex() < 0) return;
  // The row number serves as the index into the open ports, so portLines() and identifyLines()
  // must list them in this same order. The bound check covers a row with no open port behind it.
  const std::vector<SerialPort*> open = consoles_.openPorts();
  const size_t i = static_cast<size_t>(d->selectedIndex());
  if (i >= open.size()) return;
  SerialPort* port = open[i];
  const std::string name = d->ListBox1->item(static_cast<int>(i))->text().toStdString();

  if (isRunningUnderWine) {
    dropTtyConsoleCP();
    // The window opens the port by its number itself.
    port->close();
    // comNumber() is asked after close(), so the port object must keep its number while closed.
    TTYConsoleCP = new TTTYConsoleCP(nullptr, name, port->comNumber(), 0);
    TTYConsoleCP->show();
    TTYConsoleCP->ComTerminal1->setFocus();
    return;
  }
  dropTtyConsole();
  // Bytes are shown unconverted, the port stays open for consoles_ when the window closes, and
  // autoClose ends an idle session.
  TtyConsole = new TTtyConsole(nullptr, port, name, false, false, false, true);
  TtyConsole->show();
  TtyConsole->AdTerminal1->setFocus();
}
