#include "devices/listserialcom.h"

#include <algorithm>
#include <filesystem>

#include "platform/serialport.h"

listserialCOM::listserialCOM(std::string sysfsRoot) : lister_(std::move(sysfsRoot)) {}

std::vector<SerialPortInfo> listserialCOM::systemPorts() const {
  std::vector<SerialPortInfo> out;
  for (auto& p : lister_.ports())
    if (p.usb) out.push_back(std::move(p));
  // Ports the user pointed a COM number at explicitly count as ports of
  // their own when the device is there (and was not found above).
  for (const auto& entry : portTable().entries()) {
    // Named fields, not a structured binding: the lambda captures the path,
    // which clang accepts for a binding only from version 16.
    const int n = entry.first;
    const std::string& path = entry.second;
    bool known = std::any_of(out.begin(), out.end(), [&](const SerialPortInfo& p) { return p.devicePath == path; });
    std::error_code ec;
    if (known || path.empty() || !std::filesystem::exists(path, ec)) continue;
    SerialPortInfo info;
    info.devicePath = path;
    info.ttyName = std::filesystem::path(path).filename().string();
    info.comNumber = n;
    info.name = "Serial Port (COM" + std::to_string(n) + ")";
    out.push_back(std::move(info));
  }
  return out;
}

bool listserialCOM::isPlutoConsole(const SerialPortInfo& p) {
  if (p.interfaceName.find("PlutoSDR Serial Console") != std::string::npos) return true;
  return hasPlutoConsoleId(p);
}

bool listserialCOM::hasPlutoConsoleId(const SerialPortInfo& p) {
  // The console is the ACM function of the Pluto's USB gadget (Analog
  // Devices 0456:b673, also used by the Pluto's derivatives).
  return p.usb && p.vendorId == "0456" && p.productId == "b673" && p.ttyName.rfind("ttyACM", 0) == 0;
}

bool listserialCOM::hasPlutoConsoleIdAt(const std::string& devicePath) const {
  if (devicePath.empty()) return false;
  for (const auto& p : systemPorts())
    if (p.devicePath == devicePath) return hasPlutoConsoleId(p);
  return false;
}

int listserialCOM::listPlutoConsoles(std::vector<std::string>& list) {
  int rows = 0;
  for (const auto& p : systemPorts()) {
    if (!isPlutoConsole(p)) continue;
    ++rows;
    int n = comNumberFromName(p.name);
    if (n > 0) list.push_back(std::to_string(n));
  }
  return rows;
}

int listserialCOM::listCOMPorts(std::vector<std::string>& list) {
  auto ports = systemPorts();
  for (const auto& p : ports) {
    int n = comNumberFromName(p.name);
    if (n <= 0) continue;
    std::string text = std::to_string(n);
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
  }
  return static_cast<int>(ports.size());
}
