#pragma once
// A window, a spectrum processor and devices that write every call the
// engine makes into one shared journal, so a test can read the order.
#include <array>
#include <string>
#include <vector>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "dsp/saproc.h"
#include "settings/mainsettings.h"
#include "engine/modecontrol.h"
#include "peers/fakedevice.h"
#include "support/loopbackdevice.h"
#include "support/testdevices.h"

namespace mvtest {

using Journal = std::vector<std::string>;

class RecordingDevice : public FakeDevice {
 public:
  RecordingDevice(Journal& j, int model = Virtualdevice::kModelIndex) : FakeDevice(model), j_(j) {
    connected = true;
  }
  int startRXResult = 0, stopRXResult = 0, tuneResult = 0;
  int64_t lastLO = -1;
  bool lastFast = false;
  int createdSamples = 0;
  int rxPort = 1;

  int32_t getRXPort() override { return rxPort; }
  // The RX rate the device reports; 0 reports none.
  int64_t reportedRate = 0;
  int get_sampling_frequency(int64_t& rate, bool tx) override {
    if (tx || reportedRate == 0) return -1;
    rate = reportedRate;
    return 0;
  }

  int setfLORXSADirect(int64_t f, bool fast) override {
    j_.push_back("dev.setfLORXSADirect");
    lastLO = f;
    lastFast = fast;
    return tuneResult;
  }
  int setfLORXSAAsync(int64_t f, bool fast) override {
    j_.push_back("dev.setfLORXSAAsync");
    lastLO = f;
    lastFast = fast;
    return 0;
  }
  int set_sampling_frequency(int64_t rate, int32_t dir) override {
    j_.push_back("dev.set_sampling_frequency");
    return Virtualdevice::set_sampling_frequency(rate, dir);
  }
  int setRXGain(double) override {
    j_.push_back("dev.setRXGain");
    return 0;
  }
  int startRX() override {
    j_.push_back("dev.startRX");
    return startRXResult;
  }
  int stopRX() override {
    j_.push_back("dev.stopRX");
    return stopRXResult;
  }
  void destroyRXbuf() override { j_.push_back("dev.destroyRXbuf"); }
  int createRXbuf2Ch(int32_t samples) override {
    j_.push_back("dev.createRXbuf2Ch");
    createdSamples = samples;
    return 0;
  }

 private:
  Journal& j_;
};

class RecordingSAProc : public SAProcPort {
 public:
  explicit RecordingSAProc(Journal& j) : j_(j) {}
  bool running = false;
  bool stopResult = true;
  bool present = true;
  int startResult = 0;
  SAProcStartArgs started;
  SAProcSettings posted;
  double rangeTop = 0, rangeBottom = 0;
  int rangeDepth = 0;
  // What getTrace hands out: 1 copies these levels, holds and sums.
  int traceResult = 0;
  std::vector<ScanPoint> trace;
  int mapResult = 0;
  int tablesCount = -1;
  double tablesOffset = 0;
  std::vector<double> corr1;

  bool isRunning() override { return running; }
  bool stop(bool waitForever) override {
    j_.push_back(waitForever ? "proc.stop(forever)" : "proc.stop");
    if (stopResult) running = false;
    return stopResult;
  }
  bool exists() override { return present; }
  int start(const SAProcStartArgs& a) override {
    j_.push_back("proc.start");
    started = a;
    if (startResult == 0) running = true;
    return startResult;
  }
  void postSettings(const SAProcSettings& p) override {
    j_.push_back("proc.postSettings");
    posted = p;
  }
  void setPersistenceRange(double top, double bottom, uint8_t depth) override {
    j_.push_back("proc.setPersistenceRange");
    rangeTop = top;
    rangeBottom = bottom;
    rangeDepth = depth;
  }
  int getTrace(ScanPoint* r, int count) override {
    if (traceResult != 1) return traceResult;
    if (count != int(trace.size())) return -1;
    for (int i = 0; i < count; ++i) {
      r[i].level = trace[size_t(i)].level;
      r[i].maxHold = trace[size_t(i)].maxHold;
      r[i].minHold = trace[size_t(i)].minHold;
      r[i].foldingPowerSum = trace[size_t(i)].foldingPowerSum;
    }
    traceResult = 0;
    return 1;
  }
  int getPersistenceMap(std::vector<std::vector<int16_t>>&, int, int, bool&) override {
    j_.push_back("proc.getPersistenceMap");
    return mapResult;
  }
  void setCorrectionTables(const ScanPoint* r, int count, double offset) override {
    j_.push_back("proc.setCorrectionTables");
    tablesCount = count;
    tablesOffset = offset;
    corr1.clear();
    for (int i = 0; i < count; ++i) corr1.push_back(r[i].correction1);
  }

 private:
  Journal& j_;
};

// The window, the SA acquisition and the corrections as mode control sees
// them (a rig wires itself in: modes.acquisition = modes.corrections = modes.folding = &host).
class RecordingHost : public SAAcquisition, public SACorrections, public SAFolding {
 public:
  explicit RecordingHost(Journal& j) : j_(j) {}
  bool saDrive = false;
  // The acquisition's scope interval has passed.
  bool due = true;
  // Mode control's state, where the rig presses its buttons (wired by the rig).
  ModeState* state = nullptr;
  bool idle = true, folding = false;
  int curveLoad = 0;
  int factorCalls = 0;
  // Correction per harmonic returned by the lookup (level less this).
  double corr[6] = {0, 0, 0, 0, 0, 0};
  int lastPort = 0;

