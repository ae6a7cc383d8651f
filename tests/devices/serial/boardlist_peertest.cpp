#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <thread>

#include "devices/listserialcom.h"
#include "devices/serial/boardlink.h"
#include "peers/boardsim.h"
#include "peers/fakesysfs.h"
#include "platform/serialport.h"
#include "support/testenv.h"

extern char** environ;

namespace {

struct Line {
  std::string text, detail;
};

// A log-detector style listing over the ports of the port table (the fake
// sysfs has no USB ports).
struct Listing {
  mvtest::FakeSysfs sys{false};
  listserialCOM lister{sys.root.string()};
  std::vector<Line> lines;
  BoardLink link{"AD8318", [this](const std::string& t, const std::string& d, int) { lines.push_back({t, d}); },
                 makeSerialPort()};
  std::vector<std::string> entries;

  Listing() { link.settings.waitRespOKConnectionTimeout = 300; }
  ~Listing() { portTable().clear(); }

  // The log detector's class step: a board that answers the type request.
  struct LogDetectorClass : BoardLink::ClassListing {
    BoardLink& link;
    explicit LogDetectorClass(BoardLink& l) : link(l) {}
    std::string classEntry(int com, uint8_t version) override {
      return link.getDeviceType(link.settings.timeoutCharSer) != 0 ? BoardLink::listEntry(com, version)
                                                                    : std::string();
    }
  };

  int run() {
    LogDetectorClass boardClass{link};
    return link.listBoards([this](std::vector<std::string>& n) { return lister.listCOMPorts(n); }, boardClass,
                           entries);
  }
  bool logged(const std::string& text, int com) const {
    for (const auto& l : lines)
      if (l.text == text && l.detail == std::to_string(com)) return true;
    return false;
  }
};

// Another program holding a device open: a child that keeps it as its input.
struct Holder {
  pid_t pid = -1;
  explicit Holder(const std::string& path) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, path.c_str(), O_RDWR | O_NOCTTY, 0);
    // Only that device: the test's other terminals stay this process's own.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    char sleepArg[] = "sleep", seconds[] = "300";
    char* argv[] = {sleepArg, seconds, nullptr};
    EXPECT_EQ(posix_spawnp(&pid, "sleep", &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Holder() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

bool waitUntil(const std::function<bool()>& what, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!what()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

TEST(BoardListing, OneEntryFromABoardASilentPeerAndABrokenLink) {
  Listing l;
  mvtest::BoardSim theBoard;
  theBoard.state().answersProbe = false;  // announces itself with the ready byte
  mvtest::InstrumentPeer silent([](const std::string& pending, auto&) { return pending.size(); });
  auto notATerminal = mvtest::freshDir("broken") / "ttyUSB9";
  mvtest::writeFile(notATerminal, "");
  portTable().set(3, theBoard.slavePath());
  portTable().set(4, silent.slavePath());
  portTable().set(5, notATerminal.string());

  EXPECT_EQ(l.run(), 1);
  EXPECT_EQ(l.entries, (std::vector<std::string>{"COM3 version:55"}));
  EXPECT_TRUE(l.logged("AD8318 listDevices Probe dev", 3));
  EXPECT_TRUE(l.logged("AD8318 listDevices Closed", 3));
  // The silent peer was opened and closed without a probe line.
  EXPECT_TRUE(l.logged("AD8318 listDevices Open", 4));
  EXPECT_FALSE(l.logged("AD8318 listDevices Probe dev", 4));
  EXPECT_FALSE(l.logged("AD8318 listDevices Closed", 4));
  EXPECT_TRUE(l.logged("AD8318 listDevices Fail to open", 5));
  EXPECT_FALSE(l.link.isOpen());
  // The board heard the probe, the version and the type request, in that order.
  std::string codes;
  for (const auto& c : theBoard.commands()) codes += static_cast<char>(c.code);
  EXPECT_EQ(codes, "\xA3\x92\x94");
}

TEST(BoardListing, PortsInUseAreNeverProbed) {
  Listing l;
  mvtest::BoardSim ours, anothers, spare;
  portTable().set(3, ours.slavePath());
  portTable().set(4, anothers.slavePath());
  portTable().set(6, spare.slavePath());
  // COM3 is a port this program holds; COM4 one another program holds.
  auto held = makeSerialPort();
  held->setPath(ours.slavePath());
  ASSERT_EQ(held->open(), 0);
  Holder other(anothers.slavePath());
  ASSERT_TRUE(waitUntil([&] { return serialPathHeldElsewhere(anothers.slavePath()); }, 10000));

  EXPECT_EQ(l.run(), 1);
  EXPECT_EQ(l.entries, (std::vector<std::string>{"COM6 version:55"}));
  EXPECT_TRUE(l.logged("AD8318 listDevices Port in use", 3));
  EXPECT_TRUE(l.logged("AD8318 listDevices Port in use", 4));
  EXPECT_TRUE(ours.peer().received().empty());
  EXPECT_TRUE(anothers.peer().received().empty());
  // Once the port is free again it is probed like any other.
  held->close();
  EXPECT_EQ(l.run(), 2);
}
