/*
 * Runs the NWT4000device driver against simulated units that answer on a serial path, which the
 * port table maps to a COM number. A test sets up the simulator's state under its mutex, calls the
 * driver, and then compares return codes, log lines and the commands the unit took. The unit
 * answers on its own time, so a test waits for the expected number of commands before it counts
 * them or reads the last one. Timeouts are long where an answer must arrive and short where
 * silence is the point.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "settings/cfg.h"
#include "devices/nwt/nwt4000device.h"
#include "devices/serial/boardrig.h"
#include "peers/nwtsim.h"
#include "platform/serialport.h"
#include "support/fakeclock.h"
#include "base/tempo.h"

using mvtest::BoardConfiguration;
using mvtest::BoardLog;
using mvtest::NWTSim;

namespace {

constexpr int kCom = 7;

// An analyzer of one model on a simulated unit at COM7.
struct Analyzer {
  BoardConfiguration conf;
  NWTSim sim;
  BoardLog log;
  // Declared last so that it is destroyed first, while the configuration, the simulated unit and
  // the log it was built on still exist.
  std::unique_ptr<NWT4000device> dev;

  explicit Analyzer(int model = 2, int32_t xoCorrection = 0, int config = 24) : conf(config) {
    portTable().set(kCom, sim.slavePath());
    DeviceContext c = conf.context(model, kCom, log);
    c.xoCorrection = xoCorrection;
    c.usedAsRX = c.usedAsTX = true;
    dev = std::make_unique<NWT4000device>(c);
    // Room for a loaded machine: a retried version request would add commands.
    dev->nwt.mstimeoutrver = 1000;
    // The whole reply time divided by the time per attempt is the number of tries in retry mode,
    // here 3000 / 1000 = 3.
    dev->link().settings.timeoutCharSer = 3000;
    std::lock_guard<std::mutex> l(sim.mutex());
    sim.state().zeroPadAfterSweep = model == 10;
  }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void connect() { ASSERT_EQ(dev->connect(), 0); }
  template <class Change>
  void change(Change c) {
    // The callback runs with the simulator's lock held, so it should touch nothing but the state
    // it is given.
    std::lock_guard<std::mutex> l(sim.mutex());
    c(sim.state());
  }
  // The letters of the commands the unit took, in order ("vfv..."), once
  // it has taken at least `expected`.
  std::string letters(size_t expected = 0) const {
    // If too few commands arrive, the string is just shorter and the caller's comparison fails
    // with the letters that did come.
    sim.waitCommands(expected);
    std::string s;
    for (const auto& c : sim.commands()) s += c.letter;
    return s;
  }
  size_t commandCount() const { return sim.commands().size(); }
};

// Builds the string byte by byte because replies may contain zero bytes, at which a plain C string
// would end.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

}  // namespace

// Worked for the XO row: 15 Hz at 10 MHz is 1500 Hz at 1 GHz, so the unit is tuned to
// 1'000'001'500 Hz and receives 100000150. In the exchanges, v is a version request and f the
// frequency command; model 4 skips the second v.
TEST(NWTProtocol, TheFrequencyCommandCarriesTenHertzUnitsAfterItsHandshakes) {
  struct Case {
    int model;
    int32_t xo;
    int64_t f;
    const char* digits;
    const char* exchange;  // one frequency request with the output on
  } cases[] = {
      {3, 0, 35'000'005, "003500000", "vfv"},  // the last digit is dropped, not rounded
      {4, 0, 100'000'000, "010018000", "vf"},  // receive path 180 kHz up; no check after
      {2, 15, 1'000'000'000, "100000150", "vfv"},  // XO 15 Hz at 10 MHz
      {7, 0, 432'000'000, "043200000", "vfv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model));
    Analyzer a(c.model, c.xo);
    a.connect();
    ASSERT_EQ(a.dev->setfLORX(c.f), 0);
    EXPECT_EQ(a.commandCount(), 1u);  // the connection's version request only: the output is off
    ASSERT_EQ(a.dev->startRX(), 0);
    EXPECT_TRUE(a.dev->outputOn());
    // Switching on sends the frequency twice.
    const std::string exchange = c.exchange;
    // For a "vfv" model this waits for 1 + 2 * 3 = 7 commands: the connection's request and two
    // full exchanges.
    EXPECT_EQ(a.letters(1 + 2 * exchange.size()), "v" + exchange + exchange);
    ASSERT_EQ(a.dev->setfLORX(c.f), 0);
    EXPECT_EQ(a.letters(1 + 3 * exchange.size()), "v" + exchange + exchange + exchange);
    for (const auto& f : a.sim.commands('f')) EXPECT_EQ(f.digits, c.digits);
    // The driver reports the frequency that was asked for, without the dropped digit, the path
    // offset or the XO correction showing.
    EXPECT_EQ(a.dev->getfLORX(), c.f);
  }
  // This analyzer is never connected: the corrected frequency is worked out even when nothing can
  // be sent.
  Analyzer xo(2, 15);
  xo.dev->setfLORX(1'000'000'000);
  EXPECT_EQ(xo.dev->vfo(), 1'000'001'500);
}

TEST(NWTProtocol, TheVersionByteDecidesWhetherAUnitAnswered) {
  Analyzer a;
  a.connect();
  // Below 100 the result is -5, and 143 is refused with -4 although it lies between accepted
  // values. The byte is handed back in every case, refused or not.
  struct Case {
    int version;
    int result;
  } cases[] = {{99, -5}, {100, 0}, {143, -4}, {255, 0}, {110, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    a.change([&](auto& s) { s.version = c.version; });
    uint8_t v = 0;
    EXPECT_EQ(a.dev->getDeviceVer(v, false, false), c.result);
    EXPECT_EQ(v, c.version);
  }
  EXPECT_TRUE(a.log.has("NWT4000-1 (EXP) getDeviceVer() error ver="));

  // Two stray bytes after a valid version: one is read and logged, the other
  // is drained by the next exchange's flush.
  a.change([](auto& s) { s.afterVersion = bytes({0x11, 0x22}); });
  uint8_t v = 0;
  ASSERT_EQ(a.dev->getDeviceVer(v, false, false), 0);
  EXPECT_EQ(v, 110);
  EXPECT_TRUE(a.log.has("NWT4000-1 (EXP) getDeviceVer() detected char left in the RX buffer, removed"));
  // The second stray byte must have reached the port before the next exchange flushes it; arriving
  // later, it could be read as the version.
  ASSERT_TRUE(a.sim.peer().waitDelivered(1, 5000));
  a.change([](auto& s) { s.afterVersion.clear(); });
  EXPECT_EQ(a.dev->getDeviceVer(v, false, false), 0);
  EXPECT_EQ(v, 110);

  // A unit gone quiet: single mode times out at once, retry mode makes every attempt.
  a.change([](auto& s) { s.version = -1; });
  // 60 ms for the reply at 20 ms per attempt allows three tries. The single request before them
  // ends in -3 and the exhausted retries in -7, so four commands are added in all.
  a.dev->link().settings.timeoutCharSer = 60;
  a.dev->nwt.mstimeoutrver = 20;
  const size_t before = a.commandCount();
  EXPECT_EQ(a.dev->getDeviceVer(v, false, false), -3);
  EXPECT_EQ(a.dev->getDeviceVer(v, true, false), -7);
  a.sim.waitCommands(before + 4);
  EXPECT_EQ(a.commandCount(), before + 1 + 3);
  // More time per attempt than for the whole reply: no attempt at all.
  a.dev->nwt.mstimeoutrver = 100;
  EXPECT_EQ(a.dev->getDeviceVer(v, true, false), -7);
  EXPECT_EQ(a.commandCount(), before + 4);
}

TEST(NWTProtocol, ASilentUnitInRetryModeIsPolledSixteenTimesOverAboutHalfASecond) {
  Analyzer a;
  a.connect();
  a.change([](auto& s) { s.version = -1; });
  // 500 / 30 leaves 16 whole attempts, and 16 * 30 ms is the 480 ms lower bound checked below.
  a.dev->link().settings.timeoutCharSer = 500;
  a.dev->nwt.mstimeoutrver = 30;
  const size_t before = a.commandCount();
  int64_t elapsedMs = 0;
  {
    // On a fake clock each wait runs out as soon as the unit stays quiet.
    mvtest::FakeClock clock;
    a.dev->link().fCPUSlow = true;
    const int64_t t0 = clock.monotonicNs();
    uint8_t v = 0;
    EXPECT_EQ(a.dev->getDeviceVer(v, true, false), -7);
    // The time is taken inside the block because the fake clock ends with it.
    elapsedMs = (clock.monotonicNs() - t0) / 1'000'000;
  }
  a.sim.waitCommands(before + 16);
  EXPECT_EQ(a.commandCount(), before + 16);
  EXPECT_GE(elapsedMs, 480);
  EXPECT_LT(elapsedMs, 600);
}

// Each channel is a 16-bit count, low byte first: 0x20 0x03 is 800. At 0.132 dB per count that
// gives 105.6, and 1000 counts give 132.0. Adding the reference gain of -132.7 turns them into
// -27.1 and -0.7 dBm, while 2000 counts would be 131.3 dBm and are refused.
TEST(NWTProtocol, ReadingsBecomeLevelsAndImplausibleOnesAreRetriedThenRefused) {
  const std::string good = bytes({0x20, 0x03, 0xE8, 0x03});  // 800 and 1000 counts
  const std::string high = bytes({0x20, 0x03, 0xD0, 0x07});  // channel 2 at 2000 counts: +131 dBm
  struct Case {
    const char* what;
    // cycles is the limit on measurements for one reading; zero or a negative value still allows
    // one.
    int channels, cycles;
    std::vector<std::string> replies;
    int result;
    double l1, l2;
    size_t measures;
  } cases[] = {
      {"two channels", 2, 3, {good}, 0, 105.6, 132.0, 1},
      {"one channel", 1, 3, {bytes({0x20, 0x03})}, 0, 105.6, 0.0, 1},
      {"implausible, then plausible", 2, 3, {high, good}, 0, 105.6, 132.0, 2},
      {"never plausible", 2, 3, {high, high, high}, -6, -1.0, -1.0, 3},
      {"no attempts set: one", 2, 0, {good}, 0, 105.6, 132.0, 1},
      {"no attempts set, implausible", 2, -2, {high}, -6, -1.0, -1.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Analyzer a;
    a.connect();
    a.dev->nwt.NCHANNELS = c.channels;
    a.dev->link().settings.nReadInputCycle = c.cycles;
    // The simulator must use the same channel count as the driver, since each channel adds two
    // bytes to a reply.
    a.change([&](auto& s) {
      s.channels = c.channels;
      s.measureReplies.assign(c.replies.begin(), c.replies.end());
    });
    // The -1 start values show that a refused reading leaves the caller's levels untouched, while
    // a one-channel reading sets the second to 0.
    double l1 = -1, l2 = -1;
    EXPECT_EQ(a.dev->readInputs(l1, l2), c.result);
    EXPECT_NEAR(l1, c.l1, 1e-9);
    EXPECT_NEAR(l2, c.l2, 1e-9);
    EXPECT_EQ(a.sim.commands('m').size(), c.measures);
    if (c.result == 0 && c.channels == 2) {
      EXPECT_NEAR(l1 + a.dev->refGainSA[0], -27.1, 1e-9);
      EXPECT_NEAR(l2 + a.dev->refGainSA[0], -0.7, 1e-9);
    }
  }
}

TEST(NWTProtocol, AFirmwareSweepIsOneCommandAndOneReadingPerPoint) {
  for (int model : {2, 10}) {
    SCOPED_TRACE(model);
    Analyzer a(model);
    a.connect();
    a.change([&](auto& s) {
      // The simulator turns levels into counts with the driver's own scale and gain, so the levels
      // read back can be compared with this function. It gives -50.0 and -49.5 dBm for the first
      // two points and 40.5 for the third.
      s.read2dB = a.dev->nwt.READ2DB;
      s.refGain = a.dev->nwt.REFGAIN0;
      s.levelDbm = [](int64_t hz) { return hz == 100'100'000 ? 40.5 : -50.0 + static_cast<double>(hz - 100'000'000) / 1e5; };
    });
    const size_t before = a.commandCount();
    ASSERT_EQ(a.dev->startRXSweep(100'000'005, 50'000, 3), 0);
    // Two commands are due, and only one of them is the sweep.
    ASSERT_TRUE(a.sim.waitCommands(before + 2));
    const auto sweeps = a.sim.commands('x');
    ASSERT_EQ(sweeps.size(), 1u);
    // Nine digits of start and eight of step, both in 10 Hz units, then four for the number of
    // points: 010000000, 00005000 and 0003. The odd 5 Hz of the start are dropped.
    EXPECT_EQ(sweeps[0].digits, "010000000000050000003");
    // Only the LTDZ follows its sweep with two zero bytes.
    EXPECT_EQ(sweeps[0].zeroPadded, model == 10);
    const std::string received = a.sim.peer().received();
    EXPECT_EQ(received.size() >= 2 && received.substr(received.size() - 2) == std::string(2, '\0'), model == 10);
    // The simulator has to take the two zeros as part of the sweep and not as stray input.
    a.change([](auto& s) { EXPECT_EQ(s.strayBytes, 0); });

    const double refGain = a.dev->refGainSA[0];
    double l1 = 0, l2 = 0;
    ASSERT_EQ(a.dev->readInputsSweep(&l1, &l2), 0);
    // The tolerance is about half a count, as one count is 0.132 dB.
    EXPECT_NEAR(l1 + refGain, -50.0, 0.07);
    ASSERT_EQ(a.dev->readInputsSweep(&l1, &l2), 0);
    EXPECT_NEAR(l1 + refGain, -49.5, 0.07);
    // Above the window (40 dBm): reuse the previous point's values.
    EXPECT_EQ(a.dev->readInputsSweep(&l1, &l2), 1);
    EXPECT_TRUE(a.log.has(a.dev->getModelName() + " readInputsSweep() wrong read"));
    // All three points have been read, so a fourth read can only time out; the short limit keeps
    // that wait brief.
    a.dev->link().settings.timeoutCharSer = 30;
    EXPECT_EQ(a.dev->readInputsSweep(&l1, &l2), -3);
  }
}

TEST(NWTDevice, TheOutputIsProgrammedOnlyWhileItIsOn) {
  Analyzer a(5);  // D6: parks at 1000 Hz
  a.connect();
  const size_t handshake = a.commandCount();
  // Nothing to switch on before a frequency was asked.
  EXPECT_EQ(a.dev->donoffCW(true), -1);
  EXPECT_FALSE(a.dev->outputOn());
  // Off: only stored.
  EXPECT_EQ(a.dev->setfLOTX(500'000'000), 0);
  // While the output is off there is no transmit frequency to report, although 500 MHz is stored
  // for switching on.
  EXPECT_EQ(a.dev->getfLOTX(), -1);
  EXPECT_EQ(a.commandCount(), handshake);
  // Limits are refused before anything is sent.
  EXPECT_EQ(a.dev->setfLOTX(5'000'000'000), -1);
  EXPECT_EQ(a.dev->setfLORX(1'000'000), -1);
  EXPECT_EQ(a.commandCount(), handshake);

  ASSERT_EQ(a.dev->donoffCW(true), 0);
  // This model takes two commands per exchange, and switching on runs two exchanges: four
  // commands, two of them frequencies.
  a.sim.waitCommands(handshake + 4);
  auto f = a.sim.commands('f');
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].digits, "050000000");
  EXPECT_EQ(f[1].digits, "050000000");
  EXPECT_EQ(a.dev->donoffCW(true), 0);  // already on: nothing
  EXPECT_EQ(a.sim.commands('f').size(), 2u);
  ASSERT_EQ(a.dev->setfLOTX(600'000'000), 0);
  EXPECT_EQ(a.dev->getfLOTX(), 600'000'000);
  a.sim.waitCommands(handshake + 6);
  EXPECT_EQ(a.sim.commands('f').back().digits, "060000000");

  ASSERT_EQ(a.dev->donoffCW(false), 0);
  EXPECT_FALSE(a.dev->outputOn());
  a.sim.waitCommands(handshake + 8);
  // Switching off tunes the unit to its parking frequency: 1000 Hz is 100 units of 10 Hz.
  EXPECT_EQ(a.sim.commands('f').back().digits, "000000100");
  EXPECT_EQ(a.sim.commands('f').size(), 4u);

  // A unit that stops answering gets no frequency command and keeps its state.
  ASSERT_EQ(a.dev->donoffCW(true), 0);
  // The unit must have taken all of the switch-on before it is silenced, or the counts below would
  // mix the two.
  a.sim.waitCommands(handshake + 12);
  a.change([](auto& s) { s.version = -1; });
  a.dev->link().settings.timeoutCharSer = 30;
  const size_t sent = a.sim.commands('f').size();
  EXPECT_EQ(a.dev->setfLOTX(700'000'000), -1);
  EXPECT_EQ(a.dev->donoffCW(false), -1);
  EXPECT_TRUE(a.dev->outputOn());
  // Each refused call got as far as its version request, which adds two commands but no frequency.
  a.sim.waitCommands(handshake + 14);
  EXPECT_EQ(a.sim.commands('f').size(), sent);
}

TEST(NWTDevice, TheOutputCountsAsSettledOnceTheStabilizingTimeHasPassed) {
  Analyzer a(4);
  a.connect();
  // The stabilizing time is read at every query, so changing it alters the answer without a new
  // frequency command. One minute cannot run out during the test, and 0 has passed at once.
  a.dev->nwt.mstxStabilize = 60'000;
  ASSERT_EQ(a.dev->setfLORX(100'000'000), 0);
  ASSERT_EQ(a.dev->startRX(), 0);
  EXPECT_EQ(a.dev->isTXSettled(), 0);
  a.dev->nwt.mstxStabilize = 0;
  EXPECT_EQ(a.dev->isTXSettled(), 1);
  a.dev->nwt.mstxStabilize = 2;
  ASSERT_EQ(a.dev->setfLORX(100'000'000), 0);
  int settled = 0;
  // Up to 5000 polls of 1 ms give a loaded machine time, though 2 ms should be enough.
  for (int i = 0; i < 5000 && (settled = a.dev->isTXSettled()) == 0; ++i) tempo::sleepMs(1);
  EXPECT_EQ(settled, 1);
}

TEST(NWTDevice, TheOverrideNamesThePortAndAFailedConnectionLetsItGo) {
  struct Case {
    const char* override_;
    int com;
    uint8_t version;
    const char* message;
  } cases[] = {
      {"5", 5, 120, "Connecting to NWT4000-1 (EXP) COM5 (Connection string override)"},
      {"", 3, 110, "Connecting to NWT4000-1 (EXP) COM3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    BoardConfiguration conf{25};
    NWTSim com3, com5;
    {
      std::lock_guard<std::mutex> l(com5.mutex());
      // Com3 keeps the default version 110, so the version read later tells which unit really
      // answered.
      com5.state().version = 120;
    }
    BoardLog log;
    portTable().set(3, com3.slavePath());
    portTable().set(5, com5.slavePath());
    // The context asks for port 1, but the descriptor's COM3 takes precedence over it, and a
    // non-empty override over both.
    DeviceContext ctx = conf.context(2, 1, log);
    ctx.descriptor = "COM3 version:110";
    ctx.connectionOverride = c.override_;
    NWT4000device dev(ctx);
    ASSERT_EQ(dev.connect(), 0);
    EXPECT_TRUE(log.has(c.message));
    EXPECT_TRUE(log.has("Successfull connection to NWT4000-1 (EXP) COM" + std::to_string(c.com)));
    std::string serial;
    EXPECT_TRUE(dev.getSerial(serial));
    EXPECT_EQ(serial, "COM" + std::to_string(c.com));
    uint8_t version = 0;
    int32_t waitUs = 0;
    dev.getComPort(version, waitUs);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(waitUs, 173);
    dev.disconnessione();
    EXPECT_FALSE(dev.isConnected());
    EXPECT_FALSE(dev.getSerial(serial));
  }

  // A unit that opens but does not answer: the port is closed again.
  Analyzer quiet;
  quiet.change([](auto& s) { s.version = -1; });
  quiet.dev->link().settings.timeoutCharSer = 30;
  // The caller sees only -1; the -3 of the version request appears just in the log.
  EXPECT_EQ(quiet.dev->connect(), -1);
  EXPECT_TRUE(quiet.log.has("Connection to NWT4000-1 (EXP) COM7 failed, getDeviceVer() returns -3"));
  EXPECT_TRUE(quiet.log.has("No device present?"));
  EXPECT_FALSE(quiet.dev->isConnected());
  EXPECT_FALSE(serialPathOpenHere(quiet.sim.slavePath()));
}

TEST(NWTDevice, TheListingNamesEachAnsweringUnitWithItsVersion) {
  BoardConfiguration conf{26};
  NWTSim unit, silent;
  {
    std::lock_guard<std::mutex> l(silent.mutex());
    silent.state().version = -1;
  }
  BoardLog log;
  portTable().set(3, unit.slavePath());
  portTable().set(4, silent.slavePath());
  NWT4000device lister(conf.context(2, 1, log));
  // The answering unit's simulator must get its reply out within this wait on
  // a loaded machine; the silent unit costs it once.
  lister.link().settings.timeoutCharSer = 1500;
  // Replaces the search for ports, so only the two simulated units are probed.
  lister.comLister = [](std::vector<std::string>& n) {
    n = {"3", "4"};
    return 2;
  };
  EXPECT_EQ(lister.listDevices(), 1);
  // The entry has the form a context's descriptor takes, so a listed unit can be handed back for
  // connecting.
  EXPECT_EQ(lister.deviceList, std::vector<std::string>{"COM3 version:110"});
  EXPECT_TRUE(log.has("NWT4000-1 (EXP) getDeviceVer() returns"));
  // Probing must leave both ports closed, whether the unit answered or not.
  EXPECT_FALSE(serialPathOpenHere(unit.slavePath()));
  EXPECT_FALSE(serialPathOpenHere(silent.slavePath()));
}

TEST(NWTDevice, TheStateKeysAreSavedByRoleInTheModelsSection) {
  BoardConfiguration conf{27};
  NWTSim sim;
  BoardLog log;
  portTable().set(kCom, sim.slavePath());
  for (bool rxRole : {true, false}) {
    DeviceContext c = conf.context(7, kCom, log);
    c.usedAsRX = rxRole;
    c.usedAsTX = !rxRole;
    NWT4000device dev(c);
    ASSERT_EQ(dev.connect(), 0);
    // The role not in use gets the value 1. If the second pass saved its fSA on disconnecting, the
    // 433 MHz of the first pass would be lost.
    dev.fSA = rxRole ? 433'000'000 : 1;
    dev.fGEN = rxRole ? 1 : 145'000'000;
    dev.disconnessione();
  }
  // The configuration number 27 ends the key's path, so this opens the store the devices above
  // wrote to.
  cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_27");
  const std::string section = sdrdevice::deviceSection(7);
  EXPECT_EQ(store.readFloat(section, "fSA", 0), 433'000'000.0);
  EXPECT_EQ(store.readFloat(section, "fGEN", 0), 145'000'000.0);
  EXPECT_EQ(store.readFloat(sdrdevice::deviceSection(2), "fSA", 0), 0.0);
  // The next object of the model starts from them.
  NWT4000device again(conf.context(7, kCom, log));
  EXPECT_EQ(again.fSA, 433'000'000);
  EXPECT_EQ(again.fGEN, 145'000'000);
}
