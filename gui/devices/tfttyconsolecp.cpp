/*
 * Runs a terminal window over a serial port that the window itself owns. Showing the window opens
 * the port at the rate its mode picks; a 20 ms timer then carries received bytes to the terminal
 * view, while typed bytes go straight out through writePort. Reading and writing both test that
 * the port is open, so after a failed open the window still appears but drops what is typed.
 * Closing stops the timer and shuts the port, and a later show opens it again.
 */
#include "gui/devices/tfttyconsolecp.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/tempo.h"
#include "platform/serialport.h"
#include "gui/widgets/terminalview.h"

TTTYConsoleCP* TTYConsoleCP = nullptr;

TTTYConsoleCP::TTTYConsoleCP(QWidget* owner, const std::string& name, int com, int mode_)
    : QWidget(owner, Qt::Window), ComPort1(makeSerialPort()), mode(mode_), comNumber(com) {
  setObjectName("TTYConsoleCP");
  setWindowTitle(QString::fromStdString("Console to " + name));
  resize(1009, 542);
  if (const QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QMenuBar(this);
  Exit1 = bar->addMenu("File")->addAction("Exit");
  Exit1->setObjectName("Exit1");
  layout->setMenuBar(bar);
  ComTerminal1 = new TerminalView(kRows, kColumns, this);
  ComTerminal1->setObjectName("ComTerminal1");
  layout->addWidget(ComTerminal1);
  ComTerminal1->onKeyBytes = [this](const std::string& b) { writePort(b); };
  connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
  // 8 data bits, no parity, one stop bit, no flow control of either kind.
  ComPort1->setHardwareFlow(false);
  readTimer = new QTimer(this);
  readTimer->setInterval(20);
  connect(readTimer, &QTimer::timeout, this, [this] { readPort(); });
}

// A window deleted without being closed never reaches FormClose, so the timer and the port are
// shut here as well.
TTTYConsoleCP::~TTTYConsoleCP() {
  readTimer->stop();
  ComPort1->close();
}

void TTTYConsoleCP::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FormShow();
}

void TTTYConsoleCP::FormShow() {
  // A show event can also come while the port is open; without this return the screen would scroll
  // away and the controller be set up again.
  if (ComPort1->isOpen()) return;
  ComPort1->setPath("");
  ComPort1->setComNumber(comNumber);
  if (mode == 0)
    ComPort1->setBaud(57600);
  else if (mode == 1)
    ComPort1->setBaud(115200);
  else
    return;
  if (ComPort1->open() != serialOk) return;
  ComPort1AfterOpen();
}

void TTTYConsoleCP::ComPort1AfterOpen() {
  // The old screen scrolls away; the view stays at the bottom.
  std::string blank;
  for (int i = 0; i < kRows; ++i) blank += "\r\n";
  ComTerminal1->feed(blank);
  readTimer->start();
  if (mode == 1) {
    tempo::sleepMs(settleMs);
    writePort("++ver\r\n");
    writePort("++verbose 1\r\n");
  }
}

// One CR LF anywhere in the chunk leaves all of it unchanged. In mode 1 "a\nb\n" becomes
// "a\r\nb\r\n", while "a\r\nb\n" stays as it is.
void TTTYConsoleCP::ComTerminal1StrRecieved(std::string& text) {
  // A controller line that ends in LF alone starts a new terminal line.
  if (mode != 1 || text.find("\r\n") != std::string::npos) return;
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  text = std::move(out);
}

void TTTYConsoleCP::readPort() {
  if (!ComPort1->isOpen()) return;
  const int waiting = ComPort1->bytesWaiting();
  if (waiting <= 0) return;
  // One tick takes at most 65536 bytes; the rest waits for the next.
  std::string in(static_cast<size_t>(std::min(waiting, 65536)), '\0');
  const int n = ComPort1->read(in.data(), in.size(), 0);
  if (n <= 0) return;
  // The read may return fewer bytes than asked for, and the unused zero bytes must not reach the
  // terminal.
  in.resize(static_cast<size_t>(n));
  ComTerminal1StrRecieved(in);
  ComTerminal1->feed(in);
}

void TTTYConsoleCP::writePort(const std::string& bytes) {
  if (ComPort1->isOpen()) ComPort1->write(bytes.data(), bytes.size(), 1000);
}

void TTTYConsoleCP::Exit1Click() { close(); }

void TTTYConsoleCP::FormClose() {
  readTimer->stop();
  if (!ComPort1->isOpen()) return;
  // This has to go out before the close, since writePort drops everything once the port is shut.
  if (mode == 1) writePort("++verbose 0\r\n");
  ComPort1->close();
}

void TTTYConsoleCP::closeEvent(QCloseEvent* e) {
  FormClose();
  QWidget::closeEvent(e);
}
