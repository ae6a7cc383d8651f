/*
 * Drives the synthesizer device class against a simulated board on a serial path and compares the
 * exact command bytes, return codes and stored settings. The Synth rig prepares the simulator,
 * enters its path in the port table and builds the device, but leaves connect() to the test. A
 * test then takes mark(), acts on the device and looks at since(mark), which leaves out the
 * start-up commands. Simulator state is changed under its mutex because the board answers from a
 * thread of its own.
 */
#include <gtest/gtest.h>

#include <memory>

#include "settings/cfg.h"
#include "devices/serial/adfplldevice.h"
#include "devices/serial/boardlink.h"
#include "peers/boardsim.h"
#include "devices/serial/boardrig.h"

using mvtest::BoardConfiguration;
using mvtest::BoardLog;
using mvtest::BoardSim;
using Command = mvtest::BoardSimState::Command;

namespace {

// The port table and the device context both get this number, which is how the device finds the
// simulator.
constexpr int kCom = 5;

// The type byte the simulated board answers for each model. The default 9 belongs to none of the
// listed models.
int identifierOf(int model) {
  switch (model) {
    case 21: return 2;
    case 22: return 3;
    case 36: return 4;
    case 43: return 5;
    case 47: return 6;
    default: return 9;
  }
}

// A synthesizer board of `model` at COM5 answering as firmware `firmware`.
struct Synth {
  BoardConfiguration conf{31};
  BoardSim sim;
  BoardLog log;
  // Declared last so that it is destroyed first, while the simulator and the log it was built with
  // still exist.
  std::unique_ptr<ADFPLLdevice> dev;

