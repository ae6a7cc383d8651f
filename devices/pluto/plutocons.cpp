/*
 * Operates the board's login shell over a serial port: it logs in, sends command lines and picks
 * results out of the text that returns. Bytes go from the port into unread_, then waitFor hands
 * them one by one to receive, which builds currentLine, and runCommand collects the lines. The
 * other commands build on runCommand and need a successful login first. They share replyLines,
 * which each new command overwrites.
 */
#include "devices/pluto/plutocons.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "base/tempo.h"

namespace {

// Counted in units of tickMs. runCommand grants it anew for each line, so a long reply is not cut
// off by its total length.
constexpr int kWaitTicks = 27;

// The casts matter: passing a negative char to tolower is undefined, and line noise can contain
// such bytes.
bool endsWithNoCase(const std::string& seen, const std::string& what) {
  if (seen.size() < what.size()) return false;
  return std::equal(what.begin(), what.end(), seen.end() - static_cast<long>(what.size()), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

plutocons::plutocons(SerialPort& port, const std::string& path) : logPath(path), port_(port) {}

// Line ends are dropped, so currentLine holds text alone. Clearing it is left to runCommand.
void plutocons::receive(char c) {
  if (c != '\r' && c != '\n') currentLine.push_back(c);
}

void plutocons::send(const std::string& bytes) { port_.write(bytes.data(), bytes.size(), 1000); }

// The port's reads wait in real time: the board answers in real time.
bool plutocons::waitFor(const std::string& text, int ticks) {
  // One deadline covers the whole wait, so bytes trickling in do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t{ticks} * tickMs);
  std::string seen;
  for (;;) {
    if (unread_.empty()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      char buf[256];
      const int n = port_.read(buf, sizeof buf, static_cast<int>(left));
      if (n < 0) return false;
      unread_.insert(unread_.end(), buf, buf + n);
      continue;
    }
    // One character at a time, so that what follows the awaited text stays
    // for the next wait.
    const char c = unread_.front();
    unread_.pop_front();
    receive(c);
    seen.push_back(c);
    // Keeps the tail that the comparison needs while bounding memory on a chatty port. The awaited
    // text must not exceed 256 characters.
    if (seen.size() > 256) seen.erase(0, seen.size() - 256);
    if (endsWithNoCase(seen, text)) return true;
  }
}

// Discards stale input so it is not taken for the next reply. The 100 extra turns catch bytes that
// arrive meanwhile, yet a board that keeps sending cannot hold the loop: with 50 bytes waiting it
// ends after at most 150 turns.
void plutocons::drain() {
  const int waiting = static_cast<int>(unread_.size()) + std::max(port_.bytesWaiting(), 0);
  for (int i = 0; i < waiting + 100; ++i) {
    if (!unread_.empty()) {
      unread_.pop_front();
    } else if (port_.bytesWaiting() > 0) {
      char c = 0;
      port_.read(&c, 1, 0);
    } else {
      return;
    }
    tempo::sleepMs(1);
  }
}

// Ctrl-D is end of input: at an empty prompt the shell exits and the login prompt returns.
void plutocons::logout() { send(std::string(1, '\x04')); }

// True means that some text came back, not that the command succeeded; no exit status is read. A
// silent board gets the command up to four times, so commands should be harmless to repeat. The
// line loop ends by a timeout, which every call therefore waits out.
bool plutocons::runCommand(const std::string& command, std::vector<std::string>& reply) {
  reply.clear();
  for (int attempt = 0; attempt < 4; ++attempt) {
    drain();
    send(command + "\r");
    currentLine.clear();
    bool got = false;
    while (waitFor("\r\n", kWaitTicks)) {
      reply.push_back(currentLine);
      currentLine.clear();
      got = true;
    }
    // A prompt has no line end.
    if (!currentLine.empty()) {
      reply.push_back(currentLine);
      currentLine.clear();
      got = true;
    }
    if (got) return true;
  }
  return false;
}

// Returns 0 at a root prompt, 1 without a login prompt, 3 without a password prompt, 4 on silence
// after the password and 5 when no '#' follows.
int plutocons::login(const std::string& user, const std::string& password, int promptWaitTicks) {
  logout();
  if (!waitFor("pluto login:", promptWaitTicks)) {
    send(std::string("\x04\r"));
    if (!waitFor("pluto login:", kWaitTicks)) return 1;
  }
  send(user + "\r");
  if (!waitFor("Password:", kWaitTicks)) return 3;
  if (!runCommand(password, replyLines)) return 4;
  // An empty command is a bare Return, which makes the shell print its prompt again; '#' marks
  // root. back() is valid because a true result implies at least one line.
  if (runCommand("", replyLines) && replyLines.back().find('#') != std::string::npos) {
    prompt = replyLines.back();
    return 0;
  }
  return 5;
}

bool plutocons::readHwSerial(std::string& serial) {
  if (!runCommand("iio_attr -C hw_serial", replyLines)) return false;
  // The colon and space keep an echo of the command itself from matching.
  static const std::string key = "hw_serial: ";
  for (const std::string& line : replyLines) {
    const size_t at = line.find(key);
    if (at == std::string::npos) continue;
    serial = line.substr(at + key.size());
    return true;
  }
  return false;
}

// A failure returns the negated position of the unanswered command, so -3 is the third; -1 also
// stands for an unknown type. Commands before it stay in effect.
int plutocons::setTransceiverMode(int type, int model) {
  std::vector<std::string> commands;
  if (model == 19) {
    // The PLUTO + already names its transceiver; only the AD9361 modes change.
    if (type == 1 || type == 2) return 0;
    // fw_setenv with a name and no value deletes that variable.
    if (type == 3 || type == 4)
      commands = {"fw_setenv attr_name", "fw_setenv attr_val", "fw_setenv compatible ad9361",
                  type == 3 ? "fw_setenv mode 1r1t" : "fw_setenv mode 2r2t"};
  } else if (type == 1 || type == 2) {
    commands = {"fw_setenv attr_name compatible", type == 1 ? "fw_setenv attr_val ad9363" : "fw_setenv attr_val ad9364"};
  } else if (type == 3 || type == 4) {
    commands = {"fw_setenv attr_name compatible", "fw_setenv attr_val ad9361", "fw_setenv compatible ad9361",
                type == 3 ? "fw_setenv mode 1r1t" : "fw_setenv mode 2r2t"};
  }
  if (commands.empty()) return -1;
  for (size_t i = 0; i < commands.size(); ++i)
    if (!runCommand(commands[i], replyLines)) return -static_cast<int>(i + 1);
  return 0;
}

// Success means the shell sent something back, not that the restart was seen.
int plutocons::reboot() { return runCommand("pluto_reboot reset", replyLines) ? 0 : -1; }

bool plutocons::setLedInvert(int value) {
  return runCommand("echo " + std::to_string(value) + " > /sys/class/leds/led0:green/invert", replyLines);
}
