// The instrument without a window: built, powered on the virtual device,
// sweeping, re-tuned and measured with a marker, powered off. Links the core
// only (no window library).
#include "app/instrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "settings/settingskeys.h"
#include "base/levellog.h"
#include "base/uipost.h"
#include "devices/curvecorr.h"
#include "dsp/fourierplans.h"
#include "markers/markertables.h"
#include "platform/prompt.h"
#include "support/fakeclock.h"
#include "support/testenv.h"

namespace {

struct Headless {
  mvtest::FakeClock clock;
  MainSettings s;
  std::unique_ptr<Instrument> inst;

  explicit Headless(const std::string& dataFolder = {}) {
    for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
    s.frame().sdrdevModel = 20;  // the virtual device
    s.sa().rSAProcThread = false;
    s.sa().minUpdateTimeSAScope = 0;  // every sweep refreshes, so every sweep evaluates the markers
    s.io().ComNumber = 0;             // no controller box
    inst = std::make_unique<Instrument>(s, dataFolder);
  }
  // Ticks on the fake clock until the connection machine rests.
  void settle() {
    for (int i = 0; i < 400 && !(i > 2 && inst->connectionIdle()); ++i) {
      inst->tick();
      clock.advanceMs(15);
    }
  }
  // Ticks until n more sweeps are done.
  void sweeps(int n) {
    const int target = inst->saStep.guards.sweepCount + n;
    for (int i = 0; i < 20000 && inst->saStep.guards.sweepCount < target; ++i) {
      inst->tick();
      clock.advanceMs(1);
    }
    ASSERT_GE(inst->saStep.guards.sweepCount, target);
  }
  double medianLevel() const {
    std::vector<double> v;
    for (int k = 0; k < inst->modes.saPointCount; ++k) v.push_back(inst->modes.saPoints[size_t(k)].level);
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
  }
  int64_t peakFrequency() const {
    int best = 0;
    for (int k = 1; k < inst->modes.saPointCount; ++k)
      if (inst->modes.saPoints[size_t(k)].level > inst->modes.saPoints[size_t(best)].level) best = k;
    return inst->modes.saPoints[size_t(best)].frequency;
  }
};

TEST(Instrument, HeadlessSweepsRetunesAndMeasuresTheCentreSpike) {
  Headless h;
  Instrument& in = *h.inst;
  ASSERT_EQ(in.powerOn(), 0);
  h.settle();
  ASSERT_TRUE(in.powered());
  ASSERT_NE(in.power.devices.rxDevice, nullptr);

  // The SA starts through its command service, as a remote command would.
  ASSERT_EQ(in.modes.sa.start(), SAControl::kDone);
  ASSERT_TRUE(in.modes.isSARunning());
  EXPECT_TRUE(in.modes.state.modes.on(ModeSwitch::SA));
  h.sweeps(2);

  // A new centre and span: the sweep follows them.
  const int64_t centre = 433'920'000, span = 1'000'000;
  ASSERT_EQ(in.modes.sa.setCentre(centre), SAControl::kDone);
  ASSERT_EQ(in.modes.sa.setSpan(span), SAControl::kDone);
  h.sweeps(3);
  ASSERT_GT(in.modes.saPointCount, 10);
  // The device may round the span to one its rates give.
  const double shown = double(in.power.devices.rxDevice->SpanSA);
  EXPECT_NEAR(shown, double(span), double(span) / 4);
  EXPECT_NEAR(double(in.modes.saPoints.front().frequency), double(centre) - shown / 2, shown / 20);
  EXPECT_NEAR(double(in.modes.saPoints[size_t(in.modes.saPointCount - 1)].frequency), double(centre) + shown / 2,
              shown / 20);
  // The receiver's offset shows as a spike at the centre.
  const double bin = double(in.modes.getRBWSA());
  EXPECT_NEAR(double(h.peakFrequency()), double(centre), 3 * bin);

  // A marker on the spike reads it well above the noise.
  in.markers.addSAMarker(0, 0, centre);
  ASSERT_EQ(in.markers.tables.markerTableSA->recordCount(), 1);
  h.sweeps(3);
  const auto id = fieldAsInt64(*in.markers.tables.markerTableSAClone->lookup(
      {{safld::ReqFrequency, double(centre)}}, safld::markerID));
  ASSERT_TRUE(id.has_value());
  const double level = in.markers.tables.getSAMarkerDBm(0, int(*id), -1000);
  EXPECT_GT(level, h.medianLevel() + 6);

  in.powerOff();
  EXPECT_FALSE(in.powered());
  EXPECT_FALSE(in.modes.isSARunning());
}

// The FFT plans' wisdom lives in the data folder: a damaged file is logged
// and ignored, the SA's transforms get their plans refined off the window
// thread, and the wisdom of those plans is written in its place.
TEST(Instrument, KeepsTheFftWisdomInTheDataFolder) {
  const std::filesystem::path folder = mvtest::freshDir("data");
  mvtest::writeFile(folder / "fftwf.wisdom", "(fftw-3.3.10 fftwf_wisdom #x1");
  int ignored = 0;
  Subscription shown = mainLevelLog().lineShown.subscribe(
      [&](const LogLineShown& l) { ignored += l.text.find("FFT wisdom ignored: ") != std::string::npos; });
  Headless h(folder.string() + "/");
  drainUiQueue();
  EXPECT_EQ(ignored, 1);

  Instrument& in = *h.inst;
  ASSERT_EQ(in.powerOn(), 0);
  h.settle();
  ASSERT_EQ(in.modes.sa.start(), SAControl::kDone);
  h.sweeps(2);
  fourierplans::waitRefined();
  EXPECT_EQ(mvtest::readFile(folder / "fftwf.wisdom").rfind("(fftw-3", 0), 0u);
  EXPECT_EQ(mvtest::readFile(folder / "fftw.wisdom").rfind("(fftw-3", 0), 0u);
  in.powerOff();
}

// The correction curves come from the files the settings name, for the
// device's model, at power-on: the SA's points take the RX curve (a flat
// -10 dB loss reads 10 dB higher once reloaded), and so do the tracking
// analyser's levels; the TX curve is loaded beside it.
TEST(Instrument, TheCorrectionCurvesOfTheSettingsFilesCorrectTheLevels) {
  const auto dir = mvtest::freshDir("curves");
  // Two points of type 0 for every port, in the sections of model 20.
  auto curve = [](double cordB) {
    std::string t;
    int n = 1;
    for (const char* f : {"1000000", "6000000000"})
      t += "[curve_20_" + std::to_string(n++) + "]\nfreq=" + f + "\ncordB=" + std::to_string(cordB) + "\n";
    return t;
  };
  const auto rx = dir / "rx.ini", tx = dir / "tx.ini";
  mvtest::writeFile(rx, curve(0));
  mvtest::writeFile(tx, curve(-3));
  Headless h;
  h.s.tsa().CurveCorrRXIni = rx.string();
  h.s.tsa().CurveCorrTXIni = tx.string();
  Instrument& in = *h.inst;
  ScriptedPrompt boxes;
  ASSERT_EQ(in.powerOn(), 0);
  h.settle();
  EXPECT_TRUE(boxes.asked().empty()) << boxes.asked().front().text;
  EXPECT_EQ(in.modes.tx.rxCurveCorr.count(), 2);
  EXPECT_EQ(in.modes.tx.txCurveCorr.count(), 2);
  EXPECT_DOUBLE_EQ(in.modes.tx.txCurveCorr.getCorrection(0, 1, 100'000'000, 0), -3.0);

  ASSERT_EQ(in.modes.sa.start(), SAControl::kDone);
  h.sweeps(3);
  const double flat = h.medianLevel();
  ASSERT_GT(in.modes.saPointCount, 100);

  // A loss of 10 dB in front of the receiver: the file changes, the SA reloads it.
  mvtest::writeFile(rx, curve(-10));
  EXPECT_EQ(in.modes.points.reloadSACorrections(), 2);
  for (int k = 0; k < in.modes.saPointCount; ++k)
    ASSERT_DOUBLE_EQ(in.modes.saPoints[size_t(k)].correction1, 10.0) << k;
  h.sweeps(3);
  EXPECT_NEAR(h.medianLevel() - flat, 10.0, 1.5);
  // The tracking analyser's RX level correction reads the same curve.
  EXPECT_DOUBLE_EQ(in.modes.tx.applyRXCorrection(1, 0, 100'000'000, -50.0), -40.0);

  // A file that cannot be read any more: the reload says so, the curve stays.
  std::filesystem::remove(rx);
  EXPECT_EQ(in.modes.points.reloadSACorrections(), 2);
  EXPECT_EQ(in.modes.tx.rxCurveCorr.count(), 2);
  in.powerOff();
}

// The instrument's generator carries every buffered modulation on the
// virtual device, which cannot report its TX rate: the set-up works from
// the rate it gave it.
TEST(Instrument, HeadlessGeneratorRunsEveryModulationOnTheVirtualDevice) {
  Headless h;
  Instrument& in = *h.inst;
  ASSERT_EQ(in.powerOn(), 0);
  h.settle();
  for (int type : {0, 1, 2, 3, 4, 6, 7, 8}) {
    SCOPED_TRACE(type);
    h.s.gen().typeomod = type;
    ASSERT_EQ(in.modes.gen.on(), 0);
    EXPECT_TRUE(in.modes.isGENOn());
    ASSERT_EQ(in.modes.gen.off(), 0);
  }
  in.powerOff();
}

}  // namespace

