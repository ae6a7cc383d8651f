#include <gtest/gtest.h>

#include <memory>

#include "devices/boxdiscovery.h"
#include "peers/fakeserialport.h"
#include "peers/fakesysfs.h"
#include "peers/logcapture.h"
#include "peers/ptypeer.h"
#include "support/fakeclock.h"

using mvtest::PtyPeer;

namespace {

// A simulated controller box on a pseudo-terminal: it greets with the given
// bytes as soon as it is powered (they wait in the terminal until opened).
// The discovery's steps take microseconds of real time, so the greeting must
// be in the terminal before it starts.
std::unique_ptr<PtyPeer> box(int com, const std::string& greeting) {
  auto p = std::make_unique<PtyPeer>();
  if (!greeting.empty()) {
    p->send(greeting);
    EXPECT_TRUE(p->waitDelivered(greeting.size(), 5000));
  }
  portTable().set(com, p->slavePath());
  return p;
}

struct Probe {
  mvtest::FakeClock clock;
  mvtest::FakeSysfs sys{false};  // no USB ports: only the port table's entries
  listserialCOM lister{sys.root.string()};
  TermiosPort port;
  BoxDiscovery d;
  std::vector<int> states;

  ~Probe() { portTable().clear(); }

  // Steps the discovery from state 3 every 15 ms until it is done.
  int discover(int configured, int timeoutMs = 3000) {
    int state = d.start(configured, lister) ? BoxDiscovery::probeState : BoxDiscovery::doneState;
    for (int i = 0; i < 2000 && state != BoxDiscovery::doneState; ++i) {
      states.push_back(state);
      state = state == BoxDiscovery::probeState ? d.probe(port, 57600, timeoutMs) : d.reply(port, false);
      clock.advanceMs(15);
    }
    return state;
  }
};

}  // namespace

TEST(BoxDiscovery, ConfiguredPortFirstThenTheOthersOnce) {
  Probe r;
  mvtest::LogCapture log;
  auto silentAfterOneAck = box(5, "\xFF");
  auto wrongByte = box(3, "A\xFF\xFF");
  ASSERT_EQ(r.discover(5), BoxDiscovery::doneState);
  EXPECT_EQ(r.d.comProbeList, (std::vector<std::string>{"5", "3"}));
  EXPECT_EQ(r.d.foundCom, 0);
  EXPECT_EQ(r.d.boxCharTimeUs, 173);
  EXPECT_FALSE(r.port.isOpen());
  auto lines = log.lines();
  std::vector<std::string> expected{"Discovering the RURUZIZOVIR COM port, please wait...", "Query COM port 5",
                                    "Query COM port 3", "RURUZIZOVIR not found(2)"};
  EXPECT_EQ(lines, expected);
  // Port 5 was given the whole reply time (3 s of 15 ms steps); port 3 was
  // dropped at its first byte.
  int replySteps = 0;
  for (int s : r.states) replySteps += s == BoxDiscovery::replyState;
  EXPECT_GE(replySteps, 3000 / 15);
  EXPECT_LE(replySteps, 3000 / 15 + 4);
}

TEST(BoxDiscovery, TwoAcksFindTheBox) {
  Probe r;
  mvtest::LogCapture log;
  auto nothing = box(5, "");
  auto theBox = box(3, "\xFF\xFF");
  ASSERT_EQ(r.discover(5, 100), BoxDiscovery::doneState);
  EXPECT_EQ(r.d.foundCom, 3);
  EXPECT_TRUE(log.has("RURUZIZOVIR found on COM port 3"));
  EXPECT_FALSE(r.port.isOpen());
}

TEST(BoxDiscovery, ThreeCandidatesTheBoxOnTheLast) {
  Probe r;
  mvtest::LogCapture log;
  auto silent = box(5, "");
  auto other = box(3, "\x20");
  auto theBox = box(7, "\xFF\xFF");
  ASSERT_EQ(r.discover(5, 100), BoxDiscovery::doneState);
  EXPECT_EQ(r.d.comProbeList, (std::vector<std::string>{"5", "3", "7"}));
  EXPECT_EQ(r.d.foundCom, 7);
  for (const char* line : {"Query COM port 5", "Query COM port 3", "Query COM port 7",
                           "RURUZIZOVIR found on COM port 7"})
    EXPECT_TRUE(log.has(line)) << line;
  EXPECT_FALSE(r.port.isOpen());
}

TEST(BoxDiscovery, StopsQuietlyAndSkipsPortsThatDoNotOpen) {
  {
    Probe r;
    mvtest::LogCapture log;
    portTable().set(4, "/nonexistent/tty");  // listed only when the device exists
    auto theBox = box(6, "\xFF\xFF");
    // A configured port that cannot be opened is skipped.
    ASSERT_EQ(r.discover(4), BoxDiscovery::doneState);
    EXPECT_EQ(r.d.comProbeList, (std::vector<std::string>{"4", "6"}));
    EXPECT_EQ(r.d.foundCom, 6);
  }
  {
    // A port another program holds is never probed.
    Probe r;
    auto theBox = box(6, "\xFF\xFF");
    TermiosPort holder;
    holder.setComNumber(6);
    ASSERT_EQ(holder.open(), serialOk);
    ASSERT_EQ(r.discover(6), BoxDiscovery::doneState);
    EXPECT_EQ(r.d.foundCom, 0);
  }
  {
    // A list entry that is not a number ends the discovery.
    Probe r;
    auto theBox = box(6, "\xFF\xFF");
    ASSERT_TRUE(r.d.start(6, r.lister));
    r.d.comProbeList.insert(r.d.comProbeList.begin(), "x");
    EXPECT_EQ(r.d.probe(r.port, 57600, 100), BoxDiscovery::doneState);
  }
  {
    // No ports at all: no probing.
    Probe r;
    EXPECT_FALSE(r.d.start(1, r.lister));
  }
}

TEST(BoxDiscovery, DtrRaisedAfterOpenAndVuriAnswer) {
  mvtest::FakeClock clock;
  mvtest::FakeSysfs sys(false);
  auto dir = mvtest::freshDir("box");
  mvtest::writeFile(dir / "tty", "");
  portTable().set(7, (dir / "tty").string());
  listserialCOM lister(sys.root.string());
  mvtest::FakeSerialPort port;
  BoxDiscovery d;
  int checks = 0;
  d.checkRBPICO = [&](SerialPort& p) {
    ++checks;
    EXPECT_TRUE(p.isOpen());
    EXPECT_TRUE(p.dtr());
    return 0;
  };
  ASSERT_TRUE(d.start(7, lister));
  EXPECT_EQ(d.probe(port, 115200, 100), BoxDiscovery::probeState);
  EXPECT_EQ(checks, 0);
  // Not yet a millisecond: DTR stays low and nothing is asked.
  clock.advanceNs(500'000);
  EXPECT_EQ(d.probe(port, 115200, 100), BoxDiscovery::probeState);
  EXPECT_EQ(checks, 0);
  clock.advanceMs(15);
  EXPECT_EQ(d.probe(port, 115200, 100), BoxDiscovery::doneState);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(d.foundCom, 7);
  auto ev = port.state()->events;
  std::vector<std::string> expected{"open", "DTR0", "RTS1", "DTR1", "RTS1", "close"};
  EXPECT_EQ(ev, expected);
  EXPECT_EQ(port.state()->lastBaud, 115200);
  portTable().clear();
}
