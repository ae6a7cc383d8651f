/*
 * Runs polled exchanges over a serial port that several links may share. Links on one port share
 * the port object and a user count; openSequence or joinOpenPort adds a link to the count, and
 * closeComSer closes the port once the count is zero. The settings and the COM number sources must
 * be filled in before connectPort, which picks the number and hands it to openSequence. That step
 * also measures polling speed, and the result steers the later waits and drains. Bytes read or
 * written pass through trace, which writes only when the last openSequence enabled it.
 */
#include "devices/serial/seriallink.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "settings/cfg.h"
#include "base/tempo.h"
#include "platform/serialflow.h"
#include "platform/serialport.h"

namespace {

// A whole decimal integer, blanks around it allowed.
bool parseInt(const std::string& text, int& out) {
  // std::from_chars accepts no leading blanks, so they are cut off first. Only spaces count as
  // blanks; empty or all-blank text fails here.
  size_t b = text.find_first_not_of(' ');
  size_t e = text.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  int v = 0;
  auto [p, ec] = std::from_chars(first, last, v);
  // Trailing text fails too: "12x" parses 12 but stops at the x, short of last. The caller's out
  // is written only on success.
  if (ec != std::errc() || p != last) return false;
  out = v;
  return true;
}

}  // namespace

// Each current value is passed as the default of its key, so s should hold the wanted defaults
// beforehand. LogName is the exception: its default is settingsFolder plus the file name with no
// separator added, so the folder must end with one.
void readSerialLinkKeys(cfg& c, const std::string& sec, const std::string& settingsFolder, SerialLinkSettings& s) {
  s.timeoutCharSer = c.readInteger(sec, "timeoutCharSer", s.timeoutCharSer);
  s.timeoutCPUSlow = c.readInteger(sec, "timeoutCPUSlow", s.timeoutCPUSlow);
  s.nCPUCycleCSpeed = c.readInteger(sec, "nCPUCycleCSpeed", s.nCPUCycleCSpeed);
  s.nReadInputCycle = c.readInteger(sec, "nReadInputCycle", s.nReadInputCycle);
  s.COMSPEED = c.readInteger(sec, "COMSPEED", s.COMSPEED);
  s.Logging = c.readInteger(sec, "Logging", s.Logging);
  s.LogAllHex = c.readBool(sec, "LogAllHex", s.LogAllHex);
  s.LogHex = c.readBool(sec, "LogHex", s.LogHex);
  s.LogName = c.readString(sec, "LogName", settingsFolder + "VUDEVA.LOG");
  s.LogSize = c.readInteger(sec, "LogSize", s.LogSize);
  s.waitRespOKTimeout = c.readInteger(sec, "waitRespOKTimeout", s.waitRespOKTimeout);
  s.extraFlushChar = c.readInteger(sec, "extraFlushChar", s.extraFlushChar);
  s.waitRespOKConnectionTimeout = c.readInteger(sec, "waitRespOKConnectionTimeout", s.waitRespOKConnectionTimeout);
}

// The path is cleared even when the file was not used, so a path the store had before the call
// does not survive it.
void withAltDefaults(cfg& store, const std::string& altDefaultsFile, const std::function<void()>& read) {
  std::error_code ec;
  if (!altDefaultsFile.empty() && std::filesystem::exists(altDefaultsFile, ec)) store.iniPath = altDefaultsFile;
  read();
  store.iniPath.clear();
}

SerialLink::SerialLink(std::string modelName, LogFn log, std::shared_ptr<SerialPort> port)
    : model_(std::move(modelName)), log_(std::move(log)), port_(std::move(port)) {}

// Copies the pointer to the count, not the number. The new link is not counted until it joins or
// opens the port.
SerialLink::SerialLink(std::string modelName, LogFn log, const SerialLink& other)
    : model_(std::move(modelName)), log_(std::move(log)), port_(other.port_), users_(other.users_) {}

// Takes this link out of the count, so that a remaining link's closeComSer can reach zero. It does
// not call close on the port itself.
SerialLink::~SerialLink() { release(); }

// The inUse_ flag lets a link count once at most, however often it opens or joins; release relies
// on the same flag to keep the count from going below zero.
void SerialLink::use() {
  if (inUse_) return;
  inUse_ = true;
  ++*users_;
}

