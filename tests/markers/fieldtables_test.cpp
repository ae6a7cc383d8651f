#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "engine/modecontrol.h"
#include "engine/modefixture.h"
#include "engine/curvecorrections.h"
#include "markers/fieldcorrections.h"
#include "markers/fieldtables.h"
#include "peers/logcapture.h"
#include "support/testenv.h"
#include "support/testdevices.h"

namespace fs = std::filesystem;

namespace {

std::string writeXml(const fs::path& dir, const std::string& name, const std::string& body) {
  fs::path p = dir / name;
  mvtest::writeFile(p, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
  return p.string();
}

std::string factorRows(std::initializer_list<std::pair<int64_t, double>> rows, const char* type = "antenna") {
  std::string s = std::string("<mwm2fdBT type=\"") + type + "\" model=\"M1\">";
  for (const auto& [f, dB] : rows)
    s += "<mwm2fdBTE f=\"" + std::to_string(f) + "\" dB=\"" + std::to_string(dB) + "\"/>";
  return s + "</mwm2fdBT>";
}

struct Tables {
  MainSettings s;
  FieldStrengthTables t{s};
  fs::path dir = mvtest::freshDir("fst");
  Tables() {
    s.io().PathNamemWm2Antenna = (dir / "mwm2Antenna.xml").string();
    s.io().PathNamemWm2Cable = (dir / "mwm2Cable.xml").string();
    s.io().PathNameuWm2Corr = (dir / "uwm2Corr.xml").string();
  }
  int antenna(const std::string& body) {
    writeXml(dir, "mwm2Antenna.xml", body);
    return t.loadmWm2Antenna();
  }
};

}  // namespace

TEST(FieldStrengthTables, AntennaSearchTakesTheNearestRow) {
  Tables x;
  ASSERT_EQ(x.antenna(factorRows({{1'000'000, 1}, {3'000'000, 3}, {5'000'000, 5}, {9'000'000, 9}})), 0);
  EXPECT_EQ(x.t.antennaModel, "M1");
  EXPECT_EQ(x.t.antennaFirstFreq, 1'000'000);
  EXPECT_EQ(x.t.antennaLastFreq, 9'000'000);
  struct Case {
    int64_t f;
    int start;
    int index;
    double dB;
  } cases[] = {
      {500'000, 2, 0, 1},     {1'000'000, 3, 0, 1},    // at or below the first row: row 0 whatever the start
      {9'000'000, 0, 3, 9},   {20'000'000, 0, 3, 9},  // at or above the last: the last row
      {2'000'000, 0, 0, 1},                            // equally near 1 and 3 MHz: the lower one
      {7'000'000, 0, 2, 5},                            // equally near 5 and 9 MHz
      {3'900'000, 0, 1, 3},   {4'100'000, 1, 2, 5},
      {3'100'000, 2, 2, 5},   // a start beyond the nearest row keeps the start row
  };
  for (const Case& c : cases) {
    double dB = 0;
    int index = -5;
    EXPECT_EQ(x.t.findAntennaTabIndex(dB, index, c.start, c.f), 0) << c.f;
    EXPECT_EQ(index, c.index) << c.f;
    EXPECT_DOUBLE_EQ(dB, c.dB) << c.f;
  }
  double dB = 0;
  int index = 0;
  EXPECT_EQ(x.t.findCableTabIndex(dB, index, 0, 2'000'000), -1);  // the cable table was never loaded
}

TEST(FieldStrengthTables, AOneRowTableIsConstant) {
  Tables x;
  ASSERT_EQ(x.antenna(factorRows({{50'000'000, 7.5}})), 0);
  for (int64_t f : {int64_t(0), int64_t(50'000'000), int64_t(6'000'000'000)}) {
    double dB = 0;
    int index = -1;
    EXPECT_EQ(x.t.findAntennaTabIndex(dB, index, 0, f), 0);
    EXPECT_EQ(index, 0);
    EXPECT_DOUBLE_EQ(dB, 7.5);
  }
}

// The builder asks with rising frequencies and each search starts where the
// last one ended; a new build starts low again and must not be caught on the
// row the previous build ended on.
TEST(FieldStrengthTables, BuilderLookupsFollowRisingFrequenciesAndRestartForANewBuild) {
  Tables x;
  ASSERT_EQ(x.antenna(factorRows({{100'000, 1}, {200'000, 2}, {300'000, 3}, {400'000, 4}})), 0);
  writeXml(x.dir, "mwm2Cable.xml", factorRows({{0, -0.5}, {1'000'000, -1.5}}, "cable"));
  ASSERT_EQ(x.t.loadmWm2cable(), 0);
  struct Step {
    int64_t f;
    double antenna, cable;
  } steps[] = {{90'000, 1, -0.5},  {210'000, 2, -0.5}, {390'000, 4, -0.5}, {900'000, 4, -1.5},
               {190'000, 2, -0.5}, {310'000, 3, -0.5}};  // 190 kHz: a new build
  for (const Step& st : steps) {
    double a = 99, c = 99;
    EXPECT_TRUE(x.t.lookupFactors(st.f, a, c));
    EXPECT_DOUBLE_EQ(a, st.antenna) << st.f;
    EXPECT_DOUBLE_EQ(c, st.cable) << st.f;
  }
  Tables none;
  double a = 99, c = 99;
  EXPECT_FALSE(none.t.lookupFactors(1'000'000, a, c));
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(c, 0.0);
}

// A file that is there but cannot be used is refused whole and says why; a
// table that is simply not there is no error.
TEST(FieldStrengthTables, BrokenFilesLeaveNothingLoadedAndSayWhy) {
  struct Case {
    const char* name;
    const char* body;
    const char* reason;
  } cases[] = {
      {"truncated", "<uwm2dBT type=\"uWm2Corr\" model=\"p\"><uwm2dBTE u=\"1000\" dB=\"1\"/><uwm2dBTE u=\"20", "uwm2Corr.xml"},
      {"not xml", "this is not a table", "uwm2Corr.xml"},
      {"other root", "<mwm2fdBT type=\"antenna\" model=\"a\"><mwm2fdBTE f=\"1\" dB=\"1\"/></mwm2fdBT>", "root element"},
      {"bad number in a later row",
       "<uwm2dBT type=\"uWm2Corr\" model=\"p\"><uwm2dBTE u=\"1000\" dB=\"1\"/><uwm2dBTE u=\"2000\" dB=\"x\"/></uwm2dBT>",
       "not a number: x"},
      {"missing attribute",
       "<uwm2dBT type=\"uWm2Corr\" model=\"p\"><uwm2dBTE u=\"1000\" dB=\"1\"/><uwm2dBTE dB=\"3\"/></uwm2dBT>",
       "attribute u missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tables x;
    // A good table first, so that a failed reload is seen to empty it.
    writeXml(x.dir, "uwm2Corr.xml",
             "<uwm2dBT type=\"uWm2Corr\" model=\"p\"><uwm2dBTE u=\"1000\" dB=\"3\"/></uwm2dBT>");
    ASSERT_EQ(x.t.loaduWm2corr(), 0);
    ASSERT_EQ(x.t.uWm2Curve.count(), 1);
    mvtest::LogCapture log;
    writeXml(x.dir, "uwm2Corr.xml", c.body);
    EXPECT_EQ(x.t.loaduWm2corr(), -1);
    EXPECT_EQ(x.t.uWm2Curve.count(), 0);
    EXPECT_FALSE(x.t.uWm2Table);
    EXPECT_NE(x.t.lastError.find(c.reason), std::string::npos) << x.t.lastError;
    EXPECT_TRUE(log.hasSubstring("Correction table not loaded")) << c.name;
    EXPECT_DOUBLE_EQ(x.t.correctPowerDensity(2.0), 2.0);  // no correction left behind
  }
}

TEST(FieldStrengthTables, BrokenOrEmptyFactorTablesStayUnloaded) {
  const char* bodies[] = {
      "<mwm2fdBT type=\"antenna\" model=\"e\"/>",                                           // no rows
      "<mwm2fdBT type=\"antenna\" model=\"a\"><mwm2fdBTE f=\"1\" dB=\"1\"/><mwm2fdBTE f=\"2",  // truncated
      "<mwm2fdBT type=\"antenna\" model=\"a\"><mwm2fdBTE f=\"1\" dB=\"1\"/>"
      "<mwm2fdBTE f=\"2.5e6\" dB=\"1\"/></mwm2fdBT>",  // a frequency that is no whole number
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    Tables x;
    ASSERT_EQ(x.antenna(factorRows({{1'000'000, 4}})), 0);
    mvtest::LogCapture log;
    EXPECT_EQ(x.antenna(body), -1);
    EXPECT_FALSE(x.t.antennaTable);
    EXPECT_FALSE(x.t.lastError.empty());
    EXPECT_TRUE(log.hasSubstring("Table not loaded"));
    double dB = 5;
    int index = 0;
    EXPECT_EQ(x.t.findAntennaTabIndex(dB, index, 0, 1'000'000), -1);
  }
}

TEST(FieldStrengthTables, MissingFilesAreNotLoadedQuietly) {
  Tables x;
  mvtest::LogCapture log;
  EXPECT_EQ(x.t.loadmWm2Antenna(), -1);
  x.s.io().PathNamemWm2Cable.clear();
  EXPECT_EQ(x.t.loadmWm2cable(), -1);
  EXPECT_EQ(x.t.loaduWm2corr(), -1);
  EXPECT_TRUE(x.t.lastError.empty());
  EXPECT_FALSE(log.hasSubstring("not loaded"));
}

// A FIFO, a device or a folder named as a table is no missing file: each
// table says it is not a regular file, in the log and in lastError.
TEST(FieldStrengthTables, SpecialFilesGivenAsTablesAreRefusedByName) {
  Tables x;
  const std::string fifo = (x.dir / "fifo.xml").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(x.dir / "folder.xml");
  for (const std::string& path : {fifo, std::string("/dev/zero"), (x.dir / "folder.xml").string()}) {
    SCOPED_TRACE(path);
    struct Table {
      std::string& setting;
      int (FieldStrengthTables::*load)();
    } tables[] = {{x.s.io().PathNamemWm2Antenna, &FieldStrengthTables::loadmWm2Antenna},
                  {x.s.io().PathNamemWm2Cable, &FieldStrengthTables::loadmWm2cable},
                  {x.s.io().PathNameuWm2Corr, &FieldStrengthTables::loaduWm2corr}};
    for (Table& t : tables) {
      t.setting = path;
      mvtest::LogCapture log;
      EXPECT_EQ((x.t.*t.load)(), -1);
      EXPECT_EQ(x.t.lastError, path + " is not a regular file");
      EXPECT_TRUE(log.hasSubstring(path + " is not a regular file"));
    }
  }
}

TEST(FieldStrengthTables, TheCorrectionCurveScalesByItsValueAtTheWholeMicrowatts) {
  Tables x;
  writeXml(x.dir, "uwm2Corr.xml",
           "<uwm2dBT type=\"uWm2Corr\" model=\"probe 2\"><uwm2dBTE u=\"0\" dB=\"0\"/>"
           "<uwm2dBTE u=\"10000\" dB=\"3\"/><uwm2dBTE u=\"20000\" dB=\"-3\"/></uwm2dBT>");
  ASSERT_EQ(x.t.loaduWm2corr(), 0);
  EXPECT_EQ(x.t.uWm2Model, "probe 2");
  EXPECT_EQ(x.t.uWm2Curve.count(), 3);
  EXPECT_NEAR(x.t.correctPowerDensity(10.0), 10.0 * std::pow(10.0, 0.3), 1e-9);  // 10 mW/m2 = 10000 uW/m2
  EXPECT_NEAR(x.t.correctPowerDensity(20.0), 20.0 * std::pow(10.0, -0.3), 1e-9);
  EXPECT_EQ(x.t.correctPowerDensity(0.0), 0.0);
}

// The scan-point builder with the real tables: 10 kHz points and a 100 kHz
// resolution search at the first point and then at every eleventh (the first
// farther than 100 kHz from the last search); a rebuild starts the search anew.
TEST(FieldStrengthTables, ScanPointsTakeTheirFactorsAtEveryEleventhPoint) {
  using namespace mvtest;
  Tables x;
  std::string rows = "<mwm2fdBT type=\"antenna\" model=\"grid\">";
  for (int k = 0; k <= 200; ++k)
    rows += "<mwm2fdBTE f=\"" + std::to_string(100'000'000 + k * 10'000) + "\" dB=\"" + std::to_string(k) + "\"/>";
  ASSERT_EQ(x.antenna(rows + "</mwm2fdBT>"), 0);
  writeXml(x.dir, "mwm2Cable.xml", factorRows({{100'000'000, 0.5}, {103'000'000, 2.5}}, "cable"));
  ASSERT_EQ(x.t.loadmWm2cable(), 0);

  Journal j;
  RecordingHost host{j};
  ModeFlags flags;
  mvtest::TestDevices devices{nullptr, nullptr};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  RecordingDevice dev{j};
  rx = tx = &dev;
  engineDefaults(x.s);
  x.s.io().mwm2FreqResolution = 100'000;
  ModeControl modes{x.s, devices, flags.knobAccel, flags.fastCycleDisabled};
  CurveCorrections curves{x.s, modes.tx, devices};
  FieldStrengthCorrections corrections{x.t, curves};
  modes.acquisition = &host;
  host.state = &modes.state;
  modes.corrections = &corrections;
  for (int build = 0; build < 2; ++build) {  // the second build must not start where the first ended
    SCOPED_TRACE(build);
    editLayout(modes, [&](SALayout& l) {
      l.sRxBufferSA = 1024;
      l.saFFTOrder = 10;
      l.SampleSA = 2'048'000;
      l.nspan = 1;
      l.SASDivRett = 1.0;
      l.fStartSA = 100'000'000;
      l.fStepSA = 10'000;
    });
    modes.points.allocSAPoints();
    ASSERT_EQ(modes.saPointCount, 512);
    EXPECT_EQ(modes.factorLookups, 47);  // 0, 11, ... 506
    for (int i : {0, 10, 11, 21, 22, 153, 154, 197, 198, 199, 209, 210, 511}) {
      const int searched = i / 11 * 11;
      const double antenna = searched < 200 ? double(searched) : 200.0;  // the table ends at row 200
      const double cable = searched * 10'000 <= 1'500'000 ? 0.5 : 2.5;   // nearer the 100 or the 103 MHz row
      EXPECT_DOUBLE_EQ(modes.saPoints[size_t(i)].antennaFactor, antenna) << i;
      EXPECT_DOUBLE_EQ(modes.saPoints[size_t(i)].cableFactor, cable) << i;
    }
  }
}
