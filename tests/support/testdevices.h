#pragma once
// Devices a test hands the objects under test without a power-on: the
// receiver and the transmitter are set directly, and the test may swap them
// (rx and tx of the fixture are the value's own fields).
#include "devices/activedevices.h"
#include "devices/devicecontext.h"

namespace mvtest {

struct TestDevices : ActiveDevices {
  TestDevices(sdrdevice* rx = nullptr, sdrdevice* tx = nullptr) {
    rxDevice = rx;
    txDevice = tx;
  }
};

// The context of a device a test builds itself: its model, configuration
// number and log sink, the rest as the factory leaves it for a listing.
inline DeviceContext testContext(int32_t model, int32_t configNumber = 0, sdrdevice::LogSink sink = nullptr) {
  DeviceContext c;
  c.model = model;
  c.configNumber = configNumber;
  c.logSink = std::move(sink);
  return c;
}

// A Pluto on the tests' simulated board: its USB URI, a 40 MHz reference,
// the console user "root", receiving and transmitting in real time.
inline DeviceContext plutoContext(int32_t configNumber, sdrdevice::LogSink sink,
                                  std::shared_ptr<IioBackend> backend) {
  DeviceContext c = testContext(0, configNumber, std::move(sink));
  c.connectionOverride = "usb:1.5.5";
  c.refFrequency = 40'000'000;
  c.consoleUser = "root";
  c.usedAsRX = c.usedAsTX = c.realTime = true;
  c.iioBackend = std::move(backend);
  return c;
}

}  // namespace mvtest
