#pragma once
// Devices a test hands the objects under test without a power-on: the
// receiver and the transmitter are set directly, and the test may swap them
// (rx and tx of the fixture are the value's own fields).
#include "devices/activedevices.h"

namespace mvtest {

struct TestDevices : ActiveDevices {
  TestDevices(sdrdevice* rx = nullptr, sdrdevice* tx = nullptr) {
    rxDevice = rx;
    txDevice = tx;
  }
};

}  // namespace mvtest
