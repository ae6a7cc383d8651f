#pragma once
// The "Command Line" window: a VT terminal with local echo in which the
// user types console commands. The console installs its key handler and
// writes the answers. Created once at start, then only shown and hidden.
#include <QWidget>
#include <functional>
#include <string>

#include "remote/console.h"

class TerminalView;

class TFCMDLine : public QWidget, public ConsoleTerminal {
  Q_OBJECT
 public:
  explicit TFCMDLine(QWidget* parent = nullptr);

  // Clears the terminal and writes an empty text.
  void FormCreate();

  TerminalView* EmulVT1 = nullptr;
  // The terminal's key-press event: each typed character (Enter is 13,
  // Backspace 8), after the local echo.
  std::function<void(char)> OnKeyPress;
  // The terminal's own traffic log (off at start).
  bool trafficLog = false;
  // Hands typed bytes to the terminal as its keyboard does.
  void typeBytes(const std::string& bytes);

  // ConsoleTerminal
  void writeText(const std::string& text) override;
  std::string currentLine() override;
  void setTrafficLog(bool on) override { trafficLog = on; }
  bool showing() override { return isVisible(); }

 private:
  // Where typing began after the last text written with a line feed (what
  // lies left of it on that row is not the user's).
  int inputRow_ = 0, inputColumn_ = 0;
};

extern TFCMDLine* FCMDLine;
