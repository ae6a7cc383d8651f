/*
 * Checks the video filter's labels, readout and knob limits, the filter that removes the LO spike,
 * and two helpers of the chunk stepping. The label, readout and shift tests call plain functions
 * on filled-in inputs. The knob and spike tests use a whole rig, where settings, modes, stepping
 * and filters share state: a knob turn changes the settings and then the text in the view, and the
 * spike filter acts on the scan points through the router's diffSAData.
 */
#include <gtest/gtest.h>

#include "settings/mainsettings_sa.h"
#include "engine/safilters.h"
#include "sastepfixture.h"

using namespace mvtest;

namespace {

// Keeps the latest text per field so a test can read what the panel would show. The hint is stored
// for the cutoff field alone; other fields leave it unchanged.
struct FilterView : SAFilterView {
  VFLabels labels;
  std::string readout, cutoff, cutoffHint, efSet;
  void showVFLabels(const VFLabels& l) override { labels = l; }
  void showText(SAFilterText which, const std::string& t, const std::string& h) override {
    if (which == SAFilterText::VFReadout) readout = t;
    if (which == SAFilterText::EFSet) efSet = t;
    if (which != SAFilterText::LOCutoff) return;
    cutoff = t;
    cutoffHint = h;
  }
};

// A receiver with a DC offset: a spike at whatever frequency the LO is on,
// beside the tone at its own frequency.
class SpikeDevice : public ToneDevice {
 public:
  double dc = 0;
  int readRX(double* I, double* Q, int32_t count, bool) override {
    ++reads;
    fill(I, Q, count);
    for (int32_t n = 0; n < count; ++n) I[n] += dc;
    return 0;
  }
};

struct FilterRig : StepRig {
  explicit FilterRig(sdrdevice* d = nullptr) : StepRig(d) {
    filters.attachView(view);
    modes.filters = &filters;
  }
  // The view is declared before the filters so that it is still alive for as long as they can
  // write to it.
  FilterView view;
  SAFilters filters{s, modes, step, devices};
};

}  // namespace

TEST(VideoFilterLabels, EachTypeAndStateNamesWhatTheKnobEdits) {
  struct Case {
    int type;
    bool procRuns, perChunk;
    int smooth, folding;
    std::string text, hint, readoutHint;
    bool clickable;
  };
  // The smooth column matters for type 2, where it selects one of four parameters, and the folding
  // column for type 4, where it selects one of two. The labels of those types are the same in kind
  // whether or not the processor runs.
  const Case cases[] = {
      {0, true, false, 0, 0, "VFilter  ", "", "", false},
      {1, false, true, 0, 0, "VFilter/chunk", "Click to change to Filter per cycle", "Video Filter Size", true},
      {0, false, false, 0, 0, "VFilter/cycle", "Click to change to Filter per chunk if available", "Video Filter Size", true},
      {2, false, false, 0, 0, "VFilter attack", "Click to set decay", "VF Smoothing\n\rAttack size", true},
      {2, false, false, 1, 0, "VFilter decay", "Click to set attack window", "VF Smoothing\n\rDecay size", true},
      {2, true, false, 2, 0, "VF attackW", "Click to set decay window", "VF Smoothing\n\rAttack window size", true},
      {2, false, false, 3, 0, "VF decayW", "Click to set attack", "VF Smoothing\n\rDecay window size", true},
      {3, false, false, 0, 0, "VFilter  ", "", "VF Smoothing\n\rSeconds per dB", false},
      {4, false, false, 0, 0, "VF F. AVG", "Click to set Folding Blocks",
       "VF Folding\n\rPre-folding average cycles\n\rFolding period (seconds)", true},
      {4, true, false, 0, 1, "VF F. Blocks", "Click to set Folding AVG",
       "VF Folding\n\rBlocks number\n\rFolding period (seconds)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const VFLabels l = vfLabels(c.type, c.procRuns, c.perChunk, c.smooth, c.folding);
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.hint, c.hint);
    EXPECT_EQ(l.clickable, c.clickable);
    // For types 0 and 1 with the processor running, the labels ask for the existing readout hint
    // to be kept, so the hint text returned with them is not compared.
    if (c.type <= 1 && c.procRuns) {
      EXPECT_TRUE(l.keepReadoutHint);
    } else {
      EXPECT_EQ(l.readoutHint, c.readoutHint);
    }
  }
  EXPECT_TRUE(vfLabels(0, false, false, 0, 0).perCycleColour);
  EXPECT_FALSE(vfLabels(0, false, true, 0, 0).perCycleColour);
}

