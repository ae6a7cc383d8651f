/*
 * Exercises the log detector device from connection through readings to saved settings and device
 * listing. Detector runs it against a simulated board behind a port table entry, for replies a
 * working board can give; ScriptedDetector swaps in an in-process port, so a test can choose
 * malformed reply bytes. In both rigs connect() has to succeed before a reading can, and the
 * configuration object clears the stored keys before and after, so no test inherits another's
 * settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "settings/cfg.h"
#include "devices/serial/boardlink.h"
#include "devices/serial/logdetdevice.h"
#include "peers/boardsim.h"
#include "peers/fakeserialport.h"
#include "devices/serial/boardrig.h"

using mvtest::BoardConfiguration;
using mvtest::BoardLog;
using mvtest::BoardSim;

namespace {

constexpr int kDetCom = 7;

// A detector on a simulated board at COM7, connected.
struct Detector {
  // Declared first so that it is destroyed last: its clean-up then also removes keys stored while
  // the device existed.
  BoardConfiguration conf{21};
  BoardSim sim;
  BoardLog log;
  std::unique_ptr<LOGDETdevice> dev;

  explicit Detector(int model = 16) {
    // COM7 has to point at the simulator before connect() looks for the port.
    portTable().set(kDetCom, sim.slavePath());
    dev = std::make_unique<LOGDETdevice>(conf.context(model, kDetCom, log));
  }
  void setCount(int count) {
    std::lock_guard<std::mutex> l(sim.mutex());
    sim.state().voltages[2] = count;
  }
  int readingCommands() const {
    // Retries count too, since the simulator lists each command it took.
    int n = 0;
    for (const auto& c : sim.commands()) n += c.code == board::kReadVoltage;
    return n;
  }
};

// A detector on an in-process port whose board answers every reading with
// `reply` (and the handshake as a board of firmware 55 does).
struct ScriptedDetector {
  BoardConfiguration conf{22};
  BoardLog log;
  std::shared_ptr<mvtest::FakeSerialState> st = std::make_shared<mvtest::FakeSerialState>();
  std::string reply;
  std::unique_ptr<LOGDETdevice> dev;

  ScriptedDetector() {
    // Every port the factory makes shares this one state, so the responder set below answers
    // whichever port the device opens. The lambda holds its own shared_ptr copy.
    setSerialPortFactory([st = st] { return std::make_unique<mvtest::FakeSerialPort>(st); });
    // Captures this and reads reply at each call, so a test can connect first and choose the
    // reading's answer afterwards; the rig must therefore stay at its address.
    st->responder = [this](const std::string& w) -> std::string {
      // Without the cast a signed char would turn codes from 0x80 up into negative numbers that
      // match no case.
      switch (static_cast<uint8_t>(w[0])) {
        case board::kProbe: return "\x20\x40";
        case board::kVersion: return std::string("KDX") + char(55);
        case board::kReadVoltage: return reply;
        default: return "";
      }
    };
    dev = std::make_unique<LOGDETdevice>(conf.context(16, kDetCom, log));
    dev->boardLink().settings.timeoutCharSer = 30;
    dev->boardLink().settings.nCPUCycleCSpeed = 1000;
  }
  // The factory is global; left in place, it would hand this fake port to later tests that need
  // the simulator.
  ~ScriptedDetector() { setSerialPortFactory(nullptr); }
};

// Builds the board's reading reply, high 7 bits before low: 1023 is 7 * 128 + 127 and becomes 87
// 07 7F.
std::string voltageReply(int count) {
  return {'\x87', static_cast<char>(count / 128), static_cast<char>(count % 128)};
}

}  // namespace

TEST(LogDetector, CountsBecomeLevelsWithEachModelsSlopeAndOffset) {
  // Counts stand for 3000 / 1024 mV each. Models 16 and 17 fall with the count, measured down from
  // 1023, so 1023 gives the bare offset. Model 41 rises from 0: 512 counts are 1500 mV, and at
  // 0.04 dB per mV that is 60 dB above -84.4, or -24.4.
  struct Case {
    int model, count;
    double dBm;
  } cases[] = {
      {16, 1023, -99.6},
      {16, 0, 3000.0 / 1024 * 1023 * 0.0395 - 99.6},  // about +18.8, inside the window
      {17, 1023, -108.1},
      {17, 523, 3000.0 / 1024 * 500 * 0.046 - 108.1},
      {41, 512, -24.4},
      {41, 0, -84.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model) + " count " + std::to_string(c.count));
    Detector d(c.model);
    ASSERT_EQ(d.dev->connect(), 0);
    d.setCount(c.count);
    double level = 0, unused = 0;
    ASSERT_EQ(d.dev->readInputs(level, unused), 0);
    // readInputs() returns the level without the model's offset, which sits in refGainSA[0]; the
    // sum is the level in dBm.
    EXPECT_NEAR(level + d.dev->refGainSA[0], c.dBm, 1e-9);
    // The reading asks the detector's channel, with the suffix of firmware 55.
    const auto cmds = d.sim.commands();
    // Stops the test here if nothing was sent, because back() on an empty vector is undefined.
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back().code, board::kReadVoltage);
    EXPECT_TRUE(cmds.back().suffix);
    EXPECT_EQ(cmds.back().params, std::string(1, '\x02'));
  }
}

TEST(LogDetector, ImplausibleCountsAreRetriedThenRefused) {
  Detector d;
  ASSERT_EQ(d.dev->connect(), 0);
  d.setCount(1100);  // above the falling scale: a huge level
  double level = 0, unused = 0;
  // Three readings in all, not three repeats after the first, and then -6. The logged bytes are
  // the count's two halves: 8 * 128 + 76 = 1100.
  EXPECT_EQ(d.dev->readInputs(level, unused), -6);
  EXPECT_EQ(d.readingCommands(), 3);
  EXPECT_EQ(d.log.count("readInputs repeated due to reading not being in the range, l=76 h=8"), 3);
  EXPECT_TRUE(d.log.has("readInputs exits due too many retries"));
}

TEST(LogDetector, GarbledAndMissingRepliesEndOrRepeatTheReading) {
  struct Case {
    const char* what;
    std::string reply;
    int result;
    const char* logged;
  } cases[] = {
      {"plausible", voltageReply(1023), 0, nullptr},
      {"wrong header", std::string("\x86\x07\x7F", 3), -4, nullptr},
      {"no reply", "", -3, nullptr},
      {"one byte too many", voltageReply(1023) + '\xFF', -6,
       "readInputs repeated due to wrong chars number in the RX buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedDetector d;
    ASSERT_EQ(d.dev->connect(), 0);
    d.reply = c.reply;
    double level = 1, unused = 0;
    // A wrong header or a missing reply ends the reading at once with its own code, while a
    // surplus byte is retried like an implausible count and ends in -6.
    EXPECT_EQ(d.dev->readInputs(level, unused), c.result);
    if (c.result == 0) {
      // level started at 1, so 0 shows that the reading was stored: count 1023 is the bottom of
      // the falling scale.
      EXPECT_EQ(level, 0.0);
    }
    if (c.logged) {
      EXPECT_EQ(d.log.count(c.logged), 3);
    }
  }
  ScriptedDetector closed;
  double level = 0, unused = 0;
  EXPECT_EQ(closed.dev->readInputs(level, unused), -1);
}

TEST(LogDetector, AFailedConnectionLeavesThePortClosed) {
  struct Case {
    const char* what;
    bool silent;
    std::string identification;
    int result;
    const char* message;
  } cases[] = {
      {"no sign of life", true, "KDX", -2, nullptr},
      {"another identification", false, "KDY", -1,
       "Connection to RURUZIZOVIR/AD8318 Log Detector COM7 failed, getDeviceVer() returns -7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Detector d;
    {
      // The lock covers the set-up alone and is released before connect() exchanges bytes with the
      // simulator.
      std::lock_guard<std::mutex> l(d.sim.mutex());
      d.sim.state().silent = c.silent;
      d.sim.state().identification = c.identification;
    }
    // Waits the answering case's simulator meets on a loaded machine; the silent case costs one.
    d.dev->boardLink().settings.waitRespOKConnectionTimeout = 1500;
    d.dev->boardLink().settings.timeoutCharSer = 1500;
    // The identification's own -7 appears in the log message, while connect() returns -1 for it;
    // -2 is kept for a board that shows no sign of life.
    EXPECT_EQ(d.dev->connect(), c.result);
    EXPECT_FALSE(d.dev->isConnected());
    EXPECT_FALSE(serialPathOpenHere(d.sim.slavePath()));
    if (c.message) {
      EXPECT_TRUE(d.log.has(c.message));
      EXPECT_TRUE(d.log.has("No device present?"));
    }
  }
}

TEST(LogDetector, TuningIsRememberedWithinTheModelsRange) {
  Detector d;
  ASSERT_EQ(d.dev->connect(), 0);
  EXPECT_EQ(d.dev->getfLORX(), -1);
  // One hertz above the limit is refused and leaves the remembered value as it was; the limit
  // itself is accepted.
  EXPECT_EQ(d.dev->setfLORX(8'000'000'001), -1);
  EXPECT_EQ(d.dev->getfLORX(), -1);
  EXPECT_EQ(d.dev->setfLORX(8'000'000'000), 0);
  EXPECT_EQ(d.dev->getfLORX(), 8'000'000'000);
  // Nothing reaches the board for a tuning.
  for (const auto& c : d.sim.commands()) EXPECT_NE(c.code, board::kReadVoltage);
  EXPECT_EQ(d.dev->getDeviceTypeId(), 8);
  std::string serial;
  EXPECT_TRUE(d.dev->getSerial(serial));
  EXPECT_EQ(serial, "COM7");
}

TEST(LogDetector, StateKeysAreSavedInTheModelsSectionAtDisconnection) {
  BoardConfiguration conf{23};
  BoardLog log;
  const std::string section = sdrdevice::deviceSection(16);
  {
    LOGDETdevice dev(conf.context(16, kDetCom, log));
    EXPECT_DOUBLE_EQ(dev.refGainSA[0], -99.6);
    EXPECT_EQ(dev.fSA, 432'000'000);
    // The correction is added to the current offset: -99.6 + 1.5 = -98.1, the value read back
    // below.
    EXPECT_TRUE(dev.setDetectorOffset(1.5));
    dev.fSA = 1'234'000'000;
    dev.SpanSA = 20'000'000;
    dev.RXGainSA = 3;
    dev.disconnessione();
  }
  // A second device with the same model and configuration starts from what the first one stored at
  // disconnessione(). conf must outlive both, since its destructor deletes the keys.
  LOGDETdevice again(conf.context(16, kDetCom, log));
  EXPECT_DOUBLE_EQ(again.refGainSA[0], -98.1);
  EXPECT_EQ(again.fSA, 1'234'000'000);
  EXPECT_EQ(again.SpanSA, 20'000'000);
  EXPECT_EQ(again.RXGainSA, 3);
  cfg store(HKEY_CURRENT_USER, again.registryKey);
  EXPECT_DOUBLE_EQ(store.readFloat(section, "REFGAIN0", 0), -98.1);
  // Another model's section is untouched.
  EXPECT_EQ(LOGDETdevice(conf.context(17, kDetCom, log)).fSA, 432'000'000);
}

TEST(LogDetector, ListsTheBoardsThatIdentifyAsDetectors) {
  BoardConfiguration conf{24};
  BoardSim detector, other;
  {
    std::lock_guard<std::mutex> l(other.mutex());
    other.state().typeByte = 0;
  }
  portTable().set(3, detector.slavePath());
  portTable().set(4, other.slavePath());
  BoardLog log;
  DeviceContext c = conf.context(41, 1, log);
  c.descriptor.clear();
  LOGDETdevice probe(c);
  // Replaces the search for ports, so the listing tries exactly the two simulated boards.
  probe.comLister = [](std::vector<std::string>& n) {
    n = {"3", "4"};
    return 2;
  };
  EXPECT_EQ(probe.listDevices(), 1);
  // Board 4 answers too, but its type byte is not a detector's. The entry has the same form as the
  // descriptor a DeviceContext takes.
  EXPECT_EQ(probe.deviceList, (std::vector<std::string>{"COM3 version:55"}));
  EXPECT_TRUE(log.has("RURUZIZOVIR/AD8307 Log Detector getDeviceLogDetector() returns"));
  // Listing opens ports to question the boards and must close them again, whether or not the board
  // was accepted.
  EXPECT_FALSE(serialPathOpenHere(detector.slavePath()));
  EXPECT_FALSE(serialPathOpenHere(other.slavePath()));
}
