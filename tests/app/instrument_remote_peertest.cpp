// Remote control needs no window: the composition root builds the server, and
// a loopback client runs the headless instrument on the virtual device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/instrument.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/settingskeys.h"
#include "markers/markertables.h"
#include "peers/remoteclient.h"
#include "remote/remoteframe.h"
#include "support/fakeclock.h"

using mvtest::ServerPayload;
using mvtest::splitPayload;

namespace {

struct Headless {
  mvtest::FakeClock clock;
  std::filesystem::path dataFolder;
  MainSettings s;
  std::unique_ptr<Instrument> inst;
  std::unique_ptr<mvtest::RemoteClient> client;

  Headless() {
    dataFolder = std::filesystem::path(::testing::TempDir()) / "headless_remote";
    std::filesystem::remove_all(dataFolder);
    std::filesystem::create_directories(dataFolder);
    for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
    s.frame().sdrdevModel = 20;  // the virtual device
    s.sa().rSAProcThread = false;
    s.sa().minUpdateTimeSAScope = 0;  // every sweep refreshes the scope
    s.io().ComNumber = 0;
    s.io().CMDSrvActive = true;
    s.io().CMDSrvPort = 0;  // a free port of the system's choice
    inst = std::make_unique<Instrument>(s, dataFolder.string() + "/");
  }
  bool wait(const std::function<bool()>& done) {
    return mvtest::until(done, [&] {
      inst->tick();
      clock.advanceMs(1);
      if (client) client->pump();
    });
  }
  std::vector<ServerPayload> exchange(const std::string& payload) {
    return mvtest::exchange(*client, payload, [&] {
      inst->tick();
      clock.advanceMs(1);
    });
  }
  std::string answer(const std::string& payload) {
    const auto a = exchange(payload);
    return a.size() == 1 ? a[0].value : "answers: " + std::to_string(a.size());
  }
  void sweeps(int n) {
    const int target = inst->saStep.guards.sweepCount + n;
    ASSERT_TRUE(wait([&] { return inst->saStep.guards.sweepCount >= target; }));
  }
};

}  // namespace

TEST(HeadlessRemote, AClientRunsTheInstrumentWithoutAWindow) {
  Headless h;
  ASSERT_NE(h.inst->remote.server(), nullptr);
  EXPECT_EQ(h.inst->remote.server()->listenAddress(), "127.0.0.1");
  h.client = std::make_unique<mvtest::RemoteClient>(h.inst->remote.server()->port());
  ASSERT_TRUE(h.client->connected());

  EXPECT_TRUE(h.exchange("6 p").empty());
  ASSERT_TRUE(h.wait([&] { return h.inst->powered() && h.inst->connectionIdle(); }));
  ASSERT_TRUE(h.inst->remote.devicesPresent());
  EXPECT_EQ(h.answer("5 s"), "0");
  EXPECT_EQ(h.answer("14 f 433920.7"), "0");
  EXPECT_EQ(h.inst->power.devices.rxDevice->fSA, 433'920'000);

  // A marker logged into a file the client names inside the data folder.
  EXPECT_EQ(h.answer("43 p /tmp/x"), "1");
  EXPECT_EQ(h.inst->markerLog.remoteSAPath, "");
  EXPECT_EQ(h.answer("43 p mk.csv"), "0");
  EXPECT_EQ(h.answer("45 l on"), "0");
  h.inst->markers.addSAMarker(0, 0, 433'920'000);
  RecordTable& t = *h.inst->markers.tables.markerTableSA;
  ASSERT_TRUE(t.first() && t.edit());
  ASSERT_TRUE(t.setValue(safld::Log, true));
  ASSERT_TRUE(t.post());

  // Marker values, then frequency range and trace, for each shown sweep.
  EXPECT_TRUE(h.exchange("62 m").empty());
  EXPECT_TRUE(h.exchange("53 t").empty());
  h.client->payloads.clear();
  h.sweeps(2);
  h.clock.advanceMs(1100);  // the log writes once a second
  h.sweeps(1);
  ASSERT_TRUE(h.wait([&] { return h.client->payloads.size() >= 8; }));
  std::vector<int> codes;
  for (const std::string& p : h.client->payloads) codes.push_back(splitPayload(p).code);
  size_t start = 0;
  while (start < codes.size() && codes[start] != 6) ++start;
  ASSERT_LE(start + 4, codes.size());
  EXPECT_EQ(std::vector<int>(codes.begin() + long(start), codes.begin() + long(start) + 4),
            (std::vector<int>{6, 4, 5, 1}));
  EXPECT_TRUE(std::filesystem::exists(h.dataFolder / "mk.csv"));

  // The client goes: the next sweep's pushes fail and both are switched off.
  h.client->close();
  ASSERT_TRUE(h.wait([&] { return !h.inst->remote.server()->clientConnected(); }));
  h.sweeps(1);
  EXPECT_FALSE(h.inst->remote.tracePush);
  EXPECT_FALSE(h.inst->remote.markerPush);
}

// A client that writes frames as fast as the socket takes them: each poll
// reads once, so the loop's other work goes on and the sweeps continue.
TEST(HeadlessRemote, AFloodingClientDoesNotStopTheSweeps) {
  Headless h;
  h.client = std::make_unique<mvtest::RemoteClient>(h.inst->remote.server()->port());
  ASSERT_TRUE(h.client->connected());
  EXPECT_TRUE(h.exchange("6 p").empty());
  ASSERT_TRUE(h.wait([&] { return h.inst->powered() && h.inst->connectionIdle(); }));
  ASSERT_EQ(h.answer("5 s"), "0");
  h.sweeps(1);

  // Keep-alives with a command that does nothing among them.
  std::string chunk;
  for (int i = 0; i < 2000; ++i) chunk += remoteframe::frame(i % 10 ? "9999 k" : "0 f");
  std::atomic<bool> stop{false}, flooding{true};
  std::atomic<size_t> sent{0};
  std::thread flooder([&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!stop && std::chrono::steady_clock::now() < limit) {
      h.client->sendRaw(chunk);
      sent += chunk.size();
    }
    flooding = false;
  });
  const int before = h.inst->saStep.guards.sweepCount;
  auto longest = std::chrono::steady_clock::duration::zero();
  int sweepsDuringFlood = 0;
  while (flooding) {
    const auto t0 = std::chrono::steady_clock::now();
    h.inst->remote.poll();
    longest = std::max(longest, std::chrono::steady_clock::now() - t0);
    h.inst->tick();
    h.clock.advanceMs(1);
    if (flooding) sweepsDuringFlood = h.inst->saStep.guards.sweepCount - before;
    if (sweepsDuringFlood >= 5 && sent > (8u << 20)) stop = true;
  }
  flooder.join();
  EXPECT_GE(sweepsDuringFlood, 5);
  EXPECT_GT(sent.load(), 8u << 20);
  EXPECT_LT(longest, std::chrono::milliseconds(50));
  EXPECT_TRUE(h.inst->remote.server()->clientConnected());
}