  explicit Synth(int model = 22, int firmware = 55, int multiplier = 1, int64_t xo = 0) {
    {
      // The answers must be in place before connect(), which asks for the version and the type.
      std::lock_guard<std::mutex> l(sim.mutex());
      sim.state().firmware = firmware;
      sim.state().typeByte = identifierOf(model);
    }
    portTable().set(kCom, sim.slavePath());
    DeviceContext c = conf.context(model, kCom, log);
    c.txMultiplier = multiplier;
    c.xoCorrection = xo;
    c.refFrequency = 25'000'000;
    dev = std::make_unique<ADFPLLdevice>(c);
    // A generous acknowledge wait: the simulated board answers at once, but
    // on a loaded machine its thread may wait long for a core.
    dev->boardLink().settings.waitRespOKTimeout = 5000;
  }
  // The commands after the connection's start-up.
  std::vector<Command> since(size_t from) const {
    auto all = sim.commands();
    // Clamping keeps the range valid: a mark beyond the recorded commands gives an empty list.
    return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
  }
  size_t mark() const { return sim.commands().size(); }
  uint32_t simRegister(int reg) {
    std::lock_guard<std::mutex> l(sim.mutex());
    return sim.state().registers[reg];
  }
};

// Built from iterators because parameters contain zero bytes, at which a plain C string would end.
std::string bytes(std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(Synthesizer, ConnectionStartsTheBoardWithItsReference) {
  Synth s(22, 55, 1, -100);
  ASSERT_EQ(s.dev->connect(), 0);
  EXPECT_TRUE(s.dev->isConnected());
  EXPECT_EQ(s.dev->getfLOTX(), -1);
  std::string codes;
  for (const auto& c : s.sim.commands()) codes += static_cast<char>(c.code);
  // Probe, version, type, power up, reference 25 MHz, correction -100 + 8192.
  EXPECT_EQ(codes, "\xA3\x92\x94\xA0\x9E\x99");
  const auto cmds = s.sim.commands();
  // The high 16-bit word goes first, each word with its low byte first: 0x017D becomes 7D 01 and
  // 0x7840 becomes 40 78.
  EXPECT_EQ(cmds[4].params, bytes({0x7D, 0x01, 0x40, 0x78}));  // 25,000,000 = 0x017D7840
  EXPECT_EQ(cmds[5].params, bytes({0x9C, 0x1F}));              // 8092
  EXPECT_TRUE(s.log.has("Successfull connection to RURUZIZOVIR/ADF4351 COM5"));
}

// The frequency travels as whole kilohertz, followed from firmware 49 on by the remaining hertz.
// Firmware 55 uses 16-bit words: 432,300 is 0x000698AC, sent as 06 00 AC 98, and 123 as 7B 00. The
// two older versions carry seven bits per byte: 432,300 = 26 * 16384 + 49 * 128 + 44, sent as 1A
// 00 2C 31.
TEST(Synthesizer, FrequencyCommandFollowsTheFirmware) {
  struct Case {
    int model, firmware, multiplier;
    int64_t f;
    uint8_t code;
    bool suffix;
    std::string params;
    // What getfLOTX() reports is the frequency at the board, that is f divided by the multiplier.
    int64_t deviceFreq;
  } cases[] = {
      {22, 55, 1, 432'300'123, 0x98, true, bytes({0x06, 0x00, 0xAC, 0x98, 0x7B, 0x00}), 432'300'123},
      {22, 41, 1, 432'300'123, 0x95, false, bytes({0x1A, 0x00, 0x2C, 0x31}), 432'300'123},
      {22, 49, 1, 432'300'123, 0x98, false, bytes({0x1A, 0x00, 0x2C, 0x31, 0x7B, 0x00}), 432'300'123},
      // A doubler behind the board: 20 GHz is 10 GHz at the board.
      {47, 55, 2, 20'000'000'000, 0x98, true, bytes({0x98, 0x00, 0x80, 0x96, 0x00, 0x00}), 10'000'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model) + " firmware " + std::to_string(c.firmware));
    Synth s(c.model, c.firmware, c.multiplier);
    ASSERT_EQ(s.dev->connect(), 0);
    const size_t at = s.mark();
    EXPECT_EQ(s.dev->setfLOTX(c.f), 0);
    const auto cmds = s.since(at);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].code, c.code);
    EXPECT_EQ(cmds[0].suffix, c.suffix);
    EXPECT_EQ(cmds[0].params, c.params);
    EXPECT_EQ(s.dev->getfLOTX(), c.deviceFreq);
  }
}

// Each failure has its own code: -2 without a connection, -1 outside the limits with nothing sent,
// -4 when the board does not acknowledge. The refused values lie 1 Hz below 35 MHz and 1 Hz above
// 4.4 GHz.
TEST(Synthesizer, FrequencyOutsideTheLimitsOrUnacknowledgedIsNotKept) {
  Synth s(22);
  EXPECT_EQ(s.dev->setfLOTX(432'000'000), -2);  // not connected
  ASSERT_EQ(s.dev->connect(), 0);
  const size_t at = s.mark();
  EXPECT_EQ(s.dev->setfLOTX(34'999'999), -1);
  EXPECT_EQ(s.dev->setfLOTX(4'400'000'001), -1);
  EXPECT_TRUE(s.since(at).empty());
  {
    std::lock_guard<std::mutex> l(s.sim.mutex());
    // Switched off only after connecting, so that the start-up is not what fails.
    s.sim.state().acknowledges = false;
  }
  EXPECT_EQ(s.dev->setfLOTX(100'000'000), -4);
  EXPECT_EQ(s.dev->getfLOTX(), -1);
}

// The same level is coded differently per model: -3.7 is sent as 3 to model 21 but in tenths, as
// 37, to model 43. Model 47 also takes tenths, so -17 becomes 170.
TEST(Synthesizer, AttenuationCodesAndReliableLevels) {
  struct Code {
    int model;
    double att;
    std::string params;
  } codes[] = {
      {21, -3.7, bytes({3, 0})},
      {43, -3.7, bytes({37, 0})},
      {47, -17, bytes({170, 0})},
  };
  for (const Code& c : codes) {
    SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.att));
    Synth s(c.model);
    ASSERT_EQ(s.dev->connect(), 0);
    const size_t at = s.mark();
    EXPECT_EQ(s.dev->setTXAtt(c.att), 0);
    const auto cmds = s.since(at);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].code, board::kAttenuation);
    EXPECT_EQ(cmds[0].params, c.params);
  }

  struct Reliable {
    int model;
    double att;
    bool reliable;
  } levels[] = {
      {22, -5.5, true},  {22, -4, false},  {22, -9, true},   {22, -9.5, false},  // -9.5 is outside the range
      {21, 0, true},     {36, -2, true},   {36, -6, false},  {43, -6.5, false},
      {43, -7, true},    {43, -13, true},  {43, -5, false},  {47, -5, false},
  };
  for (const Reliable& r : levels) {
    BoardConfiguration conf{32};
    BoardLog log;
    ADFPLLdevice dev(conf.context(r.model, kCom, log));
    // Asked without connecting, so the answer comes from the model alone. For model 43 the upper
    // edge lies between -7, which is accepted, and -6.5, which is not.
    EXPECT_EQ(dev.isTXAttSupported(r.att), r.reliable) << r.model << " " << r.att;
  }
}

