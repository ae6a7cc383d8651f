/*
 * Carries commands to the GPIB controller over a serial port and brings back one reply line at a
 * time. Sends and queries all pass through sendCMD(), which drains old input, writes the line,
 * asks for the instrument's answer where needed and collects bytes until LF, a deadline or an
 * abort. An exchange is several serial calls without a lock around them here, so callers must not
 * let two overlap. The remaining code reads settings and takes apart version lines and connection
 * strings.
 */
#include "devices/gpib/gpiblink.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "settings/cfg.h"
#include "base/tempo.h"
#include "platform/serialport.h"

namespace {

// The whole text as a decimal integer (no blanks, no sign but '-').
bool wholeNumber(const std::string& text, int& out) {
  if (text.empty()) return false;
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Characters left over, as in "19 ", or a value too large for int fail, and out then keeps its
  // old value.
  if (ec != std::errc() || p != text.data() + text.size()) return false;
  out = v;
  return true;
}

std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper() is undefined for negative values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Fields of a connection string: at most 20, each cut to 255 characters,
// empty ones skipped.
std::vector<std::string> connectionFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  // After the last field start is size + 1, which ends the loop. Skipped empty fields do not count
  // towards the 20.
  while (start <= text.size() && fields.size() < 20) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) fields.push_back(text.substr(start, std::min<size_t>(comma - start, 255)));
    start = comma + 1;
  }
  return fields;
}

// The number after key in field: the whole rest as an integer, or -1.
int valueAfter(const std::string& field, const std::string& key) {
  // The key must occur in field; the caller checks that first. Blanks before the key do no harm,
  // but " Address= 19" gives -1 because the rest begins with a blank.
  const size_t at = field.find(key);
  int v = -1;
  if (!wholeNumber(field.substr(at + key.size()), v)) return -1;
  return v;
}

}  // namespace

GPIBLink::GPIBLink(std::string modelName, SerialLink::LogFn log, std::shared_ptr<SerialPort> port)
    : serial_(std::move(modelName), std::move(log), std::move(port)) {
  // Keep these two equal to the fallbacks in readKeys(), so that a link behaves the same before
  // its keys are read and with an empty section.
  SerialLinkSettings& s = serial_.settings;
  s.COMSPEED = 115200;
  s.timeoutCharSer = 1500;
}

void GPIBLink::readKeys(cfg& c, const std::string& sec, const std::string& settingsFolder) {
  SerialLinkSettings& s = serial_.settings;
  s.COMSPEED = c.readInteger(sec, "COMSPEED", 115200);
  s.timeoutCharSer = c.readInteger(sec, "timeoutCharSer", 1500);
  s.timeoutCPUSlow = c.readInteger(sec, "timeoutCPUSlow", 100);
  s.nCPUCycleCSpeed = c.readInteger(sec, "nCPUCycleCSpeed", 1100000);
  timings.msSleepAfterConnection = c.readInteger(sec, "msSleepAfterConnection", 2000);
  s.Logging = c.readInteger(sec, "Logging", 0);
  s.LogAllHex = c.readBool(sec, "LogAllHex", false);
  s.LogHex = c.readBool(sec, "LogHex", true);
  // The folder is joined as it stands, so it must already end with a separator.
  s.LogName = c.readString(sec, "LogName", settingsFolder + "VUDEVA.LOG");
  s.LogSize = c.readInteger(sec, "LogSize", 1000000);
  s.extraFlushChar = c.readInteger(sec, "extraFlushChar", 100);
  timings.flushAllnCycle = c.readInteger(sec, "flushAllnCycle", 100);
  timings.flushAllSleepCycle = c.readInteger(sec, "flushAllSleepCycle", 20);
}

int GPIBLink::flushInBuffer() {
  // At least one cycle runs even if the key is 0 or negative.
  return serial_.drainCycles(true, std::max(1, timings.flushAllnCycle), std::max(0, timings.flushAllSleepCycle));
}

