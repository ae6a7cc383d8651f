/*
 * Sends ramp values through the platform's serial port to a controller box simulated on a
 * pseudo-terminal and compares the bytes that arrive. The rig maps a port number to the
 * simulator's terminal, opening the box makes the handshake, and only then is a ramp value sent.
 * The simulator records its commands, so the test counts those of the handshake and waits for the
 * next one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "devices/serial/boardprotocol.h"
#include "devices/serial/controllerbox.h"
#include "peers/boardsim.h"
#include "platform/serialport.h"
#include "genrig.h"

using namespace mvtest;
using Bytes = std::vector<int>;

namespace {

constexpr int kCom = 11;

// The generator's ramp to the controller box simulated on a pseudo-terminal.
struct BoxGenRig : GenRig {
  BoardSim sim;
  std::unique_ptr<SerialPort> port = makeSerialPort();
  ControllerBox box{s, port};

  explicit BoxGenRig(int firmware) {
    portTable().set(kCom, sim.slavePath());
    {
      // The simulator's state is shared under its mutex, and the firmware must be set before
      // OpenComSer() makes the handshake.
      std::lock_guard<std::mutex> l(sim.mutex());
      sim.state().firmware = firmware;
    }
    s.io().ComNumber = kCom;
    s.io().TriggerINDevice = 1;  // a box function: the handshake is made
    s.io().waitRespOKConnectionTimeout = 400;
    s.io().waitRespOKTimeout = 600;
    s.gen().modeSweepOut = 1;
    gen.box = &box;
  }
  // The table outlives the rig, and an entry left in it would name a terminal that is gone.
  ~BoxGenRig() { portTable().clear(); }

  // The next command the box takes after the first skip, as bytes.
  bool nextCommand(size_t skip, Bytes& out) {
    // The command arrives asynchronously, so this looks up to 1000 times, 10 ms apart: about ten
    // seconds before giving up.
    for (int i = 0; i < 1000; ++i) {
      const auto all = sim.commands();
      if (all.size() > skip) {
        const auto& c = all[skip];
        out = {c.code};
        if (c.suffix) out.push_back(board::kSuffix);
        // Without the cast a signed char 0xFF would become -1 and never equal the expected 255.
        for (char ch : c.params) out.push_back(static_cast<uint8_t>(ch));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

}  // namespace

TEST(SweepOutToTheBox, FramesByFirmwareForThePointsAndFrequencies) {
  struct Case {
    const char* what;
    int firmware;
    bool constrained;
    int n, index;
    int64_t f;
    Bytes frame;
  } cases[] = {
      {"4095, fw 49", 49, false, 2, 1, 0, {0x81, 0x7F, 0x1F}},
      {"4095, fw 50", 50, false, 2, 1, 0, {0x81, 0xA4, 0xFF, 0x0F}},
      {"index 50 of 101: 2047", 50, false, 101, 50, 0, {0x81, 0xA4, 0xFF, 0x07}},
      {"one step of 1,452,991 Hz: 1", 50, true, 0, 0, 50'000'000 + 1'452'991, {0x81, 0xA4, 0x01, 0x00}},
      {"1 GHz: 653", 49, true, 0, 0, 1'000'000'000, {0x81, 0x0D, 0x05}},
  };
  // Firmware 49 takes seven bits a byte: 653 = 5 x 128 + 13 goes as 0D 05. Firmware 50 takes a
  // suffix and two full bytes, low one first: 2047 = 0x07FF goes as FF 07.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxGenRig r(c.firmware);
    r.s.gen().EXTGenerator = c.constrained;
    ASSERT_EQ(r.box.OpenComSer(), 0);
    const size_t handshake = r.sim.commands().size();
    r.gen.updateSweepOut(c.n, c.index, c.f);
    Bytes got;
    ASSERT_TRUE(r.nextCommand(handshake, got));
    EXPECT_EQ(got, c.frame);
  }
}