// The command carries the correction plus 8192 in 14 bits, low byte first: 8191 becomes 16383, or
// FF 3F, and -8192 becomes 0. A correction of 8192 would need 16384, one more than fits.
TEST(Synthesizer, CorrectionOutsideWhatTheCommandCarriesIsRefused) {
  struct Case {
    int64_t xo;
    int result;
    std::string params;  // of the 0x99 command; empty when none is sent
  } cases[] = {
      {8191, 0, bytes({0xFF, 0x3F})},
      {-8192, 0, bytes({0x00, 0x00})},
      {8192, -1, ""},
      {-10000, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xo);
    Synth s(22, 55, 1, 0);
    ASSERT_EQ(s.dev->connect(), 0);
    const size_t at = s.mark();
    // This call and the next may together produce only one command, and it is setXOCorrection()
    // that reports a refusal.
    s.dev->setXOCorr(c.xo);
    EXPECT_EQ(s.dev->setXOCorrection(), c.result);
    const auto cmds = s.since(at);
    if (c.params.empty()) {
      EXPECT_TRUE(cmds.empty());
      EXPECT_TRUE(s.log.has("RURUZIZOVIR/ADF4351 setXOCorrection() refused, outside -8192..8191"));
    } else {
      ASSERT_EQ(cmds.size(), 1u);
      EXPECT_EQ(cmds[0].params, c.params);
    }
  }
  // A stored correction the board cannot take fails the connection, which
  // lets the port go.
  Synth refused(22, 55, 1, 10000);
  EXPECT_EQ(refused.dev->connect(), -1);
  EXPECT_FALSE(serialPathOpenHere(refused.sim.slavePath()));
  EXPECT_EQ(refused.dev->XOCorrMin, -8192);
  EXPECT_EQ(refused.dev->XOCorrMax, 8191);
}

