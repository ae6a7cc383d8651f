#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "engine/powercontrol.h"
#include "devices/serial/adfplldevice.h"
#include "devices/serial/boardlink.h"
#include "devices/serial/logdetdevice.h"
#include "devices/serial/boardrig.h"
#include "engine/modefixture.h"
#include "peers/boardsim.h"

using mvtest::BoardConfiguration;
using mvtest::BoardLog;
using mvtest::BoardSim;

namespace {

constexpr int kPairCom = 7;
constexpr double kMvPerCount = 3000.0 / 1024;

// The level an AD8318 board sees behind a band-pass on the synthesizer's
// output, in dBm: -10 at 150 MHz, falling 20 dB per 50 MHz to either side.
double passBandDbm(int64_t hz) { return -10.0 - 20.0 * std::fabs(static_cast<double>(hz) - 150e6) / 50e6; }

// One board carrying both chips on one USB link: the detector's count
// follows the frequency the synthesizer was set to.
struct TwoChipBoard {
  BoardSim sim;
  TwoChipBoard() {
    std::lock_guard<std::mutex> l(sim.mutex());
    sim.state().typeByte = 3;  // ADF4351
    sim.state().voltageOf = [](int, const mvtest::BoardSimState& st) {
      auto it = st.registers.find(board::kRegFrequencyKHz);
      const int64_t hz = it == st.registers.end() ? 0 : int64_t{it->second} * 1000;
      // AD8318: the count falls from 1023 at -99.6 dBm.
      const double aboveFloor = passBandDbm(hz) + 99.6;
      return static_cast<int>(std::lround(1023 - aboveFloor / (kMvPerCount * 0.0395)));
    };
    portTable().set(kPairCom, sim.slavePath());
  }
  std::vector<uint8_t> codes() const {
    std::vector<uint8_t> c;
    for (const auto& cmd : sim.commands()) c.push_back(cmd.code);
    return c;
  }
};

struct NoWindow : PowerHost {};

}  // namespace

TEST(BoardPair, BothBoardsTalkThroughOneLinkWhicheverGoesFirst) {
  for (bool detectorFirst : {true, false}) {
    SCOPED_TRACE(detectorFirst ? "detector goes first" : "synthesizer goes first");
    BoardConfiguration conf{41};
    TwoChipBoard board;
    BoardLog log;
    auto detector = std::make_unique<LOGDETdevice>(conf.context(16, kPairCom, log));
    DeviceContext sc = conf.context(22, kPairCom, log);
    sc.paired = detector.get();
    auto synth = std::make_unique<ADFPLLdevice>(sc);
    ASSERT_TRUE(synth->sharesPort());
    ASSERT_EQ(detector->connect(), 0);
    ASSERT_EQ(synth->connect(), 0);
    EXPECT_TRUE(log.has("Using a shared connection COM port"));

    // Requests of both boards, one after the other on one port.
    for (int64_t f : {110'000'000, 150'000'000}) {
      ASSERT_EQ(synth->setfLOTX(f), 0);
      double level = 0, unused = 0;
      ASSERT_EQ(detector->readInputs(level, unused), 0);
      EXPECT_NEAR(level + detector->refGainSA[0], passBandDbm(f), 0.06);
    }

    const std::string path = board.sim.slavePath();
    if (detectorFirst) {
      detector->disconnessione();
      detector.reset();
      // The port lives on for the synthesizer, which still works...
      EXPECT_TRUE(serialPathOpenHere(path));
      EXPECT_EQ(synth->setfLOTX(120'000'000), 0);
      // ...and powers its board down when it goes, closing the port.
      synth->disconnessione();
      EXPECT_EQ(board.codes().back(), board::kPowerDown);
    } else {
      const size_t before = board.codes().size();
      synth->disconnessione();
      EXPECT_EQ(board.codes().back(), board::kPowerDown);
      EXPECT_EQ(board.codes().size(), before + 1);
      synth.reset();
      EXPECT_TRUE(serialPathOpenHere(path));
      double level = 0, unused = 0;
      EXPECT_EQ(detector->readInputs(level, unused), 0);
      detector->disconnessione();
    }
    EXPECT_FALSE(serialPathOpenHere(path));
  }
}

