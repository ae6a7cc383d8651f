#pragma once
// The HackRF access layer over a fake bus with simulated boards. Every test
// ends with every board closed, the layer's context released and the bus
// without misuse: no transfer freed or handle closed while the library
// still held a transfer, no transfer submitted twice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/usb/hackrfaccess.h"
#include "support/fakehackrf.h"

namespace mvtest {

class HackrfBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qhrfUseBackend(bus), 0);
    ASSERT_EQ(_qhrfInit(), 0);
  }
  void TearDown() override {
    if (dev) {
      EXPECT_EQ(_qhrfClose(dev), 0);
    }
    EXPECT_EQ(_qhrfExit(), 0);
    EXPECT_EQ(bus->faults(), std::vector<std::string>{});
    EXPECT_EQ(bus->inFlight(), 0);
    EXPECT_EQ(bus->liveTransfers(), 0);
    EXPECT_EQ(bus->liveHandles, 0);
    EXPECT_EQ(bus->listedRefs, 0);
    EXPECT_EQ(bus->liveContexts, 0);
    qhrfUseBackend(nullptr);
  }

  std::shared_ptr<FakeHackrf> plug(FakeHackrf::Board b = {}) {
    auto d = std::make_shared<FakeHackrf>(std::move(b));
    bus->devices.push_back(d);
    return d;
  }
  // Plugs a board, opens it (asserting success) and forgets the open's requests.
  FakeHackrf& openBoard(FakeHackrf::Board b = {}) {
    board = plug(std::move(b));
    EXPECT_EQ(_qhrfOpen(&dev), 0);
    board->clearRequests();
    return *board;
  }

  std::shared_ptr<FakeUsbBus> bus = std::make_shared<FakeUsbBus>();
  std::shared_ptr<FakeHackrf> board;
  qhrfDevice* dev = nullptr;
};

}  // namespace mvtest
