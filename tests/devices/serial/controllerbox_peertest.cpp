#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "settings/settingskeys.h"
#include "devices/serial/boardprotocol.h"
#include "devices/serial/controllerbox.h"
#include "peers/boardsim.h"
#include "peers/fakedevice.h"
#include "peers/fakeserialport.h"
#include "platform/serialport.h"
#include "support/fakeclock.h"

using mvtest::BoardSim;
using Bytes = std::vector<int>;

namespace {

constexpr int kBoxCom = 9;

// Every settings key at its program default.
void allDefaults(MainSettings& s) {
  for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
}

// The controller box simulated on a pseudo-terminal at COM9, reached through
// the window's port slot as power control holds it.
struct BoxRig {
  BoardSim sim;
  MainSettings s;
  std::unique_ptr<SerialPort> port = makeSerialPort();
  ControllerBox box{s, port};

  explicit BoxRig(int firmware = 50) {
    portTable().set(kBoxCom, sim.slavePath());
    std::lock_guard<std::mutex> l(sim.mutex());
    sim.state().firmware = firmware;
    allDefaults(s);
    s.io().ComNumber = kBoxCom;
    s.io().TriggerINDevice = 1;  // a box function: the handshake is made
    s.io().waitRespOKConnectionTimeout = 400;
    s.io().waitRespOKTimeout = 600;  // the pseudo-terminal's round trip, not the box's 32 ms
  }
  ~BoxRig() { portTable().clear(); }

