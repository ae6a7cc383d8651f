// The GPIB terminal's port against a simulated controller on a
// pseudo-terminal: the exchange that needs CR LF, the identification, the
// search over the COM ports and the verbose mode around the terminal.
#include "devices/gpib/gpibterminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "peers/gpibsim.h"
#include "peers/logcapture.h"
#include "platform/serialport.h"

namespace {

using mvtest::GpibControllerSim;

// Drives the terminal port through real reads and writes against a simulated controller, and pins
// down the return code, the reply text and the log lines of each outcome. A Terminal registers the
// simulator's pseudo-terminal under a COM number; the test sets the simulator's state first, then
// opens the port and sends commands. The low-level exchange and the identification built on it
// have separate return codes, so the same fault shows a different number at each level. The port
// table outlives a single test, so every entry made in it is removed again.
constexpr int kCom = 5;

// The simulator is declared before the port, so it exists when its path is registered and is
// destroyed after the port that talks to it.
struct Terminal {
  Terminal() : port(std::shared_ptr<SerialPort>(makeSerialPort())) {
    portTable().set(kCom, sim.slavePath());
    port.settleMs = 0;
    // Generous: a loaded machine may take long to pass a reply on.
    port.charTimeoutMs = 10'000;
  }
  ~Terminal() { portTable().remove(kCom); }
  // Runs f with the simulator's mutex held. f must not take that mutex again, because std::mutex
  // is not recursive.
  template <class F>
  void locked(F&& f) {
    std::lock_guard<std::mutex> l(sim.mutex());
    f(sim.state());
  }
  // The controller lines once at least n have arrived.
  std::vector<std::string> linesWhen(size_t n) {
    // Gives up after 5000 waits of 2 ms, about 10 s, and returns what has arrived by then, so a
    // missing line fails the caller's comparison instead of hanging the test.
    for (int i = 0; i < 5000 && sim.lines().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return sim.lines();
  }

  GpibControllerSim sim;
  GPIBTerminalPort port;
};

}  // namespace

TEST(GPIBTerminal, ReplyMustEndInCRLFWithin256Characters) {
  struct Case {
    const char* name;
    std::string reply, lineEnd;
    bool answers;
    int code;
    std::string text;
  };
  // The shortest accepted reply is one character plus CR LF. An empty line gives -5, a missing CR
  // gives -7, and 300 characters pass the 256 limit before any LF and give -6. The reply stays
  // empty on each failure.
  const Case cases[] = {
      {"CR LF", "Xyz GPIB-USB Controller version 6.107", "\r\n", true, 0, "Xyz GPIB-USB Controller version 6.107"},
      {"two characters before the LF", "x", "\r\n", true, 0, "x"},
      {"LF alone", "abc", "\n", true, -7, ""},
      {"nothing before CR LF", "", "\r\n", true, -5, ""},
      {"one character before the LF", "", "\n", false, -4, ""},
      {"no LF within 256", std::string(300, 'x'), "\r\n", true, -6, ""},
  };
  for (const Case& c : cases) {
    Terminal t;
    t.locked([&](auto& s) {
      s.versionReply = c.reply;
      s.lineEnd = c.lineEnd;
      s.answersVersion = c.answers;
    });
    // A silent controller makes the read wait its timeout out, so this case shortens the ten
    // seconds set by Terminal.
    if (!c.answers) t.port.charTimeoutMs = 200;
    ASSERT_EQ(t.port.openOn(kCom), serialOk);
    std::string reply;
    EXPECT_EQ(t.port.sendGPIBCMD("++ver", &reply), c.code) << c.name;
    EXPECT_EQ(reply, c.text) << c.name;
  }
  // A port that was never opened refuses the command with -1.
  Terminal closed;
  std::string reply;
  EXPECT_EQ(closed.port.sendGPIBCMD("++ver", &reply), -1);
}

TEST(GPIBTerminal, ACharacterLeftAfterTheReplyIsReadAndLogged) {
  Terminal t;
  t.locked([](auto& s) { s.extraAfterReply = "Z"; });
  ASSERT_EQ(t.port.openOn(kCom), serialOk);
  mvtest::LogCapture log(100);
  std::string reply;
  ASSERT_EQ(t.port.sendGPIBCMD("++ver", &reply), 0);
  EXPECT_EQ(reply, "Xyz GPIB-USB Controller version 6.107");
  // The number in the log line is the character code: 'Z' is 90.
  EXPECT_TRUE(log.has("sendGPIBCMD() detected char left in the RX buffer, removed(90)"));
  // The stray character must be gone from the buffer, or the next command would read it as the
  // start of its reply.
  EXPECT_EQ(t.port.port().bytesWaiting(), 0);
}

TEST(GPIBTerminal, IdentificationOfAController) {
  struct Case {
    const char* name;
    std::string reply, lineEnd;
    int code;
    std::string version;
  };
  // The match ignores case and runs of blanks, takes "gpib usb" for "GPIB-USB" and "VER" for
  // "version", and returns what follows as the version.
  const Case cases[] = {
      {"controller", "Xyz GPIB-USB Controller version 6.107", "\r\n", 0, "6.107"},
      {"case and extra blanks", "my  gpib usb  controller  VER  2.1", "\r\n", 0, "2.1"},
      {"not a controller", "Hello version 1", "\r\n", -9, ""},
      {"blanks only", "   ", "\r\n", -3, ""},
      {"LF alone", "Xyz GPIB-USB Controller version 6.107", "\n", -6, ""},
  };
  for (const Case& c : cases) {
    Terminal t;
    t.locked([&](auto& s) {
      s.versionReply = c.reply;
      s.lineEnd = c.lineEnd;
    });
    mvtest::LogCapture log(100);
    std::string version;
    // Before the port is opened the identification fails with -1, whatever the controller would
    // answer.
    EXPECT_EQ(t.port.sendCMD(version), -1) << c.name;
    ASSERT_EQ(t.port.openOn(kCom), serialOk);
    EXPECT_EQ(t.port.sendCMD(version), c.code) << c.name;
    EXPECT_EQ(version, c.version) << c.name;
    // The capture covers both calls, so this also shows that the -1 of the closed port writes no
    // such line.
    EXPECT_EQ(log.hasSubstring("sendCMD() returns"), c.code == -6) << c.name;
    if (c.code == -6) {
      // The log keeps the -7 of the exchange, while the caller gets the identification's own -6.
      EXPECT_TRUE(log.has("sendCMD() returns (-7)")) << c.name;
    }
  }
}

TEST(GPIBTerminal, SearchListsOnlyControllersThatAnswerInCRLF) {
  Terminal good;  // COM5
  GpibControllerSim lfOnly;
  {
    std::lock_guard<std::mutex> l(lfOnly.mutex());
    lfOnly.state().lineEnd = "\n";
  }
  portTable().set(6, lfOnly.slavePath());
  portTable().set(7, "/nonexistent/tty");
  mvtest::LogCapture log(100);
  std::vector<std::string> entries;
  // One port object tries the candidates in turn. "abc" is no number and COM7 cannot be opened;
  // neither stops the search or adds an entry.
  good.port.probeControllers({"5", "abc", "6", "7"}, entries);
  portTable().remove(6);
  portTable().remove(7);
  EXPECT_EQ(entries, (std::vector<std::string>{"COMPort=5, 6.107"}));
  EXPECT_FALSE(good.port.isOpen());
  for (const char* line : {"GPIB listDevices Probe dev(5)", "GPIB listDevices Closed(5)",
                           "GPIB listDevices Probe dev(6)", "GPIB getDeviceVer() returns(-6)",
                           "GPIB listDevices Closed(6)", "GPIB listDevices Fail to open(7)"})
    EXPECT_TRUE(log.has(line)) << line;
  // The controller answering in LF alone fails the exchange itself with -7.
  EXPECT_TRUE(log.has("sendCMD() returns (-7)"));
  // The probe line is written for ports that did open; a failed open has its own line.
  EXPECT_FALSE(log.hasSubstring("Probe dev(7)"));
}

TEST(GPIBTerminal, ComNumberOfAChosenEntry) {
  EXPECT_EQ(GPIBTerminalPort::comOfEntry("COMPort=7, 6.107"), 7);
  // The last "COMPort=" in the entry counts, so 12 wins over 3.
  EXPECT_EQ(GPIBTerminalPort::comOfEntry("COMPort=3, x, COMPort=12, 6.1"), 12);
  EXPECT_EQ(GPIBTerminalPort::comOfEntry("6.107"), -1);
  EXPECT_EQ(GPIBTerminalPort::comOfEntry("COMPort=x, 6.107"), -1);
}

TEST(GPIBTerminal, VerboseOffAndPortClosedWhenTheTerminalCloses) {
  Terminal t;
  ASSERT_EQ(t.port.openOn(kCom), serialOk);
  EXPECT_EQ(t.port.sendGPIBCMD("++verbose 1", nullptr), 0);
  t.port.terminalClosed();
  EXPECT_FALSE(t.port.isOpen());
  // The lines reach the simulator with a delay, hence the wait for two. Verbose mode is switched
  // off before the port closes, while the command can still be sent.
  EXPECT_EQ(t.linesWhen(2), (std::vector<std::string>{"++verbose 1", "++verbose 0"}));
  t.port.terminalClosed();  // closed already: nothing more is sent
  EXPECT_EQ(t.sim.lines().size(), 2u);
}
