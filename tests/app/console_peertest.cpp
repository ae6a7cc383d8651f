// The console's box commands against the controller box simulated on a
// pseudo-terminal, and the remote protocol kept away from raw register
// writes, on the headless instrument.
#include <gtest/gtest.h>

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
#include "settings/mainsettings_tsa.h"
#include "settings/settingskeys.h"
#include "peers/boardsim.h"
#include "peers/fakedevice.h"
#include "peers/remoteclient.h"
#include "platform/serialport.h"
#include "remote/console.h"
#include "support/fakeclock.h"

namespace {

constexpr int kCom = 9;

void allDefaults(MainSettings& s) {
  for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
}

struct BoxConsoleRig {
  mvtest::BoardSim sim;
  MainSettings s;
  std::unique_ptr<Instrument> inst;

  BoxConsoleRig() {
    portTable().set(kCom, sim.slavePath());
    {
      std::lock_guard<std::mutex> l(sim.mutex());
      sim.state().firmware = 50;
      sim.state().voltages[3] = 511;
    }
    allDefaults(s);
    s.frame().sdrdevModel = 20;
    s.sa().rSAProcThread = false;
    s.io().ComNumber = kCom;
    s.io().TriggerINDevice = 1;  // a box function: the handshake is made
    s.io().waitRespOKConnectionTimeout = 400;
    s.io().waitRespOKTimeout = 600;  // the pseudo-terminal's round trip, not the box's 32 ms
    inst = std::make_unique<Instrument>(s);
  }
  ~BoxConsoleRig() {
    inst.reset();
    portTable().clear();
  }
  std::string run(const std::string& line) { return inst->console.execConsoleCommand(line); }
  // The command bytes the box took since `skip`, one vector per command.
  std::vector<std::vector<int>> commandsAfter(size_t skip) const {
    std::vector<std::vector<int>> out;
    const auto all = sim.commands();
    for (size_t i = skip; i < all.size(); ++i) {
      std::vector<int> b{all[i].code};
      for (char c : all[i].params) b.push_back(static_cast<uint8_t>(c));
      out.push_back(b);
    }
    return out;
  }
  bool waitCommands(size_t n) {
    for (int i = 0; i < 1000; ++i) {
      if (sim.commands().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

// Counts register writes of every kind; the count outlives the device.
class WriteCountingDevice : public mvtest::FakeDevice {
 public:
  explicit WriteCountingDevice(std::shared_ptr<int> writes) : FakeDevice(20), writes_(std::move(writes)) {}
  bool isConnected() override { return true; }
  int device_reg_write(int32_t, uint32_t) override { return ++*writes_, 0; }
  int writeDemodReg(int32_t, int32_t, int32_t, int32_t) override { return ++*writes_, 0; }
  int modregb(int32_t, const std::string&, int32_t) override { return ++*writes_, 0; }
  int modreg(int32_t, int32_t, int32_t) override { return ++*writes_, 0; }

 private:
  std::shared_ptr<int> writes_;
};

}  // namespace

TEST(ConsoleBox, VoltageInputPulseAndBridgeOnTheBox) {
  BoxConsoleRig r;
  ASSERT_EQ(r.inst->power.box.OpenComSer(), 0);
  EXPECT_EQ(r.run("rAnCh 3"), "Analog input ch3=511.0");
  EXPECT_EQ(r.inst->console.lastLine(), "");  // a value is not OK: nothing to repeat

  size_t before = r.sim.commands().size();
  EXPECT_EQ(r.run("RFPulse 16384"), "Invalid argument");
  EXPECT_EQ(r.run("RFPulse 16383"), "OK");
  ASSERT_TRUE(r.waitCommands(before + 1));
  // Low byte first; nothing was sent for the refused length.
  EXPECT_EQ(r.commandsAfter(before), (std::vector<std::vector<int>>{{0xA5, 0xFF, 0x3F}}));

  before = r.sim.commands().size();
  EXPECT_EQ(r.run("RFSwitch T"), "OK");
  ASSERT_TRUE(r.waitCommands(before + 1));
  EXPECT_EQ(r.commandsAfter(before).at(0).at(0), 0x9B);

  r.s.tsa().NFNSInterface = 1;  // the box powers the source
  before = r.sim.commands().size();
  EXPECT_EQ(r.run("nsPwr 1"), "OK");
  EXPECT_EQ(r.commandsAfter(before).at(0).at(0), 0x9C);

  r.inst->power.box.CloseComSer();
  EXPECT_EQ(r.run("RFPulse 100"), "Error: -1");
  EXPECT_EQ(r.run("RFSwitch r"), "Error: -1");
  EXPECT_EQ(r.run("nsPwr 0"), "Error: -1");
  EXPECT_EQ(r.run("rAnCh 3"), "Error: -1");
}

// Register writes belong to the console alone: no id of the remote protocol,
// whatever words follow it, reaches a device's register write.
TEST(ConsoleRemote, NoRemoteCommandWritesARegister) {
  mvtest::FakeClock clock;
  MainSettings s;
  allDefaults(s);
  s.frame().sdrdevModel = 20;
  s.sa().rSAProcThread = false;
  s.io().ComNumber = 0;
  s.io().CMDSrvActive = true;
  s.io().CMDSrvPort = 0;
  const auto folder = std::filesystem::path(::testing::TempDir()) / "console_remote";
  std::filesystem::create_directories(folder);
  Instrument inst(s, folder.string() + "/");
  auto writes = std::make_shared<int>(0);
  auto dev = std::make_unique<WriteCountingDevice>(writes);
  inst.power.devices.rxDevice = inst.power.devices.txDevice = dev.get();
  inst.power.devices.sdrDevice1 = std::move(dev);
  ASSERT_NE(inst.remote.server(), nullptr);
  mvtest::RemoteClient client(inst.remote.server()->port());
  ASSERT_TRUE(client.connected());
  auto step = [&] {
    inst.tick();
    clock.advanceMs(1);
  };
  for (int id = 0; id <= 66; ++id) {
    if (id == 6 || id == 8) continue;  // power on and off change the devices themselves
    for (const char* words : {" w 0x0a 0x0b", " we 0 19 25 1", " modreg 6e d5 1", " 10 11 1"})
      mvtest::exchange(client, std::to_string(id) + words, step);
  }
  EXPECT_EQ(*writes, 0);
  // The console itself does write.
  EXPECT_EQ(inst.console.execConsoleCommand("w 0x0a 0x0b"), "OK");
  EXPECT_EQ(*writes, 1);
}