void SerialLink::release() {
  if (!inUse_) return;
  inUse_ = false;
  --*users_;
}

bool SerialLink::joinOpenPort() {
  if (!isOpen()) return false;
  use();
  return true;
}

bool SerialLink::isOpen() const { return port_ && port_->isOpen(); }

void SerialLink::log(const std::string& op, const std::string& detail, int level) const {
  if (log_) log_(model_.empty() ? op : model_ + " " + op, detail, level);
}

// Ten bits at one microsecond scale, rounded down: 9600 baud gives 1041. A baud rate of zero or
// less gives 0, which avoids the division and makes waitCharTime return at once.
int SerialLink::charTimeForBaud(int baud) { return baud > 0 ? static_cast<int>(10'000'000LL / baud) : 0; }

bool SerialLink::comNumberFromDescription(const std::string& description, int& com) {
  const size_t at = description.find("COM");
  if (at == std::string::npos) return false;
  const std::string rest = description.substr(at + 3);
  const size_t blank = rest.find(' ');
  if (blank == std::string::npos) return false;
  // In "COM 5" the blank follows directly, so the number text is empty and parseInt rejects it.
  return parseInt(rest.substr(0, blank), com);
}

int SerialLink::resolveComNumber(std::string* message) {
  int com = defaultCom;
  const bool overridden = !comOverride.empty();
  if (overridden) {
    if (!parseInt(comOverride, com)) com = defaultCom;
  } else if (!comNumberFromDescription(description, com)) {
    com = defaultCom;
  }
  if (message)
    *message = "Connecting to " + model_ + " COM" + std::to_string(com) + (overridden ? " (Connection string override)" : "");
  return com;
}

int SerialLink::openSequence(int com, bool traceLog) {
  // Set before any traffic, so a listing, which passes false, also switches off tracing left on by
  // an earlier connection.
  tracing_ = traceLog && settings.Logging != 0 && !settings.LogName.empty();
  port_->setPath("");
  port_->setComNumber(com);
  comInUse = com;
  int r = port_->setBaud(settings.COMSPEED);
  if (r != 0) return r;
  port_->setHardwareFlow(false);
  if (dtrStep) port_->setDTR(false);
  r = port_->open();
  if (r != 0) return r;
  // Counted only after a successful open; a failed attempt leaves the count as it was.
  use();
  // A port that is no terminal device (a test's fake) has no such switch.
  if (softwareFlow) setSoftwareFlow(*port_, true);
  // The boards reset on a DTR edge; a port without the line stays as it is.
  if (dtrStep && port_->isOpen()) {
    tempo().waitMicroseconds(1000);
    port_->setDTR(true);
  }
  checkCPUSpeed();
  firmwareVersion = 0;
  return 0;
}

int SerialLink::connectPort() {
  std::string message;
  const int com = resolveComNumber(&message);
  // Goes to log_ directly because the text already names the model, which log() would put in front
  // again.
  if (log_) log_(message, "", 0);
  if (openSequence(com, true) == 0) return 0;
  if (log_) {
    log_("Connection to " + model_ + " COM" + std::to_string(com) + " failed", "", 0);
    log_("No device present?", "", 0);
    log_("Try to select another device with settings utility", "", 0);
  }
  return -1;
}

void SerialLink::closeComSer() {
  // Must come before the test of the count: with its own use still included, the last link would
  // never see zero and the port would stay open.
  release();
  if (!isOpen() || *users_ > 0) return;
  log("closeComSer", std::to_string(comInUse), -2);
  port_->close();
}

// Counts as slow when the polls do not finish by the deadline. With the defaults, 1,100,000 polls
// in 100 ms leave about 91 ns for each. A poll count of zero skips the loop and leaves the link
// marked fast.
void SerialLink::checkCPUSpeed() {
  log("checkCPUSpeed()", "", 10);
  fCPUSlow = false;
  if (!isOpen()) return;
  tempo t;
  const uint64_t deadline = t.deadlineMs(static_cast<uint32_t>(std::max(0, settings.timeoutCPUSlow)));
  int waiting = 0;
  for (int i = 0; i < settings.nCPUCycleCSpeed; ++i) {
    // Times bytesWaiting because it is the call the waits and drains repeat.
    waiting = port_->bytesWaiting();
    if (t.expiredMs(deadline)) {
      fCPUSlow = true;
      if (log_) log_("fCPUSlow sets to true", "", 20);
      break;
    }
  }
  if (waiting != 0 && log_) log_("checkCPUSpeed() chars waiting on com port", "", 20);
}

