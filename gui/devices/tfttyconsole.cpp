/*
 * Shows a serial port as a text terminal in a window of its own. Showing the window starts a 20 ms
 * timer that polls the port and feeds the converted bytes to the terminal view; typed keys and
 * pasted text go the other way through send(). A second timer, started only with autoClose, closes
 * the window once the idle deadline has passed. The port is borrowed and never deleted here, and
 * closeEvent decides whether it is closed.
 */
#include "gui/devices/tfttyconsole.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

#include "base/tempo.h"
#include "platform/serialport.h"
#include "gui/widgets/terminalview.h"

// The class itself neither sets nor clears this pointer. Closing the window only hides it, so
// whoever created it must delete it and reset the pointer.
TTtyConsole* TtyConsole = nullptr;

TTtyConsole::TTtyConsole(QWidget* owner, SerialPort* port_, const std::string& name, bool convertLF_,
                         bool closePortOnClose_, bool convertDEL_, bool autoClose)
    : QWidget(owner, Qt::Window),
      convertLF(convertLF_),
      closePortOnClose(closePortOnClose_),
      convertDEL(convertDEL_),
      port(port_) {
  setObjectName("TtyConsole");
  setWindowTitle(QString::fromStdString("Console server " + name));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QMenuBar(this);
  QMenu* file = bar->addMenu("&File");
  Exit1 = file->addAction("&Exit");
  Exit1->setObjectName("Exit1");
  QMenu* edit = bar->addMenu("Edit");
  Copy1 = edit->addAction("Copy");
  Copy1->setObjectName("Copy1");
  Paste1 = edit->addAction("Paste");
  Paste1->setObjectName("Paste1");
  layout->setMenuBar(bar);

  AdTerminal1 = new TerminalView(kRows, kColumns, this);
  AdTerminal1->setObjectName("AdTerminal1");
  layout->addWidget(AdTerminal1);
  PopupMenu1 = new QMenu(this);
  Copy2 = PopupMenu1->addAction("Copy");
  Paste2 = PopupMenu1->addAction("Paste");
  AdTerminal1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(AdTerminal1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(AdTerminal1->mapToGlobal(p)); });
  AdTerminal1->onKeyBytes = [this](const std::string& b) { send(b); };
  AdTerminal1->onActivity = [this] { AdTerminal1Activity(); };
  AdTerminal1->screen().onBell = [] { QApplication::beep(); };

  connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
  for (QAction* a : {Copy1, Copy2}) connect(a, &QAction::triggered, this, [this] { Copy1Click(); });
  for (QAction* a : {Paste1, Paste2}) connect(a, &QAction::triggered, this, [this] { Paste1Click(); });

  clock = std::make_unique<tempo>();
  idleDeadline = clock->deadlineSeconds(kIdleSeconds);
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Without autoClose the timer is not started, so the deadline is still renewed but nothing
  // checks it.
  if (autoClose) Timer1->start();
  readTimer = new QTimer(this);
  readTimer->setInterval(20);
  connect(readTimer, &QTimer::timeout, this, [this] { readPort(); });
}

TTtyConsole::~TTtyConsole() {
  Timer1->stop();
  readTimer->stop();
}

void TTtyConsole::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FormShow();
}

void TTtyConsole::FormShow() {
  // Earlier output scrolls away: the board's console starts on a clean screen.
  const std::string blanks(kColumns, ' ');
  for (int i = 0; i < kRows + 1; ++i) AdTerminal1->feed(blanks + "\r\n");
  // Starting a timer that already runs just restarts it, so a repeated show is no problem.
  if (port) readTimer->start();
  AdTerminal1->setFocus();
}

void TTtyConsole::Timer1Timer() {
  if (clock->expiredSeconds(idleDeadline)) close();
}

void TTtyConsole::AdTerminal1Activity() { idleDeadline = clock->deadlineSeconds(kIdleSeconds); }

void TTtyConsole::readPort() {
  if (!port || !port->isOpen()) return;
  const int waiting = port->bytesWaiting();
  if (waiting <= 0) return;
  // At most 65536 bytes are taken per tick, which bounds the work on the window thread; the rest
  // waits for the next tick.
  std::string in(static_cast<size_t>(std::min(waiting, 65536)), '\0');
  const int n = port->read(in.data(), in.size(), 0);
  if (n <= 0) return;
  // read() may deliver fewer bytes than asked for, and the unused zero bytes must not reach the
  // terminal.
  in.resize(static_cast<size_t>(n));
  std::string shown;
  shown.reserve(in.size());
  for (char c : in) {
    // With convertLF, "ab\n" becomes "ab\r\n", which brings the cursor back to the first column. A
    // CR already in the input is passed on as it is, so "\r\n" becomes "\r\r\n".
    if (convertLF && c == '\n')
      shown += "\r\n";
    else if (convertDEL && c == '\x7f')
      shown += '\b';
    else
      shown += c;
  }
  AdTerminal1->feed(shown);
}

void TTtyConsole::send(const std::string& bytes) {
  // With no open port the bytes are dropped silently, and the result of the write is not checked.
  if (port && port->isOpen()) port->write(bytes.data(), bytes.size(), 1000);
}

void TTtyConsole::Exit1Click() { close(); }

void TTtyConsole::Copy1Click() {
  const std::string text = AdTerminal1->selectedText();
  // Without a selection the clipboard keeps what it holds.
  if (!text.empty()) QApplication::clipboard()->setText(QString::fromStdString(text));
}

void TTtyConsole::Paste1Click() {
  // Lines go to the board as typed lines: each ends with CR.
  std::string text = QApplication::clipboard()->text().toStdString();
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF pair is skipped and the LF then becomes the CR, so "a\r\nb\n" is sent as
    // "a\rb\r". A lone CR is kept, and a last line without a line end gets none.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' ? '\r' : text[i];
  }
  send(out);
  // Pasted text does not pass through the terminal's key handler, so the idle deadline is renewed
  // here.
  AdTerminal1Activity();
}

void TTtyConsole::closeEvent(QCloseEvent* e) {
  // Polling ends before the port is touched. A set OnClose replaces the closing of the port
  // altogether, so the handler must see to it; otherwise closePortOnClose decides, and false
  // leaves the port open for its owner.
  readTimer->stop();
  if (OnClose)
    OnClose();
  else if (closePortOnClose && port)
    port->close();
  QWidget::closeEvent(e);
}
