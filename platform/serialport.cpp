/*
 * Drives serial devices through termios on a non-blocking descriptor, with poll() and a deadline
 * doing the waiting. Baud rate, DTR and RTS are remembered while a port is closed and applied by
 * open(), which finds its device by explicit path or through the port table. Opened paths are
 * noted in a process-wide list, which serialPathOpenHere() consults, while
 * serialPathHeldElsewhere() looks for other processes. makeSerialPort() hands out a TermiosPort
 * unless a factory is installed.
 */
#include "platform/serialport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

// Time-outs of real I/O are kept on the real monotonic clock: the device
// answers in real time whatever clock the rest of the program is given.
namespace {
using Steady = std::chrono::steady_clock;
Steady::time_point deadlineAfter(int ms) { return Steady::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms); }
// The cast drops fractions, so 0.4 ms left gives 0; read() and write() treat 0 and -1 alike as
// expired.
int msLeft(Steady::time_point d) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(d - Steady::now()).count();
  return left < 0 ? -1 : static_cast<int>(left);
}
}  // namespace

// ---------------------------------------------------------------- SerialPort

namespace {
std::mutex openPathsMtx;
// A multiset, so that when two ports note the same path, closing one leaves the other's entry in
// place.
std::multiset<std::string> openPaths;

// Resolves symbolic links, so a device reached through a link and by its own name compares equal.
// On an error the path is used as given.
std::string canonicalDevice(const std::string& path) {
  std::error_code ec;
  auto c = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : c.string();
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs to
// another user. The pid must be positive because kill() takes 0 and negative numbers as process
// groups.
bool processAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }
}  // namespace

void SerialPort::noteOpened(const std::string& path) {
  // Keeps a port to one entry at most. It has to come before the lock below, as noteClosed() takes
  // the same non-recursive mutex.
  noteClosed();
  notedPath_ = canonicalDevice(path);
  std::lock_guard<std::mutex> l(openPathsMtx);
  openPaths.insert(notedPath_);
}

void SerialPort::noteClosed() {
  if (notedPath_.empty()) return;
  std::lock_guard<std::mutex> l(openPathsMtx);
  auto it = openPaths.find(notedPath_);
  // Erasing by iterator removes one entry; erasing by value would also drop those of other ports
  // on this path.
  if (it != openPaths.end()) openPaths.erase(it);
  notedPath_.clear();
}

bool serialPathOpenHere(const std::string& path) {
  const std::string c = canonicalDevice(path);
  std::lock_guard<std::mutex> l(openPathsMtx);
  return openPaths.count(c) > 0;
}

