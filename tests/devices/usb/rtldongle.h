#pragma once
// A fake dongle on a fake bus, opened through the access layer, with the
// layer's log lines kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/usb/rtlaccess.h"
#include "support/fakertl2832.h"

namespace mvtest {

class RtlDongleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (dev) zrtlClose(dev);
  }

  std::shared_ptr<FakeRtl2832> plug(FakeRtl2832::Board board) {
    auto d = std::make_shared<FakeRtl2832>(std::move(board));
    bus->devices.push_back(d);
    return d;
  }
  FakeRtl2832::Board v4Board() {
    FakeRtl2832::Board b;
    b.tuner = FakeTuner::R828D;
    b.manufacturer = "RTLSDRBlog";
    b.product = "Blog V4";
    return b;
  }
  // Plugs a dongle, opens it (asserting success) and forgets the open's traffic.
  FakeRtl2832& openDongle(FakeRtl2832::Board board) {
    dongle = plug(std::move(board));
    int r = zrtlOpen(&dev, 0, bus, sink());
    EXPECT_EQ(r, 0);
    dongle->clearOps();
    return *dongle;
  }
  FakeRtl2832& openDongle(FakeTuner tuner) {
    FakeRtl2832::Board b;
    b.tuner = tuner;
    return openDongle(b);
  }
  zrtlLogSink sink() {
    return [this](const std::string& text, const std::string&, int level) { logs.emplace_back(text, level); };
  }
  bool logged(const std::string& part, int level) const {
    for (const auto& [text, l] : logs)
      if (l == level && text.find(part) != std::string::npos) return true;
    return false;
  }

  std::shared_ptr<FakeUsbBus> bus = std::make_shared<FakeUsbBus>();
  std::shared_ptr<FakeRtl2832> dongle;
  zrtlDevice* dev = nullptr;
  std::vector<std::pair<std::string, int>> logs;
};

}  // namespace mvtest
