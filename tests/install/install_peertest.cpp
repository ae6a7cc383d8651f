// The installation as a user gets it: `cmake --install` of this build into a
// temporary DESTDIR, the installed program started on a fresh home, and the
// radios whose drivers need the installed data files connecting with them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "devices/airspy/airspydevice.h"
#include "devices/hackrf/hackrfdevice.h"
#include "devices/logcapture.h"
#include "devices/sdrplay/sdrplaydevice.h"
#include "devices/usb/hackrfaccess.h"
#include "fakelibs/fakeairspy.h"
#include "fakelibs/fakesdrplay.h"
#include "peers/remoteclient.h"
#include "platform/dynlib.h"
#include "support/fakehackrf.h"
#include "support/fakeusb.h"
#include "support/testdevices.h"
#include "support/testenv.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "/opt/miravolt";

fs::path buildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// The build installed once for the whole program: <DESTDIR>/opt/miravolt.
const fs::path& installed() {
  static const fs::path root = [] {
    const fs::path dest = mvtest::freshDir("destdir");
    const fs::path log = dest.parent_path() / "install.log";
    const std::string cmd = "DESTDIR='" + dest.string() + "' cmake --install '" + buildFolder().string() +
                            "' --prefix " + kPrefix + " >'" + log.string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << mvtest::readFile(log);
    return dest / fs::path(kPrefix).relative_path();
  }();
  return root;
}

const char* kDataFiles[] = {"hackrf_RX_SGT.xml", "hackrf_TX_SGT.xml",   "AirspyR860_RX_SGT.xml",
                            "RSP1_RX_SGT.xml",   "RSP1A_RX_SGT.xml",    "RSP1B_RX_SGT.xml",
                            "MSi.SDR_RX_SGT.xml", "CurveCorrRX_PLUTOCGT.ini", "CurveCorrTX.ini"};

// A port nobody listens on now.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

}  // namespace

TEST(Install, PutsTheProgramItsLibrariesDataAndDesktopEntryInPlace) {
  const fs::path& root = installed();
  EXPECT_EQ(access((root / "bin/miravolt").c_str(), X_OK), 0);
  for (const char* lib : {"libmvcore.so", "libmvgui.so"})
    if (fs::exists(buildFolder() / lib)) EXPECT_TRUE(fs::exists(root / "lib/miravolt" / lib)) << lib;
  for (const char* f : kDataFiles) EXPECT_TRUE(fs::exists(root / "share/miravolt/settings" / f)) << f;
  const std::string desktop = mvtest::readFile(root / "share/applications/miravolt.desktop");
  EXPECT_NE(desktop.find("Exec=miravolt"), std::string::npos);
  EXPECT_NE(desktop.find("Icon=miravolt"), std::string::npos);
  EXPECT_TRUE(fs::exists(root / "share/icons/hicolor/scalable/apps/miravolt.svg"));
  EXPECT_TRUE(fs::exists(root / "lib/udev/rules.d/60-miravolt.rules"));
}

// The installed program, started by itself (no prepared data, no settings
// beyond the device and the remote port), powers on the virtual device and
// runs the spectrum analyser from its command line with no question asked:
// the correction curves it looks for come with the installation.
TEST(Install, TheInstalledProgramReachesTheFirstTraceWithoutAQuestion) {
  const fs::path program = installed() / "bin/miravolt";
  ASSERT_TRUE(fs::exists(program));
  const fs::path home = mvtest::freshDir("home");
  const int port = freePort();
  ASSERT_GT(port, 0);
  char reg[160];
  std::snprintf(reg, sizeof reg,
                "[settings]\nsdrdevModel=dword:00000014\nCMDSrvActive=dword:00000001\nCMDSrvPort=dword:%08x\n", port);
  mvtest::writeFile(home / "config/kordex/miravolt.reg", reg);

  std::vector<std::string> env = {"HOME=" + home.string(),
                                  "XDG_CONFIG_HOME=" + (home / "config").string(),
                                  "XDG_DATA_HOME=" + (home / "data").string(),
                                  "XDG_DOCUMENTS_DIR=" + (home / "Documents").string(),
                                  "XDG_RUNTIME_DIR=" + home.string(),
                                  "QT_QPA_PLATFORM=offscreen",
                                  // Every box is answered at once and printed on stderr.
                                  "MIRAVOLT_SCRIPTED_ANSWERS="};
  for (const char* k : {"TSAN_OPTIONS", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* v = std::getenv(k)) env.push_back(std::string(k) + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string prog = program.string(), on = "-POWERON", sa = "-SSA";
  char* argv[] = {prog.data(), on.data(), sa.data(), nullptr};
  const fs::path err = home / "stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{pid};

  std::unique_ptr<mvtest::RemoteClient> client;
  ASSERT_TRUE(mvtest::until([&] { return client && client->connected(); },
                            [&] {
                              client = std::make_unique<mvtest::RemoteClient>(port);
                              if (!client->connected()) ::usleep(20'000);
                            }))
      << mvtest::readFile(err);
  // Traces pushed: the analyser that -SSA started is sweeping.
  EXPECT_TRUE(mvtest::exchange(*client, "53 t", [] {}).empty());
  ASSERT_TRUE(mvtest::until(
      [&] {
        for (const std::string& p : client->payloads)
          if (mvtest::splitPayload(p).code == 1) return true;
        return false;
      },
      [&] { client->pump(); }))
      << mvtest::readFile(err);
  // No box stands in the way of a client either: its start of the analyser
  // (already running) is not refused as busy.
  const auto answers = mvtest::exchange(*client, "5 s", [] {});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].value, "-4");

  EXPECT_EQ(mvtest::readFile(err).find("prompt ["), std::string::npos) << mvtest::readFile(err);
  const std::string log = mvtest::readFile(home / "data/kordexnet/miravolt/miravolt.log");
  EXPECT_EQ(log.find("Default device RX correction curve set"), std::string::npos);
  EXPECT_EQ(log.find("Default device TX correction curve set"), std::string::npos);
}

// The radios that cannot work without the installation's tables, each
// against the project's fake of its hardware or vendor library, with the
// installed settings folder as theirs.
class InstalledTables : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* docs = std::getenv("XDG_DOCUMENTS_DIR");
    savedDocs = docs ? docs : "";
    // The documents folder whose miravolt/settings is the installed one.
    setenv("XDG_DOCUMENTS_DIR", (installed() / "share").c_str(), 1);
  }
  void TearDown() override { setenv("XDG_DOCUMENTS_DIR", savedDocs.c_str(), 1); }

  DeviceContext context(int model) {
    DeviceContext c = mvtest::testContext(model, 29, logs.sink());
    c.usedAsRX = c.usedAsTX = true;
    return c;
  }
  // The standard table was loaded from the installation.
  void expectLoaded(const std::string& file) {
    const std::string path = (installed() / "share/miravolt/settings" / file).string();
    EXPECT_TRUE(logs.has({"Loading standard RX gain table ", path, 1})) << file;
  }

  std::string savedDocs;
  mvtest::DeviceLogCapture logs;
};

