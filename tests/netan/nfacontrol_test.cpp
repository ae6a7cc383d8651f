/*
 * Checks how the noise-figure analyser takes over a running spectrum analyser and gives it back,
 * and how its knob and saved-calibration indicators behave. StartRig sets up a state in which
 * nfaStart succeeds, and each refusal case spoils that state before the start. The start saves the
 * SA's centre, FFT size and video filter before changing them, so the tests compare against the
 * rig's initial values after a stop or a refusal. The indicator tests skip the start: they set
 * active by hand, put a record in calStore and read the colours and hints that LedView keeps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "base/tempo.h"
#include "engine/housekeeping.h"
#include "netan/nfanalyser.h"
#include "nfrig.h"
#include "peers/logcapture.h"
#include "support/fakeclock.h"

using namespace mvtest;

namespace {

// An analyser ready to start on a noise-figure marker at 1 GHz, 100 kHz wide,
// with the SA already running.
struct StartRig : NFRig {
  // Frequency, IF frequency and span, in the order the indicator tests copy them into a
  // calibration record.
  NFMarkerParams marker{1'000'000'000, 0, 100'000};
  // What selectedMarker reports: 0 lets the start go on, a negative code makes it refuse with that
  // code.
  int markerCode = 0, markerDetail = 0;
  StartRig() {
    s.tsa().NFLOImgHzSafe = 60000;
    s.tsa().FFTSizeNF = 4096;
    s.sa().FFTSizeSA = 1024;
    s.sa().rnVF = 3;
    s.sa().VFType = 0;
    s.sa().fRXCalibSA = true;
    dev.fSA = 433'920'000;
    dev.SpanSA = 2'000'000;
    host.saDrive = true;
    // The lambda holds this rig's address and reads the fields when called, so a test may change
    // marker or markerCode after construction, but the rig must not be copied or moved.
    nfa.selectedMarker = [this](NFMarkerParams& p, int& d) {
      p = marker;
      d = markerDetail;
      return markerCode;
    };
  }
};

}  // namespace

// The span is twice the sum of marker span and gap, taken to the next whole megahertz strictly
// above: 2 x (100,000 + 60,000) = 320,000 gives 1 MHz. With a rate range, a result too low rises
// to the lowest rate and one too high falls to half the highest, 61.44 MHz / 2 = 30.72 MHz.
TEST(NFAStart, SpanAndVideoDepthRules) {
  struct SpanCase {
    int64_t span, gap;
    bool range;
    int64_t minRate, maxRate;
    int64_t expect;
  } spans[] = {
      {100'000, 60'000, false, 0, 0, 1'000'000},              // z = 320,000
      {940'000, 60'000, false, 0, 0, 3'000'000},              // z = 2,000,000 exactly: one step more
      {100'000, 60'000, true, 2'000'000, 60'000'000, 2'000'000},  // below the lowest rate
      {20'000'000, 0, true, 1'000'000, 61'440'000, 30'720'000},   // 41 MHz would need 82 MS/s
  };
  for (const SpanCase& c : spans)
    EXPECT_EQ(NFAnalyser::nfSpan(c.span, c.gap, c.range, c.minRate, c.maxRate, 2.0), c.expect) << c.span;
  // The depth falls as one FFT takes longer: 4096 points at 2 MS/s last 2.048 ms and give 8, 65536
  // at 1 MS/s last 65.5 ms and give 1. Very short FFTs give 30, and a rate of zero gives 1 instead
  // of a division by zero.
  struct DepthCase {
    int fft;
    double rate;
    int expect;
  } depths[] = {{4096, 2'000'000, 8}, {65536, 1'000'000, 1}, {64, 60'000'000, 30}, {4096, 0, 1}};
  for (const DepthCase& c : depths) EXPECT_EQ(NFAnalyser::nfVideoDepth(c.fft, c.rate), c.expect) << c.fft;
}

TEST(NFAStart, PlacesTheBandAboveTheCentreAndRestoresEverythingAtStop) {
  StartRig r;
  ASSERT_EQ(r.nfa.nfaStart(), 0);
  // The centre lies below the marker by the 60,000 gap plus half the 100,000 span: 1,000,000,000 -
  // 110,000. The band's lower edge is then 60 kHz above the centre.
  EXPECT_EQ(r.dev.fSA, 999'890'000);
  EXPECT_EQ(r.s.sa().FFTSizeSA, 4096);
  EXPECT_EQ(r.s.sa().VFType, 1);
  EXPECT_TRUE(r.nfa.active);
  // A second start (a re-check) keeps what was saved before the first.
  ASSERT_EQ(r.nfa.nfaStart(), 0);
  // Had the second start saved again, this would be the analyser's own 999,890,000 and the stop
  // could not bring the old centre back.
  EXPECT_EQ(r.nfa.savedSA.center, 433'920'000);
  r.nfa.nfaStop();
  EXPECT_EQ(r.dev.fSA, 433'920'000);
  EXPECT_EQ(r.s.sa().FFTSizeSA, 1024);
  EXPECT_EQ(r.s.sa().rnVF, 3);
  EXPECT_EQ(r.s.sa().VFType, 0);
  // The saved set is marked empty after the restore; a set still marked filled would count as the
  // state to go back to.
  EXPECT_FALSE(r.nfa.savedSA.filled);
  EXPECT_FALSE(r.nfa.active);
}

// The start sets the largest gain less the attenuation through the SA's own
// gain setter: clamped to the SA's range (a value that is not a number gives
// the lowest) and shown in the SA's field.
TEST(NFAStart, TheGainGoesThroughTheSAsGainSetter) {
  // Keeps the RX gain values and drops the others, since a start may show further fields of the
  // panel.
  struct GainField : SAPanelView {
    std::vector<double> shown;
    void showValue(SAPanelValue which, double v) override {
      if (which == SAPanelValue::RXGain) shown.push_back(v);
    }
  };
  // The setting is a signed number added to the 60 dB maximum: -10 gives 50, while 30 would give
  // 90 and is clamped to 60.
  const struct {
    double attenuation, gain;
  } cases[] = {{-10, 50}, {30, 60}, {std::nan(""), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attenuation);
    StartRig r;
    GainField field;
    r.modes.attachPanel(field);
    r.s.tsa().NFNGainAttn = c.attenuation;
    ASSERT_EQ(r.nfa.nfaStart(), 0);
    EXPECT_EQ(r.dev.RXGainSA, c.gain);
    // Must stop the test here when nothing was shown, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(field.shown.empty());
    EXPECT_EQ(field.shown.back(), c.gain);
    r.nfa.nfaStop();
  }
}

// Each case starts from a rig that would be accepted and spoils one condition, so the code
// returned belongs to that condition. Most refusals come before the SA is touched; the last comes
// after and depends on the restore.
TEST(NFAStart, EveryRefusalLeavesTheSAAsItWas) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the set-up lambdas capture nothing; they reach
    // the rig through their argument.
    void (*setUp)(StartRig&);
    int code;
    const char* message;
  } cases[] = {
      {"not an SDR", [](StartRig& r) { r.dev.category = 1; }, -9, "The RX device is not a SDR"},
      {"no NF reference", [](StartRig& r) { r.dev.NFMaxRXGainRef = -1; }, -12, "The RX device is not NFA compatible"},
      {"radio on", [](StartRig& r) { r.nfa.radioOn = [] { return true; }; }, -14,
       "The NFA cannot be running when the Radio is ON"},
      {"generator cannot transmit",
       [](StartRig& r) {
         r.s.tsa().NFNSInterface = 3;
         r.dev.tx = false;
       },
       -13, "but the device connected is not TX-capable."},
      {"empty table", [](StartRig& r) { r.markerCode = -1; }, -1, "The marker table is empty."},
      {"not a user marker",
       [](StartRig& r) {
         r.markerCode = -2;
         r.markerDetail = 1;
       },
       -2, "The selected marker is not of user type."},
      {"no calc mode", [](StartRig& r) { r.markerCode = -3; }, -3, "hasn't calcmode field compiled."},
      {"other calc mode", [](StartRig& r) { r.markerCode = -4; }, -4, "must be of Noise Figure compute mode."},
      {"no span", [](StartRig& r) { r.markerCode = -5; }, -5, "hasn't span field compiled."},
      {"automatic gain", [](StartRig& r) { r.s.sa().RXGainModeSA = 1; }, -8, "The RX gain mode must be manual."},
      {"adaptive without level correction",
       [](StartRig& r) {
         // The refusal rests on the pair: adaptive mode is on while the level correction, which
         // StartRig enables, is off.
         r.s.tsa().NFAdaptive = true;
         r.s.sa().fRXCalibSA = false;
       },
       -10, "must be enabled when the NFA is in adaptive mode."},
      // The gain is refused after the SA was set up: the set-up goes back.
      {"gain refused", [](StartRig& r) { r.dev.connected = false; }, -11, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRig r;
    c.setUp(r);
    // Created after the set-up, so the messages searched come from the start itself.
    LogCapture log;
    EXPECT_EQ(r.nfa.nfaStart(), c.code);
    // The gain refusal has no message listed and is checked by its code alone.
    if (c.message) {
      EXPECT_TRUE(log.hasSubstring(c.message));
    }
    // These are StartRig's initial values. For the gain refusal they show that the restore ran,
    // for the others that nothing was changed.
    EXPECT_EQ(r.dev.fSA, 433'920'000);
    EXPECT_EQ(r.s.sa().FFTSizeSA, 1024);
    EXPECT_EQ(r.s.sa().rnVF, 3);
    EXPECT_EQ(r.s.sa().VFType, 0);
    EXPECT_FALSE(r.nfa.savedSA.filled);
    EXPECT_FALSE(r.nfa.active);
  }
}

TEST(NFAControls, SmoothingKnobStepsByHundredthsAndIgnoresWraps) {
  NFRig r;
  r.s.tsa().NFSmoothing = 0.1;
  r.nfa.mKnobNFSmoothingChange(10);  // first position: only remembered
  r.nfa.mKnobNFSmoothingChange(11);
  EXPECT_NEAR(r.s.tsa().NFSmoothing, 0.11, 1e-9);
  // The step from 11 to 90 changes no value, but 90 becomes the new reference. Without that, 89
  // would be compared with 11 and ignored as another wrap; instead 89 and 88 take 0.11 down to
  // 0.09.
  r.nfa.mKnobNFSmoothingChange(90);  // a jump of half the knob or more is a wrap
  EXPECT_NEAR(r.s.tsa().NFSmoothing, 0.11, 1e-9);
  r.nfa.mKnobNFSmoothingChange(89);
  r.nfa.mKnobNFSmoothingChange(88);
  EXPECT_NEAR(r.s.tsa().NFSmoothing, 0.09, 1e-9);
  // One more step down would give 0.001. The step is refused as a whole, so the value stays at
  // 0.011 and is not pulled to 0.01.
  r.s.tsa().NFSmoothing = 0.011;
  r.nfa.mKnobNFSmoothingChange(87);
  EXPECT_NEAR(r.s.tsa().NFSmoothing, 0.011, 1e-9) << "no lower than a hundredth";
}

namespace {

// Both colours start as Silver, so a test can tell an indicator that was never set from one that
// was lit.
struct LedView : PhaseView {
  NFLed autoLed = NFLed::Silver, manualLed = NFLed::Silver;
  std::string autoHint, manualHint;
  void setLed(bool automatic, NFLed c) override { (automatic ? autoLed : manualLed) = c; }
  void setHint(NFButton b, const std::string& t) override {
    if (b == NFButton::CalSysAuto) autoHint = t;
    if (b == NFButton::CalSysOn) manualHint = t;
  }
};

}  // namespace

TEST(NFAControls, SavedCalibrationIndicatorsWarnWhenOldOrDifferent) {
  FakeClock clock;
  StartRig r;
  LedView v;
  r.nfa.view = &v;
  r.nfa.active = true;
  const NFMarkerParams& m = r.marker;
  // Starting from the running configuration makes the record agree in the fields not set here, so
  // a warning can come only from the age or the FFT size a case changes.
  NFCalRecord rec = r.nfa.currentConfig();
  rec.type = 1;
  rec.freq = m.freq;
  rec.ifFreq = m.ifFreq;
  rec.span = m.span;
  struct Case {
    const char* name;
    double ageMinutes;
    bool differ;
    NFLed led;
    const char* warning;
  } cases[] = {
      {"fresh", 59, false, NFLed::Yellow, nullptr},
      {"an hour old", 60, false, NFLed::Red, "\n\rWARNING! The saved calibration data is old than one hour"},
      {"another FFT size", 1, true, NFLed::Red,
       "\n\rWARNING! The saved calibration data differs from the running configuration by parameter #4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Times are counted in days and a day has 1440 minutes: 60 / 1440 is one hour. The pair 59 and
    // 60 fixes the limit, with exactly one hour already too old.
    rec.savedAt = tempo::nowDateTime() - c.ageMinutes / 1440;
    rec.fftSize = c.differ ? 512 : r.s.sa().FFTSizeSA;
    r.nfa.calStore.nfCalList = {rec};
    r.nfa.showNFSavedCalInfo(1);
    EXPECT_EQ(v.autoLed, c.led);
    // The list holds a single record of type 1, the automatic kind, so the manual indicator has
    // nothing to show.
    EXPECT_EQ(v.manualLed, NFLed::Maroon) << "no manual calibration saved";
    // rfind with position 0 matches only at the beginning, so this is a "starts with" test.
    EXPECT_EQ(v.autoHint.rfind("Calibration data was saved on ", 0), 0u) << v.autoHint;
    if (c.warning) {
      EXPECT_NE(v.autoHint.find(c.warning), std::string::npos) << v.autoHint;
    } else {
      EXPECT_EQ(v.autoHint.find("WARNING"), std::string::npos) << v.autoHint;
    }
  }
  // The last case left the indicator red with a warning, so Silver and an empty hint prove that
  // losing the marker clears them.
  r.markerCode = -1;
  r.nfa.showNFSavedCalInfo(0);
  EXPECT_EQ(v.autoLed, NFLed::Silver);
  EXPECT_EQ(v.autoHint, "");
}

// Once a second the housekeeping lets the analyser show its saved
// calibration: only while the SA runs with the NF start down and no
// measurement waiting.
TEST(NFAControls, SavedCalibrationShownEachSecondOfARunningStart) {
  FakeClock clock;
  struct Case {
    const char* name;
    bool saRunning, nfStart;
    int16_t pending;
    NFLed led;
  } cases[] = {
      {"running start", true, true, 0, NFLed::Yellow},
      {"NF start up", true, false, 0, NFLed::Silver},
      {"a measurement waits", true, true, 2, NFLed::Silver},
      {"SA stopped", false, true, 0, NFLed::Silver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRig r;
    LedView v;
    r.nfa.view = &v;
    r.nfa.active = true;
    // The record matches the marker and is fresh in all four cases, so a Silver indicator means
    // that the display was held back, not that no calibration was found.
    NFCalRecord rec = r.nfa.currentConfig();
    rec.type = 1;
    rec.freq = r.marker.freq;
    rec.ifFreq = r.marker.ifFreq;
    rec.span = r.marker.span;
    rec.savedAt = tempo::nowDateTime();
    r.nfa.calStore.nfCalList = {rec};
    Event<HousekeepingSecond> second;
    r.nfa.follow(second);
    r.host.saDrive = c.saRunning;
    r.modes.state.modes.set(ModeSwitch::NFStart, c.nfStart);
    // A nonzero value here is the waiting measurement; it must hold the display back even though
    // the SA runs and the start is down.
    r.nfa.nfPrevState = c.pending;
    second.emit({});
    EXPECT_EQ(v.autoLed, c.led);
  }
}
