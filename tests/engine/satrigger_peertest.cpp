/*
 * Runs the SA trigger against a controller box played on a pseudo-terminal, so the tests compare
 * the bytes that really leave the serial port. The rig opens the port, sets the firmware version
 * and links the box to the trigger; clicks, an opened port or a mode event then make the trigger
 * send. Arming also reads an answer, so that byte has to be queued first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "devices/serial/controllerbox.h"
#include "engine/satrigger.h"
#include "modefixture.h"
#include "peers/ptypeer.h"
#include "platform/serialport.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

struct Buttons : SATriggerView {
  TriggerButtons b;
  TriggerButtons triggerButtons() override { return b; }
};

// The SA trigger talking to a controller box simulated on a pseudo-terminal.
struct BoxRig : ModeFlags {
  Journal j;
  MainSettings s;
  RecordingHost host{j};
  RecordingDevice dev{j};
  mvtest::TestDevices devices{&dev, &dev};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};
  Buttons view;
  SATrigger trigger{s, modes, devices};
  PtyPeer box;
  TermiosPort port;
  ControllerBox boxLink{s, port};

  explicit BoxRig(int firmware) {
    engineDefaults(s);
    // Input 1 and condition 5 are what make the trigger talk to the box here; the disarming cases
    // change either one and expect silence.
    s.io().TriggerINDevice = 1;
    s.sa().triggerLineExtReq = 5;
    s.sa().triggerLFSATH = 1030;
    trigger.attachView(view);
    port.setPath(box.slavePath());
    port.setBaud(57600);
    EXPECT_EQ(port.open(), 0);
    boxLink.setFirmwareVersion(static_cast<uint8_t>(firmware));
    trigger.box = &boxLink;
  }
  // The box acknowledges in advance: the byte waits on the program's side.
  void queueReply() {
    // A failed ASSERT leaves this function only, so the calling test would still go on to its
    // click.
    box.send("\x55");
    ASSERT_TRUE(box.waitDelivered(1, 5000));
    ASSERT_EQ(port.bytesWaiting(), 1);
  }
  std::vector<int> received(size_t n) {
    // Hands back everything received since the start and does not stop at n, so a surplus byte
    // also breaks a comparison.
    box.waitReceived(n, 2000);
    std::vector<int> out;
    for (unsigned char c : box.received()) out.push_back(c);
    return out;
  }
};

}  // namespace

TEST(BoxTrigger, ArmingSendsTheSourceAndTheLevelSplitByFirmware) {
  struct Case {
    const char* name;
    int firmware;
    TriggerButtons buttons;
    std::vector<int> bytes;
  };
  // Order of the bytes: command 136, trailer, source (0 line, 1 external), remainder, quotient.
  // Firmware 49 gets no trailer and splits the level by 128 instead of 256.
  const Case cases[] = {
      // 1030 = 4 x 256 + 6, and the command byte is followed by the trailer.
      {"line, firmware 50", 50, {false, true, false}, {136, 0xA4, 0, 6, 4}},
      {"external, firmware 60", 60, {false, false, true}, {136, 0xA4, 1, 6, 4}},
      // 1030 = 8 x 128 + 6.
      {"external, firmware 49", 49, {false, false, true}, {136, 1, 6, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxRig r(c.firmware);
    r.view.b = c.buttons;
    r.queueReply();
    if (c.buttons.line)
      r.trigger.SBTriggerLineSAClick();
    else
      r.trigger.SBTriggerEXTSAClick();
    EXPECT_EQ(r.received(c.bytes.size()), c.bytes);
    // The box's answer was read and dropped.
    EXPECT_EQ(r.port.bytesWaiting(), 0);
  }
}

TEST(BoxTrigger, DisarmingSendsOneCommandAndOtherConditionsSendNothing) {
  struct Case {
    const char* name;
    int firmware, condition, triggerIn;
    TriggerButtons buttons;
    bool videoClick;
    std::vector<int> bytes;
  };
  const Case cases[] = {
      {"video button in the level condition", 49, 5, 1, {true, false, false}, true, {134}},
      {"video button, newer firmware", 50, 5, 1, {true, false, false}, true, {134, 0xA4}},
      {"no line or external button", 49, 5, 1, {}, false, {134}},
      {"video button with a digital condition", 49, 2, 1, {true, false, false}, true, {}},
      {"box not the trigger input", 49, 5, 0, {false, true, false}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxRig r(c.firmware);
    r.s.sa().triggerLineExtReq = c.condition;
    r.s.io().TriggerINDevice = c.triggerIn;
    r.view.b = c.buttons;
    if (c.videoClick)
      r.trigger.SBTriggerVideoSAClick();
    else
      r.trigger.sendTriggerStateVELTA(false);
    // A marker byte after the command shows where the command ended.
    const uint8_t mark = 0x5A;
    r.port.write(&mark, 1, 100);
    std::vector<int> expected = c.bytes;
    // Where the case sends nothing, the mark alone is expected, which proves the silence without
    // waiting for a timeout.
    expected.push_back(mark);
    EXPECT_EQ(r.received(expected.size()), expected);
  }
}

TEST(BoxTrigger, AnOpenedPortArmsTheBoxAndTheSAStopDisarmsIt) {
  BoxRig r(49);
  r.view.b = {false, true, false};
  r.queueReply();
  r.trigger.boxPortOpened();
  EXPECT_EQ(r.received(4), (std::vector<int>{136, 0, 6, 8}));
  // The list below repeats the arming bytes because received keeps the whole history; the stop
  // adds only 134.
  r.modes.events.modeRun.emit({EngineMode::SA, false});
  EXPECT_EQ(r.received(5), (std::vector<int>{136, 0, 6, 8, 134}));
}