TEST_F(InstalledTables, HackrfConnectsAndSetsEveryGain) {
  auto bus = std::make_shared<mvtest::FakeUsbBus>();
  bus->devices.push_back(std::make_shared<mvtest::FakeHackrf>(mvtest::FakeHackrf::Board{}));
  ASSERT_EQ(qhrfUseBackend(bus), 0);
  ASSERT_EQ(_qhrfInit(), 0);
  {
    HACKRFdevice dev(context(6));
    ASSERT_EQ(dev.connect(), 0);
    expectLoaded("hackrf_RX_SGT.xml");
    EXPECT_TRUE(logs.has({"Loading standard TX gain table ",
                          (installed() / "share/miravolt/settings/hackrf_TX_SGT.xml").string(), 1}));
    ASSERT_EQ(dev.setfLORX(433'920'000), 0);
    for (double g = 0; g <= 68; g += 2) EXPECT_EQ(dev.setRXGain(g), 0) << g;
    for (double a = -61; a <= 0; a += 1) EXPECT_EQ(dev.setTXAtt(a), 0) << a;
    dev.disconnessione();
  }
  EXPECT_EQ(_qhrfExit(), 0);
  qhrfUseBackend(nullptr);
}

TEST_F(InstalledTables, AirspyConnectsAndSetsEveryGain) {
  static dynlib lib;
  ASSERT_TRUE(lib.open({"libairspy.so.0"}));
  auto state = lib.function<FakeAirspy* (*)()>("fake_airspy_state");
  ASSERT_NE(state, nullptr) << "the installed libairspy was loaded instead of the fake";
  for (int model : {32, 33}) {
    SCOPED_TRACE(model);
    state()->reset();
    if (model == 32) state()->rates = {6'000'000, 3'000'000};
    logs.clear();
    airspydevice dev(context(model));
    ASSERT_EQ(dev.connect(), 0);
    expectLoaded("AirspyR860_RX_SGT.xml");
    for (double g = 0; g <= 21; g += 1) EXPECT_EQ(dev.setRXGain(g), 0) << g;
    dev.disconnessione();
  }
}

TEST_F(InstalledTables, SdrplayModelsConnectWithTheirOwnTables) {
  const struct {
    int model;
    uint8_t hwVer;
    const char* file;
  } cases[] = {{8, 1, "RSP1_RX_SGT.xml"}, {9, 255, "RSP1A_RX_SGT.xml"}, {24, 1, "MSi.SDR_RX_SGT.xml"},
               {48, 6, "RSP1B_RX_SGT.xml"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    fakesdrplay::reset();
    fakesdrplay::addUnit("S1", c.hwVer);
    logs.clear();
    sdrplaydevice dev(context(c.model));
    ASSERT_EQ(dev.connect(), 0);
    expectLoaded(c.file);
    // The gain the engine starts with, in a band at each end of the range.
    for (int64_t f : {int64_t(1'000'000), int64_t(1'500'000'000)}) {
      ASSERT_EQ(dev.setfLORX(f), 0);
      EXPECT_EQ(dev.setRXGain(0), 0) << f;
    }
    dev.disconnessione();
  }
}
