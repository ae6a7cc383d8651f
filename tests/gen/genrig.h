/*
 * Builds a transmit setup for the generator tests. GenRig connects settings, device, mode control
 * and generator, and startGEN or startSweeper then presses a mode's switch and starts it. The
 * device takes its answers from public fields a test sets beforehand, and keeps what was asked of
 * it in others to check afterwards.
 */
#pragma once
// A generator on one loopback device that both transmits and receives, with
// mode control around it and every setting at its default. The device can
// stream modulation files itself (ownStream) or hand out a stream thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/settingskeys.h"
#include "devices/extmodthreadbase.h"
#include "engine/modecontrol.h"
#include "engine/modefixture.h"
#include "gen/generator.h"
#include "support/loopbackdevice.h"
#include "support/testdevices.h"

namespace mvtest {

class GenTXDevice : public LoopbackDevice {
 public:
  struct ExtModStart {
    std::string file;
    int32_t format = -1;
    bool loop = false;
    int32_t dc = 0;
  };
  int64_t bandwidth = 0;
  bool noConverter = true;
  // The lowest DDS rate (0: the device gives no DDS range).
  int64_t ddsLow = 0;
  int saveResult = 0;
  std::vector<int> saved;
  bool ownStream = false;
  bool streamRunning = false;
  // Arguments of the latest start by either path, extModStart or newextmodthread; a start refused
  // through failAt leaves them as they were.
  ExtModStart extMod;
  std::vector<int32_t> liveDC;
  // The thread newextmodthread hands out (none: nullptr).
  std::function<std::shared_ptr<extmodthreadbase>(const ExtModStart&)> makeThread;

  int set_rf_bandwidth(int64_t bw, bool tx) override {
    bandwidth = bw;
    return LoopbackDevice::set_rf_bandwidth(bw, tx);
  }
  bool hasNoTXConverter() override { return noConverter; }
  bool getDDSfSamplingRange(int64_t& low, int64_t& high) override {
    low = ddsLow;
    high = 61'440'000;
    return ddsLow > 0;
  }
  int saveGENState(int32_t on) override {
    saved.push_back(on);
    return saveResult;
  }
  bool hasExtModStream() override { return ownStream; }
  int extModStart(const std::string& file, int32_t format, bool loop, int32_t dc) override {
    calls.push_back("extModStart");
    if (auto f = failAt.find("extModStart"); f != failAt.end()) return f->second;
    extMod = {file, format, loop, dc};
    streamRunning = true;
    return 0;
  }
  // A started stream counts as running until a test clears streamRunning, since nothing in this
  // class ends it.
  bool isExtModRunning() override { return streamRunning; }
  void setExtModDCOffset(int32_t v) override { liveDC.push_back(v); }
  std::shared_ptr<extmodthreadbase> newextmodthread(const std::string& file, int32_t format, bool loop,
                                                    int32_t dc) override {
    calls.push_back("newextmodthread");
    extMod = {file, format, loop, dc};
    return makeThread ? makeThread(extMod) : nullptr;
  }
};

struct GenRig : ModeFlags {
  // Members are built in the order declared, and host, modes and gen take earlier ones as
  // arguments, so moving one up would hand out an object not yet built.
  Journal j;
  RecordingHost host{j};
  MainSettings s;
  GenTXDevice dev;
  TestDevices devices{&dev, &dev};
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};
  Generator gen{s, modes, modes.tx, devices};

  GenRig() {
    for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
    // This runs after the key defaults, so its values win where both set a field.
    engineDefaults(s);
    modes.acquisition = &host;
    host.state = &modes.state;
    modes.corrections = &host;
    // The generator is constructed with modes.tx, so tx can be given it only once both exist.
    modes.tx.attachGenerator(gen);
  }
  bool startGEN() {
    host.press(ModeSwitch::GEN);
    return modes.gen_start() == 0;
  }
  bool startSweeper() {
    host.press(ModeSwitch::Sweeper);
    return modes.sweeper_start() == 0;
  }
};

}  // namespace mvtest
