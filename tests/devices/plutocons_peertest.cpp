// The Pluto console client against a scripted shell on a pseudo-terminal,
// and the firmware extension end to end over it. Waits are shortened
// (ticks of a few milliseconds) so that a silent board costs little.
#include "devices/pluto/plutocons.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "devices/logcapture.h"
#include "devices/pluto/plutodevice.h"
#include "peers/fakesysfs.h"
#include "peers/plutoshell.h"
#include "peers/ptypeer.h"
#include "platform/registry.h"
#include "support/fakeclock.h"
#include "support/fakeiio.h"
#include "support/testdevices.h"

using mvtest::PtyPeer;

namespace {

constexpr int kTickMs = 5;
const char* const kUser = "root";
const char* const kPassword = "pw-9d1e";
const char* const kSerial = "104473dc59930013130028008ca5a8f4c";

using mvtest::PlutoShell;

// Commands as a test may print them: a password typed at the shell is masked.
std::vector<std::string> masked(std::vector<std::string> commands) {
  for (std::string& c : commands)
    if (c.find(kPassword) != std::string::npos) c = "<password>";
  return commands;
}

// A client on a port opened on the shell's terminal.
struct Session {
  explicit Session(PlutoShell& shell) : peer(shell.handler()) {
    port.setPath(peer.slavePath());
    port.setBaud(115200);
    EXPECT_EQ(port.open(), 0);
    cons.tickMs = kTickMs;
  }
  mvtest::FakeClock clock;  // the drain's pauses
  PtyPeer peer;
  TermiosPort port;
  plutocons cons{port, "/tmp/cons.log"};
};

TEST(PlutoConsole, LoginCodes) {
  struct Case {
    const char* name;
    int ignoreCtrlD;
    bool askPassword, answerPassword, rightPassword, silent;
    int code;
  };
  const Case cases[] = {
      {"logged in", 0, true, true, true, false, 0},
      {"prompt only after the second Ctrl-D", 1, true, true, true, false, 0},
      {"silent board", 0, true, true, true, true, 1},
      {"no password prompt", 0, false, true, true, false, 3},
      {"no answer to the password", 0, true, false, true, false, 4},
      {"wrong password", 0, true, true, false, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlutoShell shell;
    shell.ignoreCtrlD = c.ignoreCtrlD;
    shell.askPassword = c.askPassword;
    shell.answerPassword = c.answerPassword;
    shell.silent = c.silent;
    Session s(shell);
    EXPECT_EQ(s.cons.login(kUser, c.rightPassword ? kPassword : "nope", 27), c.code);
    if (c.code == 0) EXPECT_EQ(s.cons.prompt, "# ");
    // What went to the board: the user and (once asked for) the password.
    const std::string sent = s.peer.received();
    EXPECT_EQ(sent.find(kPassword) != std::string::npos, c.code == 0 || c.code == 4);
  }
}

TEST(PlutoConsole, CommandsAndTheirReplies) {
  PlutoShell shell;
  Session s(shell);
  ASSERT_EQ(s.cons.login(kUser, kPassword, 27), 0);
  std::string serial;
  ASSERT_TRUE(s.cons.readHwSerial(serial));
  EXPECT_EQ(serial, kSerial);
  // The echo, the output and the prompt all come back.
  EXPECT_EQ(s.cons.replyLines, (std::vector<std::string>{"iio_attr -C hw_serial",
                                                         "Using auto-detected IIO context at URI \"local:\"",
                                                         std::string("hw_serial: ") + kSerial, "# "}));
  EXPECT_TRUE(s.cons.setLedInvert(1));
  EXPECT_EQ(s.cons.reboot(), 0);
  // The bare CR of the login, then the commands.
  const std::vector<std::string> sent = {"", "iio_attr -C hw_serial", "echo 1 > /sys/class/leds/led0:green/invert",
                                         "pluto_reboot reset"};
  EXPECT_EQ(masked(shell.commands()), sent);
}

TEST(PlutoConsole, AttemptsAndTheDrain) {
  PlutoShell shell;
  Session s(shell);
  ASSERT_EQ(s.cons.login(kUser, kPassword, 27), 0);
  // Three ignored sends: the fourth attempt gets the answer.
  shell.dropAttempts = 3;
  std::vector<std::string> reply;
  ASSERT_TRUE(s.cons.runCommand("uname", reply));
  EXPECT_EQ(reply, (std::vector<std::string>{"uname", "# "}));
  // Stale input from before the command is drained, not taken as its answer.
  const std::string stale = "stale line\r\nmore\r\n";
  s.peer.send(stale);
  ASSERT_TRUE(s.peer.waitDelivered(stale.size(), 5000));
  ASSERT_TRUE(s.cons.runCommand("true", reply));
  EXPECT_EQ(reply, (std::vector<std::string>{"true", "# "}));
  // Four ignored sends: no answer.
  shell.dropAttempts = 4;
  EXPECT_FALSE(s.cons.runCommand("uname", reply));
  EXPECT_TRUE(reply.empty());
}

TEST(PlutoConsole, TransceiverModeCommandLists) {
  struct Case {
    int type, model;
    int result;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {2, 19, 0, {}},
      {3, 0, 0, {"fw_setenv attr_name compatible", "fw_setenv attr_val ad9361", "fw_setenv compatible ad9361",
                 "fw_setenv mode 1r1t"}},
      {4, 19, 0, {"fw_setenv attr_name", "fw_setenv attr_val", "fw_setenv compatible ad9361", "fw_setenv mode 2r2t"}},
      {1, 18, 0, {"fw_setenv attr_name compatible", "fw_setenv attr_val ad9363"}},
      {5, 0, -1, {}},
  };
  PlutoShell shell;
  Session s(shell);
  ASSERT_EQ(s.cons.login(kUser, kPassword, 27), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << "/" << c.model);
    const size_t before = shell.commands().size();
    EXPECT_EQ(s.cons.setTransceiverMode(c.type, c.model), c.result);
    const std::vector<std::string> all = masked(shell.commands());
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), c.commands);
  }
  // A board that stops answering: the position of the first silent command.
  shell.silent = true;
  EXPECT_EQ(s.cons.setTransceiverMode(3, 0), -1);
  EXPECT_EQ(s.cons.reboot(), -1);
}

