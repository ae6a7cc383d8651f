#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "devices/adaptdevice.h"
#include "devices/adaptui.h"

using mvtest::AdaptDevice;

namespace {

// Records the steps and the named control changes, in order.
struct Recorder : AdaptHost {
  std::vector<std::string> steps;
  std::map<std::string, std::vector<std::string>> combos;
  void setCaption(const std::string& c, const std::string& t) override { steps.push_back(c + "=" + t); }
  void setLimits(const std::string& c, double lo, double hi) override {
    steps.push_back(c + " " + std::to_string(int64_t(lo)) + ".." + std::to_string(int64_t(hi)));
  }
  void setComboItems(const std::string& c, const std::vector<std::string>& items) override { combos[c] = items; }
  void setStopFreqTSA() override { steps.push_back("stop"); }
  void setStartFreqTSA() override { steps.push_back("start"); }
  void setFSAEdit(int64_t f) override { steps.push_back("fSA " + std::to_string(f)); }
  void resetFrequencyOffsets() override { steps.push_back("resetOffsets"); }
  void greyKnob(const std::string& k, uint32_t) override { steps.push_back("grey " + k); }
  bool has(const std::string& s) const { return std::find(steps.begin(), steps.end(), s) != steps.end(); }
};

}  // namespace

TEST(AdaptUI, NothingWithoutBothDevices) {
  AdaptDevice rx(20, 0);
  MainSettings s;
  Recorder h;
  EXPECT_FALSE(adaptUIToDevices({&rx, nullptr, nullptr}, s, h));
  EXPECT_FALSE(adaptUIToDevices({nullptr, &rx, nullptr}, s, h));
  EXPECT_TRUE(h.steps.empty());
}

TEST(AdaptUI, LimitsBeforeValuesAndTrackingEdgesTwice) {
  AdaptDevice rx(20, 0), tx(20, 0);
  rx.fminSA = 1'500'999;
  rx.fmaxSA = 3'000'000'999;
  rx.fSA = 100'000'000;
  rx.gainModes = "manual\r\nagc slow\r\n\nagc fast";
  ImportedCaps caps;
  caps.capsImported = 1;
  caps.txTSARange[0] = 999'999;
  caps.txTSARange[1] = 4'000'000;
  MainSettings s;
  Recorder h;
  const auto adapted = adaptUIToDevices({&rx, &tx, &caps}, s, h);

  const auto at = [&](const std::string& x) { return std::find(h.steps.begin(), h.steps.end(), x) - h.steps.begin(); };
  EXPECT_LT(at("VrNumEditFSA 1500..3000000"), at("fSA 100000000"));  // kHz, truncated
  std::vector<std::string> edges;
  for (const auto& st : h.steps)
    if (st == "stop" || st == "start") edges.push_back(st);
  EXPECT_EQ(edges, (std::vector<std::string>{"stop", "start", "stop", "start"}));
  EXPECT_EQ(h.combos["CBMultOffset"], (std::vector<std::string>{"x1", "x2"}));  // 4 MHz / (0.999999 MHz + 1 MHz)
  EXPECT_EQ(h.combos["CBRXGainModeSA"], (std::vector<std::string>{"manual", "agc slow", "agc fast"}));
  EXPECT_TRUE(h.has("LSATitle=Spectrum Analyzer"));
  EXPECT_TRUE(h.has("LGENTitle=Generator"));
  ASSERT_TRUE(adapted);
  EXPECT_TRUE(adapted->sdrReceiver && adapted->saCapable && adapted->genCapable);
  EXPECT_FALSE(h.has("grey mKnobRBW"));
}

// The generator field's upper limit is the TX engine's highest frequency
// with the harmonic in use (without an engine, the TX device's own), and the
// engine sets the attenuation ranges of its level fields.
TEST(AdaptUI, GeneratorLimitAndLevelRangesFromTheTXEngine) {
  struct Engine : TXRanges {
    int rangesSet = 0;
    int64_t getMaxTXFrequencyHarmonic() override { return 18'000'000'000; }
    void setTXAttRanges() override { ++rangesSet; }
  } engine;
  AdaptDevice rx(20, 0), tx(20, 0);
  tx.fminGEN = 1'000'000;
  tx.fmaxGEN = 6'000'000'000;
  MainSettings s;
  for (TXRanges* e : {static_cast<TXRanges*>(nullptr), static_cast<TXRanges*>(&engine)}) {
    Recorder h;
    ASSERT_TRUE(adaptUIToDevices({&rx, &tx, nullptr, e}, s, h));
    EXPECT_TRUE(h.has(e ? "VrNumEditFGEN 1000..18000000" : "VrNumEditFGEN 1000..6000000"));
  }
  EXPECT_EQ(engine.rangesSet, 1);
}

TEST(AdaptUI, SpectralSensorWordingAndMultiplierModeReset) {
  struct Case {
    int offsetMode;
    bool noTXConverter;
    int after;
  } cases[] = {{3, false, 0}, {4, false, 0}, {4, true, 4}, {1, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offsetMode);
    AdaptDevice rx(28, 4);
    struct Tx : AdaptDevice {
      using AdaptDevice::AdaptDevice;
      bool noConv = false;
      bool hasNoTXConverter() override { return noConv; }
    } txd(20, 0);
    txd.noConv = c.noTXConverter;
    MainSettings s;
    s.FTXRXOffset = c.offsetMode;
    Recorder h;
    const auto adapted = adaptUIToDevices({&rx, &txd, nullptr}, s, h);
    EXPECT_EQ(s.FTXRXOffset, c.after);
    EXPECT_EQ(h.has("resetOffsets"), c.after != c.offsetMode);
    EXPECT_TRUE(h.has("LSATitle=Spectrum Analyzer (Spectrometer)"));
    EXPECT_TRUE(h.has("LSAFc=Wavelength pm"));
    EXPECT_TRUE(h.has("grey mKnobRBW"));
    ASSERT_TRUE(adapted);
    EXPECT_FALSE(adapted->sdrReceiver);  // no demodulator readouts for a spectrometer
    EXPECT_TRUE(h.combos["CBMultOffset"].empty());  // not tracking-capable before the import
  }
}
