/*
 * Tests a Pluto-type radio whose RX or TX side runs through an external mixer, each mixer driven
 * by its own LO device or a shared one. A test edits the fixture's context and LO shapes first,
 * then calls make(), because the LO devices are built from them during construction. connect() and
 * the tuning or start calls that follow leave traces in three places: the LO journal, the
 * attributes of the simulated IIO board and the captured log. Tests often clear the journal after
 * connecting, so that it holds just the calls of the step under test. The last tests check which
 * class and which owner values an LO device gets, including through the real registry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/deviceregistry.h"
#include "devices/extmixer/adfpllextdevice.h"
#include "devices/extmixer/plutoextdevice.h"
#include "devices/logcapture.h"
#include "devices/nwt/nwt4000device.h"
#include "devices/serial/adfplldevice.h"
#include "devices/serial/boardrig.h"
#include "devices/hfactortab.h"
#include "devices/extmixer/fakelo.h"
#include "support/fakeiio.h"
#include "support/testdevices.h"

using mvtest::FakeIio;
using mvtest::LOJournal;
using mvtest::LOShape;

namespace {

constexpr int kConfig = 69;
constexpr int64_t kMHz = 1'000'000;

// The simulated board, refusing one frequency write that the test names
// (the radio's own tuning at connection, told apart by its value).
class TuningIio : public FakeIio {
 public:
  // No tuning in these tests writes -1, so this value means that nothing is refused. The match is
  // by value alone, whichever channel is written, which works because the IF (100 MHz) and the TX
  // RF (2400 MHz) differ.
  int64_t refusedFrequency = -1;
  int channelAttrWriteLongLong(IioChannel* ch, const std::string& attr, long long value) override {
    // Returning before the base class runs leaves the simulated attribute unchanged, as a rejected
    // write would.
    if (attr == "frequency" && value == refusedFrequency) return -EIO;
    return FakeIio::channelAttrWriteLongLong(ch, attr, value);
  }
};

// The harmonic table of orders 1 to 3: order 1 below 2 GHz, 2 from there,
// 3 from 5 GHz to its end at 20 GHz.
std::unique_ptr<HFactorTab> ordersOneToThree() {
  auto t = std::make_unique<HFactorTab>();
  // Each entry gives the frequency from which its order applies. The last one repeats order 3 and
  // just marks where the table ends.
  t->entries = {{0, 1}, {2'000'000'000, 2}, {5'000'000'000, 3}, {20'000'000'000, 3}};
  // The order bounds are filled in by hand next to the entries and must agree with them. The RX
  // limits expected with this table follow from them: 35 MHz x 1 + 100 MHz = 135 MHz and 4400 MHz
  // x 3 + 100 MHz = 13300 MHz.
  t->minOrder = 1;
  t->maxOrder = 3;
  return t;
}

// Holds the settings a device is built from and the records it leaves behind. The constructor
// describes a working RX mixer and prepares the TX mixer's values, but leaves the TX mixer off, so
// a test that wants both sets extTXMixer itself.
class ExtMixer : public ::testing::Test {
 public:
  ExtMixer() {
    iio->makePluto("ad9361");  // the radio tunes 70 MHz to 6 GHz
    // The form is minimum, step, maximum: the tests expect -3 and 71 back as the gain range.
    iio->device("ad9361-phy").channel("voltage0", false).attrs["hardwaregain_available"] = "[-3 1 71]";
    // An RX mixer converting down from RF to a 100 MHz IF with a radio as
    // LO (its tone 8 MHz / 8 = 1 MHz off the carrier), a TX mixer converting
    // 2.4 GHz down with a synthesizer as LO.
    ctx = mvtest::plutoContext(kConfig, cap.sink(), iio);
    ctx.extRXMixer = true;
    ctx.loRX.subModel = 19;
    ctx.loRX.deviceDesc = "lo rx";
    ctx.loRX.ifFreq = 100 * kMHz;
    ctx.loRX.fSamplingGEN = 8 * kMHz;
    ctx.loRX.fCWMSPSDiv = 8;
    ctx.loTX.subModel = 22;
    ctx.loTX.deviceDesc = "lo tx";
    ctx.loTX.rfFreq = 2400 * kMHz;
    ctx.loTX.fSamplingGEN = 8 * kMHz;
    ctx.loTX.fCWMSPSDiv = 8;
    // With this category the TX LO gets no tone, so its tuning shows up in the journal as the
    // plain LO frequency, unlike the RX LO's.
    txShape.category = kCategorySynthesizer;
  }

  std::unique_ptr<plutoextdevice> make() {
    // Besides dropping old calls, this empties the list of built devices. The builder names a
    // device "rxlo" only while that list is empty, so without the reset the RX LO of a second
    // make() would be taken for the TX one.
    journal = {};
    return std::make_unique<plutoextdevice>(ctx, mvtest::fakeLOBuilder(journal, rxShape, txShape));
  }
  // Only a TX mixer: its LO device is the first one built.
  std::unique_ptr<plutoextdevice> makeTXOnly() {
    journal = {};
    // These flags stay set in ctx, so a later make() in the same test would also build a device
    // with just the TX mixer.
    ctx.extRXMixer = false;
    ctx.extTXMixer = true;
    // The first device built gets the first name and shape, so both are given the TX values here.
    // With the defaults the TX LO would appear in the journal as "rxlo".
    return std::make_unique<plutoextdevice>(ctx, mvtest::fakeLOBuilder(journal, txShape, txShape, "txlo"));
  }
  // The journal's calls of one LO device's "setfLOTX", without the name.
  std::vector<std::string> tunings(const std::string& lo) const {
    // Keeps the order of the calls, so a test can compare several tunings at once. The 10
    // characters skipped after the name are "setfLOTX" with a space on either side.
    std::vector<std::string> out;
    for (const auto& c : journal.calls)
      if (c.rfind(lo + " setfLOTX ", 0) == 0) out.push_back(c.substr(lo.size() + 10));
    return out;
  }
  // Text, detail and level must all match one captured line.
  bool logged(const std::string& text, const std::string& detail, int level) const {
    return cap.has({text, detail, level});
  }

  mvtest::BoardConfiguration conf{kConfig};
  mvtest::DeviceLogCapture cap;
  std::shared_ptr<TuningIio> iio = std::make_shared<TuningIio>();
  DeviceContext ctx;
  LOShape rxShape, txShape;
  // The fake LO devices and the builder hold a reference to this object, so it is emptied in place
  // and must outlive them. Devices are therefore kept in locals of a test body, which end before
  // the fixture does.
  LOJournal journal;
};

// ---------------------------------------------------------------- tuning at the RF port

TEST_F(ExtMixer, RXLimitsAndTuningFollowTheMixer) {
  // The limits are the LO's 35 to 4400 MHz carried to the RF port. A down-converter gives RF =
  // order x LO + IF, so order 2 with a 100 MHz IF yields 170 to 8900 MHz. Spectral inversion gives
  // RF = LO - IF, and an up-converter RF = IF - LO; where the lower end would go negative, the
  // limit is 10 kHz.
  struct Case {
    const char* name;
    bool up, inverted;
    int64_t ifFreq;
    int order;
    bool table;
    int64_t min, max;  // RX limits after the connection
    int64_t f;
    // For the harmonic case at 6 GHz: (6000 - 100) MHz / 3 = 1966.666666 MHz after integer
    // division.
    int64_t lo;          // LO frequency for f
    // The converter is the LO really set times the order, not RF minus IF. With order 3 it is 3 x
    // 1966666666 = 5899999998, 2 Hz short of 5900 MHz, so rounding in the LO is not hidden. It is
    // negative except for the up-converter.
    int64_t converter;   // getRXConverter after the tuning
  } cases[] = {
      {"down-converter", false, false, 100 * kMHz, 1, false, 135 * kMHz, 4500 * kMHz, 1000 * kMHz, 900 * kMHz,
       -900 * kMHz},
      {"spectral inversion", false, true, 100 * kMHz, 1, false, 10'000, 4300 * kMHz, 1000 * kMHz, 1100 * kMHz,
       -1100 * kMHz},
      {"up-converter", true, false, 2000 * kMHz, 1, false, 10'000, 1965 * kMHz, 1000 * kMHz, 1000 * kMHz,
       1000 * kMHz},
      {"second harmonic", false, false, 100 * kMHz, 2, false, 170 * kMHz, 8900 * kMHz, 1000 * kMHz, 450 * kMHz,
       -900 * kMHz},
      {"order 0 in the settings counts as 1", false, false, 100 * kMHz, 0, false, 135 * kMHz, 4500 * kMHz,
       1000 * kMHz, 900 * kMHz, -900 * kMHz},
      {"harmonic table, order 3 at 6 GHz", false, false, 100 * kMHz, 1, true, 135 * kMHz, 13'300 * kMHz,
       6000 * kMHz, 1'966'666'666, -5'899'999'998},
      {"harmonic table, order 1 below 2 GHz", false, false, 100 * kMHz, 1, true, 135 * kMHz, 13'300 * kMHz,
       1000 * kMHz, 900 * kMHz, -900 * kMHz},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The context gets a bare pointer to this table, so it is created before the device and has to
    // live until dev is reset at the end of the pass.
    auto table = ordersOneToThree();
    ctx.loRX.upconversion = c.up;
    ctx.loRX.ifNegative = c.inverted;
    ctx.loRX.ifFreq = c.ifFreq;
    ctx.loRX.hfactor = c.order;
    ctx.hFactorRXMixerTab = c.table ? table.get() : nullptr;
    auto dev = make();
    ASSERT_EQ(dev->connect(), 0);
    EXPECT_FALSE(dev->rxDirect);
    EXPECT_EQ(dev->swapIQ, c.inverted);
    // The radio itself stays parked at the IF.
    EXPECT_EQ(iio->device("ad9361-phy").channel("altvoltage0", true).attrs["frequency"], std::to_string(c.ifFreq));
    EXPECT_EQ(dev->fminRX, c.min);
    EXPECT_EQ(dev->fmaxRX, c.max);
    EXPECT_EQ(dev->fminSA, c.min);
    EXPECT_EQ(dev->fmaxSAHarmonic, c.max);
    // The TSA range starts 1 MHz above the RX minimum, while the SA range starts on it.
    EXPECT_EQ(dev->fminTSA, c.min + kMHz);
    EXPECT_EQ(dev->SpanSAFullBand, c.max - c.min);
    EXPECT_TRUE(logged("MINFREQLORX,MAXFREQLORX", "", 0));
    EXPECT_EQ(dev->getRXConverter(), 0);  // not tuned yet

    // Drops the calls made while connecting, so the single tuning compared below belongs to
    // setfLORX.
    journal.clear();
    ASSERT_EQ(dev->setfLORX(c.f), 0);
    // The radio LO's carrier sits the tone offset (1 MHz) below the LO.
    EXPECT_EQ(tunings("rxlo"), std::vector<std::string>{std::to_string(c.lo - kMHz)});
    EXPECT_EQ(dev->getfLORX(), c.f);
    EXPECT_EQ(dev->getRXConverter(), c.converter);
    EXPECT_EQ(dev->lastLORX, c.lo);
    // The device goes before the log is cleared, so that lines written while it is destroyed don't
    // leak into the next case either.
    dev.reset();
    cap.clear();
  }
}

// The check is made on the RF frequency before the LO is touched. A refused call must leave the
// journal empty, and the getters must go on reporting the 1000 MHz tuning and its converter.
TEST_F(ExtMixer, TuningOutsideTheRFLimitsIsRefusedAndKeepsTheLastOne) {
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  ASSERT_EQ(dev->setfLORX(1000 * kMHz), 0);
  journal.clear();
  // One hertz outside either end of 135 to 4500 MHz.
  for (int64_t f : {135 * kMHz - 1, 4500 * kMHz + 1}) {
    EXPECT_EQ(dev->setfLORX(f), plutoextdevice::kRXOutOfRange);
    EXPECT_EQ(dev->setfLORXSA(f), plutoextdevice::kRXOutOfRange);
    EXPECT_TRUE(logged("ADALM-PLUTO + EXTRXMixer setfLORX out of range", std::to_string(f), -1));
  }
  // A second log line carries the allowed range, the minimum as its text and the maximum as its
  // detail.
  EXPECT_TRUE(logged("135000000", "4500000000", -1));
  EXPECT_TRUE(journal.calls.empty());
  EXPECT_EQ(dev->getfLORX(), 1000 * kMHz);
  EXPECT_EQ(dev->getRXConverter(), -900 * kMHz);
  // The edges themselves are inside.
  EXPECT_EQ(dev->setfLORXDirect(135 * kMHz), 0);
  EXPECT_EQ(dev->setfLORXSADirect(4500 * kMHz, false), 0);
  // At 135 MHz the LO is 35 MHz, and a carrier 1 MHz lower would fall below the LO's minimum, so
  // it goes 1 MHz above, to 36 MHz. At 4500 MHz the LO is 4400 MHz and the carrier sits below it
  // as usual, at 4399 MHz.
  EXPECT_EQ(tunings("rxlo"), (std::vector<std::string>{"36000000", "4399000000"}));
}

TEST_F(ExtMixer, TXLimitsAndTuningFollowTheMixer) {
  struct Case {
    const char* name;
    bool up;
    int64_t rf;
    // Here the radio's fixed output is mixed to the RF port. Down: f = 2400 MHz - LO, so the LO's
    // 35 MHz gives the maximum of 2365 MHz, and 1000 MHz needs an LO of 1400 MHz. Up: f = LO + 100
    // MHz, so 1100 MHz needs 1000 MHz.
    int64_t min, max, f, lo, converter;
  } cases[] = {
      {"down-converter", false, 2400 * kMHz, 10'000, 2365 * kMHz, 1000 * kMHz, 1400 * kMHz, -1400 * kMHz},
      {"up-converter", true, 100 * kMHz, 135 * kMHz, 4500 * kMHz, 1100 * kMHz, 1000 * kMHz, 1000 * kMHz},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.loTX.upconversion = c.up;
    ctx.loTX.rfFreq = c.rf;
    auto dev = makeTXOnly();
    ASSERT_EQ(dev->connect(), 0);
    EXPECT_TRUE(dev->rxDirect);
    EXPECT_FALSE(dev->txDirect);
    EXPECT_EQ(iio->device("ad9361-phy").channel("altvoltage1", true).attrs["frequency"], std::to_string(c.rf));
    EXPECT_EQ(dev->fminTX, c.min);
    EXPECT_EQ(dev->fmaxTX, c.max);
    EXPECT_EQ(dev->fminGEN, c.min);
    EXPECT_EQ(dev->fmaxTXTSA, c.max);
    journal.clear();
    ASSERT_EQ(dev->setfLOTX(c.f), 0);
    // A synthesizer LO has no tone offset.
    EXPECT_EQ(tunings("txlo"), std::vector<std::string>{std::to_string(c.lo)});
    EXPECT_EQ(dev->getTXConverter(), c.converter);
    EXPECT_EQ(dev->setfLOTX(c.max + 1), plutoextdevice::kTXOutOfRange);
    // The refused frequency on the line before must not have replaced the LO of the last good
    // tuning.
    EXPECT_EQ(dev->lastLOTX, c.lo);
  }
}

// ---------------------------------------------------------------- LO preparation and tone side

TEST_F(ExtMixer, ToneMovesBelowTheCarrierWhereTheCarrierWouldLeaveTheLORange) {
  rxShape.fminTX = 70 * kMHz;  // the LO radio's lowest TX frequency
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  // Its stored generator frequency (10 MHz) minus the offset is below the
  // minimum: the tone starts below the carrier.
  EXPECT_TRUE(journal.has("rxlo setCW 1000000 0 90000 1.000000 1.000000"));
  // Side 1 puts the carrier one offset above the wanted LO frequency, side 0 one offset below it.
  // The two sides differ in the phases given to setCW: 0 and 90000 for side 1, swapped for side 0.
  EXPECT_EQ(dev->rxToneSide, 1);

  // The steps build on one another: each starts from the side the one before left. The tone is
  // switched off, set up again and switched on only when the side changes, and this is done before
  // the LO is tuned. A step that stays on its side therefore makes a single call.
  struct Step {
    int64_t f;
    int side;
    std::vector<std::string> calls;
  } steps[] = {
      // LO 500 MHz: the carrier fits under the tone again.
      {600 * kMHz, 0,
       {"rxlo donoffCW 0", "rxlo setCW 1000000 90000 0 1.000000 1.000000", "rxlo donoffCW 1",
        "rxlo setfLOTX 499000000"}},
      {1000 * kMHz, 0, {"rxlo setfLOTX 899000000"}},
      // LO 70.5 MHz: 69.5 MHz would be below the minimum.
      {170'500'000, 1,
       {"rxlo donoffCW 0", "rxlo setCW 1000000 0 90000 1.000000 1.000000", "rxlo donoffCW 1",
        "rxlo setfLOTX 71500000"}},
      {170'600'000, 1, {"rxlo setfLOTX 71600000"}},
      // LO 71 MHz: the carrier lands on the minimum itself, which it may.
      {171 * kMHz, 0,
       {"rxlo donoffCW 0", "rxlo setCW 1000000 90000 0 1.000000 1.000000", "rxlo donoffCW 1",
        "rxlo setfLOTX 70000000"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.f);
    journal.clear();
    ASSERT_EQ(dev->setfLORX(s.f), 0);
    EXPECT_EQ(journal.calls, s.calls);
    EXPECT_EQ(dev->rxToneSide, s.side);
  }
  // A switch that fails is returned and the LO is not tuned.
  journal.clear();
  // The device works on its own copy of the shape, so changing rxShape now would have no effect.
  // The cast holds because the builder makes nothing but FakeLO objects.
  static_cast<mvtest::FakeLO&>(*dev->loRXDevice).shape.failures["donoffCW"] = -33;
  // The last step left side 0 and this frequency needs side 1, so the tuning has to go through the
  // failing switch.
  EXPECT_EQ(dev->setfLORX(170'500'000), -33);
  EXPECT_TRUE(tunings("rxlo").empty());
}

// The attenuation is the wanted level minus the device's level at 0 dB (10), held within -89 to 0.
// So 0 gives -10, -100 would give -110 and becomes -89, and 20 would give 10 and becomes 0.
TEST_F(ExtMixer, LOPreparationLevelsTheOutputAndSetsTheRadioTone) {
  struct Case {
    const char* name;
    double wanted;
    bool txAtt;
    const char* att;  // the attenuation set, nullptr: none
    const char* log;  // the levelling line, nullptr: none
  } cases[] = {
      {"inside the range", 0.0, true, "-10.000000", nullptr},
      {"below the weakest output", -100.0, true, "-89.000000", "ADALM-PLUTO + EXTRXMixer setTXAtt too low, leveled to "},
      {"above the strongest output", 20.0, true, "0.000000", "ADALM-PLUTO + EXTRXMixer setTXAtt too high, leveled to "},
      {"a device without attenuation", 0.0, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.loRX.txAtt = c.wanted;
    rxShape.txAtt = c.txAtt;
    // The tone offset is worked out from the rate read back, not the one asked for: 7999999 / 8 =
    // 999999 in integer division. With the requested 8 MHz it would be 1000000, so the two can be
    // told apart.
    rxShape.actualRate = 7'999'999;  // the rate the LO radio really took
    auto dev = make();
    ASSERT_EQ(dev->connect(), 0);
    std::vector<std::string> expected;
    if (c.att) expected.push_back(std::string("rxlo setTXAtt ") + c.att);
    // The order matters: the rate is set, the bandwidth follows at half of it, and the rate is
    // read back before the tone that depends on it is set up.
    expected.insert(expected.end(), {"rxlo set_sampling_frequency 8000000 1", "rxlo set_rf_bandwidth 4000000 tx",
                                     "rxlo get_sampling_frequency tx",
                                     "rxlo setCW 999999 0 90000 1.000000 1.000000"});
    // The slice below skips the leading "connect" call and takes as many calls as are expected.
    // This makes sure that the journal is long enough for it.
    ASSERT_GT(journal.calls.size(), expected.size());
    std::vector<std::string> prep(journal.calls.begin() + 1, journal.calls.begin() + 1 + expected.size());
    EXPECT_EQ(prep, expected);
    EXPECT_EQ(dev->rxToneOffset, 999'999);
    if (c.log) {
      EXPECT_TRUE(logged(c.log, c.att, 10));
    }
    dev.reset();
    cap.clear();
  }
}

TEST_F(ExtMixer, NonRadioLOHasNoToneAndADividerOfZeroDoesNotDivideByZero) {
  rxShape.category = kCategorySweepAnalyser;
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  // The level is still set, but the rate, bandwidth and tone calls are left out.
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"rxlo connect", "rxlo setTXAtt -10.000000"}));
  ASSERT_EQ(dev->setfLORX(1000 * kMHz), 0);
  EXPECT_EQ(tunings("rxlo"), std::vector<std::string>{"900000000"});

  rxShape.category = kCategorySDR;
  ctx.loRX.fCWMSPSDiv = 0;
  dev = make();
  ASSERT_EQ(dev->connect(), 0);
  // A divider of 0 acts as 1, so the offset is the whole 8 MHz rate.
  EXPECT_EQ(dev->rxToneOffset, 8'000'000);
}

// ---------------------------------------------------------------- connection

TEST_F(ExtMixer, FailedConnectionClosesWhatItOpenedAndLeavesTheRadioAsItWas) {
  // Both mixers tunable; every case breaks one step.
  struct Case {
    // The two cases that compare the IF with the LO's reach sit exactly on its ends, 35 and 4400
    // MHz, which are already refused. The radio's own range is checked later. That is why the 6100
    // MHz case raises the LO's maximum to 10 GHz: otherwise the LO check would answer first.
    const char* name;
    std::function<void(ExtMixer&)> breakIt;
    // Results of an LO device and of a refused frequency write come through unchanged, while a
    // radio that doesn't open gives -1 whatever the cause was.
    int code;
    // Shows how far the connection got: RX LO, then TX LO, then the radio. A device whose own
    // connect failed is not in the list, and the others are closed in reverse order.
    std::vector<std::string> closed;  // LO devices disconnected, in order
    const char* log;
  } cases[] = {
      {"RX LO does not connect", [](ExtMixer& t) { t.rxShape.failures["connect"] = -7; }, -7, {}, nullptr},
      {"RX LO refuses its level", [](ExtMixer& t) { t.rxShape.failures["setTXAtt"] = -8; }, -8, {"rxlo"}, nullptr},
      {"RX LO radio without fixed-value DDS", [](ExtMixer& t) { t.rxShape.fixedDDS = false; },
       plutoextdevice::kNoRXLODDS, {"rxlo"},
       "ADALM-PLUTO + EXTRXTXMixers the LO RX EXT device doesn't have a DDS with a fixed-value feature"},
      {"up-converter IF within the LO's reach", [](ExtMixer& t) { t.ctx.loRX.upconversion = true; t.ctx.loRX.ifFreq = 35 * kMHz; },
       plutoextdevice::kIFTooLow, {"rxlo"}, "ADALM-PLUTO + EXTRXTXMixers IF frequency too low! <= "},
      {"down-converter IF above the LO's reach", [](ExtMixer& t) { t.ctx.loRX.ifFreq = 4400 * kMHz; },
       plutoextdevice::kIFTooHigh, {"rxlo"}, "ADALM-PLUTO + EXTRXTXMixers IF frequency too high! >= "},
      {"TX LO does not connect", [](ExtMixer& t) { t.txShape.failures["connect"] = -9; }, -9, {"rxlo"}, nullptr},
      {"TX LO refuses its level", [](ExtMixer& t) { t.txShape.failures["setTXAtt"] = -10; }, -10,
       {"txlo", "rxlo"}, nullptr},
      {"TX LO radio without fixed-value DDS", [](ExtMixer& t) { t.txShape.category = 0; t.txShape.modulation = false; },
       plutoextdevice::kNoTXLODDS, {"txlo", "rxlo"},
       "ADALM-PLUTO + EXTRXTXMixers the LO TX EXT device doesn't have a DDS with a fixed-value feature"},
      {"TX RF within the LO's reach", [](ExtMixer& t) { t.ctx.loTX.rfFreq = 35 * kMHz; }, plutoextdevice::kRFTooLow,
       {"txlo", "rxlo"}, "ADALM-PLUTO + EXTRXTXMixers RF frequency too low"},
      {"radio does not open", [](ExtMixer& t) { t.iio->fail("createContextFromUri", -ETIMEDOUT); }, -1,
       {"txlo", "rxlo"}, nullptr},
      {"IF below the radio's range", [](ExtMixer& t) { t.ctx.loRX.ifFreq = 50 * kMHz; }, plutoextdevice::kIFTooLow,
       {"txlo", "rxlo"}, "ADALM-PLUTO + EXTRXTXMixers IF frequency too low! < "},
      {"IF above the radio's range",
       [](ExtMixer& t) { t.ctx.loRX.ifFreq = 6100 * kMHz; t.rxShape.fmaxTX = 10'000 * kMHz; },
       plutoextdevice::kIFTooHigh, {"txlo", "rxlo"}, "ADALM-PLUTO + EXTRXTXMixers IF frequency too high! > "},
      {"radio refuses the IF", [](ExtMixer& t) { t.iio->refusedFrequency = 100 * kMHz; }, -EIO, {"txlo", "rxlo"},
       nullptr},
      // The last step: the RX side had already been worked out.
      {"radio refuses the TX RF", [](ExtMixer& t) { t.iio->refusedFrequency = 2400 * kMHz; }, -EIO,
       {"txlo", "rxlo"}, nullptr},
  };
  ctx.extTXMixer = true;
  // Taken after the TX mixer is switched on, so restoring it after a case keeps both mixers.
  const DeviceContext base = ctx;
  const LOShape baseRX = rxShape, baseTX = txShape;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before make(), which builds the LO devices from the shapes as they are then.
    c.breakIt(*this);
    auto dev = make();
    // The radio's own limits (its connection derives the others anew).
    const int64_t limits[] = {dev->fminRX, dev->fmaxRX, dev->fmaxSAHarmonic, dev->fminTX, dev->fmaxTX,
                              dev->fminGEN, dev->fmaxGEN};
    // A connection that got as far would swap I and Q for the inverted IF.
    dev->IFNegative_LORX = true;
    dev->swapIQ = false;

    EXPECT_EQ(dev->connect(), c.code);
    std::vector<std::string> closed;
    for (const auto& call : journal.calls)
      if (call.find(" disconnessione") != std::string::npos) closed.push_back(call.substr(0, call.find(' ')));
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(iio->openContexts(), 0);
    EXPECT_FALSE(dev->isConnected());
    EXPECT_TRUE(dev->rxDirect);
    EXPECT_TRUE(dev->txDirect);
    EXPECT_FALSE(dev->swapIQ);
    const int64_t after[] = {dev->fminRX, dev->fmaxRX, dev->fmaxSAHarmonic, dev->fminTX, dev->fmaxTX,
                             dev->fminGEN, dev->fmaxGEN};
    EXPECT_TRUE(std::equal(std::begin(limits), std::end(limits), std::begin(after)));
    // The gain range reads -1 after a failure, against the -3 to 71 that the good connection below
    // reports.
    EXPECT_EQ(dev->rxGainRange[0], -1.0);
    if (c.log) {
      bool found = false;
      // The detail is left out of the comparison because the table doesn't give it.
      for (const auto& l : cap.lines()) found = found || (l.text == c.log && l.level == -1);
      EXPECT_TRUE(found);
    }

    dev.reset();
    cap.clear();
    iio->clearFailures();
    // This field belongs to the test's own subclass, so clearFailures() doesn't reset it.
    iio->refusedFrequency = -1;
    ctx = base;
    rxShape = baseRX;
    txShape = baseTX;
  }
  // Once nothing is broken, both sides leave direct mode together.
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_FALSE(dev->rxDirect);
  EXPECT_FALSE(dev->txDirect);
  EXPECT_EQ(dev->fminTX, 10'000);
  EXPECT_EQ(dev->fmaxTX, 2365 * kMHz);
  double mn = 0, mx = 0;
  // 1 to 2 Hz is far below the RF limits, yet the board's full gain range comes back: behind the
  // mixer the radio stays at the IF, whatever the RF is.
  EXPECT_TRUE(dev->getRXGainRangeFromFreqRange(1, 2, mn, mx));
  EXPECT_EQ(mn, -3.0);
  EXPECT_EQ(mx, 71.0);
  EXPECT_TRUE(dev->getSARXGainRangeFromFreqRange(1, 2, mn, mx));
  EXPECT_EQ(dev->getEXTRXDesc(), "rxlo desc");
  EXPECT_EQ(dev->getEXTRXModel(), 19);
  EXPECT_EQ(dev->getEXTTXDesc(), "txlo desc");
  EXPECT_EQ(dev->getEXTTXModel(), 22);
  journal.clear();
  dev->disconnessione();
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"txlo disconnessione", "rxlo disconnessione"}));
  EXPECT_EQ(iio->openContexts(), 0);
  EXPECT_EQ(dev->getEXTRXDesc(), "");
  EXPECT_EQ(dev->getEXTTXModel(), -1);
}

// The missing LO device is noticed at construction but reported only by connect(), which leaves no
// radio context open. Starting and stopping RX fail as well.
TEST_F(ExtMixer, AnLOModelWithoutAnLODeviceFailsTheConnection) {
  ctx.loRX.subModel = 1;  // a receive-only dongle cannot drive a mixer
  auto dev = make();
  EXPECT_EQ(dev->loRXDevice, nullptr);
  EXPECT_TRUE(journal.built.empty());
  EXPECT_EQ(dev->connect(), plutoextdevice::kNoLODevice);
  EXPECT_EQ(iio->openContexts(), 0);
  EXPECT_EQ(dev->startRX(), -1);
  EXPECT_EQ(dev->stopRX(), -1);
  EXPECT_EQ(dev->getEXTRXModel(), -1);
}

// With a fixed LO the radio does the tuning and the LO device is set during connect() alone. Its
// carrier goes to 901 MHz, 1 MHz above the 900 MHz LO, because the tone lies below the carrier.
TEST_F(ExtMixer, FixedLOIsSetOnceAndTheRadioKeepsItsOwnTuning) {
  ctx.loRX.fixedLO = true;
  ctx.loRX.fixedLOFrequency = 900 * kMHz;
  ctx.loRX.hfactor = 2;
  auto dev = make();
  // LO times order, negative for a down-converter.
  EXPECT_EQ(dev->RXConverter, -1800 * kMHz);
  ASSERT_EQ(dev->connect(), 0);
  // The tone lies on the side the LO radio's stored generator frequency
  // (10 MHz) asks for: below the carrier.
  EXPECT_EQ(tunings("rxlo"), std::vector<std::string>{"901000000"});
  EXPECT_TRUE(dev->rxDirect);
  EXPECT_EQ(dev->getRXConverter(), -1800 * kMHz);
  journal.clear();
  // 2000 MHz + (-1800 MHz) leaves 200 MHz for the radio, and the LO device gets no call.
  ASSERT_EQ(dev->setfLORX(2000 * kMHz), 0);
  EXPECT_TRUE(journal.calls.empty());
  // The radio itself tunes to RF + converter.
  EXPECT_EQ(iio->device("ad9361-phy").channel("altvoltage0", true).attrs["frequency"], "200000000");
}

TEST_F(ExtMixer, StartAndStopSwitchTheLODevices) {
  ctx.extTXMixer = true;
  auto dev = make();
  // Closed LO devices cannot be switched.
  EXPECT_EQ(dev->startRX(), -1);
  EXPECT_EQ(dev->startTX(), -1);
  EXPECT_EQ(dev->stopTX(), -1);
  ASSERT_EQ(dev->connect(), 0);
  // Starting switches the tone on before the transmitter, and stopping switches it off before the
  // transmitter stops. RX steps touch just the RX LO and TX steps just the TX LO, although both
  // are connected.
  struct Step {
    const char* name;
    std::function<int(plutoextdevice&)> op;
    std::vector<std::string> calls;
  } steps[] = {
      {"startRX", [](plutoextdevice& d) { return d.startRX(); }, {"rxlo donoffCW 1", "rxlo startTX"}},
      {"stopRX", [](plutoextdevice& d) { return d.stopRX(); }, {"rxlo donoffCW 0", "rxlo stopTX"}},
      {"startTX", [](plutoextdevice& d) { return d.startTX(); }, {"txlo donoffCW 1", "txlo startTX"}},
      {"stopTX", [](plutoextdevice& d) { return d.stopTX(); }, {"txlo donoffCW 0", "txlo stopTX"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    journal.clear();
    EXPECT_EQ(s.op(*dev), 0);
    EXPECT_EQ(journal.calls, s.calls);
    EXPECT_TRUE(logged(std::string("ADALM-PLUTO + EXTRXTXMixers ") + s.name, "", 20));
  }
  // A failing switch is returned before the transmitter is touched.
  static_cast<mvtest::FakeLO&>(*dev->loTXDevice).shape.failures["donoffCW"] = -21;
  journal.clear();
  EXPECT_EQ(dev->startTX(), -21);
  // The fake journals a call before it looks up the failure, so the failed switch is listed. What
  // matters is that no "startTX" follows it.
  EXPECT_EQ(journal.calls, std::vector<std::string>{"txlo donoffCW 1"});
}

// With no RX mixer the receive side must act like the plain radio: its own 70 MHz minimum, no
// offset between the frequency asked for and the one tuned, and a startRX that succeeds without an
// LO device.
TEST_F(ExtMixer, WithOnlyATXMixerTheRadioReceivesAsItself) {
  auto dev = makeTXOnly();
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_TRUE(dev->hasHarmonicMode());
  EXPECT_TRUE(dev->hasNoRXConverter());
  EXPECT_FALSE(dev->hasNoTXConverter());
  EXPECT_EQ(dev->startRX(), 0);
  double mn = 0, mx = 0;
  ASSERT_TRUE(dev->getRXGainRangeFromFreqRange(500 * kMHz, 600 * kMHz, mn, mx));
  EXPECT_EQ(mn, -3.0);
  EXPECT_EQ(mx, 71.0);
  EXPECT_EQ(dev->fminRX, 70 * kMHz);
  ASSERT_EQ(dev->setfLORX(433 * kMHz), 0);
  EXPECT_EQ(iio->device("ad9361-phy").channel("altvoltage0", true).attrs["frequency"], "433000000");
  EXPECT_EQ(dev->getfLORX(), 433 * kMHz);
}

TEST_F(ExtMixer, SharedLOBuildsNoTXLODevice) {
  ctx.extTXMixer = true;
  ctx.loTX.shared = true;
  // The factory hands a shared LO the RX mixer's fixed LO.
  ctx.loRX.fixedLO = ctx.loTX.fixedLO = true;
  ctx.loRX.fixedLOFrequency = ctx.loTX.fixedLOFrequency = 1000 * kMHz;
  auto dev = make();
  EXPECT_EQ(journal.built.size(), 1u);
  EXPECT_EQ(dev->loTXDevice, nullptr);
  EXPECT_TRUE(dev->usesSharedLO());
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_TRUE(dev->txDirect);
  EXPECT_EQ(dev->getTXConverter(), -1000 * kMHz);
  EXPECT_EQ(dev->getTXConverter(), dev->TXConverter);
  journal.clear();
  // With no TX LO device of its own to switch, stopping and starting succeed without any call,
  // unlike a separate LO that is not connected, which gives -1.
  EXPECT_EQ(dev->stopTX(), 0);
  EXPECT_EQ(dev->startTX(), 0);
  EXPECT_TRUE(journal.calls.empty());
  EXPECT_EQ(dev->getEXTTXModel(), -1);
}

// The name is the model's own name plus a suffix for the mixers present, or no suffix without any.
// It is compared to the character, the doubled plus sign of model 19 included.
TEST_F(ExtMixer, ModelNameTellsTheMixers) {
  struct Case {
    int model;
    bool rx, tx;
    const char* name;
  } cases[] = {
      {0, true, true, "ADALM-PLUTO + EXTRXTXMixers"},
      {19, true, false, "PLUTO + + EXTRXMixer"},
      {25, false, true, "LibreSDR + EXTTXMixer"},
      {30, false, false, "AntSDR e200 (iio)"},
  };
  for (const Case& c : cases) {
    ctx.model = c.model;
    ctx.extRXMixer = c.rx;
    ctx.extTXMixer = c.tx;
    EXPECT_EQ(make()->getModelName(), c.name);
  }
}

// ---------------------------------------------------------------- the LO devices and the registry

TEST_F(ExtMixer, LODevicesAreBuiltByModelWithTheirOwnerValues) {
  ctx.consoleUser = "console-user";
  ctx.autoCalib = true;
  ctx.fdisconnectedTXAttn = true;
  ctx.configNumber = kConfig;
  ctx.loRX.connectionOverride = "usb:9.9.9";
  ctx.loRX.hzCorr = -120;
  ctx.loRX.refFrequency = 25 * kMHz;
  struct Case {
    int model;
    bool built;
    // These two decide which owner values reach the LO device. A radio gets the console user, the
    // calibration and attenuation flags and the IIO backend. The reference frequency goes to
    // radios and synthesizers, and other kinds see 0.
    bool radio, synthesizer;
  } cases[] = {
      {0, true, true, false},  {18, true, true, false},  {30, true, true, false},   {2, true, false, false},
      {10, true, false, false}, {21, true, false, true}, {47, true, false, true},   {38, true, false, false},
      {46, true, false, false}, {1, false, false, false}, {20, false, false, false}, {16, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    ctx.loRX.subModel = c.model;
    auto dev = make();
    // The devices are counted without connecting, since they are built in the constructor.
    ASSERT_EQ(journal.built.size(), c.built ? 1u : 0u);
    if (!c.built) continue;
    const DeviceContext& lo = journal.built[0];
    EXPECT_EQ(lo.model, c.model);
    EXPECT_EQ(lo.descriptor, "lo rx");
    EXPECT_EQ(lo.connectionOverride, "usb:9.9.9");
    EXPECT_EQ(lo.xoCorrection, -120);
    EXPECT_EQ(lo.configNumber, kConfig);
    EXPECT_TRUE(lo.usedAsTX);
    EXPECT_FALSE(lo.usedAsRX);
    EXPECT_EQ(lo.rxConverter, 0);
    EXPECT_EQ(lo.txConverter, 0);
    EXPECT_FALSE(lo.extRXMixer || lo.extTXMixer);
    EXPECT_FALSE(lo.realTime);
    EXPECT_EQ(lo.refFrequency, c.radio || c.synthesizer ? 25 * kMHz : 0);
    EXPECT_EQ(lo.consoleUser, c.radio ? "console-user" : "");
    EXPECT_EQ(lo.autoCalib, c.radio);
    EXPECT_EQ(lo.fdisconnectedTXAttn, c.radio);
    EXPECT_EQ(lo.iioBackend != nullptr, c.radio);
    EXPECT_EQ(lo.txMultiplier, 1);
    ASSERT_TRUE(lo.logSink);
  }
}

// Uses the real builders instead of the fakes. The LO must be the plain class of its model: the
// composite classes are ruled out explicitly because a cast to their base class would accept them
// too.
TEST_F(ExtMixer, TheRegistryBuildsTheCompositesAndTheirLODevices) {
  // The LO devices of the real table are the models' own classes.
  struct Case {
    int model;
    std::function<bool(sdrdevice*)> isClass;
  } cases[] = {
      {0, [](sdrdevice* d) { return dynamic_cast<plutodevice*>(d) && !dynamic_cast<plutoextdevice*>(d); }},
      {3, [](sdrdevice* d) { return dynamic_cast<NWT4000device*>(d) != nullptr; }},
      {43, [](sdrdevice* d) { return dynamic_cast<ADFPLLdevice*>(d) && !dynamic_cast<ADFPLLextdevice*>(d); }},
      {1, [](sdrdevice* d) { return d == nullptr; }},
      // A GPIB generator is built once its class is.
      {39, [](sdrdevice* d) { return (d != nullptr) == registration(39)->built(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    ctx.loRX.subModel = c.model;
    ctx.extTXMixer = false;
    auto dev = registration(0)->build(ctx);
    auto* ext = dynamic_cast<plutoextdevice*>(dev.get());
    ASSERT_NE(ext, nullptr);
    EXPECT_TRUE(c.isClass(ext->loRXDevice.get()));
  }
  DeviceContext plain = ctx;
  plain.extRXMixer = plain.extTXMixer = false;
  auto radio = registration(0)->build(plain);
  EXPECT_EQ(dynamic_cast<plutoextdevice*>(radio.get()), nullptr);

  DeviceContext synth = mvtest::testContext(22, kConfig, cap.sink());
  synth.extTXMixer = true;
  synth.loTX = ctx.loTX;
  auto board = registration(22)->build(synth);
  auto* extBoard = dynamic_cast<ADFPLLextdevice*>(board.get());
  ASSERT_NE(extBoard, nullptr);
  EXPECT_NE(dynamic_cast<ADFPLLdevice*>(extBoard->loDevice.get()), nullptr);
  // The same context with just the mixer flag off must give the plain board, so the flag alone
  // selects the composite.
  synth.extTXMixer = false;
  EXPECT_EQ(dynamic_cast<ADFPLLextdevice*>(registration(22)->build(synth).get()), nullptr);
}

}  // namespace
