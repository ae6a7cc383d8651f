// Threaded spectrum processing: when the processor may take the SA, the
// stop-apply-restart protocol, the values it is started and posted with,
// the collection of its traces and the video-filter type change.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

#include "devices/deviceadapt.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "base/tempo.h"
#include "modefixture.h"
#include "peers/logcapture.h"
#include "support/fakeclock.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

// Stands in for the window and writes its scope calls into the journal shared with the device, the
// processor and the acquisition host, so one list shows the order of calls across them.
class RecordingProcHost : public SAProcHost {
 public:
  explicit RecordingProcHost(Journal& j) : j_(j) {}
  // Mode control's state, where the rig presses the SA's buttons.
  ModeState* state = nullptr;
  // A control that was not touched has no entry. Reading it with [] would add one as false, so a
  // test for "left alone" must look at empty() instead.
  std::map<SAProcControl, bool> enabled;
  std::map<int, std::vector<double>> channels;

  // Sets the option straight in mode control's state without telling mode control; the test must
  // call a check afterwards for it to take effect. The state pointer must be set first.
  void press(SAOption o, bool d = true) { state->sa.set(o, d); }

  void enableControl(SAProcControl c, bool on) override { enabled[c] = on; }
  void setScopeChannel(int ch, const std::vector<double>& v) override {
    j_.push_back("view.channel" + std::to_string(ch));
    channels[ch] = v;
  }
  void clearScopeChannel(int ch) override {
    j_.push_back("view.clear" + std::to_string(ch));
    channels[ch].clear();
  }
  void setScopeHold(bool on) override { j_.push_back(on ? "view.hold" : "view.release"); }

 private:
  Journal& j_;
};

// Wires a mode control to recording peers. Members are built in the order they are declared, so
// the journal comes before the peers that write to it, and the settings, devices and flags exist
// before modes, which is built from them and destroyed first.
struct ProcRig : ModeFlags {
  Journal j;
  RecordingHost host{j};
  RecordingProcHost view{j};
  MainSettings s;
  mvtest::TestDevices devices{nullptr, nullptr};
  // These are references into devices, so assigning rx or tx on the rig swaps the device that mode
  // control sees.
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  RecordingDevice dev{j};
  RecordingSAProc proc{j};
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};

  ProcRig() {
    engineDefaults(s);
    // Set after engineDefaults, so the defaults cannot overwrite it.
    s.sa().rSAProcThread = true;
    rx = tx = &dev;
    modes.saProc = &proc;
    modes.saProcHost = &view;
    view.state = &modes.state;
    modes.acquisition = &host;
    host.state = &modes.state;
    modes.corrections = &host;
    modes.folding = &host;
  }
  // Starts the SA (which starts the processor) and forgets the journal.
  void startSA() {
    // A failing ASSERT leaves just this helper; the calling test runs on.
    ASSERT_EQ(modes.sa_start(), 0);
    j.clear();
  }
  bool has(const std::string& call) const { return std::find(j.begin(), j.end(), call) != j.end(); }
  // The two marks of unthreaded reading: the acquisition drive is switched on and a two-channel
  // receive buffer is created.
  bool fellBack() const { return has("host.enableSADrive(on)") && has("dev.createRXbuf2Ch"); }
};