TEST(VideoFilterReadout, ShowsTheParameterOfTheTypeInForce) {
  auto in = [](int type) {
    VFReadoutInputs i;
    i.VFType = type;
    i.saRunning = true;
    return i;
  };
  VFReadoutInputs off = in(1);
  EXPECT_EQ(vfReadout(off), "OFF");
  VFReadoutInputs cycle = in(0);
  // Per cycle the readout adds the target in brackets below the size; per chunk there is only the
  // size.
  cycle.rnVF = 5;
  cycle.vfCycleTarget = 2;
  EXPECT_EQ(vfReadout(cycle), "5\n(2)");
  cycle.perChunk = true;
  EXPECT_EQ(vfReadout(cycle), "5");
  VFReadoutInputs smooth = in(2);
  smooth.vfSmoothParam = 2;
  smooth.attackWindow = 12.34;
  EXPECT_EQ(vfReadout(smooth), "12.3");
  VFReadoutInputs deep = in(3);
  // Two decimals are shown for 4.99 and one for 120, as the knob moves in coarser steps at larger
  // values.
  deep.deepSmoothing = 4.99;
  EXPECT_EQ(vfReadout(deep), "4.99\n\rS/dB");
  deep.deepSmoothing = 120;
  EXPECT_EQ(vfReadout(deep), "120.0\n\rS/dB");
  VFReadoutInputs folding = in(4);
  // The period is blocks times cycle time: 2000 x 60 ms = 120 s, and 2000 x 2 ms = 4.0 s with one
  // decimal. Until the processor runs, the readout gives N/A even though a cycle time is set.
  folding.foldingParam = 1;
  folding.FoldingBlocks = 2000;
  folding.cycleTimeMs = 60;
  EXPECT_EQ(vfReadout(folding), "2000\n\rN/A");
  folding.saProcRuns = true;
  EXPECT_EQ(vfReadout(folding), "2000\n\r120");
  folding.cycleTimeMs = 2;
  EXPECT_EQ(vfReadout(folding), "2000\n\r4.0");
}

TEST(VideoFilterKnob, EachParameterStopsAtItsLimits) {
  FilterRig r;
  r.s.sa().VFType = 1;
  // Starting one below the limit, three steps up must stop at 30, and forty steps down must stop
  // at 1. A size of 1 filters nothing, so the readout says OFF.
  r.s.sa().rnVF = 29;
  for (int i = 0; i < 3; ++i) r.filters.mKnobVFChange(1);
  EXPECT_EQ(r.s.sa().rnVF, 30);
  for (int i = 0; i < 40; ++i) r.filters.mKnobVFChange(-1);
  EXPECT_EQ(r.s.sa().rnVF, 1);
  EXPECT_EQ(r.view.readout, "OFF");
  EXPECT_TRUE(r.filters.keepVFSize);

  r.s.sa().VFType = 2;
  r.filters.vfSmoothParam = 0;
  r.s.sa().VFSmoothingAttack = 99.99;
  r.filters.mKnobVFChange(1);
  EXPECT_DOUBLE_EQ(r.s.sa().VFSmoothingAttack, 99.99);
  r.s.sa().VFSmoothingAttack = 0.01;
  r.filters.mKnobVFChange(-1);
  EXPECT_DOUBLE_EQ(r.s.sa().VFSmoothingAttack, 0.01);

  // The step grows with the value: 0.01 below 5, 0.1 from 5 itself, and 1 by the time it reaches
  // 99. The ends are 0.01 and 600, and a step past either leaves the value unchanged.
  EXPECT_DOUBLE_EQ(stepDeepSmoothing(4.99, 1), 5.0);
  EXPECT_DOUBLE_EQ(stepDeepSmoothing(5.0, 1), 5.1);
  EXPECT_DOUBLE_EQ(stepDeepSmoothing(99.0, 1), 100.0);
  EXPECT_DOUBLE_EQ(stepDeepSmoothing(600, 1), 600);
  EXPECT_DOUBLE_EQ(stepDeepSmoothing(0.01, -1), 0.01);

  // The per-chunk filter cannot stay asked for where the device cannot do it.
  r.s.sa().VFType = 0;
  r.s.sa().rVFSync = false;
  r.filters.LVFClick();
  EXPECT_FALSE(r.s.sa().rVFSync);
  // Availability is read through a pointer, so this variable has to live until the click is done.
  // With the pointer not yet set, the earlier click counted as not available and left rVFSync off.
  const uint8_t available = 1;
  r.filters.perChunkAvailable = &available;
  r.filters.LVFClick();
  EXPECT_TRUE(r.s.sa().rVFSync);
  EXPECT_TRUE(r.modes.vfPerChunk);
  EXPECT_EQ(r.view.labels.text, "VFilter/chunk");
}

