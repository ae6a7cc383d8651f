/*
 * Runs adaptUIToDevices on fake receivers and transmitters and checks the fit it returns: field
 * limits, list entries, captions, greyed knobs and tabs. The same fit goes to the host's showFit,
 * which the recorder keeps. The settings passed in can change too, as the offset mode does for a
 * spectrometer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "settings/mainsettings_tsa.h"
#include "devices/adaptdevice.h"
#include "settings/mainsettings.h"
#include "devices/adaptui.h"

using mvtest::AdaptDevice;

namespace {

// Keeps what the window was handed to show.
struct Recorder : AdaptHost {
  // Keeps a copy for each call, so the size also tells how often the window was given a fit.
  std::vector<DevicesAdapted> shown;
  void showFit(const DevicesAdapted& a) override { shown.push_back(a); }
};

std::string limitsText(const PanelFit& f, const std::string& control) {
  const PanelFit::Limits* l = f.limitsOf(control);
  // A control without limits gives "none", so a missing entry fails as a readable text mismatch
  // and not as a null pointer.
  return l ? std::to_string(int64_t(l->lo)) + ".." + std::to_string(int64_t(l->hi)) : "none";
}

std::string caption(const PanelFit& f, const std::string& control) {
  const std::string* t = f.captionOf(control);
  return t ? *t : "none";
}

}  // namespace

TEST(AdaptUI, NothingWithoutBothDevices) {
  AdaptDevice rx(20, 0);
  MainSettings s;
  Recorder h;
  EXPECT_FALSE(adaptUIToDevices({&rx, nullptr, nullptr}, s, h));
  EXPECT_FALSE(adaptUIToDevices({nullptr, &rx, nullptr}, s, h));
  EXPECT_TRUE(h.shown.empty());
}

TEST(AdaptUI, EntriesCombosAndWordingOfAnSDR) {
  AdaptDevice rx(20, 0), tx(20, 0);
  rx.fminSA = 1'500'999;
  rx.fmaxSA = 3'000'000'999;
  rx.fSA = 100'000'000;
  // The line ends are mixed and one line is empty; the list expected below has three modes and no
  // blank entry.
  rx.gainModes = "manual\r\nagc slow\r\n\nagc fast";
  ImportedCaps caps;
  // The lowest frequency plus 1 MHz is 1,999,999 Hz, and 4,000,000 divided by that is just above
  // 2, hence the entries x1 and x2.
  caps.capsImported = 1;
  caps.txTSARange[0] = 999'999;
  caps.txTSARange[1] = 4'000'000;
  MainSettings s;
  Recorder h;
  const auto adapted = adaptUIToDevices({&rx, &tx, &caps}, s, h);

  ASSERT_TRUE(adapted);
  ASSERT_EQ(h.shown.size(), 1u);  // the window is handed the same fit once
  const PanelFit& f = adapted->fit;
  EXPECT_EQ(h.shown[0].fit.captions.size(), f.captions.size());
  EXPECT_EQ(limitsText(f, "VrNumEditFSA"), "1500..3000000");  // kHz, truncated
  EXPECT_EQ(*f.itemsOf("CBMultOffset"), (std::vector<std::string>{"x1", "x2"}));  // 4 MHz / (0.999999 MHz + 1 MHz)
  EXPECT_EQ(*f.itemsOf("CBRXGainModeSA"), (std::vector<std::string>{"manual", "agc slow", "agc fast"}));
  EXPECT_EQ(caption(f, "LSATitle"), "Spectrum Analyzer");
  EXPECT_EQ(caption(f, "LGENTitle"), "Generator");
  EXPECT_TRUE(adapted->sdrReceiver && adapted->saCapable && adapted->genCapable && adapted->tsaCapable);
  EXPECT_TRUE(f.greyKnobs.empty());
  EXPECT_EQ(f.spectrometerTab, std::optional<bool>(false));
  EXPECT_FALSE(adapted->offsetsReset);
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
  // The casts give both list elements the same type, which the loop needs to deduce its list; a
  // bare nullptr beside &engine would not compile.
  for (TXRanges* e : {static_cast<TXRanges*>(nullptr), static_cast<TXRanges*>(&engine)}) {
    Recorder h;
    ASSERT_TRUE(adaptUIToDevices({&rx, &tx, nullptr, e}, s, h));
    // Limits are in kHz: the engine's 18,000,000,000 Hz become 18000000 and the device's own
    // 6,000,000,000 Hz become 6000000.
    EXPECT_EQ(limitsText(h.shown.at(0).fit, "VrNumEditFGEN"), e ? "1000..18000000" : "1000..6000000");
  }
  EXPECT_EQ(engine.rangesSet, 1);
}

TEST(AdaptUI, SpectralSensorWordingAndMultiplierModeReset) {
  struct Case {
    int offsetMode;
    bool noTXConverter;
    int after;
  } cases[] = {{3, false, 0}, {4, false, 0}, {4, true, 4}, {1, false, 1}};
  // With this receiver offset modes 3 and 4 fall back to 0, while mode 1 stays. Mode 4 also stays
  // when the transmitter reports that it has no TX converter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offsetMode);
    AdaptDevice rx(28, 4);
    struct Tx : AdaptDevice {
      using AdaptDevice::AdaptDevice;
      bool noConv = false;
      // The base has no field for this answer, so the local type adds one.
      bool hasNoTXConverter() override { return noConv; }
    } txd(20, 0);
    txd.noConv = c.noTXConverter;
    MainSettings s;
    s.tsa().FTXRXOffset = c.offsetMode;
    Recorder h;
    const auto adapted = adaptUIToDevices({&rx, &txd, nullptr}, s, h);
    EXPECT_EQ(s.tsa().FTXRXOffset, c.after);
    ASSERT_TRUE(adapted);
    const PanelFit& f = adapted->fit;
    // The flag must be set exactly when the mode in the settings was changed, so a caller can tell
    // the two cases apart.
    EXPECT_EQ(adapted->offsetsReset, c.after != c.offsetMode);
    EXPECT_EQ(caption(f, "LSATitle"), "Spectrum Analyzer (Spectrometer)");
    EXPECT_EQ(caption(f, "LSAFc"), "Wavelength pm");
    EXPECT_EQ(f.greyKnobs, (std::vector<std::string>{"mKnobRBW", "mKnobFSampLimit", "mKnobSpan"}));
    EXPECT_EQ(f.spectrometerTab, std::optional<bool>(true));
    EXPECT_FALSE(adapted->sdrReceiver);  // no demodulator readouts for a spectrometer
    // The list is there but empty, which differs from a control that got no list at all.
    EXPECT_TRUE(f.itemsOf("CBMultOffset")->empty());  // not tracking-capable before the import
  }
}
