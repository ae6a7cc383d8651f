/*
 * Tests switching the noise source through the interface chosen by NFNSInterface: 1 is the
 * controller box, 2 the RTS line of its serial port, 3 the generator. The box commands run against
 * a peer on a pseudo terminal, which shows the real bytes, and against a fake port whose
 * acknowledgement is timed on the fake clock. A Rig holds the settings and the noise source; a
 * test attaches a port where the interface needs one, then compares return codes with the bytes or
 * the line level seen.
 */
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "netan/noisesource.h"

#include <gtest/gtest.h>

#include "settings/mainsettings.h"
#include "devices/coreports.h"
#include "devices/serial/controllerbox.h"
#include "peers/fakedevice.h"
#include "peers/fakeserialport.h"
#include "peers/ptypeer.h"
#include "platform/serialport.h"
#include "support/fakeclock.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

// Sleeps count their time in full but pass ten times slower, so a peer on a
// loaded machine still answers within the box's 32 ms of this clock.
class PatientClock : public FakeClock {
 public:
  // For a wait of 1 ms the fake time moves 1 ms while the thread really sleeps 10 ms, so the 32 ms
  // limit gives the peer about 320 ms.
  void sleepNs(int64_t ns) override {
    FakeClock::sleepNs(ns);
    std::this_thread::sleep_for(std::chrono::nanoseconds(ns * 10));
  }
};

// A controller box whose acknowledgement arrives a set time of the fake
// clock after the command.
class LateBox : public FakeSerialPort {
 public:
  LateBox(FakeClock& c, int delayMs) {
    // Both callbacks refer to this object and to the clock, so the clock must be declared before
    // the port and outlive it. The command only notes the time; the answer comes from the poll
    // below.
    state()->responder = [this, &c](const std::string&) {
      sentAt_ = c.monotonicNs();
      return std::string();
    };
    state()->onPoll = [this, &c, delayMs](FakeSerialState& s) {
      if (sentAt_ >= 0 && c.monotonicNs() - sentAt_ >= int64_t(delayMs) * 1'000'000) {
        s.input.push_back(0xFF);
        // Back to idle, so one command gets one acknowledgement.
        sentAt_ = -1;
      }
    };
  }

 private:
  int64_t sentAt_ = -1;
};

struct Modes : RunningModes {
  bool gen = false;
  bool isSARunning() override { return false; }
  bool isTSARunning() override { return false; }
  bool isSweeperRunning() override { return false; }
  bool isGENOn() override { return gen; }
  int sa_stop() override { return 0; }
  int tsa_start() override { return 0; }
  int sweeper_start() override { return 0; }
  int sweeper_stop(bool) override { return 0; }
  int gen_start() override { return 0; }
  int gen_stop() override { return 0; }
  int stopAllModes() override { return 0; }
  int autoStartModes() override { return 0; }
  int checkErrFunc(int, int err) override { return err; }
};

struct Rig {
  MainSettings s;
  Modes modes;
  mvtest::TestDevices devices{nullptr, nullptr};
  // A reference into devices, so a device assigned here is the one the noise source finds.
  sdrdevice*& tx = devices.txDevice;
  NoiseSource ns{s, modes, devices};
  uint8_t firmware = 50;
  std::unique_ptr<ControllerBox> box;
  Rig(int iface) { s.tsa().NFNSInterface = iface; }
  // The firmware version is passed on here, so a test that changes it must do so first: at 50 a
  // command carries the trailer byte 0xA4, at 49 it does not.
  void attach(SerialPort& port) {
    box = std::make_unique<ControllerBox>(s, port);
    box->setFirmwareVersion(firmware);
    ns.box = box.get();
  }
};

}  // namespace

TEST(NoiseSourceBox, CommandsAreAcknowledgedOnThePseudoTerminal) {
  PatientClock clock;
  PtyPeer box([](const std::string& got) { return got.find('\x9c') != std::string::npos || got.find('\x9d') != std::string::npos ? std::string("\xFF") : std::string(); });
  TermiosPort port;
  port.setPath(box.slavePath());
  ASSERT_EQ(port.open(), 0);
  Rig r(1);
  r.attach(port);
  EXPECT_TRUE(r.ns.isNoiseSourceInterfaceReady());
  EXPECT_EQ(r.ns.setNoiseSourcePower(1), 0);
  EXPECT_EQ(r.ns.setNoiseSourcePower(0), 0);
  ASSERT_TRUE(box.waitReceived(4, 2000));
  // On is 0x9C and off is 0x9D, each followed by the trailer.
  EXPECT_EQ(box.received(), std::string("\x9C\xA4\x9D\xA4"));
}

TEST(NoiseSourceBox, SilentBoxOrClosedPortFails) {
  FakeClock clock;
  PtyPeer box;  // receives, never answers
  TermiosPort port;
  port.setPath(box.slavePath());
  ASSERT_EQ(port.open(), 0);
  Rig r(1);
  r.firmware = 49;  // older firmware: no trailer
  r.attach(port);
  EXPECT_EQ(r.ns.setNoiseSourceVELTA(1), -2);
  ASSERT_TRUE(box.waitReceived(1, 2000));
  EXPECT_EQ(box.received(), std::string("\x9C"));
  port.close();
  EXPECT_EQ(r.ns.setNoiseSourceVELTA(1), -1);
  EXPECT_FALSE(r.ns.isNoiseSourceInterfaceReady());
}

TEST(NoiseSourceBox, AcknowledgementMustComeWithin32ms) {
  struct Case {
    // The limit includes 32 ms itself; at 34 ms the command has already given up with -2.
    int delayMs, rc;
  } cases[] = {{0, 0}, {31, 0}, {32, 0}, {34, -2}, {200, -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delayMs);
    FakeClock clock;
    LateBox port(clock, c.delayMs);
    port.open();
    Rig r(1);
    r.attach(port);
    EXPECT_EQ(r.ns.setNoiseSourceVELTA(1), c.rc);
  }
}

TEST(NoiseSourceSwitch, EachInterfaceAndItsFailures) {
  // None chosen: nothing can switch.
  Rig none(0);
  EXPECT_EQ(none.ns.setNoiseSourcePower(1), -1);
  EXPECT_FALSE(none.ns.isNoiseSourceInterfaceReady());

  // The RTS line: low powers the source.
  Rig rts(2);
  FakeSerialPort port;
  rts.attach(port);
  EXPECT_EQ(rts.ns.setNoiseSourcePower(1), -1) << "port closed";
  port.open();
  EXPECT_EQ(rts.ns.setNoiseSourcePower(1), 0);
  EXPECT_FALSE(port.rts());
  EXPECT_EQ(rts.ns.setNoiseSourcePower(0), 0);
  EXPECT_TRUE(port.rts());
  EXPECT_EQ(port.state()->events.back(), "RTS1");

  // The generator: only while it runs noise modulation.
  Rig gen(3);
  // The checks run in the order TX device, generator on, modulation type. Each step below removes
  // one cause of failure to reach the next code.
  EXPECT_EQ(gen.ns.setNoiseSourcePower(1), -1) << "no TX device";
  FakeDevice dev(Virtualdevice::kModelIndex);
  gen.tx = &dev;
  EXPECT_EQ(gen.ns.setNoiseSourcePower(1), -2) << "generator off";
  gen.modes.gen = true;
  gen.s.gen().typeomod = 1;
  EXPECT_EQ(gen.ns.setNoiseSourcePower(1), -3) << "a tone, not noise";
}
