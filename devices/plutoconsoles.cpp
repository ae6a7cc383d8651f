/*
 * Opens the boards' serial consoles, tries credentials on them and matches the hardware serial
 * read there with those of the configured devices. Each login goes through a ConsoleSession made
 * for one port, and a port's USB id is checked before the first password is sent to it. The
 * methods that walk openPorts see open ports alone, so OpenComSerPluto has to run before them;
 * setConsoleLED calls it itself. Device pairs pass through the cipher on their way into and out of
 * the settings.
 */
#include "devices/plutoconsoles.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "base/levellog.h"
#include "devices/activedevices.h"
#include "devices/consolecredentials.h"
#include "devices/consoleports.h"
#include "devices/listserialcom.h"
#include "devices/pluto/plutocons.h"
#include "devices/sdrdevice.h"
#include "platform/serialport.h"

namespace {

// Adapts plutocons to ConsoleSession, so that an override of makeSession can put another client in
// its place.
class PlutoConsSession : public ConsoleSession {
 public:
  PlutoConsSession(SerialPort& port, const std::string& logPath, int tickMs) : cons_(port, logPath) {
    // Set before any login, because prompt waits are counted in these ticks: 27 ticks of 55 ms
    // make 1485 ms.
    cons_.tickMs = tickMs;
  }
  int login(const std::string& user, const std::string& password, int wait) override {
    return cons_.login(user, password, wait);
  }
  bool readHwSerial(std::string& serial) override { return cons_.readHwSerial(serial); }
  void logout() override { cons_.logout(); }
  bool setLedInvert(int on) override { return cons_.setLedInvert(on); }

 private:
  plutocons cons_;
};

}  // namespace

PlutoConsoles::PlutoConsoles(listserialCOM& lister, CredentialCipher& cipher, MainSettings& settings,
                             const ActiveDevices& devices)
    : lister_(lister), cipher_(cipher), settings_(settings), devices_(devices) {
  for (auto& p : ports) p = makeSerialPort();
}

PlutoConsoles::~PlutoConsoles() {
  for (auto& p : ports)
    if (p) p->close();
}

std::unique_ptr<ConsoleSession> PlutoConsoles::makeSession(SerialPort& port) {
  return std::make_unique<PlutoConsSession>(port, logPath, tickMs);
}

int PlutoConsoles::OpenComSerPluto() {
  // The helper gets raw pointers in the order a, b, c; ownership stays with the ports array.
  return openPlutoConsolePorts(lister_, {ports[0].get(), ports[1].get(), ports[2].get()},
                               settings_.io().ComBaudRateTerminal);
}

void PlutoConsoles::CloseComSerPluto() { closePlutoConsolePorts({ports[0].get(), ports[1].get(), ports[2].get()}); }

std::vector<SerialPort*> PlutoConsoles::openPorts() const {
  std::vector<SerialPort*> out;
  for (const auto& p : ports)
    if (p && p->isOpen()) out.push_back(p.get());
  return out;
}

std::string PlutoConsoles::encryptCredential(const std::string& plain) { return cipher_.encryptCredential(plain); }

std::string PlutoConsoles::decryptCredential(const std::string& stored) { return cipher_.decryptCredential(stored); }

namespace {

std::string& storedUser(MainSettings& s, int n) {
  // Anything but 1 or 2 selects the third entry, so callers have to keep n within 1 to 3. The
  // reference points into the settings: assigning to it changes them.
  return n == 1 ? s.frame().ConsoleUserC_1 : n == 2 ? s.frame().ConsoleUserC_2 : s.frame().ConsoleUserC_3;
}
std::string& storedPassword(MainSettings& s, int n) {
  return n == 1 ? s.frame().ConsolePwC_1 : n == 2 ? s.frame().ConsolePwC_2 : s.frame().ConsolePwC_3;
}

}  // namespace

void PlutoConsoles::credentialsOf(int n, std::string& user, std::string& password) {
  // Only the user entry says whether the device has a pair of its own.
  if (storedUser(settings_, n).empty()) {
    // The default pair is used as it stands, whereas a device's own pair has to be deciphered
    // first.
    user = settings_.frame().ConsoleUser;
    password = settings_.frame().ConsolePw;
  } else {
    user = decryptCredential(storedUser(settings_, n));
    password = decryptCredential(storedPassword(settings_, n));
  }
}

void PlutoConsoles::storeCredentials(int n, const std::string& user, const std::string& password) {
  // Without this check n = 4 would overwrite device 3's pair, because the lookups send it there.
  if (n < 1 || n > 3) return;
  storedUser(settings_, n) = encryptCredential(user);
  storedPassword(settings_, n) = encryptCredential(password);
}

bool PlutoConsoles::isPlutoConsolePort(const SerialPort& port) const {
  return lister_.hasPlutoConsoleIdAt(port.openedPath());
}