  bool down(ModeSwitch m) const { return state->modes.on(m); }
  bool down(SAOption o) const { return state->sa.on(o); }
  void press(ModeSwitch m, bool d = true) { state->modes.set(m, d); }
  void press(SAOption o, bool d = true) { state->sa.set(o, d); }

  bool saDriveEnabled() override { return saDrive; }
  void enableSADrive(bool on) override {
    j_.push_back(on ? "host.enableSADrive(on)" : "host.enableSADrive(off)");
    saDrive = on;
  }

  void startChains() override { j_.push_back("host.restartSAChainInputs"); }
  void stopChains() override { j_.push_back("host.stopSAChainInputs"); }
  bool waitSAThreadIdle() override {
    j_.push_back("host.waitSAThreadIdle");
    return idle;
  }
  void setTimerSAFast() override {}
  void setFFTOrder(int) override {}
  void resetVFState() override {}
  void resetRunStatistics() override {}
  void noteThreadedTrace(bool, int) override {}
  bool scopeUpdateDue() override { return due; }
  void clearChannelsAtSweepStart() override { j_.push_back("acq.clearChannels"); }
  bool cumulativeFoldingChecked() override { return folding; }
  void endCumulativeFolding(bool save) override { j_.push_back(save ? "host.endCumulativeFolding(save)" : "x"); }
  void startCumulativeFolding() override { j_.push_back("host.startCumulativeFolding"); }
  double rxCorrection(int h, double level, int port, double, int64_t) override {
    lastPort = port;
    return level - corr[h];
  }
  bool lookupFactors(int64_t f, double& a, double& c) override {
    ++factorCalls;
    a = double(f) / 1e6;
    c = -1;
    return true;
  }
  int loadCurveCorrRX(bool prompts) override {
    j_.push_back(prompts ? "host.loadCurveCorrRX(prompts)" : "host.loadCurveCorrRX");
    return curveLoad;
  }
  bool rxCurveCorrection(int, int, double, int64_t, double& value) override {
    value = 0;
    return false;
  }

 private:
  Journal& j_;
};

// What mode control shares with the panel (knob acceleration) and power
// control (the fast-cycle time-out flag). A rig derives from it so that the
// flags exist before its mode control.
struct ModeFlags {
  int knobAccel = 1;
  bool fastCycleDisabled = false;
};

// Mode control over a loopback transmitter and a receiver of type RX fed by
// it: what every tracking and network rig starts from.
template <class RX>
struct LoopbackRig : ModeFlags {
  Journal j;
  RecordingHost host{j};
  MainSettings s;
  LoopbackDevice txDev;
  RX rxDev{txDev};
  mvtest::TestDevices devices{&rxDev, &txDev};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};
  LoopbackRig() { host.state = &modes.state; }
};

// Changes mode control's sweep layout as a whole, the way a test sets up
// the state it starts from.
template <class Change>
void editLayout(ModeControl& modes, Change change) {
  SALayout l = modes.layout();
  change(l);
  modes.setLayout(l);
}

// Settings the engine reads, at their program defaults.
inline void engineDefaults(MainSettings& s) {
  s.sa().FFTSizeSA = 1024;
  s.sa().MaxFFTSizeSA = 65536;
  s.sa().maxBinDisplayData = 1638400;
  s.sa().fCampLimitSA = 3125001;
  s.sa().SpanCoupled = true;
  s.io().outOfScaledB = -1000;
  s.io().mwm2FreqResolution = 100000;
  s.sa().ZeroSpanBinDiv = 2;
  s.sa().ZeroSpanNBin = 1;
  s.sa().fDecimIFZS = 1;
  s.sa().ZSIFBwZS = 10000;
  s.sa().SSAUseEXTSweep = true;
  s.tsa().FFTSizeTSA = 1024;
  s.tsa().HFFTSizeTSA = 4096;
  // Tracking analyzer, sweeper and generator.
  s.tsa().TSAfStart = 100'000'000;
  s.tsa().fEnd = 200'000'000;
  s.tsa().fNStep = 512;
  s.tsa().hFactor = 1;
  s.tsa().fRXMultOffset = 1;
  s.tsa().txAtt = -30;
  s.tsa().fTXCalib = true;
  s.frame().corrdBLOTX = true;
  s.frame().corrdBLORX = true;
  s.tsa().harmonicLevelC = true;
  s.tsa().TSAFundamentalPreferred = true;
  s.tsa().fCW = s.tsa().HfCW = 2'000'000;
  s.tsa().fOffsetLO = 1'000'000;
  s.tsa().HfOffsetLO = 7'000'000;
  s.tsa().fSamplingTSA = s.tsa().fBandwidthRXTSA = s.tsa().fBandwidthTXTSA = s.tsa().fBandwidth = 8'000'000;
  s.tsa().HfSamplingTSA = s.tsa().fBandwidthRXTSAH = s.tsa().fBandwidthTXTSAH = 32'000'000;
  s.tsa().fSamplingTSALSB = 60'000'000;
  s.tsa().fBandwidthTSALSB = 56'000'000;
  s.tsa().fOffsetLOTSALSB = 22'000'000;
  s.gen().fSamplingGEN = s.gen().fBandwidthTXGEN = 8'000'000;
  s.gen().fCWMSPSDiv = 8;
  s.tsa().rxStabilizeTicks = 50;
  s.tsa().TSAfFact = 1'000'000;
  s.gen().forceTXstreamoperation = true;
}

}  // namespace mvtest