void SerialLink::waitCharTime() {
  // On a slow link waitForBytes and the drains sleep 1 ms per round instead.
  if (!fCPUSlow && charTimeUs() > 0) tempo().waitMicroseconds(charTimeUs());
}

int SerialLink::flushInBuffer() {
  log("flushInBuffer()", "", 20);
  if (!isOpen()) return 0;
  // bytesWaiting can be negative for a failed port; clamping keeps that from lowering the pass
  // limit.
  const int pending = std::max(0, port_->bytesWaiting());
  // A board that keeps sending is drained for a bounded number of passes;
  // the rest stays for the caller to notice.
  int passes = 0;
  // Each pass drops one byte at most. With 5 bytes pending and extraFlushChar 100, the loop ends
  // after 106 passes even if more keeps arriving.
  do {
    if (port_->bytesWaiting() > 0) {
      waitCharTime();
      uint8_t b = 0;
      if (port_->read(&b, 1, 0) == 1) trace('R', &b, 1);
    }
    if (fCPUSlow) tempo::sleepMs(1);
    ++passes;
  } while (port_->bytesWaiting() > 0 && passes <= pending + settings.extraFlushChar);
  return 0;
}

int SerialLink::drainCycles(bool flushAll, int cycles, int pauseMs) {
  if (!isOpen()) return 0;
  // Without flushAll there is one cycle, no pause, and the result is 0 even if input remains.
  if (!flushAll) cycles = 1;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    // Taken anew in each cycle, so bytes that arrived during the pause raise the limit of the next
    // one.
    const int pending = std::max(0, port_->bytesWaiting());
    int rounds = 0;
    do {
      if (port_->bytesWaiting() > 0) {
        waitCharTime();
        uint8_t b = 0;
        if (port_->read(&b, 1, 0) == 1) trace('R', &b, 1);
      }
      if (fCPUSlow) tempo::sleepMs(1);
      ++rounds;
    } while (port_->bytesWaiting() > 0 && rounds < pending + settings.extraFlushChar + 1);
    // The pause comes before the test for an empty buffer, so that bytes still on their way can
    // show up and start another cycle.
    if (flushAll) tempo::sleepMs(pauseMs);
    if (port_->bytesWaiting() <= 0) break;
  }
  if (flushAll && port_->bytesWaiting() > 0) {
    log("flushInBuffer() flushall is true but InBuffUsed is still not empty", "", 20);
    return -1;
  }
  return 0;
}

// The byte count is tested before the deadline, so a time-out of 0 still succeeds when enough
// bytes are already pending. A negative time-out is clamped to 0; cast to unsigned, it would
// become a very long wait.
int SerialLink::waitForBytes(int n, int timeoutMs) {
  tempo t;
  const uint64_t deadline = t.deadlineMs(static_cast<uint32_t>(std::max(0, timeoutMs)));
  for (;;) {
    const int waiting = port_ ? port_->bytesWaiting() : -1;
    if (waiting < 0) return kTimeout;  // closed or hung up: nothing more will come
    if (waiting >= n) break;
    if (t.expiredMs(deadline)) return kTimeout;
    if (fCPUSlow) tempo::sleepMs(1);
    else clockSource().relax();
  }
  // A byte that is still on the wire completes.
  waitCharTime();
  return 0;
}

// A time-out comes back as -1 here, not kTimeout. The byte received is consumed even when it is
// not the acknowledge.
int SerialLink::waitAck(int timeoutMs) {
  if (waitForBytes(1, timeoutMs) != 0) return -1;
  uint8_t b = 0;
  if (read(&b, 1) != 0) return -1;
  return b == 0xFF ? 0 : -1;
}

