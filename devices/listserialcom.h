#pragma once
// Which serial port numbers exist. Port numbers are decimal texts ("5" for
// COM5) in a list the caller supplies. On Linux the ports come from sysfs
// (USB serial adapters and ACM devices) and from the explicit entries of
// the port table whose device exists; only USB devices are ever offered for
// probing, so a plain on-board UART is never poked at.
#include <string>
#include <vector>

#include "platform/portlist.h"

class listserialCOM {
 public:
  explicit listserialCOM(std::string sysfsRoot = "/sys");
  ~listserialCOM() = default;

  // Wine's port mapping does not exist on a native system.
  static bool isWine() { return false; }

  // Numbers of the attached Pluto serial consoles, appended (the list is
  // not cleared). Returns how many consoles were found.
  int listPlutoConsoles(std::vector<std::string>& list);
  // Every serial port number, each appended once. Returns how many ports
  // the system reported.
  int listCOMPorts(std::vector<std::string>& list);
  // Nothing to map natively: 0.
  int checkWineCOMMapping() { return 0; }

  // The ports as the system reports them (explicit port-table entries
  // included), for the terminals and the device probes.
  std::vector<SerialPortInfo> systemPorts() const;

  static bool isPlutoConsole(const SerialPortInfo& p);
  // The console function of a Pluto's USB gadget by its vendor and product
  // id: only such a port is ever offered console credentials.
  static bool hasPlutoConsoleId(const SerialPortInfo& p);
  // Whether the port at a device path (an open port's) has that id.
  bool hasPlutoConsoleIdAt(const std::string& devicePath) const;

 private:
  portlist lister_;
};
