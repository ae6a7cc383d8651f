/*
 * Lists serial ports by following each tty's device link into the sysfs device tree and climbing
 * from there to the USB device. Each port gets a display name with its COM number, which
 * comNumberFromName() can read back from such a name.
 */
#include "platform/portlist.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/serialport.h"

namespace fs = std::filesystem;

namespace {

// An attribute that is missing reads as "", like an empty one.
std::string readAttr(const fs::path& p) {
  std::ifstream in(p);
  if (!in) return "";
  std::string s;
  std::getline(in, s);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

std::string lower(std::string s) {
  // The cast matters: tolower() is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

portlist::portlist(std::string sysfsRoot) : root_(std::move(sysfsRoot)) {}

std::vector<SerialPortInfo> portlist::ports() const {
  std::vector<SerialPortInfo> out;
  std::error_code ec;
  fs::path classDir = fs::path(root_) / "class" / "tty";
  for (const auto& entry : fs::directory_iterator(classDir, ec)) {
    fs::path devLink = entry.path() / "device";
    if (!fs::exists(devLink, ec)) continue;  // virtual terminals have no device
    SerialPortInfo info;
    info.ttyName = entry.path().filename().string();
    info.devicePath = "/dev/" + info.ttyName;
    // The link is resolved first because parent_path() works on the text of the path; from the
    // link itself the climb would go through class/tty.
    fs::path dev = fs::canonical(devLink, ec);
    if (ec) dev = devLink;
    fs::path driverLink = dev / "driver";
    if (fs::exists(driverLink, ec)) info.driver = fs::canonical(driverLink, ec).filename().string();
    // Up from the port: the USB interface (has "bInterfaceNumber") and then
    // the USB device (has "idVendor").
    fs::path p = dev;
    // At most four levels are tried. The climb ends at the first idVendor, or the hub above would
    // replace the port's own device.
    for (int up = 0; up < 4 && !p.empty() && p != p.root_path(); ++up) {
      if (info.interfaceName.empty() && fs::exists(p / "bInterfaceNumber", ec)) {
        info.interfaceName = readAttr(p / "interface");
        if (info.driver.empty() && fs::exists(p / "driver", ec))
          info.driver = fs::canonical(p / "driver", ec).filename().string();
      }
      if (fs::exists(p / "idVendor", ec)) {
        info.usb = true;
        info.vendorId = lower(readAttr(p / "idVendor"));
        info.productId = lower(readAttr(p / "idProduct"));
        info.manufacturer = readAttr(p / "manufacturer");
        info.product = readAttr(p / "product");
        info.serial = readAttr(p / "serial");
        break;
      }
      p = p.parent_path();
    }
    info.comNumber = portTable().number(info.devicePath);
    std::string base = !info.product.empty() ? info.product : (info.usb ? "USB Serial Port" : "Serial Port");
    info.name = info.comNumber > 0 ? base + " (COM" + std::to_string(info.comNumber) + ")" : base;
    out.push_back(std::move(info));
  }
  // Directory order is unspecified. The sort is by text, so ttyUSB10 comes before ttyUSB2.
  std::sort(out.begin(), out.end(),
            [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.ttyName < b.ttyName; });
  return out;
}

int comNumberFromName(const std::string& name) {
  size_t at = name.find("(COM");
  if (at == std::string::npos) return 0;
  size_t i = at + 4;
  int n = 0;
  size_t digits = 0;
  // Six digits at most keep n from overflowing; a seventh then stands where ")" must be, and the
  // result is 0.
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && digits < 6) {
    n = n * 10 + (name[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || i >= name.size() || name[i] != ')') return 0;
  return n;
}
