#pragma once
// What the GPIB tests share: a controller simulator on COM5, a device of a
// model with its keys written beforehand, quick link timings, and template
// files.
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "settings/cfg.h"
#include "devices/gpib/gpibdevice.h"
#include "devices/serial/boardrig.h"
#include "peers/gpibsim.h"
#include "platform/folders.h"
#include "platform/serialport.h"

namespace mvtest {

constexpr int kGpibCom = 5;
constexpr int kGpibConfig = 43;

using Keys = std::map<std::string, std::string>;

// Writes keys as an INI section (the template file format).
inline std::string writeTemplateFile(const std::string& name, const std::string& section, const Keys& keys) {
  const std::string path = folders::personal() + "/" + name;
  std::ofstream out(path, std::ios::trunc);
  out << "[" << section << "]\n";
  for (const auto& [k, v] : keys) out << k << "=" << v << "\n";
  return path;
}

// A synthesizer template that passes validation; tests change single keys.
inline Keys synthesizerTemplate() {
  return {{"DeviceAddr", "12"},        {"MINFREQTX", "1000000"},  {"MAXFREQTX", "2000000000"},
          {"XO_FREQUENCY", "10000000"}, {"MINTXATT", "-100"},      {"MAXTXATT", "0"},
          {"TXATTNSTEP", "0.5"},        {"REFTXPWR", "10"},        {"CmdCWON", "RF ON"},
          {"CmdCWOFF", "RF OFF"},       {"CmdDefSetPwrOut", "POW %PWRDBMDEC% DBM"},
          {"CmdDefSetVFO", "FREQ %FREQMHZDEC% MHZ"}};
}

inline Keys powerMeterTemplate() {
  return {{"DeviceAddr", "13"},   {"MINFREQRX", "1000000"}, {"MAXFREQRX", "18000000000"},
          {"MAXINPUT", "20"},     {"DYNAMICRANGE", "70"},   {"CmdReadPwr", "MEAS?"},
          {"RegEx2DecodeMessageReadPwr", "(?<=PWR )-?[0-9.]+"}};
}

struct GpibRig {
  BoardConfiguration conf{kGpibConfig};
  GpibControllerSim sim;
  BoardLog log;
  std::unique_ptr<GPIBdevice> dev;
  int model;

  // keys go into the device's section before it is built.
  explicit GpibRig(int model_, const Keys& keys = {}, const std::string& descriptor = "COMPort=5",
                   bool gpibClear = false)
      : model(model_) {
    portTable().set(kGpibCom, sim.slavePath());
    if (!keys.empty()) {
      cfg st(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kGpibConfig));
      for (const auto& [k, v] : keys) st.writeString(sdrdevice::deviceSection(model), k, v);
    }
    build(descriptor, gpibClear);
  }

  void build(const std::string& descriptor, bool gpibClear = false, bool usedAsTX = true) {
    dev.reset();
    DeviceContext c;
    c.model = model;
    c.configNumber = kGpibConfig;
    c.logSink = log.sink();
    c.descriptor = descriptor;
    c.gpibClear = gpibClear;
    c.usedAsTX = usedAsTX;
    dev = std::make_unique<GPIBdevice>(c);
    quick();
  }

  // Fast link timings: a flush pause of 1 ms, no pause after opening, a
  // character time-out of 300 ms.
  void quick() {
    dev->link().timings.flushAllSleepCycle = 1;
    dev->link().timings.msSleepAfterConnection = 0;
    dev->link().serial().settings.timeoutCharSer = 300;
  }

  template <class F>
  auto locked(F&& f) {
    std::lock_guard<std::mutex> l(sim.mutex());
    return f(sim.state());
  }
  size_t mark() const { return sim.lines().size(); }
  // The lines the controller took since `from`, once everything written
  // before has arrived: while the port is open a "++ver" round trip settles
  // the exchange (and is left out); after it closed, at least `expect`
  // lines are awaited.
  std::vector<std::string> since(size_t from, size_t expect = 0) {
    if (dev && dev->link().isOpen()) {
      std::string reply;
      dev->link().query("++ver", reply);
    }
    std::vector<std::string> all = sim.lines();
    for (int i = 0; i < 5000 && all.size() < from + expect; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      all = sim.lines();
    }
    if (dev && dev->link().isOpen() && !all.empty() && all.back() == "++ver") all.pop_back();
    return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
  }
};

}  // namespace mvtest
