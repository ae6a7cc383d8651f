// Remote control of the window's instrument on the virtual device: built
// from the window's own core objects, its server follows the settings, and a
// loopback client powers on, runs and tunes the SA, streams the sweeps and
// the marker values, and names a marker log.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "app/mainwindow.h"
#include "engine/settingschanges.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "markers/markerlog.h"
#include "markers/markers.h"
#include "peers/remoteclient.h"
#include "gui/widgets/speedbutton.h"
#include "app/remote/mainwindow_remote.h"
#include "remote/remotecontrol.h"
#include "remote/tcmdsrv.h"
#include "gui/windowtest_ui.h"

using mvtest::ServerPayload;
using mvtest::splitPayload;

namespace {

class RemoteWindow : public mvtest::WindowTest {
 protected:
  // A port nobody listens on right now.
  static int freePort() {
    tcmdsrv probe(0);
    EXPECT_EQ(probe.start(), 0);
    return probe.port();
  }
  static cfg store() { return cfg(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt"); }

  // A window on the virtual device whose server listens on address, and a
  // client connected to it.
  void open(const char* address = "127.0.0.1", const char* allow = "") {
    configureVirtualDevice();
    cfg s = store();
    s.writeBool("settings", "rSAProcThread", false);
    s.writeInteger("settings", "minUpdateTimeSAScope", 0);  // every sweep refreshes the scope
    port = freePort();
    s.writeBool("settings", "CMDSrvActive", true);
    s.writeInteger("settings", "CMDSrvPort", port);
    s.writeString("settings", "CMDSrvAddress", address);
    s.writeString("settings", "CMDSrvAllow", allow);
    w = std::make_unique<TfMIRAVOLT>();
    remote = remoteControlOf(*w);
    ASSERT_NE(remote, nullptr);
    c = std::make_unique<mvtest::RemoteClient>(port, address);
    ASSERT_TRUE(c->connected());
  }
  // Runs the window's timers and the client until done().
  bool wait(const std::function<bool()>& done) {
    return mvtest::until(done, [&] {
      QCoreApplication::processEvents();
      if (c) c->pump();
    });
  }
  std::vector<ServerPayload> exchange(const std::string& payload) {
    return mvtest::exchange(*c, payload, [] { QCoreApplication::processEvents(); });
  }
  // The value of a command that answers once.
  std::string answer(const std::string& payload) {
    const auto a = exchange(payload);
    if (a.size() != 1) return "answers: " + std::to_string(a.size());
    EXPECT_EQ(a[0].code, 0);
    EXPECT_EQ(a[0].type, 2);
    return a[0].value;
  }
  void powerOn() {
    EXPECT_TRUE(exchange("6 p").empty());  // no answer: the connection machine goes on
    runMachineToIdle(*w, clock);
    ASSERT_TRUE(remote->devicesPresent());
  }
  void sweeps(int n) {
    const int target = w->saStep->guards.sweepCount + n;
    ASSERT_TRUE(mvtest::until([&] { return w->saStep->guards.sweepCount >= target; }, [&] {
      // The step runs on its timer, or on the worker in fast cycling.
      w->saStep->TimerSATimer();
      w->saStep->VrSAThreadExecute();
      clock.advanceMs(2);
    }));
  }

  std::unique_ptr<TfMIRAVOLT> w;
  RemoteControl* remote = nullptr;
  std::unique_ptr<mvtest::RemoteClient> c;
  int port = 0;
};

// Qt's "emit" keyword would swallow the event's own method name.
#pragma push_macro("emit")
#undef emit
void announce(TfMIRAVOLT& w, const SettingsDiff& d) { w.power.settingsApplied.emit(SettingsApplied{w.settings, d}); }
#pragma pop_macro("emit")

struct Diff : SettingsDiff {
  std::vector<std::string> keys;
  bool changed(const char* key) const override { return std::find(keys.begin(), keys.end(), key) != keys.end(); }
};

}  // namespace

TEST_F(RemoteWindow, WithoutDevicesTheCommandsAnswerNotReady) {
  open();
  for (const char* cmd : {"5 a", "9 a", "8 a", "14 a 433920", "17 a 2", "18 a 30", "14 a", "43 a", "45 a"})
    EXPECT_EQ(answer(cmd), "1") << cmd;
  for (const char* cmd : {"0 a", "7 a", "53 a", "66 a", "-5 a"}) EXPECT_TRUE(exchange(cmd).empty()) << cmd;
}

TEST_F(RemoteWindow, AClientRunsTheAnalyserAndStreamsItsSweeps) {
  open("127.0.0.2");  // another loopback address, named by the setting
  powerOn();
  EXPECT_TRUE(w->SBPower->down());
  EXPECT_EQ(answer("6 again"), "1");  // already powered

  EXPECT_EQ(answer("5 s"), "0");
  EXPECT_TRUE(w->modes->isSARunning());
  EXPECT_EQ(answer("5 s"), "2");

  const sdrdevice& rx = *w->power.devices.rxDevice;
  EXPECT_EQ(answer("14 f 433920.7"), "0");
  EXPECT_EQ(rx.fSA, 433'920'000);
  EXPECT_EQ(answer("14 f 433921,9"), "0");  // either decimal sign
  EXPECT_EQ(rx.fSA, 433'921'000);
  EXPECT_EQ(answer("14 f 0"), "-1");
  EXPECT_TRUE(exchange("14 f abc").empty());  // no number: no answer

  EXPECT_EQ(answer("17 w 2"), "0");
  EXPECT_NEAR(double(rx.SpanSA), 2e6, 2e6 / 4);
  EXPECT_TRUE(exchange("17 w 2.5").empty());

  EXPECT_EQ(answer("18 g 30,5"), "0");
  EXPECT_DOUBLE_EQ(rx.RXGainSA, std::clamp(30.5, rx.RXGainMin, rx.RXGainMax));

  // The trace push: frequency range and trace of every shown sweep, in order.
  EXPECT_TRUE(exchange("53 t").empty());
  c->payloads.clear();
  sweeps(3);
  ASSERT_TRUE(wait([&] { return c->payloads.size() >= 8; }));
  const auto& pts = w->modes->saPoints;
  const int n = w->modes->saPointCount;
  ASSERT_GT(n, 10);
  // The window's own timers may have swept meanwhile: groups start at a code 4.
  size_t start = 0;
  while (start < c->payloads.size() && splitPayload(c->payloads[start]).code != 4) ++start;
  ASSERT_LT(start, 3u);
  for (size_t i = start; i + 2 < c->payloads.size(); i += 3) {
    const ServerPayload first = splitPayload(c->payloads[i]), last = splitPayload(c->payloads[i + 1]),
                        trace = splitPayload(c->payloads[i + 2]);
    EXPECT_EQ(first.code, 4);
    EXPECT_EQ(first.type, 3);
    EXPECT_EQ(first.value, std::to_string(pts.front().frequency));
    EXPECT_EQ(last.code, 5);
    EXPECT_EQ(last.value, std::to_string(pts[size_t(n - 1)].frequency));
    EXPECT_EQ(trace.code, 1);
    EXPECT_EQ(trace.type, 6);
    EXPECT_EQ(trace.value.size(), 2u * size_t(n));
  }
  // The last trace holds the live levels, × 100, most significant byte first.
  const std::string& words = c->payloads.back();
  const int k = n / 3;
  const auto word = int16_t((uint8_t(words[15 + 2 * k]) << 8) | uint8_t(words[16 + 2 * k]));
  EXPECT_EQ(word, remoteframe::levelWord(pts[size_t(k)].level));

  // The marker push: eight values per marker of the SA trace.
  EXPECT_TRUE(exchange("54 t").empty());
  w->markers->addSAMarker(0, 0, rx.fSA);
  EXPECT_TRUE(exchange("62 m").empty());
  c->payloads.clear();
  sweeps(2);
  ASSERT_TRUE(wait([&] { return !c->payloads.empty(); }));
  for (const std::string& p : c->payloads) {
    const ServerPayload m = splitPayload(p);
    EXPECT_EQ(m.code, 6);
    EXPECT_EQ(m.type, 5);
    ASSERT_EQ(m.value.size(), 80u);
    EXPECT_EQ(std::stoll(m.value.substr(10, 10)), rx.fSA);  // the requested frequency
  }
  EXPECT_TRUE(exchange("63 m").empty());

  EXPECT_EQ(answer("9 x"), "0");
  EXPECT_FALSE(w->modes->isSARunning());
  EXPECT_EQ(answer("9 x"), "2");

  EXPECT_TRUE(exchange("8 off").empty());
  EXPECT_FALSE(remote->devicesPresent());
  EXPECT_EQ(answer("8 off"), "1");
}

TEST_F(RemoteWindow, AGoneClientSwitchesBothPushesOff) {
  open();
  powerOn();
  EXPECT_EQ(answer("5 s"), "0");
  exchange("53 t");
  exchange("62 m");
  EXPECT_TRUE(remote->tracePush && remote->markerPush);
  c->close();
  ASSERT_TRUE(wait([&] { return !remote->server() || !remote->server()->clientConnected(); }));
  sweeps(1);
  EXPECT_FALSE(remote->tracePush);
  EXPECT_FALSE(remote->markerPush);
}

TEST_F(RemoteWindow, TheMarkerLogTakesOnlyAPlainNameInTheDataFolder) {
  open();
  namespace fs = std::filesystem;
  const fs::path data = w->dataFolder;
  for (const std::string& bad : {"/tmp/x", "..\\x", "../x.csv", "a/b", "a b.csv"})
    EXPECT_EQ(answer("43 p \"" + bad + "\""), "1") << bad;
  EXPECT_EQ(w->markerLog->remoteSAPath, "");
  EXPECT_EQ(w->settings.io().PathNameLogSAMarkers, "");  // the saved setting is never the client's

  EXPECT_EQ(answer("43 p mk.csv"), "0");
  EXPECT_EQ(answer("45 l ON"), "0");  // only "on" switches it on
  EXPECT_FALSE(w->settings.io().ActiveLogSAMarkers);
  EXPECT_EQ(answer("45 l on"), "0");
  EXPECT_TRUE(w->settings.io().ActiveLogSAMarkers);

  powerOn();
  EXPECT_EQ(answer("5 s"), "0");
  w->markers->addSAMarker(0, 0, w->power.devices.rxDevice->fSA);
  RecordTable& t = *w->markers->tables.markerTableSA;  // the marker's own log switch
  ASSERT_TRUE(t.first() && t.edit());
  ASSERT_TRUE(t.setValue(safld::Log, true));
  ASSERT_TRUE(t.post());
  sweeps(2);
  clock.advanceMs(1100);  // the log writes once a second
  sweeps(2);
  ASSERT_TRUE(fs::exists(data / "mk.csv"));
  EXPECT_GT(fs::file_size(data / "mk.csv"), 0u);
  EXPECT_EQ(w->settings.io().PathNameLogSAMarkers, "");
}

TEST_F(RemoteWindow, TheServerFollowsTheSettingsAndTheWindow) {
  open();
  // The server may still be on its way (the window starts it from its
  // settings), so it is asked for only once it is there.
  ASSERT_TRUE(wait([&] { return remote->server() && remote->server()->clientConnected(); }));
  tcmdsrv* const first = remote->server();
  std::vector<std::pair<std::string, int>> log;
  remote->log = [&](const std::string&, const std::string& text, int level) { log.emplace_back(text, level); };

  // Unrelated settings leave the server and its client alone.
  Diff other;
  other.keys = {"FFTSizeSA"};
  announce(*w, other);
  EXPECT_EQ(remote->server(), first);

  // A port already taken: the start fails, is logged, and leaves no server;
  // the client of the old one is closed.
  tcmdsrv blocker(0);
  ASSERT_EQ(blocker.start(), 0);
  w->settings.io().CMDSrvPort = blocker.port();
  Diff portChanged;
  portChanged.keys = {"CMDSrvPort"};
  announce(*w, portChanged);
  EXPECT_EQ(remote->server(), nullptr);
  const std::pair<std::string, int> failed{"start failed on 127.0.0.1 port " + std::to_string(blocker.port()) + ": -3",
                                           0};
  EXPECT_NE(std::find(log.begin(), log.end(), failed), log.end());
  ASSERT_TRUE(wait([&] { return c->closedByServer(); }));

  // A free port again: a new server, reachable.
  w->settings.io().CMDSrvPort = port;
  announce(*w, portChanged);
  ASSERT_NE(remote->server(), nullptr);
  c = std::make_unique<mvtest::RemoteClient>(port);
  EXPECT_EQ(answer("43 x"), "1");

  // The window's end stops the server: the client is closed, the port free.
  w.reset();
  ASSERT_TRUE(mvtest::until([&] { return c->closedByServer(); }, [&] { c->pump(); }));
  tcmdsrv again(port);
  EXPECT_EQ(again.start(), 0);
}

TEST_F(RemoteWindow, SwitchedOffInTheSettingsTheServerGoes) {
  open();
  w->settings.io().CMDSrvActive = false;
  Diff active;
  active.keys = {"CMDSrvActive"};
  announce(*w, active);
  EXPECT_EQ(remote->server(), nullptr);
  ASSERT_TRUE(wait([&] { return c->closedByServer(); }));
}

TEST_F(RemoteWindow, TheAllowListOfTheSettingsRefusesOtherPeers) {
  open("127.0.0.1", "192.0.2.1, 192.0.2.2");
  ASSERT_TRUE(wait([&] { return c->closedByServer(); }));
  EXPECT_FALSE(remote->server()->clientConnected());
}
