// The Pluto console ports against in-process boards (a login shell on each
// port), and the cipher of the stored console credentials.
#include "settings/mainsettings_frame.h"
#include "devices/plutoconsoles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "settings/mainsettings.h"
#include "base/levellog.h"
#include "devices/activedevices.h"
#include "devices/consolecredentials.h"
#include "peers/logcapture.h"
#include "peers/plutoboards.h"
#include "support/testenv.h"

namespace {

using mvtest::PlutoBoards;

// Masking with 0777 leaves only the permission bits, so the result compares directly with an octal
// mode such as 0600. A path that cannot be examined gives -1, which no real mode equals, so a
// missing file fails the comparison.
int modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

using SerialDevice = mvtest::BoardDevice;

// The ports with every console login recorded: the port's path, the user,
// the prompt wait and the result.
class RecordingConsoles : public PlutoConsoles {
 public:
  using PlutoConsoles::PlutoConsoles;
  // The defaulted equality lets a whole list of attempts be compared in one expectation, order
  // included, and the stream operator makes a mismatch readable in the test output. The typed
  // password is not part of the record.
  struct Login {
    std::string path, user;
    int wait, result;
    bool operator==(const Login&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const Login& l) {
      return o << l.path << " " << l.user << " wait " << l.wait << " -> " << l.result;
    }
  };
  std::vector<Login> logins;

 protected:
  // The base class still makes the real session; the recorder only wraps it. The wrapper holds a
  // reference to logins, so a session must not outlive this object. The path is taken from the
  // port when the session is made.
  std::unique_ptr<ConsoleSession> makeSession(SerialPort& port) override {
    return std::make_unique<Recorder>(PlutoConsoles::makeSession(port), port.openedPath(), logins);
  }

 private:
  class Recorder : public ConsoleSession {
   public:
    Recorder(std::unique_ptr<ConsoleSession> s, std::string path, std::vector<Login>& log)
        : s_(std::move(s)), path_(std::move(path)), log_(log) {}
    // The attempt is recorded after the real login returns, because the result belongs to the
    // record. Failed attempts are recorded as well, which is how the tests see the order of tries;
    // 0 is a success and 5 a refused password in the expectations below.
    int login(const std::string& u, const std::string& p, int wait) override {
      const int r = s_->login(u, p, wait);
      log_.push_back({path_, u, wait, r});
      return r;
    }
    bool readHwSerial(std::string& sn) override { return s_->readHwSerial(sn); }
    void logout() override { s_->logout(); }
    bool setLedInvert(int on) override { return s_->setLedInvert(on); }

   private:
    std::unique_ptr<ConsoleSession> s_;
    std::string path_;
    std::vector<Login>& log_;
  };
};

// The members are in dependency order: consoles is built from the lister, cipher, settings and
// devices above it, and being declared last it is destroyed before them.
struct ConsoleBench {
  // Boards count from 0, and lookalikeAt picks one that resembles a Pluto console without being
  // one. The cipher gets a key file in a folder of its own. The default login is set to the
  // password the simulated boards accept, and a 1 ms tick keeps the console waits short.
  explicit ConsoleBench(int boards, int lookalikeAt = -1)
      : pluto(boards, lookalikeAt), cipher((mvtest::freshDir("key") / "credential.key").string()) {
    settings.frame().ConsoleUser = "root";
    settings.frame().ConsolePw = "pw-board";
    consoles = std::make_unique<RecordingConsoles>(pluto.lister, cipher, settings, devices);
    consoles->tickMs = 1;
    consoles->logPath = (mvtest::freshDir("cons") / "console.log").string();
  }
  void storePair(int n, const std::string& user, const std::string& pw) { consoles->storeCredentials(n, user, pw); }

  PlutoBoards pluto;
  CredentialCipher cipher;
  MainSettings settings{};
  ActiveDevices devices;
  std::unique_ptr<RecordingConsoles> consoles;
};

}  // namespace