int GPIBLink::sendCMD(const std::string& command, std::string* reply, int capacity) {
  if (!isOpen()) return -1;
  // Input left from an earlier exchange would otherwise be taken for this reply.
  if (flushInBuffer() == -1) return -2;
  const std::string line = command + "\r";
  if (serial_.write(std::vector<uint8_t>(line.begin(), line.end())) != 0) return -1;
  if (capacity <= 0) return 0;
  // The controller answers its own "++" commands directly; an instrument's answer has to be
  // fetched with "++read".
  if (command.rfind("++", 0) != 0) {
    const std::string read = "++read\r";
    if (serial_.write(std::vector<uint8_t>(read.begin(), read.end())) != 0) return -1;
  }

  tempo t;
  const uint64_t replyDeadline = t.deadlineMs(static_cast<uint32_t>(std::max(0, replyDeadlineMs)));
  const int perChar = std::max(0, serial_.settings.timeoutCharSer);
  std::string got;
  got.reserve(static_cast<size_t>(std::min(capacity, kReplyCapacity)));
  for (;;) {
    // Restarts for each byte, while replyDeadline covers the whole line. With the defaults a byte
    // may take 1500 ms, but the reply ends after 10 s.
    const uint64_t charDeadline = t.deadlineMs(static_cast<uint32_t>(perChar));
    uint8_t b = 0;
    int r = 0;
    // Short slices, so that an abort or the reply deadline ends the wait.
    while (r == 0) {
      if (abort_) return -4;
      const bool charLate = t.expiredMs(charDeadline), replyLate = t.expiredMs(replyDeadline);
      if (charLate || replyLate) return -4;
      const uint64_t now = tempo::tickCountMs();
      const uint64_t until = std::min(charDeadline, replyDeadline);
      // With 300 ms left the slice is 20, with 5 left it is 6. The comparison keeps the unsigned
      // difference from wrapping once the deadline has passed.
      const int slice = static_cast<int>(std::min<uint64_t>(until > now ? until - now + 1 : 1, 20));
      r = serial_.readByte(b, slice);
    }
    if (r < 0) return -4;
    got.push_back(static_cast<char>(b));
    // The LF counts towards capacity, so 2048 allows 2047 characters of text.
    if (b == '\n' || static_cast<int>(got.size()) >= capacity) break;
  }
  if (got.back() != '\n') return -7;
  got.pop_back();
  got.erase(std::remove_if(got.begin(), got.end(), [](char c) { return c == '\r' || c == '\n'; }), got.end());
  if (reply) *reply = got;
  // Drops whatever followed the LF. After a failure the drain before the next command does this.
  serial_.discardReply();
  return 0;
}

int GPIBLink::versionOfReply(const std::string& reply, std::string& version) {
  std::vector<std::string> words;
  size_t start = 0;
  if (reply.empty()) return -2;
  while (words.size() < 20) {
    size_t blank = reply.find(' ', start);
    if (blank == std::string::npos) blank = reply.size();
    words.push_back(reply.substr(start, std::min<size_t>(blank - start, 255)));
    if (blank >= reply.size()) break;
    start = blank + 1;
  }
  int state = 0;
  // Each word advances the state by one step at most. "GPIB-USB CONTROLLER VERSION 6.107" passes
  // through states 1 and 2 and then yields "6.107".
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string w = upper(words[i]);
    if (state == 0 && w.find("GPIB") != std::string::npos) {
      state = 1;
    } else if (state == 1 && w.find("CONTROLLER") != std::string::npos) {
      state = 2;
    } else if (state == 2 && w.find("VER") != std::string::npos && i + 1 < words.size()) {
      version = words[i + 1];
      return 0;
    }
  }
  return -4;
}

int GPIBLink::getDeviceVer(std::string& version) {
  serial_.log("getDeviceVer()", "", 20);
  if (!isOpen()) return -1;
  std::string reply;
  // Every failure of the query becomes -5; the link's own code is found only in the log.
  if (const int r = query("++ver", reply); r != 0) {
    serial_.log("sendCMD() returns", std::to_string(r), 20);
    return -5;
  }
  return versionOfReply(reply, version);
}

bool GPIBLink::parseGPIBConnectionString(const std::string& text, int& com, int& address) {
  com = -1;
  address = -1;
  const std::vector<std::string> fields = connectionFields(text);
  for (const std::string& f : fields) {
    if (f.find("COMPort=") != std::string::npos) com = valueAfter(f, "COMPort=");
    if (f.find("Address=") != std::string::npos) address = valueAfter(f, "Address=");
  }
  // True says only that a field was present. com and address may still be -1, so the caller must
  // check them as well.
  return !fields.empty();
}
