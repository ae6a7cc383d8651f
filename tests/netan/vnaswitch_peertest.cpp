#include <gtest/gtest.h>

#include <string>

#include "settings/mainsettings_tsa.h"
#include "devices/serial/controllerbox.h"
#include "bridgerig.h"
#include "peers/ptypeer.h"
#include "platform/serialport.h"
#include "support/fakeclock.h"

using namespace mvtest;

// The controller box switches the bridge on one command byte per direction;
// firmware 50 and later expects its trailer after each.
TEST(VNASwitchBox, CommandBytesOnThePseudoTerminal) {
  struct {
    int firmware;
    std::string bytes;
  } cases[] = {
      {50, std::string("\x9A\xA4\x9B\xA4", 4)},
      {49, std::string("\x9A\x9B", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firmware);
    FakeClock clock;
    PtyPeer box;
    TermiosPort port;
    port.setPath(box.slavePath());
    ASSERT_EQ(port.open(), 0);
    VNARig r;
    ControllerBox boxLink(r.s, port);
    boxLink.setFirmwareVersion(uint8_t(c.firmware));
    r.vna.box = &boxLink;
    r.s.tsa().VNASWInterface = 1;
    EXPECT_TRUE(r.vna.isVNASWByVELTA());
    EXPECT_EQ(r.vna.setVNASW(0), 0);
    EXPECT_EQ(r.vna.setVNASW(1), 0);
    ASSERT_TRUE(box.waitReceived(c.bytes.size(), 2000));
    EXPECT_EQ(box.received(), c.bytes);
    port.close();
    EXPECT_EQ(r.vna.setVNASW(0), -1);
    EXPECT_FALSE(r.vna.isVNASWByVELTA());
  }
}

// The box's acknowledgement is taken off the line so that it cannot pass
// for the answer to a later command.
TEST(VNASwitchBox, TheAcknowledgementIsDropped) {
  FakeClock clock;
  PtyPeer box;
  TermiosPort port;
  port.setPath(box.slavePath());
  ASSERT_EQ(port.open(), 0);
  VNARig r;
  ControllerBox boxLink(r.s, port);
  r.vna.box = &boxLink;
  box.send("\xFF");
  ASSERT_TRUE(box.waitDelivered(1, 5000));
  ASSERT_EQ(port.bytesWaiting(), 1);
  EXPECT_EQ(r.vna.setVNASW(1), 0);
  EXPECT_EQ(port.bytesWaiting(), 0);
}