// Board i appears as COM(9+i). With multdevices 0 just device 1 has a role, so board 1 on COM10 is
// "RX/TX" and board 0, though a device, is "unknown". With 1 or 2 the same boards become RX and
// TX. A board that belongs to no device gets a line without a role.
TEST(PlutoConsoles, FourBoardsThreeOpenedAndTheirLinesByRole) {
  struct Case {
    int multdevices;
    std::vector<std::string> lines;
  };
  // Device 1 is board 1, device 2 board 0; board 2 is nobody's.
  const auto sn = [](int i) { return PlutoBoards::serialOf(i); };
  const Case cases[] = {
      {0, {"unknown, COM9, SN=" + sn(0), "RX/TX, COM10, SN=" + sn(1), "COM11, SN=" + sn(2)}},
      {1, {"TX, COM9, SN=" + sn(0), "RX, COM10, SN=" + sn(1), "COM11, SN=" + sn(2)}},
      {2, {"TX, COM9, SN=" + sn(0), "RX, COM10, SN=" + sn(1), "COM11, SN=" + sn(2)}},
  };
  for (const Case& c : cases) {
    ConsoleBench b(4);
    b.settings.frame().multdevices = c.multdevices;
    b.devices.sdrDevice1 = std::make_unique<SerialDevice>(b.pluto.shell(1).serial);
    b.devices.sdrDevice2 = std::make_unique<SerialDevice>(b.pluto.shell(0).serial);
    ASSERT_EQ(b.consoles->OpenComSerPluto(), 3);
    EXPECT_EQ(b.consoles->portLines(), (std::vector<std::string>{"COM9", "COM10", "COM11"}));
    EXPECT_EQ(b.consoles->identifyLines(), c.lines) << c.multdevices;
    // Opening stops at three ports, so the fourth board must see neither a byte nor a login.
    EXPECT_TRUE(b.pluto.writtenTo(3).empty());
    EXPECT_TRUE(b.pluto.shell(3).logins().empty());
  }
}

// Entry 0 of the result belongs to device 1, entry 1 to device 2 and entry 2 to device 3. A mode
// outside 0 to 2 gives three empty names, which differs from "unknown", the name of a device
// unused in a valid mode.
TEST(PlutoConsoles, RoleNames) {
  using R = std::array<std::string, 3>;
  EXPECT_EQ(PlutoConsoles::roleNames(0), (R{"RX/TX", "unknown", "unknown"}));
  EXPECT_EQ(PlutoConsoles::roleNames(1), (R{"RX", "TX", "unknown"}));
  EXPECT_EQ(PlutoConsoles::roleNames(2), (R{"RX", "TX", "RX 2"}));
  EXPECT_EQ(PlutoConsoles::roleNames(3), (R{"", "", ""}));
  EXPECT_EQ(PlutoConsoles::roleNames(-1), (R{"", "", ""}));
}

// The first attempt waits 27 ticks and an attempt after a failure 80. In the first case u1 fails
// at 27, device 2 is skipped for want of a user, and u3 succeeds at 80. The default login comes
// last: at 27 when nothing was stored, at 80 when stored pairs failed before it. The search ends
// at the first success.
TEST(PlutoConsoles, StoredPairsTriedInDeviceOrderWithTheLongerWaitAfterAFailure) {
  using L = RecordingConsoles::Login;
  const std::string port = "/dev/ttyACM0";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> stored;  // devices 1..3 ("" user: none)
    std::string defaultPw;
    std::vector<L> logins;
    bool found;
    std::string user;
  };
  const Case cases[] = {
      {"device 1 fails, device 2 has none, device 3 works",
       {{"u1", "wrong"}, {"", "ignored"}, {"u3", "pw-board"}},
       "wrong",
       {{port, "u1", 27, 5}, {port, "u3", 80, 0}},
       true,
       "u3"},
      {"first pair works at the short wait", {{"u1", "pw-board"}, {"u2", "pw-board"}, {"", ""}}, "wrong",
       {{port, "u1", 27, 0}}, true, "u1"},
      {"nothing stored: the default login",
       {{"", ""}, {"", ""}, {"", ""}},
       "pw-board",
       {{port, "root", 27, 0}},
       true,
       "root"},
      {"all fail: the default last, at the long wait",
       {{"u1", "x"}, {"u2", "y"}, {"", ""}},
       "z",
       {{port, "u1", 27, 5}, {port, "u2", 80, 5}, {port, "root", 80, 5}},
       false,
       ""},
  };
  for (const Case& c : cases) {
    ConsoleBench b(1);
    b.settings.frame().ConsolePw = c.defaultPw;
    for (int n = 1; n <= 3; ++n) {
      const auto& [u, p] = c.stored[static_cast<size_t>(n - 1)];
      // A pair without a user is not stored at all, so the "ignored" password of the first case
      // never reaches the settings.
      if (!u.empty()) b.storePair(n, u, p);
    }
    ASSERT_EQ(b.consoles->OpenComSerPluto(), 1);
    std::string user, pw;
    // On failure the user has to stay empty, so that a caller cannot take the last pair tried for
    // a working one.
    EXPECT_EQ(b.consoles->findConsoleCredentials(*b.consoles->openPorts()[0], user, pw), c.found) << c.name;
    EXPECT_EQ(b.consoles->logins, c.logins) << c.name;
    EXPECT_EQ(user, c.user) << c.name;
  }
}

