// The generator panel: the kHz field with the hertz in the step caption,
// the frequency clamped to what the TX device reaches, the red field for a
// frequency no harmonic produces, and the level read back as output level.
#include "settings/mainsettings_tsa.h"
#include "display/genpanel.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "devices/devicecategory.h"
#include "engine/modecontrol.h"
#include "engine/modefixture.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

class Fields : public GENPanelHost {
 public:
  double freq = 0, level = 0;
  bool red = false;
  int harmonic = 0;
  std::string caption;
  double field(GENField f) override { return f == GENField::Freq ? freq : level; }
  void showField(GENField f, double v) override { (f == GENField::Freq ? freq : level) = v; }
  void showHarmonic(int h, bool r) override {
    harmonic = h;
    red = r;
  }
  void showStepCaption(const std::string& t) override { caption = t; }
};

class TXDevice : public RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;
  bool noConverter = true;
  bool hasNoTXConverter() override { return noConverter; }
};

struct Rig : ModeFlags {
  Journal j;
  RecordingHost host{j};
  MainSettings s;
  TXDevice dev{j};
  mvtest::TestDevices devices{&dev, &dev};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};
  Fields f;
  GENPanel panel{s, modes, devices, f};

  Rig() {
    engineDefaults(s);
    dev.fminGEN = 1'000'000'000;
    dev.fmaxGEN = 2'000'000'000;
    dev.TXLevelAt0dB = 10;
    dev.TXAttMin = -80;
    dev.TXAttMax = 0;
    s.tsa().TXLevOffset = -2;
  }
};

