#pragma once
// The terminal on a COM port that opens the port by its number itself:
// mode 0 is a plain console (57600 baud), mode 1 a GPIB controller (115200
// baud), switched to verbose mode while the window is open; any other mode
// never opens the port. It serves the terminals when the program runs
// under Wine.
#include <QWidget>
#include <memory>
#include <string>

class QAction;
class QTimer;
class SerialPort;
class TerminalView;

class TTTYConsoleCP : public QWidget {
  Q_OBJECT
 public:
  explicit TTTYConsoleCP(QWidget* owner = nullptr, const std::string& name = "", int comNumber = 0, int mode = -1);
  ~TTTYConsoleCP() override;

  // ---- Handlers ----
  void FormShow();
  void ComPort1AfterOpen();
  // Received text, which may be changed before it is shown.
  void ComTerminal1StrRecieved(std::string& text);
  void Exit1Click();
  void FormClose();
  // Takes what the port received and shows it.
  void readPort();

  TerminalView* ComTerminal1 = nullptr;
  std::unique_ptr<SerialPort> ComPort1;
  QAction* Exit1 = nullptr;
  QTimer* readTimer = nullptr;

  const int mode;
  const int comNumber;
  // The pause before a controller takes commands (it may reset on open).
  int settleMs = 2000;

  static constexpr int kRows = 100;
  static constexpr int kColumns = 120;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void writePort(const std::string& bytes);
};

extern TTTYConsoleCP* TTYConsoleCP;