// ---------------------------------------------------------------- extension

// The board's console port as the device opens it (by the number the
// listing gives), on the shell's terminal.
// The board's console on a pseudo-terminal, standing in for the USB device
// the fake sysfs lists (/dev/ttyACM0).
class PtyConsolePort : public TermiosPort {
 public:
  explicit PtyConsolePort(std::string pty) : pty_(std::move(pty)) {}
  int open() override {
    setPath(pty_);
    const int r = TermiosPort::open();
    if (r == serialOk) openedPath_ = "/dev/ttyACM0";
    return r;
  }

 private:
  std::string pty_;
};

// A board whose transceiver reads as an AD9364 while the settings choose
// the AD9363, its console attached.
struct ExtensionRig {
  // genuine false: a board of another vendor whose interface calls itself
  // a Pluto console.
  explicit ExtensionRig(bool genuine = true) {
    registry::forgetAll();
    iio->makePluto("ad9364", false, "v0.31", "Analog Devices PlutoSDR Rev.C");
    auto usb = sys.usbDevice("1-1", genuine ? "0456" : "1d50", genuine ? "b673" : "60aa", "PlutoSDR (ADALM-PLUTO)");
    sys.tty("ttyACM0", sys.usbInterface(usb, "1-1:1.3", genuine ? "" : "PlutoSDR Serial Console", "cdc_acm"));
    // The board comes back from its reboot with the transceiver it was told.
    shell.onCommand = [this](const std::string& cmd) {
      if (cmd == "pluto_reboot reset") iio->setContextAttr("ad9361-phy,model", "ad9363a");
    };
    // The console's thread starts once the shell is complete: it reads the
    // hook with every command.
    peer = std::make_unique<PtyPeer>(shell.handler());
    DeviceContext c = mvtest::plutoContext(44, cap.sink(), iio);
    c.consoleUser = kUser;
    c.consolePw = kPassword;
    c.transceiverType = 1;
    dev = std::make_unique<plutodevice>(c);
    dev->listSerial = listserialCOM(sys.root.string());
    dev->consolePortA = std::make_unique<PtyConsolePort>(peer->slavePath());
    dev->consoleTickMs = kTickMs;
  }
  bool logged(const std::string& text) const {
    for (const auto& l : cap.lines())
      if (l.text == text) return true;
    return false;
  }
  bool passwordLogged() const {
    for (const auto& l : cap.lines())
      if (l.text.find(kPassword) != std::string::npos || l.detail.find(kPassword) != std::string::npos) return true;
    return false;
  }

