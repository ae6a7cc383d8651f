/*
 * Builds directories, attribute files and symlinks that mimic the parts of sysfs linking a tty to
 * its USB device. The helpers build on each other: usbDevice makes the device, usbInterface a
 * directory below it, and tty links a class entry to the result.
 */
#pragma once
// A fake sysfs tree for the serial-port lister.
#include <filesystem>
#include <string>

#include "support/testenv.h"

namespace mvtest {

// A small sysfs: a CP2102 adapter (ttyUSB0), a Pluto console (ttyACM0), an
// on-board UART (ttyS0) and a virtual terminal (tty0).
struct FakeSysfs {
  using path = std::filesystem::path;
  path root = mvtest::freshDir("sysfs");

  void attr(const path& dir, const std::string& name, const std::string& value) {
    std::filesystem::create_directories(dir);
    mvtest::writeFile(dir / name, value + "\n");
  }
  // An empty device leaves out the device link, which is what sets the virtual terminal tty0 apart
  // from ports with hardware behind them.
  void tty(const std::string& name, const path& device) {
    std::filesystem::path cls = root / "class/tty" / name;
    std::filesystem::create_directories(cls);
    if (!device.empty()) std::filesystem::create_directory_symlink(device, cls / "device");
  }
  std::filesystem::path usbDevice(const std::string& bus, const std::string& vid, const std::string& pid, const std::string& product) {
    std::filesystem::path d = root / "devices/pci0000:00/usb1" / bus;
    attr(d, "idVendor", vid);
    attr(d, "idProduct", pid);
    attr(d, "manufacturer", "Maker");
    attr(d, "product", product);
    attr(d, "serial", "SN-" + bus);
    return d;
  }
  // An empty ifname writes no interface file at all, rather than an empty one. The driver is told
  // by the target of the driver link, so its directory is made first.
  std::filesystem::path usbInterface(const path& dev, const std::string& name, const std::string& ifname, const std::string& driver) {
    std::filesystem::path i = dev / name;
    attr(i, "bInterfaceNumber", "00");
    if (!ifname.empty()) attr(i, "interface", ifname);
    std::filesystem::create_directories(root / "bus/usb/drivers" / driver);
    std::filesystem::create_directory_symlink(root / "bus/usb/drivers" / driver, i / "driver");
    return i;
  }

  // With standard false the tree starts without any entries, and the test adds its own through the
  // helpers.
  explicit FakeSysfs(bool standard = true) {
    if (!standard) return;
    auto cp = usbDevice("1-1", "10C4", "EA60", "CP2102 USB to UART Bridge Controller");
    auto cpIf = usbInterface(cp, "1-1:1.0", "", "cp210x");
    std::filesystem::create_directories(cpIf / "ttyUSB0");
    // This link ends in a port directory below the interface, while ttyACM0 links to the interface
    // itself. A lister must therefore climb one level more here to reach the USB attributes.
    tty("ttyUSB0", cpIf / "ttyUSB0");
    auto pluto = usbDevice("1-2", "0456", "b673", "PlutoSDR (ADALM-PLUTO)");
    tty("ttyACM0", usbInterface(pluto, "1-2:1.3", "", "cdc_acm"));
    std::filesystem::create_directories(root / "devices/platform/serial8250/tty/ttyS0");
    tty("ttyS0", root / "devices/platform/serial8250/tty/ttyS0");
    tty("tty0", "");
  }
};

}  // namespace mvtest