TEST(BoardPair, SynthesizerOnAnotherPortKeepsItsOwn) {
  BoardConfiguration conf{42};
  TwoChipBoard board;
  BoardLog log;
  LOGDETdevice detector(conf.context(16, kPairCom, log));
  DeviceContext sc = conf.context(22, kPairCom + 1, log);
  sc.paired = &detector;
  EXPECT_FALSE(ADFPLLdevice(sc).sharesPort());
  // The override names the detector's port: shared.
  sc.connectionOverride = std::to_string(kPairCom);
  EXPECT_TRUE(ADFPLLdevice(sc).sharesPort());
}

// The program's power-on builds both boards from the settings, the tracking
// analyzer sweeps the synthesizer and reads the detector, and the trace is
// the simulated band-pass; power-off powers the synthesizer down and saves
// both boards' keys.
TEST(BoardPair, TrackingSweepThroughTheFactoryShowsTheBoardsCurve) {
  BoardConfiguration conf{43};
  TwoChipBoard board;
  MainSettings s;
  mvtest::engineDefaults(s);
  s.frame().sdrdevModel = 16;
  s.frame().sdrdevModel_2 = 22;
  s.frame().multdevices = kDualDevices;
  s.frame().deviceDesc_1 = s.frame().deviceDesc_2 = "COM7 version:55";
  s.tsa().fNStep = 11;
  s.tsa().fRXCalib = false;
  s.tsa().fTXCalib = false;
  s.tsa().RXLevOffset = 0;
  NoWindow window;
  PowerControl pc{s, window};
  pc.configNumber = conf.config();
  ASSERT_EQ(pc.PowerON(false), 0);
  auto* detector = dynamic_cast<LOGDETdevice*>(pc.devices.rxDevice);
  auto* synth = dynamic_cast<ADFPLLdevice*>(pc.devices.txDevice);
  ASSERT_NE(detector, nullptr);
  ASSERT_NE(synth, nullptr);
  EXPECT_TRUE(synth->sharesPort());

  {
    mvtest::Journal j;
    mvtest::RecordingHost host{j};
    mvtest::ModeFlags flags;
    ModeControl modes{s, pc.devices, flags.knobAccel, flags.fastCycleDisabled};
    modes.acquisition = &host;
    modes.corrections = &host;
    modes.tx.scan.startFreqTSA = 100'000'000;
    modes.tx.scan.stopFreqTSA = 200'000'000;
    ASSERT_EQ(modes.tsa.tsa_init(), 0);
    modes.driveTSA(true);
    int r = 0, ticks = 0;
    while ((r = modes.tsaElab.TSAElab()) == 0 && ticks < 100) ++ticks;
    ASSERT_EQ(r, 1);
    const auto& points = modes.tx.scan.tsaPoints;
    ASSERT_GE(points.size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
      SCOPED_TRACE(points[i].frequency);
      EXPECT_EQ(points[i].frequency, 100'000'000 + static_cast<int64_t>(i) * 10'000'000);
      EXPECT_NEAR(points[i].level[0] + detector->refGainSA[0], passBandDbm(points[i].frequency), 0.06);
    }
    EXPECT_EQ(modes.stopAllModes(), 0);
  }

  const size_t before = board.codes().size();
  pc.PowerOFF();
  const auto codes = board.codes();
  ASSERT_GT(codes.size(), before);
  EXPECT_EQ(codes.back(), board::kPowerDown);
  EXPECT_FALSE(serialPathOpenHere(board.sim.slavePath()));
  cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(conf.config()));
  EXPECT_DOUBLE_EQ(store.readFloat(sdrdevice::deviceSection(16), "REFGAIN0", 0), -99.6);
  EXPECT_NE(store.readFloat(sdrdevice::deviceSection(22), "fGEN", 0), 0);
}