TEST(SAProcControl, ThreadedProcessingNeedsOneChunkAnAllowedRateAndNoTwoReadFilter) {
  // SAOption::Count stands for no button pressed. A limit of 0 sets no bound, a rate equal to the
  // limit passes, and a rate of 0 counts as unknown and passes too. The last row has a rate well
  // below its limit and still fails, because of its two chunks.
  struct {
    const char* name;
    int nspan;
    SAOption pressed;
    int64_t limit, rate;
    bool threaded;
  } cases[] = {
      {"one chunk", 1, SAOption::Count, 0, 0, true},
      {"two chunks", 2, SAOption::Count, 0, 0, false},
      {"unwanted-components filter", 1, SAOption::ELOF, 0, 0, false},
      {"LO feedthrough filter", 1, SAOption::RemoveLOImg, 0, 0, false},
      {"10 MS/s limit, 20 MS/s rate", 1, SAOption::Count, 10'000'000, 20'000'000, false},
      {"20 MS/s limit, 20 MS/s rate", 1, SAOption::Count, 20'000'000, 20'000'000, true},
      {"limit, rate not reported", 1, SAOption::Count, 10'000'000, 0, true},
      {"limit, two chunks", 2, SAOption::Count, 20'000'000, 2'000'000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcRig r;
    r.startSA();
    // The processor is marked as resting, so the check has to decide between starting it and
    // falling back, with nothing to stop first.
    r.proc.running = false;
    // Edited after the start, because the start puts a layout of its own in force.
    editLayout(r.modes, [&](SALayout& l) { l.nspan = c.nspan; });
    r.s.sa().MaxInstantMSPS = c.limit;
    r.dev.reportedRate = c.rate;
    if (c.pressed != SAOption::Count) r.view.press(c.pressed);
    EXPECT_EQ(r.modes.proc.canRunSAProcThreaded(), c.threaded);
    EXPECT_EQ(r.modes.SAProcCheck(7), 0);
    EXPECT_EQ(r.has("proc.start"), c.threaded);
    // One path excludes the other, and both return 0 with the SA still running: falling back is a
    // normal outcome, not an error.
    EXPECT_EQ(r.fellBack(), !c.threaded);
    EXPECT_TRUE(r.modes.isSARunning());
  }
}

TEST(SAProcControl, ATwoReadFilterFallsBackAndItsReleaseRestarts) {
  for (SAOption filter : {SAOption::ELOF, SAOption::RemoveLOImg}) {
    for (bool upd : {false, true}) {
      SCOPED_TRACE(std::string(upd ? "SAProcUpdCheck " : "SAProcCheck ") +
                   (filter == SAOption::ELOF ? "ELOF" : "RemoveLOImg"));
      ProcRig r;
      r.startSA();
      ASSERT_TRUE(r.proc.running);
      r.view.press(filter);
      EXPECT_EQ(upd ? r.modes.proc.SAProcUpdCheck(5) : r.modes.SAProcCheck(5), 0);
      // The processor is stopped before the receive buffer is destroyed and created anew, so the
      // buffer is not torn down under a running reader.
      EXPECT_EQ(r.j, (Journal{"proc.stop", "host.enableSADrive(on)", "dev.destroyRXbuf", "dev.createRXbuf2Ch"}));
      EXPECT_FALSE(r.proc.running);
      EXPECT_TRUE(r.view.enabled[SAProcControl::SBBoostST]);

      r.j.clear();
      r.view.press(filter, false);
      EXPECT_EQ(upd ? r.modes.proc.SAProcUpdCheck(5) : r.modes.SAProcCheck(5), 0);
      // The settings and the persistence range go in before the start, so the first sweep already
      // uses them; the correction tables follow after it. There is no stop, as the processor was
      // resting.
      EXPECT_EQ(r.j, (Journal{"proc.postSettings", "proc.setPersistenceRange", "proc.start",
                              "proc.setCorrectionTables"}));
      EXPECT_TRUE(r.proc.running);
      EXPECT_FALSE(r.view.enabled[SAProcControl::SBBoostST]);
      EXPECT_FALSE(r.view.enabled[SAProcControl::SBRTP]);
    }
  }
}

TEST(SAProcControl, ARunningProcessorIsRestartedByCheckAndOnlyUpdatedByUpdCheck) {
  ProcRig r;
  r.startSA();
  EXPECT_EQ(r.modes.proc.SAProcUpdCheck(3), 0);
  // The same values are pushed as for a restart, but without stop or start, so the running sweep
  // goes on.
  EXPECT_EQ(r.j, (Journal{"proc.postSettings", "proc.setPersistenceRange", "proc.setCorrectionTables"}));
  r.j.clear();
  // The pair brackets a change of settings: stop, change, check. The journal holds one proc.stop,
  // because the check finds the processor at rest and goes straight to posting and starting.
  EXPECT_EQ(r.modes.SAProcStop(3), 0);
  EXPECT_EQ(r.modes.SAProcCheck(3), 0);
  EXPECT_EQ(r.j, (Journal{"proc.stop", "proc.postSettings", "proc.setPersistenceRange", "proc.start",
                          "proc.setCorrectionTables"}));
}

TEST(SAProcControl, NothingIsDoneUnlessTheSARunsThreadedAndAMissingProcessorFails) {
  for (int k = 0; k < 3; ++k) {
    ProcRig r;
    // k picks the entry point, so the same steps run against SAProcStop, SAProcCheck and
    // SAProcUpdCheck.
    auto call = [&](int op) {
      return k == 0 ? r.modes.SAProcStop(op) : k == 1 ? r.modes.SAProcCheck(op) : r.modes.proc.SAProcUpdCheck(op);
    };
    SCOPED_TRACE(k);
    EXPECT_EQ(call(1), 0);  // SA not running
    // Makes the SA count as running without a real start, which keeps the journal empty for the
    // checks below.
    r.host.saDrive = true;
    r.s.sa().rSAProcThread = false;
    EXPECT_EQ(call(1), 0);
    EXPECT_TRUE(r.j.empty());
    r.s.sa().rSAProcThread = true;
    // Present but without a processor, and no adapter at all, are two ways to have nothing to run;
    // both give -1 and touch no peer.
    r.proc.present = false;
    EXPECT_EQ(call(1), -1);
    r.modes.saProc = nullptr;
    EXPECT_EQ(call(1), -1);
    EXPECT_TRUE(r.j.empty());
  }
}

TEST(SAProcControl, StopTimeOutsStartFailuresAndBufferFailuresAreReported) {
  {
    ProcRig r;
    r.startSA();
    LogCapture log;
    // The stop reports a time-out. SAProcCheck meets it as well, because it stops a running
    // processor before starting it again.
    r.proc.stopResult = false;
    EXPECT_EQ(r.modes.SAProcStop(4), -2);
    EXPECT_TRUE(log.hasSubstring("SAProcess Stop return error (SAProcStop())"));
    EXPECT_EQ(r.modes.SAProcCheck(4), -2);
    EXPECT_TRUE(log.hasSubstring("SAProcess Stop return error (SAProcCheck())"));
    // Without this button SAProcUpdCheck would just update the running processor. The filter
    // forces the fallback, which needs a stop and so meets the time-out.
    r.view.press(SAOption::ELOF);
    EXPECT_EQ(r.modes.proc.SAProcUpdCheck(4), -2);
    EXPECT_TRUE(log.hasSubstring("SAProcess Stop return error (SAProcUpdCheck())"));
  }
  {
    ProcRig r;
    r.startSA();
    // Marked as resting to get past the stop and reach the start. The start's own -2 shows in the
    // log, while callers get -3, as -2 already means a failed stop.
    r.proc.running = false;
    r.proc.startResult = -2;
    LogCapture log;
    EXPECT_EQ(r.modes.SAProcCheck(4), -3);
    EXPECT_TRUE(log.hasSubstring("SAProcess Start return (-2)"));
    EXPECT_EQ(r.modes.proc.SAProcUpdCheck(4), -3);
  }
  {
    // A failed processor check stops the SA through the error checker.
    ProcRig r;
    // Here the start fails inside sa_start, which returns -4 and leaves the SA stopped instead of
    // running without a reader.
    r.proc.startResult = -1;
    EXPECT_EQ(r.modes.sa_start(), -4);
    EXPECT_FALSE(r.modes.isSARunning());
  }
}

TEST(SAProcControl, TheFallbackLeavesZeroSpanAndReportsABufferFailure) {
  // Behaves like the recording device except that its two-channel buffer cannot be created.
  struct FailingBuffer : RecordingDevice {
    using RecordingDevice::RecordingDevice;
    int createRXbuf2Ch(int32_t) override { return -5; }
  };
  ProcRig r;
  FailingBuffer dev(r.j);
  r.startSA();
  // Swapped in after the SA has started on the good device, so the failure hits the fallback and
  // not the start.
  r.rx = r.tx = &dev;
  r.modes.zeroSpanActive = 1;
  r.host.press(ModeSwitch::ZeroSpan);
  // Two chunks rule out threaded processing and so force the fallback.
  editLayout(r.modes, [&](SALayout& l) { l.nspan = 2; });
  EXPECT_EQ(r.modes.SAProcCheck(9), -4);
  // The zero-span button is released even though the buffer failed and the call returned -4.
  EXPECT_FALSE(r.host.down(ModeSwitch::ZeroSpan));
}

// Joins the start values into one string, so a single comparison covers them and two swapped
// fields show up. The int() around the firmware version makes it print as a number even from a
// character type, where 49 would appear as '1'.
std::string startText(const SAProcStartArgs& a) {
  std::ostringstream o;
  o << a.pointCount << ' ' << a.persistenceRows << ' ' << a.fftSize << ' ' << a.zeroSpan << ' ' << a.FoldingBlocks
    << ' ' << a.demod.DMDType << ' ' << a.demod.DMDVolume << ' ' << a.demod.afGain << ' ' << a.demod.DMDAFBw << ' '
    << a.demod.refGainSA << ' ' << a.demod.DMDFMSquelch << ' ' << a.demod.DMDSSBProcessType << ' '
    << a.demod.DMDFMDemodType << ' ' << a.rbw << ' '
    << a.ZeroSpanMode << ' ' << a.ZSIFBwZS << ' ' << a.fDecimIFZS << ' ' << int(a.boxFirmwareVersion) << ' '
    << a.cumulativeFolding << ' ' << a.waterfallMaxHold;
  return o.str();
}

std::string postedText(const SAProcSettings& p) {
  std::ostringstream o;
  o << p.triggerLineExtReq << ' ' << p.rnVF << ' ' << p.triggerSATH << ' ' << p.triggerSATHFFT << ' '
    << p.triggerSATHFFTRange << ' ' << p.VFType << ' ' << p.VFSmoothingAttack << ' ' << p.VFSmoothingDecay << ' '
    << p.VFSmoothingAttackWindow << ' ' << p.VFSmoothingDecayWindow << ' ' << p.levelK << ' ' << p.triggerLFSATH
    << ' ' << p.startBinOffset << ' ' << p.ZeroSpanNBin << ' ' << p.harmonic << ' ' << p.VFDeepSmoothing << ' '
    << p.ZeroSpanType;
  return o.str();
}

TEST(SAProcControl, TheProcessorIsStartedAndPostedWithTheWindowsValuesInOrder) {
  ProcRig r;
  MainSettings& s = r.s;
  s.sa().DPXDisplay = true;
  s.sa().ndpxcamp = 48;
  s.sa().FoldingBlocks = 700;
  // Types 6 and 2 are tried against two different gains, 11 and 21, so the expected text tells
  // which of them was taken.
  s.gen().DMDType = 6;  // LSB: the AM/SSB AF gain
  s.gen().DMDVolume = 1000;
  s.gen().DMDAFGain = 21;
  s.gen().DMDAFGainAMSSB = 11;
  s.gen().DMDAFBw = 9000;
  s.gen().DMDFMSquelch = -70;
  s.gen().DMDSSBProcessType = 2;
  s.gen().DMDFMDemodType = 3;
  s.sa().ZeroSpanMode = 1;
  s.sa().ZSIFBwZS = 12000;
  s.sa().fDecimIFZS = 4;
  s.sa().WFON = true;
  s.sa().WFSelected = 1;
  s.sa().MaxHoldPlotTimerWFExt = true;
  s.sa().triggerLineExtReq = 2;
  s.sa().rnVF = 5;
  s.sa().triggerSATH = 17;
  s.sa().triggerSATHFFT = -44;
  s.sa().triggerSATHFFTRange = 0.25;
  s.sa().VFType = 3;
  s.sa().VFSmoothingAttack = 0.3;
  s.sa().VFSmoothingDecay = 0.4;
  s.sa().VFSmoothingAttackWindow = 110;
  s.sa().VFSmoothingDecayWindow = 120;
  s.sa().triggerLFSATH = 9;
  s.sa().ZeroSpanNBin = 6;
  s.sa().VFDeepSmoothing = 0.02;
  s.sa().ZeroSpanType = 1;
  r.dev.harmonic = 3;
  r.modes.boxFirmwareVersion = 49;
  r.host.folding = true;
  r.modes.saGainManual = true;
  r.startSA();
  // Default layout: one chunk of 1024 bins at 2 MS/s, 512 points.
  EXPECT_EQ(startText(r.proc.started), "512 48 1024 0 700 6 1000 11 9000 " +
                                           std::to_string(int(r.modes.layout().refGainSA)) +
                                           " -70 2 3 1953 1 12000 4 49 1 1");
  EXPECT_EQ(postedText(r.proc.posted),
            "2 5 17 -44 0.25 3 0.3 0.4 110 120 " + std::to_string(int(r.modes.layout().refGainSA)) + " 9 0 6 3 0.02 1");

  // The LO clamp in bins, the AF gain of other types, the waterfall's plot
  // of the other window.
  r.modes.fLOOffsetSA = 25'000;
  editLayout(r.modes, [&](SALayout& l) { l.fStepSA = 1953.125; });
  s.gen().DMDType = 2;
  s.sa().WFSelected = 0;
  s.sa().DPXDisplay = false;
  // The start values are handed over at a start and nowhere else, so changing them takes a stop
  // and a check; the posted ones can also be pushed alone, as at the end of this test.
  ASSERT_EQ(r.modes.SAProcStop(1), 0);
  ASSERT_EQ(r.modes.SAProcCheck(1), 0);
  // 25'000 / 1953.125 = 12.8 bins, which becomes 13.
  EXPECT_EQ(r.proc.posted.startBinOffset, 13);
  EXPECT_EQ(r.proc.started.demod.afGain, 21);
  EXPECT_FALSE(r.proc.started.waterfallMaxHold);
  // With the display off no rows are asked for, although ndpxcamp still says 48.
  EXPECT_EQ(r.proc.started.persistenceRows, 0);
  // A step of 0 has no bin width to divide by; the offset becomes 0.
  editLayout(r.modes, [&](SALayout& l) { l.fStepSA = 0; });
  r.modes.proc.SAProcPushParams();
  EXPECT_EQ(r.proc.posted.startBinOffset, 0);
}

TEST(SAProcControl, ThePersistenceRangeFollowsTheDeviceKind) {
  for (int kind : {0, 4}) {
    ProcRig r;
    r.dev.category = kind;
    r.s.sa().maxdpxwdB = -10;
    r.s.sa().mindpxwdB = -110;
    r.s.sa().maxdpxwdBSPM = 100;
    r.s.sa().mindpxwdBSPM = 0;
    r.s.sa().dpxphogrd = 30;
    // The range is pushed without the SA having been started. Kind 4 takes the limits from the SPM
    // pair of settings; the depth is shared by both kinds.
    r.modes.proc.SAProcPushPersistenceRange();
    EXPECT_EQ(r.proc.rangeTop, kind == 4 ? 100 : -10);
    EXPECT_EQ(r.proc.rangeBottom, kind == 4 ? 0 : -110);
    EXPECT_EQ(r.proc.rangeDepth, 30);
  }
  ProcRig r;
  r.proc.present = false;
  // With no processor both pushes return without doing anything.
  r.modes.proc.SAProcPushPersistenceRange();
  r.modes.proc.SAProcPushParams();
  EXPECT_TRUE(r.j.empty());
}

// A running SA with a processor that has a trace of three points ready;
// each finished sweep is journalled with what it says of itself.
struct TraceRig : ProcRig {
  TraceRig() {
    startSA();
    // The start fills the table for its own layout, so it is replaced afterwards. The table size,
    // saPointCount and the trace below must agree, or the collection fails.
    modes.saPoints.assign(3, ScanPoint{});
    modes.saPointCount = 3;
    // In each row the second number is the level, drawn on channel 0, and the third is the
    // maximum, drawn on channel 1 when max hold is pressed.
    proc.trace = {{0, -90, -80, -100}, {0, -91, -81, -101}, {0, -92, -82, -102}};
    // 1 means a new trace is ready, 0 that there is none.
    proc.traceResult = 1;
    sub = modes.events.sweepFinished.subscribe([this](const SweepResult& r) {
      j.push_back(std::string("sweep") + (r.displayed ? " shown" : " held") + (r.scopeUpdated ? " drawn" : ""));
      last = r;
      lastLevels.clear();
      // The levels are copied during the event, so later checks do not depend on what the trace
      // refers to by then.
      for (const ScanPoint& p : r.trace) lastLevels.push_back(p.level);
    });
  }
  // As a member of the derived rig it is destroyed before modes, whose event it listens to.
  Subscription sub;
  SweepResult last;
  std::vector<double> lastLevels;
};

TEST(SAProcControl, ACollectedTraceIsDrawnWithTheHoldsAndAnnouncedBeforeTheScopeIsHeldAgain) {
  TraceRig r;
  r.host.press(SAOption::MaxHold);
  r.s.sa().WFON = true;
  EXPECT_EQ(r.modes.proc.SAProcThreaded(), 0);
  // Listeners hear of the sweep between the release and the new hold, when the channels already
  // carry the new trace.
  EXPECT_EQ(r.j, (Journal{"acq.clearChannels", "view.channel1", "view.channel0", "view.release", "sweep shown drawn",
                          "view.hold"}));
  EXPECT_EQ(r.view.channels[0], (std::vector<double>{-90, -91, -92}));
  EXPECT_EQ(r.view.channels[1], (std::vector<double>{-80, -81, -82}));
  // The index at the end of the table marks the sweep as complete.
  EXPECT_EQ(r.modes.saPointIndex, 3);
  EXPECT_EQ(r.last.reader, SweepReader::Threaded);
  // The result points at the layout in force rather than at a copy.
  EXPECT_EQ(r.last.layout, &r.modes.layout());
  EXPECT_EQ(r.lastLevels, (std::vector<double>{-90, -91, -92}));

  // Nothing new: nothing drawn.
  r.j.clear();
  EXPECT_EQ(r.modes.proc.SAProcThreaded(), 0);
  EXPECT_TRUE(r.j.empty());
}

TEST(SAProcControl, AHeldOrThrottledScopeIsNotRedrawn) {
  {
    TraceRig r;
    r.view.press(SAOption::Hold);
    r.s.sa().WFON = true;
    EXPECT_EQ(r.modes.proc.SAProcThreaded(), 0);
    // With Hold pressed the sweep is still announced, marked as not displayed, and no channel is
    // written.
    EXPECT_EQ(r.j, (Journal{"sweep held", "view.hold"}));
  }
  {
    TraceRig r;
    // The host says no redraw is due. The sweep then counts as displayed but not as drawn: the two
    // flags answer different questions.
    r.host.due = false;
    r.s.sa().WFON = true;
    EXPECT_EQ(r.modes.proc.SAProcThreaded(), 0);
    EXPECT_EQ(r.j, (Journal{"sweep shown", "view.hold"}));
  }
}

TEST(SAProcControl, ACountMismatchIsAnError) {
  TraceRig r;
  // Two points now stand against a count of 3.
  r.proc.trace.pop_back();
  EXPECT_EQ(r.modes.proc.SAProcThreaded(), -1);
  // A table shorter than its count is never handed to the processor.
  r.proc.trace.push_back({});
  // Raised again, because a collected trace counts as new just once.
  r.proc.traceResult = 1;
  r.modes.saPoints.resize(2);
  EXPECT_EQ(r.modes.proc.SAProcThreaded(), -1);
  EXPECT_EQ(std::count(r.j.begin(), r.j.end(), "sweep shown drawn"), 0);
}

TEST(SAProcControl, AnUntriggeredZeroSpanTraceClearsAfterOneDisplayTimeAndASecond) {
  // Created before the rig, so that times taken during the start already come from the fake clock.
  FakeClock clock;
  TraceRig r;
  r.proc.traceResult = 0;
  r.modes.zeroSpanActive = 1;
  r.view.press(SAOption::ZSTClear);
  // The first call without a trace begins the wait that the following calls are measured against.
  r.modes.proc.SAProcThreaded();
  // Frame time times the 3 points, in milliseconds, plus the extra second.
  const double waitMs = r.modes.getFrameTimeSA() * r.modes.saPointCount * 1000.0 + 1000.0;
  // The cast drops the fraction, so this lands at or just under the limit and nothing may be
  // cleared yet; the 2 ms added below go past it.
  clock.advanceMs(int64_t(waitMs));
  r.modes.proc.SAProcThreaded();
  EXPECT_TRUE(r.j.empty());
  clock.advanceMs(2);
  r.modes.proc.SAProcThreaded();
  // The scope is released for a moment and held again, so the emptied channel gets shown.
  EXPECT_EQ(r.j, (Journal{"view.clear0", "view.release", "view.hold"}));
  // Without the button the trace stays.
  r.j.clear();
  r.view.press(SAOption::ZSTClear, false);
  clock.advanceMs(int64_t(waitMs) + 2);
  r.modes.proc.SAProcThreaded();
  EXPECT_TRUE(r.j.empty());
}

TEST(SAProcControl, FastCycleAndPersistentModeAreFreeOnlyWhileTheProcessorRests) {
  ProcRig r;
  r.proc.running = true;
  r.modes.proc.updateSAThreadControls();
  EXPECT_FALSE(r.view.enabled[SAProcControl::SBBoostST]);
  EXPECT_FALSE(r.view.enabled[SAProcControl::SBRTP]);
  r.proc.running = false;
  r.modes.proc.updateSAThreadControls();
  EXPECT_TRUE(r.view.enabled[SAProcControl::SBBoostST]);
  EXPECT_TRUE(r.view.enabled[SAProcControl::SBRTP]);
  // A spectrometer's controls are left as they are.
  ProcRig spm;
  spm.dev.category = 4;
  spm.modes.proc.updateSAThreadControls();
  EXPECT_TRUE(spm.view.enabled.empty());
}

TEST(SAProcControl, RXGainModesComeFromTheDevice) {
  ProcRig r;
  // Mixed line ends: a lone CR, a CR LF pair and a closing LF. None of them may leave an empty
  // item in the list.
  r.dev.gainModes = "manual\rAGC\r\nfast_attack\n";
  r.modes.proc.rxGainModes = rxGainModeItems(&r.dev);  // as the power-on fills them
  EXPECT_EQ(r.modes.proc.rxGainModes, (std::vector<std::string>{"manual", "AGC", "fast_attack"}));
  r.s.sa().RXGainModeSA = 2;
  EXPECT_EQ(r.modes.proc.getRXGainModeSAText(), "fast_attack");
  // One past the last of three items. Reading the text falls back to the first and also writes 0
  // into the setting, so the getter changes what is stored.
  r.s.sa().RXGainModeSA = 3;
  EXPECT_EQ(r.modes.proc.getRXGainModeSAText(), "manual");
  EXPECT_EQ(r.s.sa().RXGainModeSA, 0);
  EXPECT_EQ(rxGainModeItems(nullptr), (std::vector<std::string>{"manual"}));
}

TEST(SAProcControl, VideoFilterTypeChangesKeepTheUsersFrameCount) {
  struct Step {
    int type;
    int rnVF;
    bool restart;
  };
  struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"Folding back to Average", {{4, 7, true}, {1, 8, true}}},
      {"Smoothing and back", {{2, 1, false}, {0, 8, false}}},
      {"Smooth.S/dB, Folding, Average", {{3, 1, false}, {4, 7, true}, {1, 8, true}}},
      {"PeakHold keeps it", {{0, 8, false}}},
  };
  // The user's count is 8 and folding has its own, 7, while smoothing forces 1. Going 1, 4, 1
  // gives 8, 7, 8, so the user's count must be kept aside while another type is in force. Entering
  // or leaving folding restarts the processor; changes among the other types do not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcRig r;
    r.s.sa().VFType = 1;
    r.s.sa().FoldingrnVF = 7;
    r.s.sa().rnVF = 8;
    // A control of its own, built after the filter settings are in place; the rig's was built
    // before they were set.
    ModeControl modes(r.s, r.devices, r.knobAccel, r.fastCycleDisabled);
    modes.saProc = &r.proc;
    modes.acquisition = &r.host;
    modes.corrections = &r.host;
    modes.saProcHost = &r.view;
    ASSERT_EQ(modes.sa_start(), 0);
    for (const Step& st : c.steps) {
      SCOPED_TRACE(st.type);
      r.j.clear();
      // Set before each change to show that types 2 and above clear it.
      modes.vfPerChunk = true;
      modes.proc.CBVFTypeChange(st.type);
      EXPECT_EQ(r.s.sa().VFType, st.type);
      EXPECT_EQ(r.s.sa().rnVF, st.rnVF);
      EXPECT_EQ(modes.rnVF, st.rnVF);
      EXPECT_EQ(r.has("proc.start"), st.restart);
      EXPECT_EQ(r.has("proc.postSettings"), true);
      // The new count reaches the processor with or without a restart.
      EXPECT_EQ(r.proc.posted.rnVF, st.rnVF);
      if (st.type >= 2) {
        EXPECT_FALSE(modes.vfPerChunk);
      }
    }
  }
}

}  // namespace
