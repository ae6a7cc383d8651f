/*
 * Runs a synthesizer device against a simulated serial board, with a mixer behind it whose LO is a
 * fake device that journals its calls. Normally connect opens the LO, parks the board at the
 * mixer's RF and derives new transmit limits, after which setfLOTX moves only the LO. With a
 * shared or a fixed LO the board is tuned directly instead. Each test adjusts an ExtSynth, builds
 * the device with make, connects it, and then reads the LO's journal, the board's commands and the
 * log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/extmixer/adfpllextdevice.h"
#include "devices/serial/boardlink.h"
#include "devices/serial/boardrig.h"
#include "devices/hfactortab.h"
#include "devices/extmixer/fakelo.h"
#include "peers/boardsim.h"

using mvtest::BoardConfiguration;
using mvtest::BoardLog;
using mvtest::BoardSim;
using mvtest::LOJournal;
using mvtest::LOShape;

namespace {

constexpr int kCom = 6;
constexpr int kModel = 22;  // ADF4351: 35 MHz to 4.4 GHz
constexpr int64_t kMHz = 1'000'000;

// The synthesizer on its simulated board, followed by a mixer converting
// 2.4 GHz down with a synthesizer of its own as LO.
struct ExtSynth {
  BoardConfiguration conf{70};
  BoardSim sim;
  BoardLog log;
  DeviceContext ctx;
  LOShape loShape;
  LOJournal journal;

  ExtSynth() {
    {
      // The simulated board has a thread of its own, so its state is changed only while holding
      // this mutex.
      std::lock_guard<std::mutex> l(sim.mutex());
      sim.state().typeByte = 3;  // the ADF4351's identifier
    }
    portTable().set(kCom, sim.slavePath());
    ctx = conf.context(kModel, kCom, log);
    ctx.refFrequency = 25'000'000;
    ctx.extTXMixer = true;
    ctx.loTX.subModel = 43;
    ctx.loTX.deviceDesc = "lo";
    ctx.loTX.rfFreq = 2400 * kMHz;
    ctx.loTX.fSamplingGEN = 8 * kMHz;
    ctx.loTX.fCWMSPSDiv = 8;
    loShape.category = kCategorySynthesizer;
  }
  // Emptying the journal leaves only the new device's calls in it. Set ctx and loShape before
  // calling this, and keep the ExtSynth alive longer than the device, whose LO writes into that
  // journal.
  std::unique_ptr<ADFPLLextdevice> make() {
    journal = {};
    auto d = std::make_unique<ADFPLLextdevice>(ctx, mvtest::fakeLOBuilder(journal, loShape, loShape, "lo"));
    // A generous acknowledge wait: the simulated board answers at once, but
    // on a loaded machine its thread may wait long for a core.
    d->boardLink().settings.waitRespOKTimeout = 5000;
    return d;
  }
  std::vector<std::string> tunings() const {
    std::vector<std::string> out;
    // The prefix is 12 characters long, so cutting there leaves just the frequency in Hz as text.
    for (const auto& c : journal.calls)
      if (c.rfind("lo setfLOTX ", 0) == 0) out.push_back(c.substr(12));
    return out;
  }
  // The frequency commands (0x98) the board took.
  size_t frequencyCommands() const {
    size_t n = 0;
    for (const auto& c : sim.commands()) n += c.code == 0x98;
    return n;
  }
  bool closed(const std::string& lo) const { return journal.has(lo + " disconnessione"); }
};

TEST(ExtSynthesizer, TXLimitsAndTuningFollowTheMixer) {
  // The LO spans 35 to 4400 MHz. Down-conversion gives RF minus LO: at most 2400-35 = 2365 MHz,
  // and 1000 MHz needs an LO of 1400. Up-conversion adds the multiplied LO: with the doubler
  // 2*35+100 = 170 up to 2*4400+100 = 8900 MHz, and 1100 MHz needs (1100-100)/2 = 500. The
  // converter is the multiplied LO, negative when converting down.
  struct Case {
    const char* name;
    bool up;
    int multiplier;
    int64_t rf;
    int64_t min, max, f, lo, converter;
  } cases[] = {
      {"down-converter", false, 1, 2400 * kMHz, 10'000, 2365 * kMHz, 1000 * kMHz, 1400 * kMHz, -1400 * kMHz},
      {"doubler, up-converter", true, 2, 100 * kMHz, 170 * kMHz, 8900 * kMHz, 1100 * kMHz, 500 * kMHz,
       1000 * kMHz},
      {"a stored multiplier of 0 is none", true, 0, 100 * kMHz, 135 * kMHz, 4500 * kMHz, 1100 * kMHz, 1000 * kMHz,
       1000 * kMHz},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtSynth s;
    s.ctx.txMultiplier = c.multiplier;
    s.ctx.loTX.upconversion = c.up;
    s.ctx.loTX.rfFreq = c.rf;
    auto dev = s.make();
    ASSERT_EQ(dev->connect(), 0);
    EXPECT_TRUE(dev->isConnected());
    EXPECT_FALSE(dev->txDirect);
    // The board itself went to the mixer's RF.
    EXPECT_EQ(s.frequencyCommands(), 1u);
    EXPECT_EQ(dev->fminTX, c.min);
    EXPECT_EQ(dev->fmaxTX, c.max);
    EXPECT_EQ(dev->fminGEN, c.min);
    EXPECT_EQ(dev->fmaxTXTSA, c.max);
    EXPECT_TRUE(s.log.has("MINFREQLOTX,MAXFREQLOTX"));
    EXPECT_EQ(dev->getTXConverter(), 0);

    ASSERT_EQ(dev->setfLOTX(c.f), 0);
    EXPECT_EQ(s.tunings(), std::vector<std::string>{std::to_string(c.lo)});
    EXPECT_EQ(dev->getTXConverter(), c.converter);
    EXPECT_EQ(dev->TXMultiplier, c.multiplier == 0 ? 1 : c.multiplier);
    // Outside the limits nothing moves.
    EXPECT_EQ(dev->setfLOTX(c.max + 1), ADFPLLextdevice::kTXOutOfRange);
    EXPECT_EQ(dev->setfLOTX(c.min - 1), ADFPLLextdevice::kTXOutOfRange);
    EXPECT_EQ(s.tunings().size(), 1u);
    EXPECT_EQ(dev->lastLOTX, c.lo);
    // Still the single command from connect: neither the accepted tuning nor the refused ones
    // touched the board.
    EXPECT_EQ(s.frequencyCommands(), 1u);
  }
}

TEST(ExtSynthesizer, HarmonicTableAndRadioLOTone) {
  ExtSynth s;
  HFactorTab table;
  table.entries = {{0, 1}, {1'500'000'000, 2}, {10'000'000'000, 2}};
  table.minOrder = 1;
  table.maxOrder = 2;
  // The context holds only the table's address, so the table is declared before the device and
  // outlives it.
  s.ctx.hFactorTXMixerTab = &table;
  s.ctx.loTX.upconversion = true;
  s.ctx.loTX.rfFreq = 100 * kMHz;
  s.loShape.category = kCategorySDR;  // a radio as LO: 1 MHz tone offset
  auto dev = s.make();
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_EQ(dev->txToneOffset, 1'000'000);
  EXPECT_EQ(dev->fmaxTX, 4400 * kMHz * 2 + 100 * kMHz);
  // 3100 MHz less the 100 MHz RF leaves 3000, which order 2 halves to 1500. The radio is tuned 1
  // MHz lower because its tone makes up the difference, hence 1499 MHz; the converter still counts
  // the full 3000.
  ASSERT_EQ(dev->setfLOTX(3100 * kMHz), 0);  // order 2: LO 1.5 GHz
  EXPECT_EQ(dev->hfactor_LOTX, 2);
  EXPECT_EQ(s.tunings(), std::vector<std::string>{"1499000000"});
  EXPECT_EQ(dev->getTXConverter(), 3000 * kMHz);
}

TEST(ExtSynthesizer, NameStartStopAndTheLODevice) {
  ExtSynth s;
  auto dev = s.make();
  EXPECT_EQ(dev->getModelName(), "RURUZIZOVIR/ADF4351 + EXTTXMixer");
  EXPECT_TRUE(dev->hasEXTTXMixer());
  EXPECT_FALSE(dev->hasNoTXConverter());
  EXPECT_EQ(dev->startTX(), -1);  // the LO is closed
  EXPECT_EQ(dev->getEXTTXModel(), -1);
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_EQ(dev->getEXTTXDesc(), "lo desc");
  EXPECT_EQ(dev->getEXTTXModel(), 43);
  // Drops the calls made by connect, so the list below can be compared exactly.
  s.journal.clear();
  EXPECT_EQ(dev->startTX(), 0);
  EXPECT_EQ(dev->stopTX(), 0);
  // The order matters here: the CW switch comes before the LO's own start, and again before its
  // stop.
  EXPECT_EQ(s.journal.calls,
            (std::vector<std::string>{"lo donoffCW 1", "lo startTX", "lo donoffCW 0", "lo stopTX"}));
  EXPECT_TRUE(s.log.has("RURUZIZOVIR/ADF4351 + EXTTXMixer startTX"));
  s.journal.clear();
  dev->disconnessione();
  EXPECT_TRUE(s.closed("lo"));
  EXPECT_FALSE(dev->isConnected());
}

TEST(ExtSynthesizer, SharedLOLeavesTheBoardAsItself) {
  ExtSynth s;
  s.ctx.loTX.shared = true;
  auto dev = s.make();
  EXPECT_EQ(dev->loDevice, nullptr);
  EXPECT_TRUE(s.journal.built.empty());
  EXPECT_TRUE(dev->usesSharedLO());
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_TRUE(dev->txDirect);
  // No mixer RF to park at, so connecting sends no frequency; the first command comes from
  // setfLOTX below.
  EXPECT_EQ(s.frequencyCommands(), 0u);
  EXPECT_EQ(dev->fmaxTX, 4400 * kMHz);
  EXPECT_EQ(dev->startTX(), 0);
  EXPECT_EQ(dev->stopTX(), 0);
  ASSERT_EQ(dev->setfLOTX(1000 * kMHz), 0);
  EXPECT_EQ(s.frequencyCommands(), 1u);
}

TEST(ExtSynthesizer, FixedLOIsSetOnceAndBecomesTheBoardsConverter) {
  ExtSynth s;
  s.ctx.loTX.fixedLO = true;
  s.ctx.loTX.fixedLOFrequency = 1000 * kMHz;
  auto dev = s.make();
  // Known from construction, before the LO is opened; the sign is negative as for the
  // down-converter above.
  EXPECT_EQ(dev->TXConverter, -1000 * kMHz);
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_EQ(s.tunings(), std::vector<std::string>{"1000000000"});
  EXPECT_TRUE(dev->txDirect);
  EXPECT_EQ(s.frequencyCommands(), 0u);
  EXPECT_EQ(dev->getTXConverter(), -1000 * kMHz);
}

TEST(ExtSynthesizer, FailedConnectionClosesWhatItOpened) {
  struct Case {
    const char* name;
    // Runs after the ExtSynth is set up and before make, so it can override the port as well; the
    // next case's constructor sets the port again.
    std::function<void(ExtSynth&)> breakIt;
    int code;
    // False only where the LO's own connect failed, since there was nothing open to close.
    bool loClosed;
    const char* log;
  } cases[] = {
      {"LO does not connect", [](ExtSynth& s) { s.loShape.failures["connect"] = -7; }, -7, false, nullptr},
      {"LO refuses its level", [](ExtSynth& s) { s.loShape.failures["setTXAtt"] = -8; }, -8, true, nullptr},
      {"LO radio without fixed-value DDS",
       [](ExtSynth& s) {
         s.loShape.category = kCategorySDR;
         s.loShape.fixedDDS = false;
       },
       ADFPLLextdevice::kNoLODDS, true,
       "RURUZIZOVIR/ADF4351 + EXTTXMixer the LO TX EXT device doesn't have a DDS with a fixed-value feature"},
      {"fixed LO refused",
       [](ExtSynth& s) {
         s.ctx.loTX.fixedLO = true;
         s.loShape.failures["setfLOTX"] = -9;
       },
       -9, true, nullptr},
      {"RF within the LO's reach", [](ExtSynth& s) { s.ctx.loTX.rfFreq = 35 * kMHz; }, ADFPLLextdevice::kRFTooLow,
       true, "RURUZIZOVIR/ADF4351 + EXTTXMixer RF frequency too low"},
      {"doubled LO reaches the RF",
       [](ExtSynth& s) {
         s.ctx.txMultiplier = 2;
         s.ctx.loTX.rfFreq = 70 * kMHz;
       },
       ADFPLLextdevice::kRFTooLow, true, "RURUZIZOVIR/ADF4351 + EXTTXMixer RF frequency too low"},
      {"board not there", [](ExtSynth&) { portTable().set(kCom, "/nonexistent/tty"); }, -1, true, nullptr},
      // The last step: the board cannot go to the RF.
      {"board refuses the RF", [](ExtSynth& s) { s.ctx.loTX.rfFreq = 4500 * kMHz; }, -1, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtSynth s;
    c.breakIt(s);
    auto dev = s.make();
    // Taken before connect, because a failed attempt has to leave all six limits as they were.
    const int64_t limits[] = {dev->fminTX, dev->fmaxTX, dev->fminGEN, dev->fmaxGEN, dev->fminTXTSA, dev->fmaxTXTSA};
    const int r = dev->connect();
    // In this table -1 means that any negative result will do; the other codes must match exactly.
    if (c.code == -1) {
      EXPECT_LT(r, 0);
    } else {
      EXPECT_EQ(r, c.code);
    }
    // Checked while the device still exists, so the closing must come from connect itself and not
    // from the destructor.
    EXPECT_EQ(s.closed("lo"), c.loClosed);
    EXPECT_FALSE(dev->isConnected());
    EXPECT_TRUE(dev->txDirect);
    const int64_t after[] = {dev->fminTX, dev->fmaxTX, dev->fminGEN, dev->fmaxGEN, dev->fminTXTSA, dev->fmaxTXTSA};
    EXPECT_TRUE(std::equal(std::begin(limits), std::end(limits), std::begin(after)));
    if (c.log) {
      EXPECT_TRUE(s.log.has(c.log));
    }
  }
}

}  // namespace