// Board 0 is opened as COM9 and listed, but without a serial number, since reading one would need
// a login. Even a LED request that names its exact serial returns 0 and types no password. Board 1
// beside it is identified as usual.
TEST(PlutoConsoles, CredentialsAreOnlyTypedIntoPortsWithThePlutoUsbId) {
  ConsoleBench b(2, 0);  // board 0 names its interface like a Pluto console, but is not one
  b.devices.sdrDevice1 = std::make_unique<SerialDevice>(b.pluto.shell(1).serial);
  ASSERT_EQ(b.consoles->OpenComSerPluto(), 2);
  EXPECT_EQ(b.consoles->identifyLines(),
            (std::vector<std::string>{"COM9", "RX/TX, COM10, SN=" + PlutoBoards::serialOf(1)}));
  EXPECT_TRUE(b.pluto.shell(0).logins().empty());
  EXPECT_EQ(b.pluto.writtenTo(0).find("pw-board"), std::string::npos);
  EXPECT_EQ(b.consoles->setConsoleLED(b.pluto.shell(0).serial, "root", 1, "pw-board"), 0);
  EXPECT_EQ(b.pluto.writtenTo(0).find("pw-board"), std::string::npos);
}

// The result is 1 only when the board confirmed the command. The ports are closed once the right
// board was found and logged in, even if the command then got no answer; with an unknown serial or
// a refused password they stay open.
TEST(PlutoConsoles, LedOfTheBoardWhoseSerialIsInTheUnitText) {
  struct Case {
    const char* name;
    std::string unit;
    std::string password;
    bool ledSilent;  // board 2 ignores the LED command
    int result;
    bool portsClosed;
  };
  const std::string sn2 = PlutoBoards::serialOf(2);
  const Case cases[] = {
      {"switched", "ADALM-PLUTO, usb:1.5.5, SN=" + sn2, "pw-board", false, 1, true},
      {"no board has that serial", "ADALM-PLUTO, SN=999", "pw-board", false, 0, false},
      {"wrong password", "SN=" + sn2, "nope", false, 0, false},
      {"the LED command gets no answer", "SN=" + sn2, "pw-board", true, 0, true},
  };
  for (const Case& c : cases) {
    ConsoleBench b(3);
    // The number of commands taken so far is the starting point of the search below, so that only
    // commands of this LED request count.
    const size_t before = b.pluto.shell(2).commands().size();
    // The LED's login ends with the second prompt check (the first is the
    // identification's); every attempt of the command after it is lost.
    int prompts = 0;
    // An empty command is the shell's prompt check. At the second one the hook makes the board
    // lose the next four attempts, so the login itself still works and only the LED command goes
    // unanswered.
    b.pluto.shell(2).onCommand = [&](const std::string& cmd) {
      if (cmd.empty() && ++prompts == 2 && c.ledSilent) b.pluto.shell(2).dropAttempts = 4;
    };
    EXPECT_EQ(b.consoles->setConsoleLED(c.unit, "root", 1, c.password), c.result) << c.name;
    EXPECT_EQ(b.consoles->openPorts().empty(), c.portsClosed) << c.name;
    std::vector<std::string> cmds = b.pluto.shell(2).commands();
    const bool sent = std::find(cmds.begin() + static_cast<long>(before), cmds.end(),
                                "echo 1 > /sys/class/leds/led0:green/invert") != cmds.end();
    // The lost attempts do not appear in the board's command list, so in the silent case the
    // command counts as not sent, in agreement with result 0.
    EXPECT_EQ(sent, c.result == 1) << c.name;
    for (int other : {0, 1})
      for (const std::string& cmd : b.pluto.shell(other).commands())
        EXPECT_EQ(cmd.find("leds"), std::string::npos) << c.name;
  }
}

