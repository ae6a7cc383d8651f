/*
 * Lets a test choose what a device reports and count how often it is connected and disconnected.
 * The predicates and converters return plain fields, so a change shows at the next call.
 */
#pragma once
// A device whose capabilities a test sets: the virtual device with its
// predicates, converters, connection result and lifetime made visible.
#include <functional>

#include "devices/virtualdevice.h"
#include "support/testdevices.h"

namespace mvtest {

class FakeDevice : public Virtualdevice {
 public:
  FakeDevice(int model, int configNumber = 0, LogSink sink = nullptr)
      : Virtualdevice(testContext(model, configNumber, std::move(sink))) {}
  // onDestroy runs before the members and the base are torn down, so the fields are still readable
  // in it.
  ~FakeDevice() override {
    if (onDestroy) onDestroy();
  }

  bool rx = true, tx = true;
  int category = 0;
  bool vfoShared = false, halfDuplex = false, sharedLO = false, extRXMixer = false;
  int64_t rxConv = 0, txConv = 0;
  int connectResult = 0;
  int connects = 0, disconnects = 0;
  std::function<void()> onDestroy;

  bool canRX() override { return rx; }
  bool canTX() override { return tx; }
  int32_t getDeviceCategory() override { return category; }
  bool isVFOShared() override { return vfoShared; }
  bool isHalfDuplex() override { return halfDuplex; }
  bool usesSharedLO() override { return sharedLO; }
  bool hasEXTRXMixer() override { return extRXMixer; }
  int64_t getRXConverter() override { return rxConv; }
  int64_t getTXConverter() override { return txConv; }
  // Failed attempts count too. A nonzero connectResult is returned without calling the base
  // connect(); with 0 the base's own result decides.
  int connect() override {
    ++connects;
    return connectResult == 0 ? Virtualdevice::connect() : connectResult;
  }
  void disconnessione() override {
    ++disconnects;
    Virtualdevice::disconnessione();
  }
};

}  // namespace mvtest
