#pragma once
// The command console: typed diagnostic commands and their answers in a
// terminal window. The core reads a finished line, interprets it and writes
// the answer through a terminal interface, so that the same interpreter runs
// under the window and headless in tests. Register access on the devices,
// the local oscillators, and switches and values of the measurement parts
// that have no control on the main window go through their owners' entries,
// the same ones the remote server and the panels use.
//
// Raw register writes exist here only: the remote protocol has no command
// that reaches them, and every write is logged.
//
// Window thread only (key handling, interpretation and the log echo, which
// the log hands to the window thread).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MainSettings;
struct ActiveDevices;
class ModeControl;
class ControllerBox;
class NoiseSource;
class NFAnalyser;
class VNAElaborator;
class VNAProc;
class sdrdevice;

// The terminal control of the console window.
class ConsoleTerminal {
 public:
  virtual ~ConsoleTerminal() = default;
  virtual void writeText(const std::string& text) = 0;
  // The line the user is typing (the cursor's line).
  virtual std::string currentLine() = 0;
  // The control's own traffic log on or off.
  virtual void setTrafficLog(bool on) = 0;
  virtual bool showing() = 0;
};

// The external scope window as the console drives it.
class ConsoleScope {
 public:
  virtual ~ConsoleScope() = default;
  // Which use the window serves: 0 none, 1 oscilloscope, 2 FFT channel,
  // 3 FFT, 4 demodulation audio.
  virtual void setScopeUse(int use) = 0;
  virtual void closeWindow() = 0;
  // Titled for its use, shown, channels 0 and 1 cleared.
  virtual void showExtScope() = 0;
  virtual void clearChannel(int k) = 0;
  virtual void nameChannel(int k, const std::string& name) = 0;
  // 0 free run, 1 I, 2 Q, 3 reference I, 4 reference Q.
  virtual void setTriggerSource(int source) = 0;
};

class Console {
 public:
  Console(MainSettings& settings, const ActiveDevices& devices, ModeControl& modes, ControllerBox& box);

  // ---- Wiring: parts that may be absent (their commands say so) ----
  ConsoleTerminal* terminal = nullptr;
  ConsoleScope* scope = nullptr;
  NoiseSource* noise = nullptr;
  NFAnalyser* nfa = nullptr;
  VNAElaborator* vna = nullptr;
  // The VNA processor's owner slot (it comes and goes with the network analysis).
  const std::unique_ptr<VNAProc>* vnaProc = nullptr;

  // ---- The console frame ----
  // A key typed in the terminal; carriage return (13) answers the line.
  void onConsoleKeyPress(char key);
  // The answer to one line; may also write to the terminal itself (the
  // repeat command, the register dump).
  std::string execConsoleCommand(const std::string& line);
  // A line of the log (after its level filter), on the window thread.
  void echoLogToConsole(const std::string& text);

  int selectedDevice() const { return selected_; }
  const std::string& lastLine() const { return lastLine_; }
  bool echoOn() const { return echo_; }

  // ---- Device and register commands ----
  // -2 width not 1 or 2; -1 device absent or not connected; else the device's result.
  int readDeviceReg(int device, int block, int reg, uint32_t& value, int width);
  int writeDeviceReg(int device, int block, int reg, uint32_t value, int width);
  // 256 lines "bb rr vv" to the terminal: -1 absent or not connected; the
  // first non-zero read result; else 0.
  int dumpDeviceRegs(int device, int block);
  // -1 absent or not connected, else the device's modregb.
  int execDeviceCommand(int device, int number, const std::string& name, int value);
  // Decimal, the four bytes in hexadecimal, the four bytes in binary.
  static std::string formatNibbles(uint32_t v);

  // The help texts.
  static const char* const kHelp;
  static const char* const kHiddenHelp;

 private:
  using Fields = std::vector<std::string>;
  std::string dispatch(const Fields& f);
  std::string deviceCommand(const std::string& word, const Fields& f, bool& done, bool& handled);
  std::string instrumentCommand(const std::string& word, const Fields& f, bool& done, bool& handled);
  std::string setFLORX(const Fields& f, bool& done);
  std::string setFLOTX(const Fields& f, bool& done);
  std::string nfaReport() const;
  std::string refillReport() const;
  sdrdevice* deviceNumber(int n) const;
  sdrdevice* connectedDevice(int n) const;
  VNAProc* vnaProcessor() const { return vnaProc ? vnaProc->get() : nullptr; }
  void write(const std::string& text);
  void log(const std::string& text);
  int effectiveMultiChMode() const;

  MainSettings& s_;
  const ActiveDevices& devices_;
  ModeControl& modes_;
  ControllerBox& box_;

  std::string lastLine_;
  int selected_ = 1;
  bool echo_ = false;
  uint64_t keyDeadline_ = 0;
  uint64_t echoDeadline_ = 0;
  bool echoStarted_ = false;
};

// Argument conversions of the console commands.
namespace consolearg {
// Decimal integer (optional sign, 32-bit), or def when the text does not convert.
int toIntDef(const std::string& text, int def);
// Leading white space skipped, hexadecimal digits up to the first other
// character; found tells whether there was a digit.
uint32_t hexScan(const std::string& text, bool* found = nullptr);
// Register address or value of r and w: "0x..." by the hexadecimal scan,
// else decimal; -1 when it does not convert.
int32_t regArg(const std::string& text);
}  // namespace consolearg
