#pragma once
// An LO device for the external-mixer tests: it keeps a journal of every
// call the composite makes on it ("setfLOTX 899000000", "donoffCW 1", ...)
// in one journal shared by all LO devices of a test, answers with the
// capabilities and limits the test sets, and fails a call the test names.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/devicecontext.h"
#include "devices/extmixer/extlo.h"
#include "devices/sdrdevice.h"

namespace mvtest {

struct LOJournal {
  std::vector<std::string> calls;
  // The context of each LO device built, in order.
  std::vector<DeviceContext> built;
  void clear() { calls.clear(); }
  bool has(const std::string& call) const {
    for (const auto& c : calls)
      if (c == call) return true;
    return false;
  }
};

// What an LO device of a test is like.
struct LOShape {
  int32_t category = 0;
  bool txAtt = true, modulation = true, fixedDDS = true;
  int64_t fminTX = 35'000'000, fmaxTX = 4'400'000'000;
  double attMin = -89.0, attMax = 0.0, levelAt0dB = 10.0;
  int64_t fGEN = 10'000'000;
  // The rate the device reports after a rate is set (0: the one set).
  int64_t actualRate = 0;
  // Call name ("connect", "setfLOTX", ...) -> result.
  std::map<std::string, int> failures;
};

class FakeLO : public sdrdevice {
 public:
  FakeLO(const DeviceContext& c, const std::string& name, const LOShape& s, LOJournal& journal)
      : sdrdevice(c), shape(s), name_(name), journal_(journal) {
    fminTX = s.fminTX;
    fmaxTX = shape.fmaxTX;
    TXAttMin = shape.attMin;
    TXAttMax = shape.attMax;
    TXLevelAt0dB = shape.levelAt0dB;
    fGEN = shape.fGEN;
  }

  int connect() override {
    const int r = call("connect");
    if (r == 0) unitOpen = true;
    return r;
  }
  void disconnessione() override {
    call("disconnessione");
    unitOpen = false;
  }
  bool canTX() override { return true; }
  int32_t getDeviceCategory() override { return shape.category; }
  std::string getCDeviceDesc() override { return name_ + " desc"; }
  bool hasTXAtt() override { return shape.txAtt; }
  bool hasTXModulation() override { return shape.modulation; }
  bool hasFixedValueDDS() override { return shape.fixedDDS; }
  int setTXAtt(double att) override { return call("setTXAtt", std::to_string(att)); }
  int set_sampling_frequency(int64_t rate, int32_t dir) override {
    rate_ = rate;
    return call("set_sampling_frequency", std::to_string(rate) + " " + std::to_string(dir));
  }
  int set_rf_bandwidth(int64_t bw, bool tx) override {
    return call("set_rf_bandwidth", std::to_string(bw) + (tx ? " tx" : " rx"));
  }
  int get_sampling_frequency(int64_t& rate, bool tx) override {
    rate = shape.actualRate ? shape.actualRate : rate_;
    return call("get_sampling_frequency", tx ? "tx" : "rx");
  }
  int setCW(int32_t f, double phaseI, double phaseQ, double scaleI, double scaleQ) override {
    return call("setCW", std::to_string(f) + " " + std::to_string(static_cast<int>(phaseI)) + " " +
                             std::to_string(static_cast<int>(phaseQ)) + " " + std::to_string(scaleI) + " " +
                             std::to_string(scaleQ));
  }
  int donoffCW(bool on) override { return call("donoffCW", on ? "1" : "0"); }
  int setfLOTX(int64_t f) override { return call("setfLOTX", std::to_string(f)); }
  int startTX() override { return call("startTX"); }
  int stopTX() override { return call("stopTX"); }

  // What it is like; a test may change it (its failures above all) later.
  LOShape shape;

 private:
  int call(const std::string& op, const std::string& args = "") {
    journal_.calls.push_back(name_ + " " + op + (args.empty() ? "" : " " + args));
    auto it = shape.failures.find(op);
    return it == shape.failures.end() ? 0 : it->second;
  }

  std::string name_;
  LOJournal& journal_;
  int64_t rate_ = 0;
};

// The builder the composites take: the first LO device built is "rxlo" and
// has rxShape, the second "txlo" with txShape (a composite with only a TX
// mixer builds "rxlo" first too, so its journal names it by the order).
inline extlo::Builder fakeLOBuilder(LOJournal& journal, const LOShape& first, const LOShape& second,
                                    const char* firstName = "rxlo", const char* secondName = "txlo") {
  return [&journal, first, second, firstName, secondName](const DeviceContext& c) -> std::unique_ptr<sdrdevice> {
    const bool isFirst = journal.built.empty();
    journal.built.push_back(c);
    return std::make_unique<FakeLO>(c, isFirst ? firstName : secondName, isFirst ? first : second, journal);
  };
}

}  // namespace mvtest