// No board is needed, because the pairs live in the settings alone. Neither stored text may
// contain its plain form, and reading the pair back must return both parts unchanged.
TEST(PlutoConsoles, StoredPairsAreEncipheredAndAnEmptyUserMeansTheDefault) {
  ConsoleBench b(0);
  b.storePair(2, "admin", "s3cret!");
  EXPECT_FALSE(b.settings.frame().ConsoleUserC_2.empty());
  EXPECT_EQ(b.settings.frame().ConsoleUserC_2.find("admin"), std::string::npos);
  EXPECT_EQ(b.settings.frame().ConsolePwC_2.find("s3cret"), std::string::npos);
  std::string u, p;
  b.consoles->credentialsOf(2, u, p);
  EXPECT_EQ(u, "admin");
  EXPECT_EQ(p, "s3cret!");
  // Device 1 has a password but no user: the stored password is ignored.
  b.settings.frame().ConsolePwC_1 = b.consoles->encryptCredential("other");
  b.consoles->credentialsOf(1, u, p);
  EXPECT_EQ(u, "root");
  EXPECT_EQ(p, "pw-board");
}

// The test makes neither folder a nor folder b, so the cipher has to create the path of its key
// file. The key file must be readable and writable by its owner alone from the first use.
TEST(CredentialCipher, KeyFileIsPrivateRandomAndPerUser) {
  const auto dir = mvtest::freshDir("keys");
  const std::string fileA = (dir / "a" / "credential.key").string();
  CredentialCipher a(fileA);
  const std::string stored = a.encryptCredential("kestru");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(modeOf(fileA), 0600);
  const std::string key = mvtest::readFile(fileA);
  EXPECT_EQ(key.size(), 33u);  // 32 hex digits and a line end

  // The same user's next run reads the same key back.
  CredentialCipher again(fileA);
  EXPECT_EQ(again.decryptCredential(stored), "kestru");
  // Another user's key is another key: the stored text means nothing there.
  CredentialCipher other((dir / "b" / "credential.key").string());
  EXPECT_NE(other.encryptCredential("kestru"), stored);
  EXPECT_NE(other.decryptCredential(stored), "kestru");
  EXPECT_NE(mvtest::readFile(dir / "b" / "credential.key"), key);
}

// A usable key with loose permissions is kept and its mode tightened from 0644 to 0600. An
// unusable key is neither replaced nor repaired: both directions return an empty text, the file
// keeps its contents and the log says that the key is unavailable.
TEST(CredentialCipher, KeyFileOpenToOthersIsClosedAndABadOneIsKept) {
  const auto dir = mvtest::freshDir("keys");
  const std::string loose = (dir / "loose.key").string();
  mvtest::writeFile(loose, "0123456789ABCDEF0123456789ABCDEF\n");
  ::chmod(loose.c_str(), 0644);
  CredentialCipher a(loose);
  EXPECT_EQ(a.decryptCredential(a.encryptCredential("x")), "x");
  EXPECT_EQ(modeOf(loose), 0600);

  const std::string bad = (dir / "bad.key").string();
  mvtest::writeFile(bad, "00112233445566778899AABBCCDDEEFF\n");  // a zero byte: no key for the cipher
  mvtest::LogCapture log;
  CredentialCipher b(bad);
  EXPECT_EQ(b.encryptCredential("x"), "");
  EXPECT_EQ(b.decryptCredential("4142"), "");
  EXPECT_EQ(mvtest::readFile(bad), "00112233445566778899AABBCCDDEEFF\n");
  EXPECT_TRUE(log.hasSubstring("Credential key unavailable"));
}

// Three secrets take different paths: "first-secret" is a stored pair the board refuses,
// "pw-board" is accepted, and "wrong-secret" is refused in a LED request. None may show in the
// captured lines, the log file or the console trace. The last LED request opens the ports again,
// because the successful one before it closed them.
TEST(PlutoConsoles, NoPasswordInTheLogOrTheConsoleTrace) {
  ConsoleBench b(2);
  mvtest::LogCapture log;
  const std::string logFile = (mvtest::freshDir("log") / "main.log").string();
  mainLevelLog().setLogFilePath(logFile);
  b.storePair(1, "u1", "first-secret");
  b.settings.frame().ConsolePw = "pw-board";
  b.devices.sdrDevice1 = std::make_unique<SerialDevice>(b.pluto.shell(0).serial);
  ASSERT_EQ(b.consoles->OpenComSerPluto(), 2);
  b.consoles->identifyLines();
  b.consoles->setConsoleLED("SN=" + b.pluto.shell(1).serial, "root", 1, "pw-board");
  b.consoles->setConsoleLED("SN=" + b.pluto.shell(1).serial, "root", 1, "wrong-secret");
  mainLevelLog().setLogFilePath("");
  for (const char* secret : {"first-secret", "pw-board", "wrong-secret"}) {
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(mvtest::readFile(logFile).find(secret), std::string::npos) << secret;
    EXPECT_EQ(mvtest::readFile(b.consoles->logPath).find(secret), std::string::npos) << secret;
  }
}