TEST(LOFeedthroughShift, CoversTheCutInWholeBinsWithinTheDevicesRange) {
  auto in = []() {
    LOShiftInputs i;
    i.removeLOImage = true;
    i.removeLOImageHz = 15000;
    i.fStepSA = 4000;
    i.SampleSA = 2'000'000;
    i.ratioSA = 2;
    i.fSA = 100'000'000;
    i.fRXMin = 1'000'000;
    return i;
  };
  struct Case {
    const char* name;
    LOShiftInputs in;
    int diff, hz;
  };
  LOShiftInputs unwanted = in();
  unwanted.unwantedFilter = true;
  LOShiftInputs off = in();
  off.removeLOImage = false;
  LOShiftInputs narrow = in();
  narrow.removeLOImageHz = 100;
  LOShiftInputs wide = in();
  wide.removeLOImageHz = 900'000;
  LOShiftInputs low = in();
  low.fSA = 1'200'000;
  LOShiftInputs noSteps = in();
  noSteps.fStepSA = 0;
  // Bins are rounded up so that the cut is covered: 15000 / 4000 = 3.75 gives 4. A chunk is 2 MHz
  // / 2 = 1 MHz, so a quarter is 250 kHz, and 62.5 bins become 63. A cut of 100 Hz is raised to
  // one bin of 4000 Hz. A step of 0 must be caught before the division.
  const Case cases[] = {
      {"15 kHz over 4 kHz bins", in(), 4, 15000},
      {"the unwanted-components filter wins", unwanted, 0, 15000},
      {"filter off", off, 0, 15000},
      {"at least one bin", narrow, 1, 4000},
      {"at most a quarter chunk", wide, 63, 250000},
      {"shifted LO below the device", low, 0, 15000},
      {"no bins laid out", noSteps, 0, 15000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LOShift r = loShift(c.in);
    EXPECT_EQ(r.diffSAData, c.diff);
    EXPECT_EQ(r.removeLOImageHz, c.hz);
  }
}

TEST(LOFeedthroughFilter, RemovesTheSpikeAtTheLOAndKeepsATone100kHzAway) {
  std::vector<double> toneLevels;
  for (bool filterOn : {false, true}) {
    SCOPED_TRACE(filterOn ? "filter on" : "filter off");
    SpikeDevice dev;
    dev.dc = 0.5;
    dev.toneAmp = 0.05;
    dev.toneHz = 100'100'000;
    FilterRig r(&dev);
    // The clock belongs to the rig, and the rig needs the device to be built, so the two can be
    // linked only at this point, before the start.
    dev.clock = &r.clock;
    r.s.sa().RemoveSALOImage = filterOn;
    r.win.press(SAOption::RemoveLOImg, filterOn);
    r.s.sa().removeLOImageHz = 15000;
    ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
    const SALayout& l = r.modes.layout();
    EXPECT_EQ(r.step.router.diffSAData > 0, filterOn);
    r.sweeps(2);
    // Takes the scan point nearest to a frequency. The index is not checked, so f must lie inside
    // the span that was started.
    auto levelAt = [&](int64_t f) {
      const int k = static_cast<int>(std::llround((f - l.fStartSA) / l.fStepSA));
      return r.modes.saPoints[size_t(k)].level;
    };
    // Without the filter the spike stands 20 dB above the tone (0.5 against 0.05).
    const double spikeOverTone = levelAt(100'000'000) - levelAt(100'100'000);
    // The spike has to fall from about 20 dB above the tone to more than 20 dB below it, a drop of
    // some 40 dB, while the tone's own level may move by 1 dB at most.
    if (filterOn)
      EXPECT_LT(spikeOverTone, -20.0);
    else
      EXPECT_NEAR(spikeOverTone, 20.0, 3.0);
    toneLevels.push_back(levelAt(100'100'000));
  }
  EXPECT_NEAR(toneLevels[0], toneLevels[1], 1.0);
}

TEST(ChunkHelpers, BothLOPositionsMustMixTheSameWay) {
  StepRig r;
  ToneDevice& d = r.tone;
  d.fminRX = 10'000'000;
  d.fmaxRX = 100'000'000;
  d.fmaxSAHarmonic = 300'000'000;
  editLayout(r.modes, [](SALayout& l) {
    l.SampleSA = 2'000'000;
    l.nspan = 3;
  });
  // W = 1 MHz: a chunk centre x is tuned to x - 1 MHz for three chunks.
  struct Case {
    const char* name;
    bool harmonic;
    int64_t u, v;
    bool inRange;
  };
  // Each frequency is checked after the 1 MHz shift: 10.5 MHz tunes to 9.5 MHz, below the 10 MHz
  // minimum, and 302 MHz to 301 MHz, above the harmonic limit. 90 and 150 MHz are each reachable,
  // but one is received directly and the other through a harmonic, so the pair is refused.
  const Case cases[] = {
      {"both inside", false, 20'000'000, 30'000'000, true},
      {"one below the device", false, 10'500'000, 30'000'000, false},
      {"one above without harmonics", false, 50'000'000, 101'500'000, false},
      {"both above with harmonics", true, 150'000'000, 160'000'000, true},
      {"straddling the RX top", true, 90'000'000, 150'000'000, false},
      {"beyond the harmonic limit", true, 150'000'000, 302'000'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.harmonicMode = c.harmonic;
    EXPECT_EQ(r.step.chunkLOPairInRange(c.u, c.v), c.inRange);
  }
}

TEST(ChunkHelpers, ASelfSweepingDeviceStartsItsSweepOnEveryHundredthCall) {
  class SweepDevice : public ToneDevice {
   public:
    std::vector<int> startedOnCall;
    int calls = 0;
    int64_t start = 0, step = 0;
    int32_t count = 0;
    int startRXSweep(int64_t s, int64_t st, int32_t n) override {
      // The test writes the call number into calls before each step, because the device itself
      // sees only the calls that start a sweep.
      startedOnCall.push_back(calls);
      start = s;
      step = st;
      count = n;
      return 7;
    }
  } dev;
  StepRig r(&dev);
  r.s.sa().nspanEXTSweep = 100;
  editLayout(r.modes, [](SALayout& l) {
    l.SampleSA = 400'000;
    l.nspan = 4;
  });
  std::vector<int> results;
  for (int i = 1; i <= 201; ++i) {
    dev.calls = i;
    const int res = r.step.startExtSweepChunk(50'000'000);
    // Calls between two starts return 0, and a starting call passes on a nonzero result, here from
    // the 7 the device returns.
    if (res != 0) results.push_back(i);
  }
  EXPECT_EQ(dev.startedOnCall, (std::vector<int>{1, 101, 201}));
  EXPECT_EQ(results, (std::vector<int>{1, 101, 201}));
  // Half the rate gives chunks of 200 kHz. Four of them around 50 MHz begin at 49.6 MHz, so the
  // first chunk centre is 49.7 MHz. The count comes from nspanEXTSweep, not from the four chunks
  // of the layout.
  EXPECT_EQ(dev.step, 200'000);
  EXPECT_EQ(dev.start, 50'000'000 + 100'000 - 400'000);
  EXPECT_EQ(dev.count, 100);
}
