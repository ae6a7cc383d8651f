#pragma once
// A log-detector RX device for the power meter's tests: an AD8318-like
// detector (top 10 dBm, 70 dB wide) that reads what the test sets and keeps
// the reference offsets it was given.
#include <vector>

#include "app/mainsettings.h"
#include "app/settingskeys.h"
#include "devices/devicecategory.h"
#include "peers/fakedevice.h"

namespace mvtest {

// Every settings key at its program default.
inline void allDefaults(MainSettings& s) {
  for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
}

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

}  // namespace mvtest
