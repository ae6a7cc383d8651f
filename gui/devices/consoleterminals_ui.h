#pragma once
// The main window's terminals on serial ports: "Open GPIB Terminal" finds
// the GPIB controllers and opens a terminal on the chosen one in verbose
// mode; "Open Terminal" opens one on a Pluto board's console, after the
// boards were optionally identified by their serials.
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "devices/gpib/gpibterminal.h"

class QWidget;
class listserialCOM;
class PlutoConsoles;
class TTtyConsole;
struct MainSettings;

class ConsoleTerminals : public QObject {
  Q_OBJECT
 public:
  ConsoleTerminals(QWidget* window, PlutoConsoles& consoles, listserialCOM& lister, const MainSettings& settings,
                   bool runningUnderWine);
  ~ConsoleTerminals() override;

  // ---- Handlers ----
  void OpenGPIBTerminal1Click() { openGPIBTerminal(); }
  void openterminal1Click() { openTerminal(); }
  void openGPIBTerminal();
  void openTerminal();
  // The close handler of the GPIB terminal's window.
  void gpibTerminalClosed();

  // ApdComPortGPIB and its exchange.
  GPIBTerminalPort gpib;
  const bool isRunningUnderWine;
  // The window's slow-computer flag, read at each search (none: off).
  const bool* cpuSlow = nullptr;

 private:
  void dropTtyConsole();
  void dropTtyConsoleCP();

  QWidget* window_;
  PlutoConsoles& consoles_;
  listserialCOM& lister_;
  const MainSettings& settings_;
};
