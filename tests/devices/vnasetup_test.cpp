// The power-on check of the tracking sub-mode against the opened devices:
// the fall-backs to the plain TSA with their log entries and levels, and
// the failures that end the power-on.
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "devices/vnasetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "settings/mainsettings.h"
#include "peers/fakedevice.h"
#include "peers/logcapture.h"

namespace {

// A device whose channel counts and answer to enable2ndChannel are set by the test. It ignores
// whether the channel is being switched on or off and returns enableResult in either case.
class Device : public mvtest::FakeDevice {
 public:
  Device(int rxCh, int txCh) : FakeDevice(0), rxChannels(rxCh), txChannels(txCh) {}
  int rxChannels, txChannels;
  int enableResult = 0;
  int enables = 0;
  int32_t getRXChannels() override { return rxChannels; }
  int32_t getTXChannels() override { return txChannels; }
  int enable2ndChannel(bool) override {
    ++enables;
    return enableResult;
  }
};

// One row of settings, devices and expected outcome. result and subMode have no defaults and
// follow members that do, so a row must spell out everything up to subMode. Only the log line may
// be left out, which then means that nothing may be logged.
struct Case {
  const char* what;
  int mode;                    // rmultiChMode
  int sw = 0, multdevices = 0;  // VNASWInterface, further devices
  int rxCh = 2, txCh = 2;
  int dev2Ch = -1, dev3Ch = -1;  // -1: no such device object
  bool txOff = false;             // txCh2ndVNAOff
  int rxEnable = 0, txEnable = 0, dev3Enable = 0;
  int result, subMode;
  const char* line = nullptr;  // the log line, as the log view shows it
};

TEST(VNASetup, SubModeFallbacksAndFailures) {
  // Result 0 with sub-mode 0 and a line is a fall-back, and result -1 ends the power-on. The
  // line's prefix does not decide which: the synced set-up whose device 2 has no RX port logs with
  // ">>>>" and still falls back. The last row goes through with devices 2 and 3 absent, because
  // that combination is not checked.
  const Case cases[] = {
      {"plain TSA", 0, 0, 0, 1, 1, -1, -1, false, 0, 0, 0, 0, 0},
      {"two channels", 1, 0, 0, 2, 1, -1, -1, false, 0, 0, 0, 0, 1},
      {"one RX channel: plain TSA, said plainly", 2, 0, 0, 1, 2, -1, -1, false, 0, 0, 0, 0, 0,
       ">> The VNA needs an RX device with two receive channels; this one has 1, so the tracking analyser runs "
       "with one channel (no VNA calibration, no Smith chart)"},
      {"one RX channel for two: plain TSA, said plainly", 1, 0, 0, 1, 2, -1, -1, false, 0, 0, 0, 0, 0,
       ">> The two-channel TSA needs an RX device with two receive channels; this one has 1, so the tracking "
       "analyser runs with one channel"},
      {"VNA", 2, 0, 0, 2, 2, -1, -1, false, 0, 0, 0, 0, 2},
      {"VNA without a second TX port", 2, 0, 0, 2, 1, -1, -1, false, 0, 0, 0, 0, 0,
       ">> The 2nd device does not have the required number of TX ports for VNA operations(1)"},
      {"VNA that needs no second TX port", 2, 0, 0, 2, 1, -1, -1, true, 0, 0, 0, 0, 2},
      {"RX channel refused", 1, 0, 0, 2, 1, -1, -1, false, -1, 0, 0, -1, 1, ">>>> Error enabling RX multi-channels"},
      {"TX channel refused", 2, 0, 0, 2, 2, -1, -1, false, 0, -1, 0, -1, 2, ">>>> Error enabling TX multi-channels"},
      {"dual RX on one device", 2, 2, 0, 2, 2, -1, -1, false, 0, 0, 0, 0, 0, ">> VNA mismatched setup"},
      {"dual RX, device 2 missing", 2, 2, 1, 2, 2, -1, -1, false, 0, 0, 0, -1, 2,
       ">>>> The 2nd device is not loaded"},
      {"dual RX, device 2 with one port", 2, 2, 1, 2, 2, 1, -1, false, 0, 0, 0, 0, 0,
       ">> The 2nd device does not have the required number of RX ports for VNA operations(1)"},
      {"dual RX on two devices", 2, 2, 1, 2, 2, 2, -1, false, 0, 0, 0, 0, 2},
      {"dual RX, device 3 missing", 2, 2, 2, 2, 2, 2, -1, false, 0, 0, 0, -1, 2,
       ">>>> The third device is not loaded"},
      {"dual RX, device 3 with one port", 2, 2, 2, 2, 2, 2, 1, false, 0, 0, 0, 0, 0,
       ">> The third device does not have the required number of RX ports for VNA operations(1)"},
      {"dual RX, device 3 refuses", 2, 2, 2, 2, 2, 2, 2, false, 0, 0, -1, -1, 2,
       ">>>> Error enabling multi-channels on RX 2 device"},
      {"synced dual RX on one device", 2, 3, 0, 2, 2, -1, -1, false, 0, 0, 0, 0, 0, ">> VNA mismatched setup"},
      {"synced dual RX, device 2 missing", 2, 3, 1, 2, 2, -1, -1, false, 0, 0, 0, -1, 2,
       ">>>> The 2nd device is not loaded"},
      {"synced dual RX, device 2 without RX", 2, 3, 1, 2, 2, 0, -1, false, 0, 0, 0, 0, 0,
       ">>>> The 2nd device does not have the required number of RX ports for VNA operations(0)"},
      {"synced dual RX on three devices: no check", 2, 3, 2, 2, 2, -1, -1, false, 0, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    // Fresh settings for each row, so that nothing set for one case reaches the next.
    MainSettings s;
    s.tsa().rmultiChMode = c.mode;
    s.tsa().VNASWInterface = c.sw;
    s.frame().multdevices = c.multdevices;
    s.tsa().txCh2ndVNAOff = c.txOff;
    // Only the count under test varies: the receiver has a single TX channel and the transmitter a
    // single RX channel in all rows.
    Device rx(c.rxCh, 1), tx(1, c.txCh);
    rx.enableResult = c.rxEnable;
    tx.enableResult = c.txEnable;
    std::unique_ptr<Device> d2, d3;
    // A count of -1 leaves the pointer null, which the check receives as a device that is not
    // loaded. A count of 0 makes a device without RX ports, and that is a different case.
    if (c.dev2Ch >= 0) d2 = std::make_unique<Device>(c.dev2Ch, 1);
    if (c.dev3Ch >= 0) {
      d3 = std::make_unique<Device>(c.dev3Ch, 1);
      d3->enableResult = c.dev3Enable;
    }
    // The capture starts after the devices are made and the settings filled in, so the lines it
    // holds come from the check.
    mvtest::LogCapture log;
    int sub = -1;
    EXPECT_EQ(checkVNAMultiDeviceSetup(s, {&rx, &tx, d2.get(), d3.get()}, sub), c.result) << c.what;
    // The sub-mode is compared only where the check succeeds. In rows with result -1 the subMode
    // column is there for the layout and is not tested.
    if (c.result == 0) EXPECT_EQ(sub, c.subMode) << c.what;
    if (c.line) {
      EXPECT_TRUE(log.has(c.line)) << c.what;
    } else {
      // The first stray line is added to the message, so a failure shows what was logged
      // unexpectedly.
      EXPECT_TRUE(log.lines().empty()) << c.what << ": " << (log.lines().empty() ? "" : log.lines()[0]);
    }
  }
}

}  // namespace