  // What the simulated box took after the handshake, as bytes per command.
  std::vector<Bytes> commandsAfter(size_t skip) const {
    std::vector<Bytes> out;
    const auto all = sim.commands();
    for (size_t i = skip; i < all.size(); ++i) {
      Bytes b{all[i].code};
      if (all[i].suffix) b.push_back(board::kSuffix);
      for (char c : all[i].params) b.push_back(static_cast<uint8_t>(c));
      out.push_back(b);
    }
    return out;
  }
  // Waits until the box has taken n commands in all.
  bool waitCommands(size_t n) {
    for (int i = 0; i < 1000; ++i) {
      if (sim.commands().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

}  // namespace

TEST(ControllerBox, HandshakeResults) {
  struct Case {
    const char* what;
    bool answersProbe;
    int probeDelayMs;
    int readyBytes;
    bool silent;
    std::string identification;
    int result;
    uint8_t firmware;
  } cases[] = {
      {"answers the probe", true, 0, 1, false, "KDX", 0, 50},
      // Past the probe's 50 ms, as on a loaded host: the answer still counts.
      {"answers the probe late", true, 200, 1, false, "KDX", 0, 50},
      {"two ready bytes", false, 0, 2, false, "KDX", 0, 50},
      {"one ready byte only", false, 0, 1, false, "KDX", -3, 0},
      {"silent", true, 0, 1, true, "KDX", -2, 0},
      {"wrong identification", true, 0, 1, false, "KDY", -4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxRig r;
    {
      std::lock_guard<std::mutex> l(r.sim.mutex());
      r.sim.state().answersProbe = c.answersProbe;
      r.sim.state().probeDelayMs = c.probeDelayMs;
      r.sim.state().readyBytes = c.readyBytes;
      r.sim.state().readyDelayMs = 100;  // after the probe's 50 ms
      r.sim.state().silent = c.silent;
      r.sim.state().identification = c.identification;
    }
    EXPECT_EQ(r.box.OpenComSer(), c.result);
    EXPECT_TRUE(r.box.isOpen());  // the lines keep working whatever the box said
    EXPECT_EQ(r.box.firmwareVersion(), c.firmware);
    EXPECT_EQ(r.port->baud(), 57600);
  }
}

TEST(ControllerBox, WithoutABoxFunctionThePortOpensAtTheSyncOutRateWithoutHandshake) {
  BoxRig r;
  r.s.io().TriggerINDevice = 2;  // a plain adapter's lines
  r.s.io().modeSyncOut = 0;
  EXPECT_EQ(r.box.OpenComSer(), 0);
  EXPECT_EQ(r.port->baud(), 9600);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(r.sim.commands().empty());
  double v = 0;
  EXPECT_EQ(r.box.readVELTAADC(0, v), -1);  // no box function
}

TEST(ControllerBox, CommandBytesByFirmware) {
  struct Case {
    const char* what;
    int firmware;
    std::function<void(ControllerBox&)> send;
    Bytes bytes;
  } cases[] = {
      {"arm 1000 on the line input, fw 49", 49, [](ControllerBox& b) { b.sendTriggerState(false, false, 1000); },
       {0x88, 0x00, 0x68, 0x07}},
      {"arm 1000 on the line input, fw 50", 50, [](ControllerBox& b) { b.sendTriggerState(false, false, 1000); },
       {0x88, 0xA4, 0x00, 0xE8, 0x03}},
      {"arm on the external input", 49, [](ControllerBox& b) { b.sendTriggerState(false, true, 5); },
       {0x88, 0x01, 0x05, 0x00}},
      {"disarm", 50, [](ControllerBox& b) { b.sendTriggerState(true, false, 1000); }, {0x86, 0xA4}},
      {"bridge to transmission", 49, [](ControllerBox& b) { b.setVNASW(true); }, {0x9B}},
      {"bridge to reflection", 50, [](ControllerBox& b) { b.setVNASW(false); }, {0x9A, 0xA4}},
      {"sweep-out 4095, fw 49", 49, [](ControllerBox& b) { b.sendSweepStep(4095, nullptr, 0); }, {0x81, 0x7F, 0x1F}},
      {"sweep-out 4095, fw 50", 50, [](ControllerBox& b) { b.sendSweepStep(4095, nullptr, 0); },
       {0x81, 0xA4, 0xFF, 0x0F}},
      // The pulse length goes low byte first whatever the firmware.
      {"RF switch 300 us", 49, [](ControllerBox& b) { b.pulseRFSwitch(300); }, {0xA5, 0x2C, 0x01}},
      {"noise source on", 50, [](ControllerBox& b) { EXPECT_EQ(b.setNoiseSource(true), 0); }, {0x9C, 0xA4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxRig r(c.firmware);
    ASSERT_EQ(r.box.OpenComSer(), 0);
    const size_t handshake = r.sim.commands().size();
    c.send(r.box);
    ASSERT_TRUE(r.waitCommands(handshake + 1));
    EXPECT_EQ(r.commandsAfter(handshake), std::vector<Bytes>{c.bytes});
  }
}

TEST(ControllerBox, VoltageInputs) {
  BoxRig r;
  {
    std::lock_guard<std::mutex> l(r.sim.mutex());
    r.sim.state().voltages[3] = 511;  // the box answers 0x87 0x03 0x7F
  }
  ASSERT_EQ(r.box.OpenComSer(), 0);
  double v = 0;
  EXPECT_EQ(r.box.readVELTAADC(3, v), 0);
  EXPECT_EQ(v, 511.0);
  {
    std::lock_guard<std::mutex> l(r.sim.mutex());
    r.sim.state().dataHeader = 0x55;
  }
  EXPECT_EQ(r.box.readVELTAADC(3, v), -4);
  {
    std::lock_guard<std::mutex> l(r.sim.mutex());
    r.sim.state().silent = true;
  }
  EXPECT_EQ(r.box.readVELTAADC(3, v), -3);
  r.box.CloseComSer();
  EXPECT_EQ(r.box.readVELTAADC(3, v), -1);
}

// The spectrum processor's worker arms the trigger from its own thread while
// the window thread reads voltages: every exchange keeps its bytes together,
// so the box sees only whole commands and every read gets its own answer.
TEST(ControllerBox, WorkerAndWindowExchangesDoNotInterleave) {
  BoxRig r;
  {
    std::lock_guard<std::mutex> l(r.sim.mutex());
    r.sim.state().voltages[1] = 700;
  }
  ASSERT_EQ(r.box.OpenComSer(), 0);
  const size_t handshake = r.sim.commands().size();
  constexpr int kArms = 60, kReads = 30;
  std::atomic<bool> go{false};
  std::thread worker([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kArms; ++i) r.box.sendTriggerState(i % 2 == 1, false, 1000);
  });
  go = true;
  int good = 0;
  for (int i = 0; i < kReads; ++i) {
    double v = 0;
    if (r.box.readVELTAADC(1, v) == 0 && v == 700.0) ++good;
  }
  worker.join();
  EXPECT_EQ(good, kReads);
  ASSERT_TRUE(r.waitCommands(handshake + kArms + kReads));
  int arms = 0, disarms = 0, reads = 0;
  for (const Bytes& b : r.commandsAfter(handshake)) {
    if (b == Bytes{0x88, 0xA4, 0x00, 0xE8, 0x03}) ++arms;
    else if (b == Bytes{0x86, 0xA4}) ++disarms;
    else if (b == Bytes{0x93, 0xA4, 0x01}) ++reads;
    else ADD_FAILURE() << "a broken command, first byte " << b[0];
  }
  EXPECT_EQ(arms, kArms / 2);
  EXPECT_EQ(disarms, kArms / 2);
  EXPECT_EQ(reads, kReads);
}

namespace {

// A board that lends its port to the sweep-out ramp.
class RampBoard : public mvtest::FakeDevice {
 public:
  RampBoard(SerialPort* port, uint8_t firmware) : FakeDevice(16), port_(port), firmware_(firmware) {}
  SerialPort* getComPort(uint8_t& firmwareVersion, int32_t& waitUs) override {
    firmwareVersion = firmware_;
    waitUs = 0;
    return port_;
  }

 private:
  SerialPort* port_;
  uint8_t firmware_;
};

}  // namespace

TEST(ControllerBox, SweepOutFallsBackToTheFirstBoardWithAPort) {
  MainSettings s;
  allDefaults(s);
  mvtest::FakeSerialPort ext;  // the external port, closed
  ControllerBox box(s, ext);
  mvtest::FakeSerialPort boardPort;
  boardPort.open();
  mvtest::FakeDevice plain(1);  // no port of its own
  RampBoard board(&boardPort, 55);
  sdrdevice* devices[3] = {nullptr, &plain, &board};
  EXPECT_EQ(box.sendSweepStep(300, devices, 3), 0);
  EXPECT_EQ(boardPort.state()->written, std::string("\x81\xA4\x2C\x01", 4));
  // The board's port closed: nothing is sent anywhere.
  boardPort.close();
  EXPECT_EQ(box.sendSweepStep(300, devices, 3), -1);
  // The external port open: it carries the ramp.
  ext.open();
  EXPECT_EQ(box.sendSweepStep(300, devices, 3), 0);
  EXPECT_EQ(ext.state()->written, std::string("\x81\x2C\x02", 3));
}
