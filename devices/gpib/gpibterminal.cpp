/*
 * Talks to a GPIB controller directly over a serial port and searches the COM ports for such
 * controllers. probeControllers opens a port, waits for the controller to settle, asks for its
 * version through sendCMD and closes the port again. sendCMD and terminalClosed both go through
 * sendGPIBCMD, which writes one line and, if asked, collects the reply character by character. All
 * of them share the one port inside link_, so a search closes whatever the terminal had open
 * there.
 */
#include "devices/gpib/gpibterminal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/levellog.h"
#include "base/parseargument.h"
#include "base/tempo.h"
#include "platform/serialport.h"

namespace {

constexpr int kBaud = 115200;
constexpr int kMaxReply = 256;

void logLine(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

std::string upperCase(std::string s) {
  // toupper is undefined for negative values, which a plain char above 127 may have.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The whole text as a positive integer, else 0.
int comNumberOf(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // The end pointer refuses trailing text: "12" gives 12, while "12x", "COM3", "0" and "1000" give
  // 0. An overflowing number comes back as the largest long and fails the upper bound.
  return *end == '\0' && n > 0 && n < 1000 ? static_cast<int>(n) : 0;
}

}  // namespace

// The link's speed setting is kept equal to the baud rate that openOn gives the port.
GPIBTerminalPort::GPIBTerminalPort(std::shared_ptr<SerialPort> port) : link_("", logLine, std::move(port)) {
  link_.settings.COMSPEED = kBaud;
}

int GPIBTerminalPort::openOn(int com) {
  SerialPort& p = port();
  // Closed before the number and speed change, so that open() starts afresh with the new values.
  p.close();
  p.setPath("");
  p.setComNumber(com);
  p.setBaud(kBaud);
  p.setHardwareFlow(false);
  return p.open();
}

void GPIBTerminalPort::close() { port().close(); }

// Blocks the caller until the reply is complete or fails. *reply is assigned only when the line
// ended properly; on an error it keeps its old content. -1 also stands for a write that did not
// take the whole line.
int GPIBTerminalPort::sendGPIBCMD(const std::string& command, std::string* reply) {
  if (!isOpen()) return -1;
  link_.fCPUSlow = fCPUSlow;
  // Leftovers of an earlier exchange would otherwise be read as the start of this reply.
  link_.flushInBuffer();
  const std::string line = command + "\r";
  if (port().write(line.data(), line.size(), 1000) != static_cast<int>(line.size())) return -1;
  if (!reply) return 0;

  std::string got;
  tempo t;
  while (static_cast<int>(got.size()) < kMaxReply) {
    // The deadline is renewed for each character, so the limit applies to gaps and not to the
    // whole reply: at 200 ms, 256 slow characters could take about 51 s. A negative timeout counts
    // as 0.
    const uint64_t deadline = t.deadlineMs(static_cast<uint32_t>(std::max(0, charTimeoutMs)));
    char c = 0;
    for (;;) {
      if (port().bytesWaiting() > 0) {
        link_.waitCharTime();
        // A read that delivers nothing falls through to the deadline test, so the loop still ends.
        if (port().read(&c, 1, 0) == 1) break;
      }
      if (t.expiredMs(deadline)) return -4;
      if (fCPUSlow)
        tempo::sleepMs(1);
      else
        clockSource().relax();
    }
    got.push_back(c);
    if (c == '\n') break;
  }
  // The loop stores at least one character or returns, so back() is valid here.
  if (got.back() != '\n') return -6;
  // A bare CR LF is two characters and gives -5; "A" with CR LF is the shortest reply accepted.
  if (got.size() < 3) return -5;
  if (got[got.size() - 2] != '\r') return -7;
  *reply = got.substr(0, got.size() - 2);
  if (port().bytesWaiting() > 0) {
    char extra = 0;
    if (port().read(&extra, 1, 0) == 1)
      logLine("sendGPIBCMD() detected char left in the RX buffer, removed",
              std::to_string(static_cast<unsigned char>(extra)), 10);
  }
  return 0;
}

int GPIBTerminalPort::sendCMD(std::string& version) {
  if (!isOpen()) return -1;
  std::string reply;
  // Every failure of the exchange becomes -6 for the caller; the exact code is found in the log
  // alone.
  if (const int r = sendGPIBCMD("++ver", &reply); r != 0) {
    logLine("sendCMD() returns ", std::to_string(r), 20);
    return -6;
  }
  FieldBuffers<32, 256> words;
  parseargument split;
  const int n = split.splitFields(reply.c_str(), words.fields(), 32, 256, ' ', 0);
  if (n <= 0) return -3;
  // "GPIB", then "CONTROLLER", then "VER" and the version after it.
  int state = 0;
  // Each word can advance the state by one step at most, and words in between are ignored. "My
  // GPIB-USB controller, version 6.1" passes through states 1 and 2 and yields "6.1".
  for (int i = 0; i < n; ++i) {
    const std::string w = upperCase(words[i]);
    if (state == 0 && w.find("GPIB") != std::string::npos) {
      state = 1;
    } else if (state == 1 && w.find("CONTROLLER") != std::string::npos) {
      state = 2;
    } else if (state == 2 && w.find("VER") != std::string::npos && i + 1 < n) {
      version = words[i + 1];
      return 0;
    }
  }
  return -9;
}

void GPIBTerminalPort::probeControllers(const std::vector<std::string>& comNumbers,
                                        std::vector<std::string>& entries) {
  for (const std::string& text : comNumbers) {
    const int n = comNumberOf(text);
    if (n == 0) continue;
    // A port in use (a device, the GPS, another program) is never probed.
    const std::string path = portTable().path(n);
    const bool busy = path.empty() || serialPathOpenHere(path) || serialPathHeldElsewhere(path);
    // The order matters: openOn must not be reached for a port that is in use.
    if (busy || openOn(n) != serialOk) {
      logLine("GPIB listDevices Fail to open", std::to_string(n), 20);
      continue;
    }
    logLine("GPIB listDevices Probe dev", std::to_string(n), 20);
    // Blocks the calling thread for every port that opens, so three ports take at least 6 s at the
    // default setting.
    tempo::sleepMs(settleMs);
    std::string version;
    if (const int r = sendCMD(version); r != 0)
      logLine("GPIB getDeviceVer() returns", std::to_string(r), 20);
    else
      entries.push_back("COMPort=" + std::to_string(n) + ", " + version);
    // Runs after a failed version query too, which frees the port before the next one is tried.
    close();
    logLine("GPIB listDevices Closed", std::to_string(n), 20);
  }
}

int GPIBTerminalPort::comOfEntry(const std::string& entry) {
  FieldBuffers<32, 256> fields;
  parseargument split;
  const int n = split.splitFields(entry.c_str(), fields.fields(), 32, 256, ',', 0);
  int com = -1;
  for (int i = 0; i < n; ++i) {
    const char* at = std::strstr(fields[i], "COMPort=");
    if (at == nullptr) continue;
    char* end = nullptr;
    // The 8 is the length of "COMPort=", so "COMPort=3" is read from the digit on.
    const long v = std::strtol(at + 8, &end, 10);
    // A later field without digits after the "=" sets the result back to -1, even if an earlier
    // one gave a number.
    com = end != at + 8 ? static_cast<int>(v) : -1;
  }
  return com;
}

void GPIBTerminalPort::terminalClosed() {
  if (!isOpen()) return;
  // The result is ignored, because the port has to be closed whether or not the controller took
  // the command.
  sendGPIBCMD("++verbose 0", nullptr);
  close();
}