TEST(GENPanel, OneHertzStepsShowTheHertzBelowTheKilohertz) {
  Rig r;
  r.panel.freqKnobStepGEN = 1;
  r.panel.setFGENEdit(2'400'000'123);
  EXPECT_EQ(r.f.freq, 2'400'000);
  EXPECT_EQ(r.f.caption, "123 Hz");
  r.panel.freqKnobStepGEN = 1000;
  r.f.caption.clear();
  r.panel.setFGENEdit(2'400'000'456);
  EXPECT_EQ(r.f.caption, "");

  // The knob at 1 Hz steps onto 2.4 GHz + 123 Hz, which no harmonic of a
  // 1..2 GHz generator reaches.
  r.panel.freqKnobStepGEN = 1;
  r.dev.fGEN = 2'400'000'122;
  r.panel.stepFGENByKnob(+1);
  EXPECT_EQ(r.dev.fGEN, 2'400'000'123);
  EXPECT_EQ(r.f.freq, 2'400'000);
  EXPECT_EQ(r.f.caption, "123 Hz");
  EXPECT_TRUE(r.f.red);
}

// 1..2 GHz directly; beyond, the odd harmonics up to the 9th without a
// converter. 2.4 GHz is in no harmonic's reach (2.4 GHz / 3 is below
// 1 GHz): the field turns red and the fundamental is used.
TEST(GENPanel, FrequencyChoosesTheHarmonicOrTurnsRed) {
  struct Case {
    const char* what;
    bool converter;
    double typedKHz;
    int64_t fGEN;
    int harmonic;
    bool red;
  } cases[] = {
      {"direct", false, 1'500'000, 1'500'000'000, 1, false},
      {"unreachable", false, 2'400'000, 2'400'000'000, 1, true},
      {"3rd harmonic", false, 4'500'000, 4'500'000'000, 3, false},
      {"9th harmonic", false, 17'000'000, 17'000'000'000, 9, false},
      {"above the 9th: clamped", false, 99'000'000, 18'000'000'000, 9, false},
      {"below the minimum: clamped", false, 10, 1'000'000'000, 1, false},
      {"converter: no harmonics", true, 4'500'000, 2'000'000'000, 1, false},
  };
  for (const Case& c : cases) {
    Rig r;
    r.dev.noConverter = !c.converter;
    r.f.freq = c.typedKHz;
    r.panel.applyFGEN();
    EXPECT_EQ(r.dev.fGEN, c.fGEN) << c.what;
    EXPECT_EQ(r.panel.genHarmonic, c.harmonic) << c.what;
    EXPECT_EQ(r.f.harmonic, c.harmonic) << c.what;
    EXPECT_EQ(r.f.red, c.red) << c.what;
  }
}

// The field shows attenuation + 10 dBm + the -2 dB offset; a spectrometer's
// light source shows and takes the raw attenuation.
TEST(GENPanel, LevelIsReadBackWithinTheAttenuationRange) {
  struct Case {
    int category;
    double typed, att, shown;
  } cases[] = {
      {kCategorySDR, -20, -28, -20},
      {kCategorySDR, 28, 0, 8},  // 20 dB above the highest level
      {kCategorySpectrometer, -20, -20, -20},
      {kCategorySpectrometer, 5, 0, 0},
  };
  for (const Case& c : cases) {
    Rig r;
    r.dev.category = c.category;
    r.f.level = c.typed;
    r.panel.applyTXAttGEN();
    EXPECT_DOUBLE_EQ(r.dev.TXAttGEN, c.att) << c.category << " " << c.typed;
    EXPECT_DOUBLE_EQ(r.f.level, c.shown) << c.category << " " << c.typed;
  }
  Rig none;
  none.tx = nullptr;
  EXPECT_EQ(none.panel.getTXAttGEN(), -100);
}

TEST(GENPanel, KnobStepsStayWithinTheReachableRange) {
  Rig r;
  r.panel.freqKnobStepGEN = 1'000'000'000;
  r.dev.fGEN = 17'500'000'000;
  r.panel.stepFGENByKnob(+1);
  EXPECT_EQ(r.dev.fGEN, r.modes.tx.getMaxTXFrequencyHarmonic());
  r.dev.fGEN = 1'500'000'000;
  r.panel.stepFGENByKnob(-1);
  EXPECT_EQ(r.dev.fGEN, 1'000'000'000);

  r.dev.TXAttGEN = -0.05;
  r.dev.TXAttStep = 0.1;
  r.panel.mKnobTXGENAttChange(+1);
  EXPECT_DOUBLE_EQ(r.dev.TXAttGEN, 0);
  EXPECT_DOUBLE_EQ(r.f.level, 8);
}

// The generator's commands without the panel: the limits that any caller
// (panel, remote client, console) gets.
TEST(GenControl, FrequencyAndLevelAreClampedAndTheHarmonicChosen) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int64_t f;
    int64_t wantF;
    int harmonic;
  } freqs[] = {
      {"direct", 1'500'000'000, 1'500'000'000, 1},
      {"3rd harmonic", 4'500'000'000, 4'500'000'000, 3},
      {"none reaches it", 2'400'000'000, 2'400'000'000, -1},
      {"below the lowest", 5, 1'000'000'000, 1},
      {"above the 9th", 99'000'000'000, 18'000'000'000, 9},
  };
  for (const Case& c : freqs) {
    Rig r;
    EXPECT_EQ(r.modes.gen.setFrequency(c.f), GenControl::kDone) << c.what;
    EXPECT_EQ(r.dev.fGEN, c.wantF) << c.what;
    EXPECT_EQ(r.modes.gen.harmonic(), c.harmonic) << c.what;
  }
  struct Level {
    double att, want;
  } levels[] = {{-30, -30}, {5, 0}, {-100, -80}, {nan, -80}};
  for (const Level& c : levels) {
    Rig r;
    EXPECT_EQ(r.modes.gen.setLevel(c.att), GenControl::kDone) << c.att;
    EXPECT_DOUBLE_EQ(r.dev.TXAttGEN, c.want) << c.att;
  }
  Rig r;
  r.dev.TXAttGEN = -0.05;
  r.dev.TXAttStep = 0.1;
  EXPECT_EQ(r.modes.gen.stepLevel(1), GenControl::kDone);
  EXPECT_DOUBLE_EQ(r.dev.TXAttGEN, 0);
  EXPECT_EQ(r.modes.gen.off(), GenControl::kDone);  // not on: nothing to do
  EXPECT_TRUE(r.j.empty());

  Rig none;
  none.tx = nullptr;
  EXPECT_EQ(none.modes.gen.setFrequency(1'500'000'000), GenControl::kRefused);
  EXPECT_EQ(none.modes.gen.setLevel(-10), GenControl::kRefused);
  EXPECT_EQ(none.modes.gen.on(), GenControl::kRefused);
}

}  // namespace
