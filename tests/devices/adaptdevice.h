/*
 * Answers device queries from public fields, so a test changes an answer by assigning to a field
 * before it runs the code under test. Calls that would act on a real device only count themselves
 * or keep their argument, for the test to read afterwards.
 */
#pragma once
// A fake device whose connection, identity, temperatures and XO answers a
// test sets directly.
#include <string>

#include "peers/fakedevice.h"

namespace mvtest {

class AdaptDevice : public FakeDevice {
 public:
  // category belongs to a base class, so it is assigned in the body and not in the initializer
  // list.
  explicit AdaptDevice(int model = 20, int cat = 0) : FakeDevice(model) { category = cat; }

  bool online = true, tracking = false, xoEditable = true, xoTX = false, serialOk = true;
  int typeId = 12, bias = -1, genState = -1, xoResult = 0;
  std::string name = "Dev", serial = "SN1";
  int64_t refClock = 40'000'000;
  double temps[4] = {30, 30, 30, 30};
  bool tempOk = true;
  int overheats = 0, xoApplied = 0;
  bool powerOffForSettings = false;
  int64_t lastXO = 0;

  bool isConnected() override { return online; }
  bool needsPowerOffForSettings() override { return powerOffForSettings; }
  bool hasTrackingGenerator() override { return tracking; }
  int32_t getDeviceTypeId() override { return typeId; }
  std::string getModelName() override { return name; }
  bool getSerial(std::string& s) override {
    // The text is handed over even when serialOk is false, so only the return value tells failure.
    // getTemp does the same with tempOk.
    s = serial;
    return serialOk;
  }
  bool getTemp(double& a, double& b, double& c, double& d) override {
    a = temps[0], b = temps[1], c = temps[2], d = temps[3];
    return tempOk;
  }
  void overheatShutdown() override { ++overheats; }
  bool isXOCorrEditable() override { return xoEditable; }
  bool hasXOCorrTX() override { return xoTX; }
  int64_t getRefClock() override { return refClock; }
  void setXOCorr(int64_t v) override { lastXO = v; }
  // Counts the call and returns the result the test chose; the value itself comes through
  // setXOCorr and stays in lastXO.
  int setXOCorrection() override {
    ++xoApplied;
    return xoResult;
  }
  int32_t getBiasAntenna() override { return bias; }
  int32_t getGENState() override { return genState; }
};

}  // namespace mvtest
