#pragma once
// A log-detector RX device for the power meter's tests: an AD8318-like
// detector (top 10 dBm, 70 dB wide) that reads what the test sets and keeps
// the reference offsets it was given.
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_tsa.h"
#include "settings/settingskeys.h"
#include "devices/devicecategory.h"
#include "engine/powermeter.h"
#include "peers/fakedevice.h"
#include "support/fakeclock.h"
#include "support/testdevices.h"
#include "support/settingsdefaults.h"

namespace mvtest {

// An AD8318-like detector: top 10 dBm, 70 dB wide, reading what the test sets.
class Detector : public mvtest::FakeDevice {
 public:
  Detector() : FakeDevice(16) {
    category = kCategoryLogDetector;
    detectorMaxLevel = 10;
    detectorDynamicRange = 70;
    fminRX = 1'000'000;
    fmaxRX = 8'000'000'000;
    connect();
    refGainSA[0] = 0;
  }
  double level = 0;
  int result = 0;
  int reads = 0;
  std::vector<double> offsets;
  int readInputs(double& l, double&) override {
    ++reads;
    l = level;
    return result;
  }
  int32_t getRXPort() override { return 1; }
  bool setDetectorOffset(double d) override {
    offsets.push_back(d);
    return true;
  }
};

// The power meter on the detector, the settings at their defaults with the
// calibration frequency off.
struct PowerMeterRig {
  FakeClock clock;
  MainSettings s;
  Detector dev;
  TestDevices devices{&dev, &dev};
  int knobAccel = 1;
  PowerMeter core{s, devices, knobAccel};
  PowerMeterRig() {
    allDefaults(s);
    s.tsa().RXLevOffset = 0;
    s.frame().LDTCalFrequency = 0;
    s.io().PowerMeterRange = 0;
  }
};

}  // namespace mvtest
