#pragma once
// The console window of a serial port: a VT100 terminal over the port, with
// copy and paste. The main window's "Open terminal" opens it on the boards'
// console ports with auto-close (after 180 s without a key press or click);
// the serial terminals open it without, converting LF and DEL for display
// and closing their port with the window.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/tempo.h"

class QAction;
class QMenu;
class QTimer;
class SerialPort;
class TerminalView;

class TTtyConsole : public QWidget {
  Q_OBJECT
 public:
  explicit TTtyConsole(QWidget* owner = nullptr, SerialPort* port = nullptr, const std::string& name = "",
                       bool convertLF = false, bool closePortOnClose = false, bool convertDEL = false,
                       bool autoClose = false);
  ~TTtyConsole() override;

  // ---- Handlers ----
  void FormShow();
  void Timer1Timer();
  void AdTerminal1Activity();
  void Exit1Click();
  void Copy1Click();
  void Paste1Click();
  // Takes what the port received and shows it.
  void readPort();

  TerminalView* AdTerminal1 = nullptr;
  QTimer* Timer1 = nullptr;     // the idle watch, every 100 ms
  QTimer* readTimer = nullptr;  // the port's input
  QMenu* PopupMenu1 = nullptr;
  QAction *Exit1 = nullptr, *Copy1 = nullptr, *Paste1 = nullptr, *Copy2 = nullptr, *Paste2 = nullptr;

  bool convertLF = false, closePortOnClose = false, convertDEL = false;
  // The close handler: when set, it runs in place of the window's own
  // (which closes the port when closePortOnClose is set).
  std::function<void()> OnClose;
  SerialPort* port = nullptr;  // not owned
  std::unique_ptr<tempo> clock;
  uint64_t idleDeadline = 0;

  static constexpr int kRows = 25;
  static constexpr int kColumns = 101;
  static constexpr uint32_t kIdleSeconds = 180;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void send(const std::string& bytes);
};

extern TTtyConsole* TtyConsole;
