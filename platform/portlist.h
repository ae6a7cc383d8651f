#pragma once
// The serial ports the system has, read from sysfs: every
// <root>/class/tty/<name> with a "device" link is a real port; for USB
// ports the interface and device folders above it give the driver, the
// vendor and product ids and the manufacturer, product, serial and
// interface strings. The root is injectable so tests build a fake tree.
#include <string>
#include <vector>

struct SerialPortInfo {
  std::string ttyName;     // "ttyUSB0"
  std::string devicePath;  // "/dev/ttyUSB0"
  std::string driver;      // "cp210x", "cdc_acm", ...
  bool usb = false;
  std::string vendorId;  // four hex digits, lower case ("0456")
  std::string productId;
  std::string manufacturer;
  std::string product;
  std::string serial;
  std::string interfaceName;
  int comNumber = 0;  // through the port table; 0 when it has none
  // Display name in the usual form, "<product> (COM<n>)"; without a COM
  // number just the product (or "Serial Port").
  std::string name;
};

class portlist {
 public:
  explicit portlist(std::string sysfsRoot = "/sys");
  // Every port, sorted by tty name.
  std::vector<SerialPortInfo> ports() const;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// The number inside "(COM<n>)" of a port name ("USB Serial Port (COM12)"
// gives 12), or 0 when the name holds none.
int comNumberFromName(const std::string& name);