  mvtest::FakeClock clock;
  mvtest::FakeSysfs sys{false};
  std::shared_ptr<mvtest::FakeIio> iio = std::make_shared<mvtest::FakeIio>();
  PlutoShell shell;
  std::unique_ptr<PtyPeer> peer;
  mvtest::DeviceLogCapture cap;
  std::unique_ptr<plutodevice> dev;
};

TEST(PlutoExtension, RunsOnlyAfterAYes) {
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    ExtensionRig r;
    std::vector<std::string> questions;
    r.dev->confirmFirmwareChange = [&](const std::string& q) {
      questions.push_back(q);
      return yes;
    };
    const int64_t t0 = r.clock.monotonicNs();
    EXPECT_EQ(r.dev->connect(), yes ? 0 : -1);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_FALSE(r.passwordLogged());
    if (!yes) {
      EXPECT_TRUE(r.peer->received().empty());  // not a byte to the console
      EXPECT_FALSE(r.dev->isConnected());
      continue;
    }
    // The probe reads the serial, the second login changes the boot
    // environment and reboots.
    EXPECT_EQ(masked(r.shell.commands()),
              (std::vector<std::string>{"", "iio_attr -C hw_serial", "", "fw_setenv attr_name compatible",
                                        "fw_setenv attr_val ad9363", "pluto_reboot reset"}));
    EXPECT_TRUE(r.logged("extendPluto, serial auth ok..."));
    EXPECT_TRUE(r.logged("extendPluto, commands sent..."));
    EXPECT_TRUE(r.logged("extendPluto, reboot ok..."));
    EXPECT_TRUE(r.dev->isConnected());
    EXPECT_EQ(r.dev->TSCVType, 1);
    EXPECT_GE(r.clock.monotonicNs() - t0, int64_t{12000} * 1'000'000);  // the pause for the reboot
    r.dev->disconnessione();
  }
}

TEST(PlutoExtension, TheLoginIsNeverTypedIntoAConsoleOfAnotherVendor) {
  ExtensionRig r(false);
  r.dev->confirmFirmwareChange = [](const std::string&) { return true; };
  EXPECT_EQ(r.dev->connect(), -1);
  EXPECT_TRUE(r.peer->received().empty());
  EXPECT_TRUE(r.logged("Extend Pluto failed"));
}

TEST(PlutoExtension, ABoardWithAnotherSerialIsLeftAlone) {
  ExtensionRig r;
  r.iio->setContextAttr("hw_serial", "1111");
  r.dev->confirmFirmwareChange = [](const std::string&) { return true; };
  EXPECT_EQ(r.dev->connect(), -1);
  for (const std::string& c : r.shell.commands()) EXPECT_EQ(c.rfind("fw_setenv", 0), std::string::npos);
  EXPECT_TRUE(r.logged("Extend Pluto failed"));
  EXPECT_FALSE(r.passwordLogged());
}

}  // namespace