TEST(Synthesizer, BoardOfAnotherModelIsRefusedAndThePortClosed) {
  // Model 21 expects 2. The 3 identifies model 22 and is refused, while 9 and 0 match no model in
  // identifierOf() and are let through.
  struct Case {
    int answer, result;
  } cases[] = {{3, -1}, {2, 0}, {9, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Synth s(21);
    {
      std::lock_guard<std::mutex> l(s.sim.mutex());
      s.sim.state().typeByte = c.answer;
    }
    EXPECT_EQ(s.dev->connect(), c.result);
    EXPECT_EQ(serialPathOpenHere(s.sim.slavePath()), c.result == 0);
    EXPECT_EQ(s.log.has("RURUZIZOVIR/ADF5355, the device did not respond. Connection closed!"), c.result != 0);
  }
}

TEST(Synthesizer, RegistersTemperatureAndGeneratorState) {
  Synth s(43, 55);
  ASSERT_EQ(s.dev->connect(), 0);
  // The generator state lives in register 261 of the board.
  EXPECT_EQ(s.dev->saveGENState(1), 0);
  // Looks into the simulator directly, so the write is proven without relying on the device's own
  // read-back.
  EXPECT_EQ(s.simRegister(261), 1u);
  EXPECT_EQ(s.dev->getGENState(), 1);
  double t0 = -1, t1 = 0, t2 = 0, t3 = 0;
  {
    std::lock_guard<std::mutex> l(s.sim.mutex());
    s.sim.state().temperatureMilliC = 100000;
  }
  ASSERT_TRUE(s.dev->getTemp(t0, t1, t2, t3));
  // t0 started at -1, so the 0.0 shows that it was written. The simulator's 100000 thousandths of
  // a degree arrive in t1 as 100.0.
  EXPECT_EQ(t0, 0.0);
  EXPECT_EQ(t1, 100.0);

  // With verification on, a frequency is read back from registers 256 and 257.
  uint32_t v = 7;
  // Register 260 switches the verification on, and it stays on for the later setfLOTX() calls on
  // this board.
  EXPECT_EQ(s.dev->device_reg_write(260, 1), 0);
  EXPECT_EQ(s.dev->device_reg_read(260, v), 0);
  EXPECT_EQ(v, 1u);
  size_t at = s.mark();
  EXPECT_EQ(s.dev->setfLOTX(1'000'000'500), 0);
  int reads = 0;
  for (const auto& c : s.since(at)) reads += c.code == board::kRegisterRead;
  EXPECT_EQ(reads, 2);

  // A reply without the data header is an error of its own, not "differs".
  {
    std::lock_guard<std::mutex> l(s.sim.mutex());
    s.sim.state().dataHeader = 0x86;
  }
  EXPECT_EQ(s.dev->device_reg_read(256, v), -4);
  // Fails in the read-back that register 260 still demands, hence a code different from the -4 of
  // a missing acknowledgement.
  EXPECT_EQ(s.dev->setfLOTX(1'000'000'500), -5);
  EXPECT_FALSE(s.dev->getTemp(t0, t1, t2, t3));
  EXPECT_EQ(s.dev->getGENState(), -1);

  // Old firmware has neither registers nor temperature; nothing is sent.
  Synth old(43, 49);
  ASSERT_EQ(old.dev->connect(), 0);
  // The mark is taken again because it counts the commands of one simulator, and this is another
  // board.
  at = old.mark();
  EXPECT_EQ(old.dev->device_reg_read(256, v), -1);
  EXPECT_EQ(old.dev->device_reg_write(261, 1), -1);
  EXPECT_FALSE(old.dev->getTemp(t0, t1, t2, t3));
  EXPECT_TRUE(old.since(at).empty());
}

TEST(Synthesizer, OutputSwitchDisconnectionAndOverheat) {
  Synth s(47);
  ASSERT_EQ(s.dev->connect(), 0);
  size_t at = s.mark();
  EXPECT_EQ(s.dev->donoffCW(true), 0);
  // Sends the power-down but keeps the port open, since disconnessione() below can still send its
  // own.
  s.dev->overheatShutdown();
  auto cmds = s.since(at);
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].code, board::kOutput);
  EXPECT_EQ(cmds[0].params, std::string(1, '\x01'));
  EXPECT_EQ(cmds[1].code, board::kPowerDown);

  s.dev->fGEN = 1'500'000'000;
  s.dev->TXAttGEN = -4;
  at = s.mark();
  s.dev->disconnessione();
  cmds = s.since(at);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].code, board::kPowerDown);
  EXPECT_FALSE(serialPathOpenHere(s.sim.slavePath()));
  // Read after disconnessione(), which is what writes the two values. The default 0 differs from
  // both, so a missing key would fail the test.
  cfg store(HKEY_CURRENT_USER, s.dev->registryKey);
  EXPECT_EQ(store.readFloat(sdrdevice::deviceSection(47), "fGEN", 0), 1'500'000'000.0);
  EXPECT_EQ(store.readFloat(sdrdevice::deviceSection(47), "TXAttGEN", 0), -4.0);
  EXPECT_EQ(s.dev->donoffCW(false), -1);
}

TEST(Synthesizer, ListingKeepsItsModelAndPowersEveryProbedBoardDown) {
  BoardConfiguration conf{33};
  BoardSim mine, another;
  {
    std::lock_guard<std::mutex> l(mine.mutex());
    mine.state().typeByte = 3;
  }
  {
    std::lock_guard<std::mutex> l(another.mutex());
    another.state().typeByte = 2;
  }
  portTable().set(3, mine.slavePath());
  portTable().set(4, another.slavePath());
  BoardLog log;
  // Both boards are probed, but only type byte 3 matches model 22, so COM3 alone is listed.
  DeviceContext c = conf.context(22, 1, log);
  c.descriptor.clear();
  ADFPLLdevice probe(c);
  // Stands in for the system's port enumeration. It returns the number of names, and these must
  // match the port table entries above.
  probe.comLister = [](std::vector<std::string>& n) {
    n = {"3", "4"};
    return 2;
  };
  EXPECT_EQ(probe.listDevices(), 1);
  EXPECT_EQ(probe.deviceList, (std::vector<std::string>{"COM3 version:55"}));
  for (BoardSim* b : {&mine, &another}) {
    const auto cmds = b->commands();
    // Must stop the test here, because back() on an empty list is undefined.
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back().code, board::kPowerDown);
    EXPECT_FALSE(serialPathOpenHere(b->slavePath()));
  }
}