// Looks first for lock files named after the device, then for an open descriptor on it in the
// process folders below procRoot. Folders that cannot be opened are passed over through the error
// codes, so false means only that no holder was found.
bool serialPathHeldElsewhere(const std::string& path, const std::string& procRoot,
                             const std::vector<std::string>& lockDirs) {
  namespace fs = std::filesystem;
  const std::string target = canonicalDevice(path);
  const std::string name = fs::path(target).filename().string();
  std::error_code ec;
  for (const auto& dir : lockDirs) {
    const fs::path lock = fs::path(dir) / ("LCK.." + name);
    if (!fs::exists(lock, ec)) continue;
    // The lock names its owner's pid (ten characters of text, or four binary
    // bytes in old programs); a lock left by a process that is gone is stale.
    std::ifstream in(lock, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // strtol skips the padding blanks: "      1234" gives 1234. Four binary bytes normally give 0
    // here and are then read as a raw integer.
    long pid = std::strtol(text.c_str(), nullptr, 10);
    if (pid <= 0 && text.size() == 4) {
      int32_t raw = 0;
      std::memcpy(&raw, text.data(), 4);
      pid = raw;
    }
    // A lock without a usable pid, such as an empty or unreadable file, counts as held. One with
    // our own pid does not, since the holder is not elsewhere.
    if (pid <= 0 || (pid != ::getpid() && processAlive(pid))) return true;
  }
  const std::string self = std::to_string(::getpid());
  for (const auto& proc : fs::directory_iterator(procRoot, ec)) {
    const std::string pid = proc.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    std::error_code fdEc;
    for (const auto& fd : fs::directory_iterator(proc.path() / "fd", fdEc)) {
      std::error_code linkEc;
      const fs::path to = fs::read_symlink(fd.path(), linkEc);
      // The links name the real device, which is why target was resolved first.
      if (!linkEc && to.string() == target) return true;
    }
  }
  return false;
}

int SerialPort::setBaud(int baud) {
  unsigned int speed = 0;
  // Checked before it is stored, so a refused rate leaves the previous one in force.
  if (!baudToSpeed(baud, speed)) return serialBadBaud;
  baud_ = baud;
  return isOpen() ? applyBaud() : serialOk;
}

int SerialPort::setDTR(bool on) {
  dtr_ = on;
  return isOpen() ? applyOutputLines() : serialOk;
}

int SerialPort::setRTS(bool on) {
  rts_ = on;
  return isOpen() ? applyOutputLines() : serialOk;
}

// --------------------------------------------------------------- TermiosPort

bool baudToSpeed(int baud, unsigned int& speed) {
  // The B constants are termios codes, not necessarily the rate itself, so a rate missing here is
  // refused and speed stays untouched.
  static const struct {
    int baud;
    speed_t speed;
  } table[] = {
      {300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},       {4800, B4800},
      {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
      {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
      {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000},
  };
  for (const auto& e : table)
    if (e.baud == baud) {
      speed = e.speed;
      return true;
    }
  return false;
}

TermiosPort::~TermiosPort() { close(); }

// Until fd_ is set, each failure closes the local descriptor itself; after that, close() does the
// clean-up.
int TermiosPort::open() {
  close();
  std::string p = !path_.empty() ? path_ : portTable().path(comNumber_);
  if (p.empty()) return serialNoPath;
  // O_NONBLOCK keeps the open from waiting for a carrier and lets read() and write() keep their
  // own time-outs. O_NOCTTY stops the device from becoming the controlling terminal, and O_CLOEXEC
  // keeps the descriptor out of programs started later.
  int fd = ::open(p.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY ? serialBusy : serialOpenFailed;
  if (!isatty(fd)) {
    ::close(fd);
    return serialOpenFailed;
  }
  // A port another program holds is never taken over.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return serialBusy;
  }
  // flock binds only programs that use it too; this makes later opens by unprivileged processes
  // fail with EBUSY, reported above as serialBusy.
  ioctl(fd, TIOCEXCL);
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    ::close(fd);
    return serialOpenFailed;
  }
  cfmakeraw(&tio);
  // CLOCAL ignores the carrier line and CREAD enables the receiver. With cfmakeraw's eight data
  // bits, the next line leaves no parity and one stop bit.
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  if (hardwareFlow_) tio.c_cflag |= CRTSCTS;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    ::close(fd);
    return serialOpenFailed;
  }
  fd_ = fd;
  hungUp_ = false;
  openedPath_ = p;
  noteOpened(p);
  int r = applyBaud();
  if (r != serialOk) {
    close();
    return r;
  }
  applyOutputLines();  // devices without modem lines still open
  return serialOk;
}

void TermiosPort::close() {
  if (fd_ >= 0) {
    // An explicit unlock frees the device even if a forked child still shares this descriptor.
    flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  noteClosed();
  fd_ = -1;
  hungUp_ = false;
}

int TermiosPort::applyBaud() {
  unsigned int speed = 0;
  if (!baudToSpeed(baud_, speed)) return serialBadBaud;
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return serialIoError;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  return tcsetattr(fd_, TCSANOW, &tio) == 0 ? serialOk : serialIoError;
}

int TermiosPort::applyOutputLines() {
  // DTR on and RTS off gives set = TIOCM_DTR and clear = TIOCM_RTS. Setting and clearing
  // separately leaves other modem lines alone, and an empty mask is skipped.
  int set = 0, clear = 0;
  (dtr_ ? set : clear) |= TIOCM_DTR;
  (rts_ ? set : clear) |= TIOCM_RTS;
  if ((set && ioctl(fd_, TIOCMBIS, &set) != 0) || (clear && ioctl(fd_, TIOCMBIC, &clear) != 0))
    return (errno == ENOTTY || errno == EINVAL) ? serialUnsupported : serialIoError;
  return serialOk;
}

int TermiosPort::modemLines(ModemLines& lines) {
  if (fd_ < 0) return serialNotOpen;
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return (errno == ENOTTY || errno == EINVAL) ? serialUnsupported : serialIoError;
  lines.cts = bits & TIOCM_CTS;
  lines.dsr = bits & TIOCM_DSR;
  lines.dcd = bits & TIOCM_CAR;
  lines.ri = bits & TIOCM_RNG;
  return serialOk;
}

int TermiosPort::bytesWaiting() {
  if (fd_ < 0) return serialNotOpen;
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) != 0) {
    if (errno != EIO) return serialIoError;
    hungUp_ = true;
    return serialPeerClosed;
  }
  // Buffered bytes are reported before a hang-up, so the caller can still fetch them.
  if (n > 0) return n;
  pollfd pfd{fd_, POLLIN, 0};
  if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR))) {
    hungUp_ = true;
    return serialPeerClosed;
  }
  return 0;
}

