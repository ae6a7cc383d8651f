#pragma once
// The port of the GPIB terminal: the user talks to a GPIB controller by
// hand, independent of any GPIB device object. The search finds the
// controllers on all COM ports by their "++ver" answer; the terminal then
// keeps the chosen controller's port open, in verbose mode, until its
// window closes.
//
// Unlike a device's link, this exchange needs a reply that ends in CR LF
// within 256 characters, and never sends "++read".
#include <memory>
#include <string>
#include <vector>

#include "devices/serial/seriallink.h"

class SerialPort;

class GPIBTerminalPort {
 public:
  // port: the port component the terminal uses (ApdComPortGPIB).
  explicit GPIBTerminalPort(std::shared_ptr<SerialPort> port);

  SerialPort& port() { return link_.port(); }
  bool isOpen() const { return link_.isOpen(); }

  // The window's slow-computer flag: polls sleep 1 ms, no busy waits.
  bool fCPUSlow = false;
  // How long each reply character may take.
  int charTimeoutMs = 200;
  // The pause after opening (controllers that reset when the port opens).
  int settleMs = 2000;

  // Writes command + CR. With reply null nothing is read; otherwise the
  // reply's text before its CR LF goes to *reply. 0, or -1 port closed,
  // -4 a character did not come in time, -5 fewer than two characters
  // before the LF, -6 no LF within 256 characters, -7 no CR before the LF.
  int sendGPIBCMD(const std::string& command, std::string* reply);
  // "++ver" and the controller's version in it: 0, or -1 port closed, -6
  // the exchange failed, -3 an empty reply, -9 not a controller's answer.
  int sendCMD(std::string& version);

  // Opens the port on COM com at 115200 baud, no flow control; the
  // serial layer's status.
  int openOn(int com);
  void close();

  // The search over the COM numbers the lister gave: each port (except
  // one this program or another one holds) is opened, given settleMs,
  // asked for its version and closed again. Each controller found adds
  // "COMPort=<n>, <version>" to entries.
  void probeControllers(const std::vector<std::string>& comNumbers, std::vector<std::string>& entries);
  // The COM number of a chosen entry: the number after "COMPort=" of the
  // last comma-separated field that has one; -1 when none does.
  static int comOfEntry(const std::string& entry);

  // The terminal's window closes: verbose mode off, port closed.
  void terminalClosed();

 private:
  SerialLink link_;
};
