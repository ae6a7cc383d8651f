#pragma once
// An analyser on a mode control whose devices and window record what they
// are asked, with the noise source switched through the RTS line of an
// in-process serial port (so every switch is visible as a line change).
#include <memory>
#include <string>
#include <vector>

#include "settings/mainsettings_tsa.h"
#include "devices/serial/controllerbox.h"
#include "settings/mainsettings.h"
#include "dsp/scanpoint.h"
#include "engine/modefixture.h"
#include "engine/saproccontrol.h"
#include "netan/nfanalyser.h"
#include "netan/noisesource.h"
#include "peers/fakeserialport.h"
#include "support/testdevices.h"

namespace mvtest {

struct ManualGainHost : SAProcHost {};

struct PhaseView : NFAView {
  std::vector<std::string> calls;
  std::string status;
  void setPhaseButton(NFButton b, NFGlyph g, int press) override {
    calls.push_back("button" + std::to_string(int(b)) + (g == NFGlyph::Done ? " done" : " working") +
                    (press == 1 ? " down" : press == 0 ? " up" : ""));
  }
  void showText(NFText which, const std::string& t) override {
    if (which == NFText::Status) status = t;
  }
};

struct NFRig : ModeFlags {
  Journal j;
  MainSettings s;
  RecordingHost host{j};
  RecordingDevice dev{j};
  mvtest::TestDevices devices{&dev, &dev};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};
  ManualGainHost procHost;
  std::shared_ptr<FakeSerialState> port = std::make_shared<FakeSerialState>();
  FakeSerialPort serial{port};
  ControllerBox box{s, serial};
  NoiseSource noise{s, modes, devices};
  NFAnalyser nfa{s, modes, devices, noise};
  PhaseView view;

  NFRig() {
    engineDefaults(s);
    s.tsa().NFNSInterface = 2;
    s.tsa().NFTimeDelay = 0;
    s.tsa().NFNDrops = 0;
    s.tsa().NFTempCompK = 290;
    s.tsa().NFfindMGSteps = 4;
    s.tsa().NFnNxsys = 3;
    s.tsa().NFFaultYsys = 1.2;
    s.tsa().NFMinYsys = 1.6;
    s.tsa().NFFindMinGainSamples = 10;
    modes.saProcHost = &procHost;
    modes.proc.rxGainModes = {"manual", "AGC"};
    // The SA in manual gain, as the analyser needs it (its gain setter
    // rebuilds the SA's points with the mode).
    modes.saGainManual = true;
    modes.acquisition = &host;
    host.state = &modes.state;
    serial.open();
    noise.box = &box;
    nfa.view = &view;
    dev.NFMaxRXGainRef = 60;
    dev.RXGainMin = 0;
    dev.RXGainMax = 60;
  }
  // n points of one level (dBm) from f0 in steps of df, as the SA measured
  // them in manual gain mode.
  void points(int n, double level, int64_t f0 = 1'000'000'000, int64_t df = 1000) {
    modes.saPoints.assign(size_t(n), ScanPoint{});
    for (int i = 0; i < n; ++i) {
      modes.saPoints[size_t(i)].frequency = f0 + i * df;
      modes.saPoints[size_t(i)].level = level;
      modes.saPoints[size_t(i)].gainManual = true;
    }
    modes.saPointCount = n;
  }
  void level(double dBm) {
    for (auto& p : modes.saPoints) p.level = dBm;
  }
  // The noise source is on while the line is low.
  bool sourceOn() const { return !serial.rts(); }
  NFAnalyser::Result step() { return nfa.nfMeasureMarker(0, modes.saPointCount, 0, 10000, 0, 1'000'000'000); }
};

}  // namespace mvtest
