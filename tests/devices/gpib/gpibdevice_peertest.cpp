/*
 * Exercises the GPIB device class end to end, over a serial link to a simulated controller with
 * simulated instruments behind it. A test builds a rig for a model number, attaches an instrument
 * at its address, connects, and then compares both the return codes and the exact lines that
 * reached the controller. A mark taken before a call and the lines since that mark isolate the
 * traffic of this one call. Simulator settings are changed through rig.locked, because the
 * simulator answers while the test runs. Readings of the power meters run as a background task and
 * are polled; the other commands finish within the call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devices/gpib/gpibrig.h"

using mvtest::GpibRig;
using mvtest::Keys;
using Lines = std::vector<std::string>;

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
bool waitFor(F&& done, int ms = 10'000) {
  // The condition is tested again after each sleep and before the clock, so one that comes true
  // during the last sleep still counts.
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Waits for the running reading to end and collects it.
int collect(GPIBdevice& dev, double& level, double& second) {
  // State 1 means the task is still running. A time-out is not reported here: readInputs then
  // finds the task unfinished and returns 1, which the caller's comparison has to catch.
  waitFor([&] { return dev.getAsyncState() != 1; });
  return dev.readInputs(level, second);
}
int collect(GPIBdevice& dev, double& level) {
  double second = 0;
  return collect(dev, level, second);
}

// Drops the serial polls, whose number depends on how often the device had to ask before the
// instrument was ready, so that the commands themselves can be compared exactly.
Lines withoutPolls(const Lines& lines) {
  Lines out;
  for (const auto& l : lines)
    if (l.rfind("++spoll", 0) != 0) out.push_back(l);
  return out;
}

}  // namespace

// ---- The link ----

TEST(GpibLinkPeer, RepliesReadRequestsAndLineEnds) {
  GpibRig rig(38);
  auto hp = rig.sim.attach<mvtest::HP8671BSim>(19);
  ASSERT_EQ(rig.dev->connect(), 0);
  GPIBLink& link = rig.dev->link();
  std::string reply;

  // An instrument query is followed by "++read"; the controller's own
  // commands are answered without it.
  rig.locked([&](auto&) { hp->answers["ID?"] = "HP8671B"; });
  // The mark is taken after connecting, so the connection sequence does not appear in the
  // comparison below.
  size_t m = rig.mark();
  ASSERT_EQ(link.query("ID?", reply), 0);
  EXPECT_EQ(reply, "HP8671B");
  ASSERT_EQ(link.query("++ver", reply), 0);
  EXPECT_EQ(reply, "Xyz GPIB-USB Controller version 6.107");
  EXPECT_EQ(rig.since(m), (Lines{"ID?", "++read", "++ver"}));

  // A byte that follows the line end is dropped with the reply.
  rig.locked([](auto& s) { s.extraAfterReply = "Z"; });
  ASSERT_EQ(link.query("++ver", reply), 0);
  EXPECT_EQ(reply, "Xyz GPIB-USB Controller version 6.107");
  // The stray Z must not stay in the port, where it would become the first character of the next
  // reply.
  EXPECT_EQ(link.serial().port().bytesWaiting(), 0);
  rig.locked([](auto& s) { s.extraAfterReply.clear(); });

  // 2047 characters before the LF fit; 2048 without one do not.
  rig.locked([&](auto& s) {
    s.lineEnd = "\n";
    hp->answers["LONG?"] = std::string(2047, 'x');
    hp->answers["LONGER?"] = std::string(2048, 'y');
  });
  ASSERT_EQ(link.query("LONG?", reply), 0);
  EXPECT_EQ(reply.size(), 2047u);
  EXPECT_EQ(link.query("LONGER?", reply), -7);

  // No answer: -4 after the character time-out.
  EXPECT_EQ(link.query("NOTHING?", reply), -4);
}

// At 20 ms each, the 60 characters need about 1.2 s, four times the deadline of 300 ms. The
// character time-out alone would let the whole line through, so the result −4 has to come from the
// overall limit.
TEST(GpibLinkPeer, ASlowTrickleEndsAtTheReplyDeadline) {
  GpibRig rig(38);
  auto hp = rig.sim.attach<mvtest::HP8671BSim>(19);
  ASSERT_EQ(rig.dev->connect(), 0);
  GPIBLink& link = rig.dev->link();
  // Shortened after connecting, so the connection itself still runs with the normal limit.
  link.replyDeadlineMs = 300;
  // Every character comes well within the character time-out, the line
  // never ends in time.
  rig.locked([&](auto& s) {
    s.trickleMs = 20;
    hp->answers["SLOW?"] = std::string(60, 's');
  });
  std::string reply;
  const auto start = Clock::now();
  EXPECT_EQ(link.query("SLOW?", reply), -4);
  const double took = secondsSince(start);
  // The lower bound allows for timer tolerance; the upper one is the time the complete reply would
  // take.
  EXPECT_GE(took, 0.25);
  EXPECT_LT(took, 0.3 * 4);
}

// ---- Connection ----

TEST(GpibConnect, SequencesOfTheModels) {
  // The order is fixed: identify the controller, reset its settings, address the instrument, poll
  // its status, clear it, and then send the model's own init command.
  struct Case {
    const char* what;
    int model, address;
    Keys keys;
    bool gpibClear;
    Lines expected;
  };
  // Model 42 is cleared even though the setting is off, and a device without a status byte is not
  // polled, so its connection succeeds without any sign from the instrument.
  const Case cases[] = {
      {"generator with clear", 38, 19, {}, true, {"++ver", "++default", "++addr 19", "++spoll 19", "++clr"}},
      {"generator without clear", 39, 1, {}, false, {"++ver", "++default", "++addr 1", "++spoll 1"}},
      {"power meter is always cleared", 42, 8, {}, false, {"++ver", "++default", "++addr 8", "++spoll 8", "++clr"}},
      {"no status byte", 40, 8, {{"DeviceStatusNotAvailable", "1"}}, false, {"++ver", "++default", "++addr 8"}},
      {"init command with its reply", 40, 8,
       {{"CmdInit", "*RST;OUTP OFF"}, {"CmdInitResponseToTrace", "1"}}, false,
       {"++ver", "++default", "++addr 8", "++spoll 8", "*RST;OUTP OFF", "++read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GpibRig rig(c.model, c.keys, "COMPort=5", c.gpibClear);
    auto i = rig.sim.attach<mvtest::GpibInstrument>(c.address);
    // The reply is prepared in every row, but it is requested just where the init command is set;
    // the \"++read\" in that row fetches it.
    rig.locked([&](auto&) { i->answers["*RST;OUTP OFF"] = "DONE"; });
    ASSERT_EQ(rig.dev->connect(), 0);
    EXPECT_EQ(rig.since(0), c.expected);
    EXPECT_TRUE(rig.dev->isConnected());
    std::string serial;
    EXPECT_TRUE(rig.dev->getSerial(serial));
    // The serial number reported for the device is the name of the port, since the connection
    // string carries 5.
    EXPECT_EQ(serial, "COM5");
    const std::string name = rig.dev->getModelName();
    EXPECT_TRUE(rig.log.has("Connecting to " + name + " via GPIB interface COMPort=5 Address=" +
                            std::to_string(c.address)));
    EXPECT_TRUE(rig.log.has("Successfull connection to GPIB interface COMPort5"));
    // With this key set, the reply to the init command is written to the log.
    if (c.keys.count("CmdInitResponseToTrace")) {
      EXPECT_TRUE(rig.log.has("DONE"));
    }
  }
}

// A controller that does not identify itself gives −1, with the inner code of the version query
// kept in the message. An instrument that does not answer the status poll gives that poll's own
// code, −4.
TEST(GpibConnect, FailuresGiveTheirCodesAndMessages) {
  struct Case {
    const char* what;
    std::function<void(GpibRig&)> arrange;
    int code;
    const char* message;
    // Tells whether the port is still open after the failure: it is after a failed version query,
    // and it is closed again when the instrument does not answer.
    bool portOpen;
  };
  const Case cases[] = {
      {"no controller",
       [](GpibRig& r) { r.locked([](auto& s) { s.answersVersion = false; }); }, -1,
       "Connection to GPIB interface COMPort=5 failed, getDeviceVer() returns -5", true},
      {"not a controller",
       [](GpibRig& r) { r.locked([](auto& s) { s.versionReply = "Hello there"; }); }, -1,
       "Connection to GPIB interface COMPort=5 failed, getDeviceVer() returns -4", true},
      {"no instrument at the address", [](GpibRig&) {}, -4,
       "HP 8671B Error -4 from response to status poll at address=19", false},
      {"no port", [](GpibRig&) { portTable().set(mvtest::kGpibCom, "/nonexistent/tty"); }, -1,
       "Connection to GPIB interface COM5 failed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GpibRig rig(38);
    // The fault is set up between building the rig and connecting, so it meets the first exchange.
    c.arrange(rig);
    EXPECT_EQ(rig.dev->connect(), c.code);
    EXPECT_TRUE(rig.log.has(c.message));
    EXPECT_FALSE(rig.dev->isConnected());
    EXPECT_EQ(rig.dev->link().isOpen(), c.portOpen);
  }
}

// Port and address are looked up separately, so a text that names one of them leaves the other at
// its configured value, 1 or 19. A text that names neither counts as empty, and the override takes
// precedence over the descriptor.
TEST(GpibConnect, ConnectionStringNamesPortAndAddress) {
  struct Case {
    const char* descriptor;
    const char* override_;
    int com, address;
  };
  const Case cases[] = {
      {"COMPort=4, Address=12", "", 4, 12},
      {"COMPort=4", "", 4, 19},  // the named port, the configured address
      {"Address=12", "", 1, 12},
      {"", "", 1, 19},
      {"something else", "", 1, 19},
      {"COMPort=4, Address=12", "COMPort=6, Address=3", 6, 3},
  };
  mvtest::BoardConfiguration conf(mvtest::kGpibConfig);
  for (const Case& c : cases) {
    DeviceContext ctx;
    ctx.model = 38;
    ctx.configNumber = mvtest::kGpibConfig;
    ctx.descriptor = c.descriptor;
    ctx.connectionOverride = c.override_;
    // The device is never connected: the resolution is pure text and settings work and needs no
    // port.
    GPIBdevice dev(ctx);
    int com = 0, address = 0;
    dev.resolveConnection(com, address);
    EXPECT_EQ(com, c.com) << c.descriptor << " / " << c.override_;
    EXPECT_EQ(address, c.address) << c.descriptor << " / " << c.override_;
  }
}

// The model's closing command goes out before the instrument is handed back to local control, and
// both must be sent before the link closes.
TEST(GpibConnect, DisconnectionEndsTheSessionAndKeepsTheState) {
  GpibRig rig(38, {{"CmdEndConn", "OUTP OFF"}});
  rig.sim.attach<mvtest::HP8671BSim>(19);
  ASSERT_EQ(rig.dev->connect(), 0);
  // Five billion does not fit into 32 bits, so a narrower stored value would not survive the round
  // trip.
  rig.dev->fGEN = 5'000'000'000;
  const size_t m = rig.mark();
  rig.dev->disconnessione();
  EXPECT_EQ(rig.since(m, 2), (Lines{"OUTP OFF", "++loc"}));
  EXPECT_FALSE(rig.dev->isConnected());
  EXPECT_FALSE(rig.dev->link().isOpen());
  // Builds a new device object, which can know the frequency only from what the disconnection
  // stored.
  rig.build("COMPort=5");
  EXPECT_EQ(rig.dev->fGEN, 5'000'000'000);
}

TEST(GpibConnect, ListingNamesEachController) {
  GpibRig rig(38);
  // The port number exists in the list but leads to no device, so it has to be skipped without
  // spoiling the result for port 5.
  portTable().set(9, "/nonexistent/tty9");
  rig.dev->comLister = [](std::vector<std::string>& numbers) {
    numbers = {"5", "9"};
    return 0;
  };
  EXPECT_EQ(rig.dev->listDevices(), 1);
  // The entry joins the port that answered, the configured address 19 and the version number cut
  // out of the controller's reply. The address is not checked against the bus.
  EXPECT_EQ(rig.dev->deviceList, (std::vector<std::string>{"COMPort=5, Address=19, 6.107"}));
  EXPECT_FALSE(rig.dev->link().isOpen());
  EXPECT_EQ(rig.sim.lines(), (Lines{"++ver"}));  // the listing never talks to an instrument
}

// ---- Status byte ----

TEST(GpibStatus, PollQueryAndDecoding) {
  // With no command the status comes from a serial poll. Otherwise the command's reply, here STB
  // 16, goes through the expression, and each way of failing has its own code.
  struct Case {
    const char* what;
    const char* command;
    const char* expression;
    int result, status;
  };
  const Case cases[] = {
      {"serial poll", "", "", 0, 16},
      {"query with expression", "STB?", "\\d+", 0, 16},
      {"query without expression", "STB?", "", -101, 0},
      {"no match", "STB?", "\\d{3}", -102, 0},
      {"invalid expression", "STB?", "(", -103, 0},
      {"match not a number", "STB?", "[a-z]+", -104, 0},
  };
  GpibRig rig(40);
  auto i = rig.sim.attach<mvtest::GpibInstrument>(8);
  ASSERT_EQ(rig.dev->connect(), 0);
  rig.locked([&](auto&) {
    i->status = 16;
    i->answers["STB?"] = "STB 16";
  });
  for (const Case& c : cases) {
    // Both template fields are read at each call, so they can be changed on the connected device.
    rig.dev->tpl.CmdGetDeviceStatus = c.command;
    rig.dev->tpl.RegEx2DecodeDeviceStatus = c.expression;
    int status = -1;
    EXPECT_EQ(rig.dev->readStatusByte(status), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(status, c.status) << c.what;
    }
  }
  // Overrides the command still set from the last row: the call is refused before anything is
  // sent.
  rig.dev->tpl.DeviceStatusNotAvailable = true;
  const size_t m = rig.mark();
  int status = 0;
  EXPECT_EQ(rig.dev->readStatusByte(status), -105);
  EXPECT_TRUE(rig.since(m).empty());
}

// ---- HP 8671B ----

TEST(GpibHP8671B, TuningWithTheXOOffset) {
  // An error of 100 Hz at 10 MHz is 10 ppm, which makes 20 kHz at 2 GHz. The command carries eight
  // digits in kHz, so 2,000,020,000 Hz becomes @02000020Z1.
  GpibRig rig(38, {{"mstxStabilize", "1000"}});
  rig.sim.attach<mvtest::HP8671BSim>(19);
  rig.dev->setXOCorr(100);  // Hz at 10 MHz
  ASSERT_EQ(rig.dev->connect(), 0);
  struct Case {
    int64_t f;
    int result;
    const char* sent;
    int64_t tuned;
  };
  // At 18 GHz the correction would add 180 kHz and pass the upper limit, so the uncorrected value
  // is sent. The frequency of 1 GHz is refused before sending, and the device still reports the 18
  // GHz of the row before.
  const Case cases[] = {
      {2'000'000'000, 0, "@02000020Z1", 2'000'020'000},
      {18'000'000'000, 0, "@18000000Z1", 18'000'000'000},  // the offset would leave the range
      {1'000'000'000, -1, nullptr, 18'000'000'000},
  };
  for (const Case& c : cases) {
    const size_t m = rig.mark();
    EXPECT_EQ(rig.dev->setfLOTX(c.f), c.result) << c.f;
    EXPECT_EQ(withoutPolls(rig.since(m)), c.sent ? Lines{c.sent} : Lines{}) << c.f;
    EXPECT_EQ(rig.dev->getfLOTX(), c.tuned) << c.f;
  }
  // Gives the corrected frequency for a nominal one without tuning to it.
  EXPECT_EQ(rig.dev->getTXDeviceFreq(2'000'000'000), 2'000'020'000);
  // A tuning starts the settling time again.
  ASSERT_EQ(rig.dev->setfLOTX(2'000'000'000), 0);
  // Asked right after the tuning, well inside the stabilising time set above, so it must still say
  // no.
  EXPECT_EQ(rig.dev->isTXSettled(), 0);
  EXPECT_TRUE(waitFor([&] { return rig.dev->isTXSettled() == 1; }));
}

TEST(GpibHP8671B, LevelOutputAndOven) {
  GpibRig rig(38);
  auto hp = rig.sim.attach<mvtest::HP8671BSim>(19);
  ASSERT_EQ(rig.dev->connect(), 0);
  // Short limits keep the cases in which the lock or the output never follows from slowing the
  // test.
  rig.dev->timings.timeoutPhaseLock_HP8671B = 100;
  rig.dev->timings.usSleepPhaseLockWaitCycle_HP8671B = 1000;

  // -35 dB below the reference 10 dBm: -25 dBm; the output command of the
  // range follows in the state the output is in (off).
  size_t m = rig.mark();
  EXPECT_EQ(rig.dev->setTXAtt(-35.0), 0);
  // The two letters split the level: K2 is the −20 dBm range and L8 lies 5 dB below L3, the zero
  // of the fine steps, which gives −25 dBm. In the same way K3L3 further down is −30 dBm.
  EXPECT_EQ(rig.since(m), (Lines{"K2L8", "++spoll 19", "O0", "++spoll 19"}));
  m = rig.mark();
  // A level that was already accepted is not sent again.
  EXPECT_EQ(rig.dev->setTXAtt(-35.0), 0);
  EXPECT_TRUE(rig.since(m).empty());
  m = rig.mark();
  // −145 dB would be −135 dBm, which is refused without any traffic.
  EXPECT_EQ(rig.dev->setTXAtt(-145.0), -1);
  EXPECT_TRUE(rig.since(m).empty());

  // On: the output bit must clear.
  rig.locked([&](auto&) { hp->lockPolls = 2; });
  EXPECT_EQ(rig.dev->donoffCW(true), 0);
  EXPECT_TRUE(rig.dev->cwOn);
  // The instrument ignores the command, so the poll never sees the expected state. The call fails,
  // and cwOn keeps the last confirmed state, on.
  rig.locked([&](auto&) { hp->obeysOutput = false; });
  EXPECT_EQ(rig.dev->donoffCW(false), -201);
  EXPECT_TRUE(rig.dev->cwOn);
  rig.locked([&](auto&) {
    hp->obeysOutput = true;
    hp->neverLocks = true;
  });
  const auto start = Clock::now();
  EXPECT_EQ(rig.dev->setfLOTX(3'000'000'000), -201);  // output on: the lock is awaited
  // The lock limit is 100 ms; a bound of twenty times that tolerates a busy machine but still
  // catches an endless wait.
  EXPECT_LT(secondsSince(start), 0.1 * 20);
  rig.locked([&](auto&) { hp->neverLocks = false; });

  // A level whose status poll fails is reported and not remembered.
  rig.locked([](auto& s) { s.bus.erase(19); });
  // Taking the instrument off the bus lets the command go out while the poll after it gets no
  // answer.
  EXPECT_EQ(rig.dev->setTXAtt(-40.0), -4);
  rig.locked([&](auto& s) { s.bus[19] = hp; });
  m = rig.mark();
  // The same level is sent once more because the failed attempt was not stored. O1 follows this
  // time, as the output is on.
  EXPECT_EQ(rig.dev->setTXAtt(-40.0), 0);
  EXPECT_EQ(withoutPolls(rig.since(m)), (Lines{"K3L3", "O1"}));

  // The oven: stepping 41..48, 40 while cold, 50 once warm.
  double t0 = 1, t1 = 0, t2 = 1, t3 = 1;
  rig.locked([&](auto&) { hp->ovenCold = true; });
  ASSERT_TRUE(rig.dev->getTemp(t0, t1, t2, t3));
  const double first = t1;
  ASSERT_TRUE(rig.dev->getTemp(t0, t1, t2, t3));
  EXPECT_GE(first, 40);
  EXPECT_LE(first, 48);
  // The counter's starting point is not assumed: the second value is checked relative to the
  // first, with the wrap from 48 to 40.
  EXPECT_EQ(t1, first == 48 ? 40 : first + 1);
  // The unused temperatures began at 1, so a sum of 0 shows that the call clears them.
  EXPECT_EQ(t0 + t2 + t3, 0);
  rig.locked([&](auto&) { hp->ovenCold = false; });
  ASSERT_TRUE(rig.dev->getTemp(t0, t1, t2, t3));
  EXPECT_EQ(t1, 50.0);
}

// The correction scales with the reference frequency, which would mean a division by zero here.
// The device tunes to the nominal value instead, and repeating the tuning shows that the log line
// comes once and not at every call.
TEST(GpibHP8671B, AReferenceOfZeroGivesNoCorrection) {
  GpibRig rig(38, {{"XO_FREQUENCY", "0"}});
  rig.sim.attach<mvtest::HP8671BSim>(19);
  rig.dev->setXOCorr(100);
  ASSERT_EQ(rig.dev->connect(), 0);
  for (int i = 0; i < 2; ++i) {
    const size_t m = rig.mark();
    EXPECT_EQ(rig.dev->setfLOTX(2'000'000'000), 0);
    EXPECT_EQ(withoutPolls(rig.since(m)), (Lines{"@02000000Z1"}));
  }
  EXPECT_EQ(rig.log.count("HP 8671B XO_FREQUENCY not above 0, no XO correction"), 1);
}

// ---- Marconi 2019A ----

TEST(GpibMarconi, LevelFrequencyAndStatusVerdicts) {
  GpibRig rig(39);
  auto mi = rig.sim.attach<mvtest::Marconi2019ASim>(1);
  ASSERT_EQ(rig.dev->connect(), 0);
  // The pauses after the commands are cut to 1 ms to keep the test short.
  rig.dev->timings.msSleepLVCmd_Marconi2019A = 1;
  rig.dev->timings.msSleepCFCmd_Marconi2019A = 1;

  size_t m = rig.mark();
  EXPECT_EQ(rig.dev->setTXAtt(-38.3), 0);  // 13 dBm reference: -25.3 dBm
  // The sign has a field of its own, and the level follows as a plain magnitude: −38.3 + 13 =
  // −25.3 becomes a minus and 25.3.
  EXPECT_EQ(rig.since(m), (Lines{"LV,-, ,25.3,DB", "++spoll 1"}));
  m = rig.mark();
  EXPECT_EQ(rig.dev->setfLOTX(1'000'000'000), 0);
  // The frequency is sent in kHz with three decimals, which keeps the resolution of 1 Hz.
  EXPECT_EQ(rig.since(m), (Lines{"CF,1000000.000,KZ,IS", "++spoll 1"}));

  struct Case {
    std::deque<int> statuses;
    int result;
    int commands;
    Lines repeats;  // details of the repeat lines
  };
  // The statuses are handed out to successive polls. Codes 5 and 19 lead to a repeat, at most two
  // of them, so 5, 5, 5 makes three commands and ends with −302. Codes 1 and 0x2C end the attempt
  // after the first command with −301.
  const Case cases[] = {{{5, 5, 5}, -302, 3, {"0", "1"}},
                        {{19, 0}, 0, 2, {"0"}},
                        {{1}, -301, 1, {}},
                        {{0x2C}, -301, 1, {}}};
  double level = -30.0;
  for (const Case& c : cases) {
    rig.log.lines.clear();
    rig.locked([&](auto&) { mi->script = c.statuses; });
    m = rig.mark();
    // A fresh level in each row, since one that was already accepted would not be sent at all.
    level -= 1.0;
    EXPECT_EQ(rig.dev->setTXAtt(level), c.result);
    EXPECT_EQ(withoutPolls(rig.since(m)).size(), static_cast<size_t>(c.commands));
    Lines repeats;
    for (const auto& l : rig.log.lines)
      if (l.text == "Marconi 2019A Repeat command LV") repeats.push_back(l.detail);
    EXPECT_EQ(repeats, c.repeats);
  }
  // The fatal codes raise an alarm line.
  bool alarm = false;
  // The log was cleared at the start of each row, so the lines searched here are those of the last
  // one, status 0x2C.
  for (const auto& l : rig.log.lines) alarm |= l.level == -1 && l.detail == "Main RAM checksum failure";
  EXPECT_TRUE(alarm);
}

// ---- HP 3325B ----

TEST(GpibHP3325B, BusyErrorsAndCommands) {
  GpibRig rig(40);
  auto hp = rig.sim.attach<mvtest::HP3325BSim>(8);
  ASSERT_EQ(rig.dev->connect(), 0);
  rig.dev->timings.timeoutDeviceBusy_HP3325B = 150;

  // Busy beyond the time-out: nothing is sent and the level is not taken.
  rig.locked([&](auto&) { hp->alwaysBusy = true; });
  size_t m = rig.mark();
  // The busy wait of 150 ms runs out. As the level was not stored, the same value is sent again
  // below.
  EXPECT_EQ(rig.dev->setTXAtt(-50.0), -101);
  EXPECT_TRUE(withoutPolls(rig.since(m)).empty());
  rig.locked([&](auto&) {
    hp->alwaysBusy = false;
    hp->busyPolls = 2;
  });
  m = rig.mark();
  EXPECT_EQ(rig.dev->setTXAtt(-50.0), 0);
  // Two busy polls and a third that finds the instrument free come before the command. The
  // reference of this model is 24 dBm, so −50 dB becomes −26.0.
  EXPECT_EQ(rig.since(m), (Lines{"++spoll 8", "++spoll 8", "++spoll 8", "AM-26.0DB"}));

  m = rig.mark();
  EXPECT_EQ(rig.dev->setfLOTX(1000), 0);
  EXPECT_EQ(rig.dev->donoffCW(true), 0);
  EXPECT_EQ(withoutPolls(rig.since(m)), (Lines{"FR1000HZ", "FU1"}));

  struct Case {
    int bits;
    int result;
    const char* log;
  };
  // The two status bits have separate codes and texts, but both put the instrument's own error
  // reply into the detail of the line.
  const Case cases[] = {{0x01, -102, "HP 3325B Error"}, {0x08, -103, "HP 3325B Hardware failure"}};
  for (const Case& c : cases) {
    rig.locked([&](auto&) { hp->errorBits = c.bits; });
    EXPECT_EQ(rig.dev->donoffCW(false), c.result);
    bool logged = false;
    for (const auto& l : rig.log.lines) logged |= l.text == c.log && l.detail == "ERR 012" && l.level == -1;
    EXPECT_TRUE(logged) << c.log;
  }
  EXPECT_TRUE(rig.dev->cwOn);  // a failed output command leaves the state
}

// ---- Power meters: the reading task ----

TEST(GpibReading, HP3708ASlowReadingIsCollectedLater) {
  // The first call starts the task and returns 1, and so does each call while it runs; the first
  // call after its end delivers the result. The caller is never held up for the duration of a
  // measurement.
  GpibRig rig(42, {}, "COMPort=5");
  auto pm = rig.sim.attach<mvtest::HP3708ASim>(8);
  double level = 0, second = 1;
  EXPECT_EQ(rig.dev->readInputs(level, second), -1);  // not connected
  ASSERT_EQ(rig.dev->connect(), 0);
  EXPECT_EQ(rig.dev->setfLORX(100'000'000), 0);
  EXPECT_EQ(rig.dev->getfLORX(), 100'000'000);
  // Above the range of the meter: the frequency is refused.
  EXPECT_EQ(rig.dev->setfLORX(300'000'000), -1);

  // The delay makes it likely that the second call finds the task still at work.
  rig.locked([&](auto&) { pm->readDelayMs = 150; });
  EXPECT_EQ(rig.dev->readInputs(level, second), 1);
  EXPECT_EQ(rig.dev->readInputs(level, second), 1);  // still running
  EXPECT_EQ(collect(*rig.dev, level, second), 0);
  EXPECT_DOUBLE_EQ(level, -12.34);
  EXPECT_EQ(second, 0);
  // Three calls, but one trigger: asking for the result does not start a second measurement.
  EXPECT_EQ(rig.sim.instrumentCommands(8), (Lines{"IPW;TRG"}));

  struct Case {
    const char* reply;
    int status;
    int result;
  };
  // A wrong prefix gives −5, a non-zero figure after the comma −6, and status bit 0x20 gives −1
  // even though the reply is well formed. The good row comes last, so the level checked after the
  // loop is its own.
  const Case cases[] = {{"XYZ -12.34,0", 0, -5}, {"IPW -12.34,3", 0, -6}, {"IPW -3.5,0", 0x20, -1},
                        {"IPW -3.5,0", 0, 0}};
  rig.locked([&](auto&) { pm->readDelayMs = 0; });
  for (const Case& c : cases) {
    rig.locked([&](auto&) {
      pm->answers["IPW;TRG"] = c.reply;
      pm->status = c.status;
    });
    EXPECT_EQ(rig.dev->readInputs(level, second), 1);
    EXPECT_EQ(collect(*rig.dev, level), c.result) << c.reply;
  }
  EXPECT_DOUBLE_EQ(level, -3.5);
}

TEST(GpibReading, TemplatePowerMeterDecodesWattsAndToleratesOneDecodeError) {
  // The expressions come from an imported template file. The temperature query has to be set
  // before the import, and its reply is collected by the same task as the level, so getTemp can
  // answer once the reading is done.
  GpibRig rig(45);
  Keys keys = mvtest::powerMeterTemplate();
  keys["CmdReadTemp"] = "TEMP?";
  keys["RegEx2DecodeMessageReadTemp"] = "[0-9.]+";
  std::string message;
  ASSERT_EQ(rig.dev->importCustomTemplate(mvtest::writeTemplateFile("pm.ini", "CUSTOMGPIBPM", keys), message), 0)
      << message;
  auto pm = rig.sim.attach<mvtest::GpibInstrument>(13);
  ASSERT_EQ(rig.dev->connect(), 0);
  double level = 0, second = 0;

  rig.locked([&](auto&) {
    pm->answers["MEAS?"] = "PWR -12.5 DBM";
    pm->answers["TEMP?"] = "T=45.5C";
  });
  EXPECT_EQ(rig.dev->readInputs(level, second), 1);
  EXPECT_EQ(collect(*rig.dev, level), 0);
  EXPECT_DOUBLE_EQ(level, -12.5);
  double t0, t1, t2, t3;
  ASSERT_TRUE(rig.dev->getTemp(t0, t1, t2, t3));
  EXPECT_DOUBLE_EQ(t1, 45.5);

  // One reply that does not decode is asked again; the next in a row counts.
  rig.locked([&](auto&) { pm->answers["MEAS?"] = "OVERRANGE"; });
  EXPECT_EQ(rig.dev->readInputs(level, second), 1);
  // The result 1 looks like a reading still under way, so the caller simply asks again; the second
  // failure in a row is reported as −102.
  EXPECT_EQ(collect(*rig.dev, level), 1);
  EXPECT_EQ(rig.dev->readInputs(level, second), 1);
  EXPECT_EQ(collect(*rig.dev, level), -102);

  rig.dev->tpl.WattRange = true;
  // 0.001 W is 1 mW and so 0 dBm. Zero watts have no logarithm and are given as 20 − 70 − 0.01 =
  // −50.01 dBm.
  const std::pair<const char*, double> watts[] = {{"PWR 0.001", 0.0}, {"PWR 0", 20.0 - 70.0 - 0.01}};
  for (const auto& [reply, dBm] : watts) {
    rig.locked([&](auto&) { pm->answers["MEAS?"] = reply; });
    EXPECT_EQ(rig.dev->readInputs(level, second), 1);
    EXPECT_EQ(collect(*rig.dev, level), 0) << reply;
    EXPECT_NEAR(level, dBm, 1e-9) << reply;
  }
}

TEST(GpibReading, DisconnectionAndDestructionStopARunningReading) {
  // Both ways of ending a session have to stop the task before the link it uses goes away.
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "disconnected");
    GpibRig rig(42, {}, "COMPort=5");
    auto pm = rig.sim.attach<mvtest::HP3708ASim>(8);
    ASSERT_EQ(rig.dev->connect(), 0);
    // Character and reply waits far longer than the bounds below: a stop that waited it out instead of
    // cutting the exchange short fails them however slow the machine, and a loaded machine's
    // oversleeping in the 2.1 s completion wait cannot reach them.
    rig.dev->link().serial().settings.timeoutCharSer = 60000;
    rig.dev->link().replyDeadlineMs = 60000;
    rig.locked([&](auto&) { pm->silentReading = true; });
    double level = 0, second = 0;
    EXPECT_EQ(rig.dev->readInputs(level, second), 1);
    // The task waits for a reading that never comes.
    ASSERT_TRUE(waitFor([&] {
      const Lines l = rig.sim.lines();
      return !l.empty() && l.back() == "++read";
    }));
    const auto start = Clock::now();
    if (destroy) {
      // No device is left to inspect after this, so the time taken is the whole check.
      rig.dev.reset();
      EXPECT_LT(secondsSince(start), 20.0);
      continue;
    }
    rig.dev->disconnessione();
    EXPECT_LT(secondsSince(start), 20.0);
    bool waited = false;
    // The disconnection waits a limited time for the task, notes the interrupted reading as this
    // log line, and goes on to close the session.
    for (const auto& l : rig.log.lines)
      waited |= l.text == "HP 3708A Power Meter disconnessione()" && l.detail == "waitAsyncTaskCompletion error" &&
                l.level == 1;
    EXPECT_TRUE(waited);
    EXPECT_TRUE(waitFor([&] { return rig.sim.lines().back() == "++loc"; }));
    EXPECT_FALSE(rig.dev->link().isOpen());
    // The interrupted reading ends with the same code as a reply that never came.
    EXPECT_EQ(rig.dev->getAsyncState(), -4);
  }
}

// ---- Template synthesizer ----

TEST(GpibTemplateSynthesizer, CommandsChecksAndWaits) {
  // The template sets an error query after tuning, a ready query after a level and another before
  // the output is switched. The tests follow which of them appear after which command.
  GpibRig rig(46);
  Keys keys = mvtest::synthesizerTemplate();
  keys["CmdTestError"] = "ERR?";
  // An error is any reply starting with 1 to 9, so \"0 no error\" passes. The second expression
  // then takes the text after the number for the log.
  keys["RegExTestError"] = "^[1-9]";
  keys["CmdGetError"] = "ERR?";
  keys["RegExGetError"] = "(?<=[0-9] ).+";
  keys["testErrorSetVFO"] = "1";
  keys["CmdGetDeviceReady"] = "RDY?";
  keys["RegEx2MatchMessageDeviceReady"] = "^READY";
  keys["timeoutDeviceBusy"] = "100";
  keys["usSleepDeviceBusyWaitCycle"] = "1000";
  keys["testDeviceReadyAfterSetPwrOut"] = "1";
  keys["testDeviceReadyBeforeCWONOFF"] = "1";
  std::string message;
  ASSERT_EQ(rig.dev->importCustomTemplate(mvtest::writeTemplateFile("pll.ini", "CUSTOMGPIBPLL", keys), message), 0)
      << message;
  rig.build("COMPort=5");  // the limits come with the next object
  auto pll = rig.sim.attach<mvtest::GpibInstrument>(12);
  rig.locked([&](auto&) {
    pll->answers["ERR?"] = "0 no error";
    pll->answers["RDY?"] = "READY";
  });
  ASSERT_EQ(rig.dev->connect(), 0);

  size_t m = rig.mark();
  EXPECT_EQ(rig.dev->setfLOTX(1'234'567'890), 0);
  // Six decimals of a MHz keep the full value in Hz. No ready query follows here, since the
  // template asks for it around levels and output only.
  EXPECT_EQ(rig.since(m), (Lines{"FREQ 1234.567890 MHZ", "ERR?", "++read"}));
  EXPECT_TRUE(rig.log.has("from cmddef FREQ %FREQMHZDEC% MHZ to cmd FREQ 1234.567890 MHZ"));

  rig.locked([&](auto&) { pll->answers["ERR?"] = "5 bad frequency"; });
  EXPECT_EQ(rig.dev->setfLOTX(1'500'000'000), -1);
  EXPECT_TRUE(rig.log.has("Command FREQ 1500.000000 MHZ returns error bad frequency"));
  // The command went out, but the instrument reported an error, so the last accepted frequency
  // stays the valid one.
  EXPECT_EQ(rig.dev->getfLOTX(), 1'234'567'890);

  m = rig.mark();
  EXPECT_EQ(rig.dev->setTXAtt(-20.5), 0);  // 10 dBm reference: -10.5 dBm
  EXPECT_EQ(rig.since(m), (Lines{"POW -10.500000 DBM", "RDY?", "++read"}));
  EXPECT_EQ(rig.dev->donoffCW(true), 0);

  // The ready wait after the level times out: the level is refused and
  // sent again next time.
  rig.locked([&](auto&) { pll->answers["RDY?"] = "BUSY"; });
  // The ready query is answered with BUSY until the limit of 100 ms has passed.
  EXPECT_EQ(rig.dev->setTXAtt(-30.0), -101);
  EXPECT_EQ(rig.dev->donoffCW(false), -101);  // ready wait before the output command
  EXPECT_TRUE(rig.dev->cwOn);
  rig.locked([&](auto&) { pll->answers["RDY?"] = "READY"; });
  m = rig.mark();
  EXPECT_EQ(rig.dev->setTXAtt(-30.0), 0);
  // Seeing the command again proves that the refused level was not stored as current.
  EXPECT_EQ(rig.since(m).front(), "POW -20.000000 DBM");

  double t0, t1, t2, t3;
  EXPECT_FALSE(rig.dev->getTemp(t0, t1, t2, t3));  // neither a query nor an oven bit
}

// ---- Hostile templates ----

TEST(GpibTemplateSafety, HostileTemplatesNeverReachTheController) {
  // Each row puts one unacceptable value into an otherwise good template. Text beginning with ++
  // is meant for the controller and not the instrument, a CR would split one command into two
  // lines, and the nested repetition in the expression can take exponential time on a reply that
  // nearly matches.
  struct Case {
    const char* what;
    const char* key;
    const char* value;
    int code;
  };
  const Case cases[] = {
      {"controller command", "CmdCWON", "++savecfg 1", -12},
      {"embedded CR", "CmdDefSetVFO", "FREQ %FREQHZ%\r++savecfg 1", -12},
      {"catastrophic expression", "RegEx2MatchMessagePhaseLocked", "^(\\w+\\s?)*$", -13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Imported: refused with its message, nothing stored.
    GpibRig rig(46);
    Keys keys = mvtest::synthesizerTemplate();
    keys[c.key] = c.value;
    std::string message;
    EXPECT_EQ(rig.dev->importCustomTemplate(mvtest::writeTemplateFile("evil.ini", "CUSTOMGPIBPLL", keys), message),
              c.code);
    // The message names the offending key, so the user can find the entry.
    EXPECT_NE(message.find(c.key), std::string::npos) << message;
    // As nothing was stored, the device has no address either, and connecting fails on that and
    // not on the rejected entry.
    EXPECT_EQ(rig.dev->connect(), -1);
    EXPECT_TRUE(rig.log.has("The device is not correctly configured, maybe a valid template should be imported "
                            "first. The first error message encountered is: Invalid DeviceAddr -2 specified "
                            "(numeric error=-3)"));

    // Written into the device's section by hand: refused at connection.
    GpibRig stored(46, keys);
    // These keys bypass the import, so connecting has to apply the same checks and report the same
    // message and code.
    EXPECT_EQ(stored.dev->connect(), -1);
    EXPECT_TRUE(stored.log.has("The device is not correctly configured, maybe a valid template should be imported "
                               "first. The first error message encountered is: " +
                               message + " (numeric error=" + std::to_string(c.code) + ")"));
    // Both rigs must stay silent: the refusal comes before even the controller's version is asked.
    EXPECT_TRUE(rig.sim.received().empty());
    EXPECT_TRUE(stored.sim.received().empty());
  }
}