// Returns the first bytes that arrive, possibly fewer than n, or 0 when the time is up. The device
// is read before the deadline is checked, so a time-out of 0 still collects what is waiting.
int TermiosPort::read(void* buf, size_t n, int timeoutMs) {
  if (fd_ < 0) return serialNotOpen;
  if (n == 0) return 0;
  auto deadline = deadlineAfter(timeoutMs);
  for (;;) {
    ssize_t r = ::read(fd_, buf, n);
    if (r > 0) return static_cast<int>(r);
    // With VMIN and VTIME at 0 a terminal reads 0 when nothing is there.
    if (r < 0 && errno == EIO) {  // a pseudo-terminal whose other side is gone
      hungUp_ = true;
      return serialPeerClosed;
    }
    if (r < 0 && errno != EAGAIN && errno != EINTR) return serialIoError;
    // Taken from the fixed deadline on each round, so interrupted waits do not extend the
    // time-out.
    int left = msLeft(deadline);
    if (left <= 0) return 0;
    pollfd pfd{fd_, POLLIN, 0};
    int pr = poll(&pfd, 1, left);
    if (pr < 0 && errno != EINTR) return serialIoError;
    if (pr > 0 && (pfd.revents & (POLLHUP | POLLERR))) {
      // Hung up: what is still buffered is delivered first.
      ssize_t last = ::read(fd_, buf, n);
      if (last > 0) return static_cast<int>(last);
      hungUp_ = true;
      return serialPeerClosed;
    }
  }
}

// Returns n or a negative status, never a partial count: after serialTimeout some bytes may
// already have gone out. If 6 of 10 bytes are accepted, the next round offers the remaining 4.
int TermiosPort::write(const void* buf, size_t n, int timeoutMs) {
  if (fd_ < 0) return serialNotOpen;
  auto deadline = deadlineAfter(timeoutMs);
  const auto* p = static_cast<const unsigned char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::write(fd_, p + done, n - done);
    if (r > 0) {
      done += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EIO) return serialPeerClosed;
    if (r < 0 && errno != EAGAIN && errno != EINTR) return serialIoError;
    int left = msLeft(deadline);
    if (left <= 0) return serialTimeout;
    pollfd pfd{fd_, POLLOUT, 0};
    int pr = poll(&pfd, 1, left);
    if (pr > 0 && (pfd.revents & (POLLHUP | POLLERR)) && !(pfd.revents & POLLOUT)) return serialPeerClosed;
  }
  return static_cast<int>(n);
}

void TermiosPort::flush() {
  // Discards unread input and unsent output; it does not wait for output to be sent.
  if (fd_ >= 0) tcflush(fd_, TCIOFLUSH);
}

// ----------------------------------------------------------------- PortTable

void PortTable::set(int number, const std::string& path) {
  std::lock_guard<std::mutex> l(mtx_);
  explicit_[number] = path;
}

void PortTable::remove(int number) {
  std::lock_guard<std::mutex> l(mtx_);
  explicit_.erase(number);
}

void PortTable::clear() {
  std::lock_guard<std::mutex> l(mtx_);
  explicit_.clear();
}

// Numbers 1 to 8 give ttyUSB0 to ttyUSB7, and 9 to 16 give ttyACM0 to ttyACM7. Others give an
// empty path, which open() reports as serialNoPath.
std::string PortTable::defaultPath(int number) {
  char buf[32];
  if (number >= 1 && number <= 8) {
    std::snprintf(buf, sizeof buf, "/dev/ttyUSB%d", number - 1);
    return buf;
  }
  if (number >= 9 && number <= 16) {
    std::snprintf(buf, sizeof buf, "/dev/ttyACM%d", number - 9);
    return buf;
  }
  return "";
}

std::string PortTable::path(int number) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = explicit_.find(number);
  if (it != explicit_.end()) return it->second;
  return defaultPath(number);
}

// Explicit entries are searched before the defaults, and 0 means no match. Paths compare as plain
// text, so a link to a listed device is not found.
int PortTable::number(const std::string& path) const {
  std::lock_guard<std::mutex> l(mtx_);
  for (const auto& [n, p] : explicit_)
    if (p == path) return n;
  for (int n = 1; n <= 16; ++n) {
    if (explicit_.count(n)) continue;  // an explicit entry hides the default of its number
    // Uses defaultPath() because path() would lock mtx_ a second time.
    if (defaultPath(n) == path) return n;
  }
  return 0;
}

std::map<int, std::string> PortTable::entries() const {
  std::lock_guard<std::mutex> l(mtx_);
  return explicit_;
}

PortTable& portTable() {
  static PortTable table;
  return table;
}

// ------------------------------------------------------------------- factory

namespace {
std::mutex factoryMtx;
SerialPortFactory factory;
}  // namespace

std::unique_ptr<SerialPort> makeSerialPort() {
  std::lock_guard<std::mutex> l(factoryMtx);
  // Runs with factoryMtx held, so a factory must not call makeSerialPort() or
  // setSerialPortFactory().
  if (factory) return factory();
  return std::make_unique<TermiosPort>();
}

// An empty function brings back TermiosPort as the default.
void setSerialPortFactory(SerialPortFactory f) {
  std::lock_guard<std::mutex> l(factoryMtx);
  factory = std::move(f);
}