int PlutoConsoles::identifyConsole(SerialPort& port, const std::string& user, const std::string& password,
                                   std::string& serial) {
  if (!isPlutoConsolePort(port)) return 0;
  std::unique_ptr<ConsoleSession> s = makeSession(port);
  if (s->login(user, password, kDefaultWait) != 0) return 0;
  std::string sn;
  const bool read = s->readHwSerial(sn);
  // Logs out before the result is looked at, so that the console session ends even when the serial
  // could not be read; the caller's serial changes on success alone.
  s->logout();
  if (!read) return 0;
  serial = sn;
  return 1;
}

bool PlutoConsoles::findConsoleCredentials(SerialPort& port, std::string& user, std::string& password) {
  if (!isPlutoConsolePort(port)) return false;
  std::unique_ptr<ConsoleSession> s = makeSession(port);
  int wait = kDefaultWait;
  // One session serves all the tries. The first waits 27 ticks for the prompt and those after a
  // failure 80, which is 4400 ms at 55 ms a tick. The caller's strings are written only by the
  // pair that works.
  auto tryPair = [&](const std::string& u, const std::string& p) {
    if (s->login(u, p, wait) == 0) {
      user = u;
      password = p;
      return true;
    }
    wait = kRetryWait;
    return false;
  };
  for (int n = 1; n <= 3; ++n) {
    // A device without a user of its own relies on the default login, which is tried once after
    // the loop.
    if (storedUser(settings_, n).empty()) continue;
    if (tryPair(decryptCredential(storedUser(settings_, n)), decryptCredential(storedPassword(settings_, n))))
      return true;
  }
  return tryPair(settings_.frame().ConsoleUser, settings_.frame().ConsolePw);
}

int PlutoConsoles::setConsoleLED(const std::string& device, const std::string& user, int on,
                                 const std::string& password) {
  if (OpenComSerPluto() <= 0) return 0;
  SerialPort* chosen = nullptr;
  for (SerialPort* p : openPorts()) {
    std::string sn;
    // The test for an empty serial matters: find with an empty string matches at position 0, so
    // such a board would be taken for the wanted one.
    if (identifyConsole(*p, user, password, sn) == 1 && !sn.empty() && device.find(sn) != std::string::npos) {
      chosen = p;
      break;
    }
  }
  // The ports stay open: the next listing closes and reopens them.
  if (!chosen) return 0;
  bool switched = false;
  {
    // A second login is needed because identifyConsole ended its own session. The inner scope
    // destroys this one before CloseComSerPluto closes the port under it.
    std::unique_ptr<ConsoleSession> s = makeSession(*chosen);
    const int r = s->login(user, password, kDefaultWait);
    if (r != 0) {
      mainLevelLog().traceLog("PlutoCons->OpenConnection", std::to_string(r), 0);
    } else {
      switched = s->setLedInvert(on);
      if (!switched) s->logout();
    }
  }
  CloseComSerPluto();
  return switched ? 1 : 0;
}

std::array<std::string, 3> PlutoConsoles::roleNames(int multdevices) {
  // Entry i belongs to device i + 1, the same order as deviceSerials, which lets identifyLines use
  // one index for both.
  switch (multdevices) {
    case 0:
      return {"RX/TX", "unknown", "unknown"};
    case 1:
      return {"RX", "TX", "unknown"};
    case 2:
      return {"RX", "TX", "RX 2"};
    default:
      return {"", "", ""};
  }
}

std::vector<std::string> PlutoConsoles::portLines() const {
  std::vector<std::string> out;
  for (SerialPort* p : openPorts()) out.push_back("COM" + std::to_string(p->comNumber()));
  return out;
}

std::array<std::string, 3> PlutoConsoles::deviceSerials() const {
  std::array<std::string, 3> sn;
  const sdrdevice* d[3] = {devices_.sdrDevice1.get(), devices_.sdrDevice2.get(), devices_.sdrDevice3.get()};
  // getSNDevice is not const, hence the cast. A missing device leaves its string empty, and
  // identifyLines skips it.
  for (int i = 0; i < 3; ++i)
    if (d[i]) const_cast<sdrdevice*>(d[i])->getSNDevice(sn[static_cast<size_t>(i)]);
  return sn;
}

std::vector<std::string> PlutoConsoles::identifyLines() {
  const std::array<std::string, 3> serials = deviceSerials();
  const std::array<std::string, 3> roles = roleNames(settings_.frame().multdevices);
  std::vector<std::string> out;
  for (SerialPort* p : openPorts()) {
    const std::string com = "COM" + std::to_string(p->comNumber());
    std::string user, password, sn;
    // Two logins per board: one to find a working pair, one to read the serial with it. A port
    // that fails either step is still listed, by its bare COM name.
    if (!findConsoleCredentials(*p, user, password) || identifyConsole(*p, user, password, sn) != 1) {
      out.push_back(com);
      continue;
    }
    std::string line = com + ", SN=" + sn;
    for (size_t i = 0; i < 3; ++i) {
      // With multdevices 1, a board on COM7 whose serial equals device 2's gives "TX, COM7, SN="
      // and the serial. A board that matches no device keeps its line without a role.
      if (!serials[i].empty() && sn == serials[i]) {
        line = roles[i] + ", " + line;
        break;
      }
    }
    out.push_back(line);
  }
  return out;
}
