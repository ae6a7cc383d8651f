#pragma once
// Serial ports. A port is addressed either by a device path or by a COM
// number; numbers are turned into paths through the process-wide port table,
// so "COM5" can be pointed at any device (a test points it at a
// pseudo-terminal).
//
// SerialPort is the abstract port every user holds; TermiosPort is the real
// one. Modem lines that pseudo-terminals lack are exercised through an
// in-process fake derived from SerialPort.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Status codes of the serial layer (0 success).
enum SerialStatus : int {
  serialOk = 0,
  serialNotOpen = -1,
  serialOpenFailed = -2,   // no such device, no permission, not a tty
  serialBusy = -3,         // another process holds the port
  serialBadBaud = -4,
  serialIoError = -5,
  serialTimeout = -6,
  serialPeerClosed = -7,   // the other side hung up
  serialNoPath = -8,       // a COM number the port table cannot map
  serialUnsupported = -9,  // the device has no such line (pseudo-terminals)
};

// Input modem lines.
struct ModemLines {
  bool cts = false;
  bool dsr = false;
  bool dcd = false;
  bool ri = false;
};

class SerialPort {
 public:
  virtual ~SerialPort() { noteClosed(); }

  // Where the port is: a COM number (resolved through the port table at
  // open) or a path given directly (the path wins when both are set).
  void setComNumber(int n) { comNumber_ = n; }
  int comNumber() const { return comNumber_; }
  void setPath(const std::string& p) { path_ = p; }
  const std::string& path() const { return path_; }
  // Baud rate applied at open (and at once when the port is open).
  int setBaud(int baud);
  int baud() const { return baud_; }
  // Output lines. The wanted state is kept and applied at open.
  int setDTR(bool on);
  int setRTS(bool on);
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  // Hardware handshake (RTS/CTS), applied at the next open.
  void setHardwareFlow(bool on) { hardwareFlow_ = on; }
  bool hardwareFlow() const { return hardwareFlow_; }

  // Opens the port with the settings above; the path actually opened is
  // openedPath(). Opening an open port closes it first.
  virtual int open() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  const std::string& openedPath() const { return openedPath_; }

  virtual int modemLines(ModemLines& lines) = 0;
  // Bytes ready to read without waiting (>= 0), or a negative status
  // (serialPeerClosed once the other side hung up and nothing is left).
  virtual int bytesWaiting() = 0;
  // Reads up to n bytes, waiting at most timeoutMs for the first. Returns
  // the count read (0 on time-out) or a negative status.
  virtual int read(void* buf, size_t n, int timeoutMs) = 0;
  // Writes all n bytes within timeoutMs. Returns n, or a negative status.
  virtual int write(const void* buf, size_t n, int timeoutMs) = 0;
  // Drops pending input and output.
  virtual void flush() = 0;

  // Helpers on top of the primitives.
  int writeText(const std::string& s, int timeoutMs) { return write(s.data(), s.size(), timeoutMs); }

 protected:
  virtual int applyBaud() = 0;
  virtual int applyOutputLines() = 0;
  // Every implementation records the device it opened and drops it when it
  // closes, so a probe can tell the ports this program holds itself.
  void noteOpened(const std::string& path);
  void noteClosed();

  int comNumber_ = 0;
  std::string path_;
  std::string openedPath_;
  int baud_ = 9600;
  bool dtr_ = true;
  bool rts_ = true;
  bool hardwareFlow_ = false;

 private:
  std::string notedPath_;
};

// Whether a port object of this process holds the device open.
bool serialPathOpenHere(const std::string& path);
// Whether another process holds the device: one of its descriptors points at
// it (as far as /proc lets us see), or a UUCP lock file "LCK..<name>" in
// /run/lock or /var/lock names it. A probe leaves such a port alone: writing
// probe bytes into a modem or a GPS receiver that another program reads would
// disturb it. procRoot and lockDirs are injectable for tests.
bool serialPathHeldElsewhere(const std::string& path, const std::string& procRoot = "/proc",
                             const std::vector<std::string>& lockDirs = {"/run/lock", "/var/lock"});

// The real port on a POSIX terminal device.
class TermiosPort : public SerialPort {
 public:
  TermiosPort() = default;
  ~TermiosPort() override;
  TermiosPort(const TermiosPort&) = delete;
  TermiosPort& operator=(const TermiosPort&) = delete;

  int open() override;
  void close() override;
  bool isOpen() const override { return fd_ >= 0; }
  int modemLines(ModemLines& lines) override;
  int bytesWaiting() override;
  int read(void* buf, size_t n, int timeoutMs) override;
  int write(const void* buf, size_t n, int timeoutMs) override;
  void flush() override;

  int fd() const { return fd_; }

 protected:
  int applyBaud() override;
  int applyOutputLines() override;

 private:
  int fd_ = -1;
  bool hungUp_ = false;
};

// Maps a baud rate to its termios speed; false for a rate the system lacks.
bool baudToSpeed(int baud, unsigned int& speed);

// COM numbers and device paths. Explicit entries come first (a settings
// section "Ports" with values "COM%d" = path); numbers without one follow
// the usual USB layout: COM1..COM8 are /dev/ttyUSB0..7, COM9..COM16 are
// /dev/ttyACM0..7.
class PortTable {
 public:
  void set(int number, const std::string& path);
  void remove(int number);
  void clear();
  // Path of COM n, or "" when n is not mapped.
  std::string path(int number) const;
  // COM number of a device path, or 0 when it has none.
  int number(const std::string& path) const;
  // The explicit entries.
  std::map<int, std::string> entries() const;

  static std::string defaultPath(int number);

 private:
  mutable std::mutex mtx_;
  std::map<int, std::string> explicit_;
};

// The process-wide table.
PortTable& portTable();

// Builds the ports the program opens; tests install a factory that returns
// fakes. nullptr restores the real termios ports.
using SerialPortFactory = std::function<std::unique_ptr<SerialPort>()>;
std::unique_ptr<SerialPort> makeSerialPort();
void setSerialPortFactory(SerialPortFactory f);