void SerialLink::discardReply() {
  waitCharTime();
  if (isOpen() && port_->bytesWaiting() > 0) {
    uint8_t b = 0;
    if (port_->read(&b, 1, 0) == 1) trace('R', &b, 1);
  }
}

int SerialLink::write(const std::vector<uint8_t>& bytes) {
  if (!isOpen()) return -1;
  // Traced before the write, so the log also shows bytes whose write then failed.
  trace('W', bytes.data(), bytes.size());
  const int r = port_->write(bytes.data(), bytes.size(), 1000);
  // A partial write becomes -1, while a negative port status is passed on unchanged.
  return r == static_cast<int>(bytes.size()) ? 0 : (r < 0 ? r : -1);
}

int SerialLink::read(uint8_t* out, int n) {
  if (!isOpen() || n < 0) return -1;
  // Does not wait, so callers run waitForBytes first. On a short read the bytes that did arrive
  // are consumed and stand in out, although the result is -1.
  const int r = port_->read(out, static_cast<size_t>(n), 0);
  if (r > 0) trace('R', out, static_cast<size_t>(r));
  return r == n ? 0 : -1;
}

int SerialLink::readByte(uint8_t& out, int timeoutMs) {
  if (!isOpen()) return -1;
  const int r = port_->read(&out, 1, std::max(0, timeoutMs));
  if (r == 1) trace('R', &out, 1);
  return r;
}

int SerialLink::getSerial(std::string& serial) const {
  if (!isOpen()) {
    serial.clear();
    return 0;
  }
  serial = "COM" + std::to_string(comInUse);
  return 1;
}

int SerialLink::listPorts(const ComLister& lister, const Probe& probe, std::vector<std::string>& entries) {
  entries.clear();
  log("listDevices", "", 10);
  // The listing opens ports through this link's own port object, so a connection it still holds is
  // let go first.
  closeComSer();
  std::vector<std::string> numbers;
  if (!lister || lister(numbers) < 0) return -1;
  for (const std::string& text : numbers) {
    int com = 0;
    if (!parseInt(text, com)) continue;
    const std::string n = std::to_string(com);
    const std::string path = portTable().path(com);
    // Probe bytes are commands to whatever sits there: never into a port that
    // is in use, by this program or another.
    if (!path.empty() && (serialPathOpenHere(path) || serialPathHeldElsewhere(path))) {
      log("listDevices Port in use", n, 20);
      continue;
    }
    log("listDevices Open", n, 20);
    if (openSequence(com, false) != 0) {
      log("listDevices Fail to open", n, 20);
      continue;
    }
    std::optional<std::string> entry = probe(com);
    if (!entry) {
      // Undoes the count that openSequence raised; closeComSer would do the same but add a log
      // line for every port without a board.
      release();
      port_->close();
      continue;
    }
    if (!entry->empty()) entries.push_back(*entry);
    closeComSer();
    log("listDevices Closed", n, 20);
  }
  return static_cast<int>(entries.size());
}

// The file is opened and closed for each record. The size is checked before appending, so the last
// record may take the file past the limit.
void SerialLink::trace(char direction, const uint8_t* data, size_t n) {
  if (!tracing_ || n == 0) return;
  namespace fs = std::filesystem;
  // The error_code overloads keep a file system error from throwing into a serial exchange; if the
  // rename fails, the record goes to the existing file.
  std::error_code ec;
  const fs::path file(settings.LogName);
  // Past its size limit the log starts again; the previous one is kept aside.
  if (settings.LogSize > 0 && fs::exists(file, ec) && fs::file_size(file, ec) >= static_cast<uintmax_t>(settings.LogSize))
    fs::rename(file, settings.LogName + ".old", ec);
  std::ofstream out(file, std::ios::app | std::ios::binary);
  if (!out) return;
  static const char* hex = "0123456789ABCDEF";
  out << "COM" << comInUse << ' ' << direction << ' ';
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = data[i];
    const bool printable = b >= 0x20 && b < 0x7F;
    // With the default settings the bytes 41 0D come out as A[0D]; with LogAllHex they become
    // [41][0D].
    if (settings.LogAllHex || (settings.LogHex && !printable)) out << '[' << hex[b >> 4] << hex[b & 15] << ']';
    else out << static_cast<char>(b);
  }
  out << '\n';
}
