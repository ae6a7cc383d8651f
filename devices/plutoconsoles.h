#pragma once
// The Pluto console ports of the main window: up to three boards' Linux
// consoles on USB serial ports, opened on demand. They tell which board is
// which (log in, read the hardware serial), let the user open a terminal
// on a board and switch a board's LED. The console credentials stored per
// device are enciphered with this user's key; a credential is only ever
// typed into a port whose USB id is the Pluto's console.
#include <array>
#include <memory>
#include <string>
#include <vector>

class listserialCOM;
class SerialPort;
class CredentialCipher;
struct ActiveDevices;
struct MainSettings;

// What the ports ask of a board's console: the console client on one port.
class ConsoleSession {
 public:
  virtual ~ConsoleSession() = default;
  // 0 logged in, else the client's code; the prompt wait in ticks.
  virtual int login(const std::string& user, const std::string& password, int promptWaitTicks) = 0;
  virtual bool readHwSerial(std::string& serial) = 0;
  virtual void logout() = 0;
  virtual bool setLedInvert(int on) = 0;
};

class PlutoConsoles {
 public:
  static constexpr int kDefaultWait = 27;  // ticks of a first login's prompt wait
  static constexpr int kRetryWait = 80;    // after a failed login

  PlutoConsoles(listserialCOM& lister, CredentialCipher& cipher, MainSettings& settings,
                const ActiveDevices& devices);
  virtual ~PlutoConsoles();
  PlutoConsoles(const PlutoConsoles&) = delete;
  PlutoConsoles& operator=(const PlutoConsoles&) = delete;

  // ApdComPortCons_a, _b and _c: the open ones always form a prefix.
  std::array<std::unique_ptr<SerialPort>, 3> ports;
  // The console clients' trace file and their tick (55 ms).
  std::string logPath;
  int tickMs = 55;

  // Closes the three ports, lists the attached consoles and opens one port
  // per listed number, in order, at ComBaudRateTerminal: how many opened
  // (0 to 3), or -1 when the consoles cannot be listed.
  int OpenComSerPluto();
  void CloseComSerPluto();
  // The open ports, in order a, b, c.
  std::vector<SerialPort*> openPorts() const;

  std::string encryptCredential(const std::string& plain);
  std::string decryptCredential(const std::string& stored);
  // Device n's (1..3) pair for its console: the deciphered stored pair, or
  // the default console login when no user is stored for it.
  void credentialsOf(int n, std::string& user, std::string& password);
  // Stores device n's pair, enciphered, in the settings at once.
  void storeCredentials(int n, const std::string& user, const std::string& password);

  // 1 and the board's hardware serial when the login on port worked, else 0.
  int identifyConsole(SerialPort& port, const std::string& user, const std::string& password, std::string& serial);
  // The first pair that logs in on port: the stored pairs of devices 1, 2
  // and 3, then the default login.
  bool findConsoleCredentials(SerialPort& port, std::string& user, std::string& password);
  // Switches the LED of the board whose serial occurs in device (a unit
  // text); 1 when it was switched, else 0.
  int setConsoleLED(const std::string& device, const std::string& user, int on, const std::string& password);

  // The devices' role names for the multdevices setting.
  static std::array<std::string, 3> roleNames(int multdevices);
  // "COM<n>" for each open port.
  std::vector<std::string> portLines() const;
  // One line per open port, with the role and serial of the board on it
  // when it could be identified.
  std::vector<std::string> identifyLines();

  // Whether a port is a Pluto console by its USB id.
  bool isPlutoConsolePort(const SerialPort& port) const;

 protected:
  // The console client on a port (tests talk to a recording one).
  virtual std::unique_ptr<ConsoleSession> makeSession(SerialPort& port);

 private:
  std::array<std::string, 3> deviceSerials() const;

  listserialCOM& lister_;
  CredentialCipher& cipher_;
  MainSettings& settings_;
  const ActiveDevices& devices_;
};
