/*
 * Checks the CSV lines MarkerLog writes for SA markers, TSA markers and marker groups, when a line
 * is due, and which file names a remote client may give. LogRig points the three log paths into a
 * scratch folder and collects the logger's reports. A test posts rows into the marker tables,
 * moves the fake clock by hand, then calls the logger directly or emits a marker pass, and reads
 * the file back byte for byte. Because time stands still between those steps, the tests can demand
 * exact time stamps and line counts.
 */
#include "settings/mainsettings_io.h"
#include "markers/markerlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/avgcalc.h"
#include "markerfixture.h"
#include "support/commalocale.h"

namespace {

namespace fs = std::filesystem;

// 2023-11-14 22:13:20 UTC, the fake clock's calendar start (offset 0).
constexpr const char* kStamp = "2023-11-14 22:13:20";

struct LogRig : mvtest::MarkerRig {
  LogRig() {
    // The process id separates test processes running side by side, and the serial number
    // separates the rigs of one process, such as those built in a loop.
    dir = fs::temp_directory_path() / ("mv_markerlog_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    fs::create_directories(dir);
    r.s.io().PathNameLogSAMarkers = (dir / "sa.csv").string();
    r.s.io().PathNameLogTSAMarkers = (dir / "tsa.csv").string();
    r.s.io().PathNameLogSAMarkersCompGroup = (dir / "grp.csv").string();
    logger.log = [this](const std::string& t, const std::string& d, int) { reports.push_back(t + d); };
    // Returns the member at the time of the call, so a test can set a fix after the rig is built.
    logger.gps = [this] { return fix; };
  }
  ~LogRig() {
    // With an error code a failed removal does not throw a filesystem error out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static std::string read(const std::string& p) {
    // Binary mode keeps the "\r\n" line ends as written. A file that does not exist reads as an
    // empty string, so "nothing logged" needs no separate check.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string saLog() const { return read(r.s.io().PathNameLogSAMarkers); }
  // A logged SA row with a reading; `more` sets further fields.
  void addSA(std::function<void(RecordTable&)> more) {
    RecordTable& t = *m.tables.markerTableSA;
    t.append();
    t.setValue(safld::ReqFrequency, 100e6);
    // The fraction must not reach the file: 100'001'000.4 is logged as 100001000.
    t.setValue(safld::LockFrequency, 100'001'000.4);
    t.setValue(safld::markerType, 0);
    t.setValue(safld::Log, true);
    // Six decimals make the rounding visible: a point marker logs -42.12, a marker with a span
    // -42.123.
    t.setValue(safld::dBm, -42.123456);
    t.setValue(safld::IValue, -41.5);
    t.setValue(safld::Peak, -40.25);
    t.setValue(safld::PeakH, -39.0);
    // Runs after the defaults and before the post, so a case can override a field or clear it. An
    // empty function leaves the defaults.
    if (more) more(t);
    // A failed assertion leaves this helper only; the calling test goes on.
    ASSERT_TRUE(t.post());
  }
  // Moves the cursor of the clone table to the row. A field without a value gives 0, which the
  // tests read as "never logged".
  int64_t lastLog(int row) {
    RecordTable& t = *m.tables.markerTableSAClone;
    t.moveTo(row);
    return fieldAsInt64(t.value(safld::lastlogtime)).value_or(0);
  }
  static inline int serial = 0;
  fs::path dir;
  MarkerLog logger{r.s, m.tables, r.modes};
  GpsFix fix;
  std::vector<std::string> reports;
};

TEST(MarkerLog, EachKindOfSAMarkerWritesItsLine) {
  struct Case {
    const char* name;
    std::function<void(RecordTable&)> row;
    std::function<void(LogRig&)> setup;
    std::string line;  // after the time stamp
  };
  const std::vector<Case> cases = {
      {"point marker", nullptr, nullptr, ",100000000,100001000,-42.12,-41.500,-40.250,-39.000"},
      {"band marker", [](RecordTable& t) { t.setValue(safld::Span, 2e6); }, nullptr,
       ",100000000,2000000,-42.123,-41.500,-40.250,-39.000"},
      {"time marker in zero span",
       [](RecordTable& t) {
         // In zero span a type 3 marker logs its DTime where a point marker has the lock
         // frequency, with six decimals: 1500.25 becomes 1500.250000.
         t.setValue(safld::markerType, 3);
         t.setValue(safld::DTime, 1500.25);
       },
       [](LogRig& g) { g.r.modes.zeroSpanActive = 1; }, ",100000000,1500.250000,-42.12,-41.500,-40.250,-39.000"},
      {"empty values of a density mode",
       [](RecordTable& t) {
         t.setValue(safld::CalcMode, 3);
         t.setValue(safld::Span, 1e6);
         // An empty value must keep its column, or the later ones would shift; it is written as
         // -1.000.
         t.setValue(safld::IValue, FieldValue{});
         t.setValue(safld::PeakH, FieldValue{});
       },
       nullptr, ",100000000,1000000,-42.123,-1.000,-40.250,-1.000"},
      {"with a GPS fix", [](RecordTable& t) { t.setValue(safld::GPSCoord, true); },
       [](LogRig& g) {
         // A live fix is written with four decimals, so 45.123456 becomes 45.1235 and the height
         // 120.2500. The stored height further down is a plain 54.
         g.fix = {true, 45.123456, 9.5, 120.25};
       },
       ",100000000,100001000,-42.12,-41.500,-40.250,-39.000,45.1235,9.5000,120.2500"},
      {"stored position without a fix", [](RecordTable& t) { t.setValue(safld::GPSCoord, true); },
       [](LogRig& g) {
         g.r.s.io().GPS_Latitude_def = 44.5;
         g.r.s.io().GPS_Longitude_def = 11.25;
         g.r.s.io().GPS_AMSL_def = 54;
       },
       ",100000000,100001000,-42.12,-41.500,-40.250,-39.000,44.5000,11.2500,54"},
      {"stored latitude unset: no suffix", [](RecordTable& t) { t.setValue(safld::GPSCoord, true); },
       [](LogRig& g) {
         // The position is written whole or not at all: one unset stored value drops the other two
         // as well.
         g.r.s.io().GPS_Longitude_def = 11.25;
         g.r.s.io().GPS_AMSL_def = 54;
       },
       ",100000000,100001000,-42.12,-41.500,-40.250,-39.000"},
      {"stored height never set: no suffix", [](RecordTable& t) { t.setValue(safld::GPSCoord, true); },
       [](LogRig& g) {
         g.r.s.io().GPS_Latitude_def = 44.5;
         g.r.s.io().GPS_Longitude_def = 11.25;
       },
       ",100000000,100001000,-42.12,-41.500,-40.250,-39.000"},
  };
  mvtest::CommaLocale comma;  // the lines use "." all the same
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig per case starts with an empty folder and the clock at its start, so the whole file
    // can be compared with one line.
    LogRig g;
    if (c.setup) c.setup(g);
    g.addSA(c.row);
    g.logger.logSAMarkerValues();
    EXPECT_EQ(g.saLog(), kStamp + c.line + "\r\n");
  }
}

TEST(MarkerLog, AMarkerIsLoggedWhenDueAndOnlyWithAReading) {
  LogRig g;
  // Four rows, four frequencies: the frequency later identifies the row a line came from.
  g.addSA([](RecordTable& t) { t.setValue(safld::LogFreqSec, 10); });
  g.addSA([](RecordTable& t) {
    t.setValue(safld::ReqFrequency, 200e6);
    t.setValue(safld::LogFreqSec, 0);
  });
  g.addSA([](RecordTable& t) {  // no reading: never logged, lastlogtime kept
    t.setValue(safld::ReqFrequency, 300e6);
    t.setValue(safld::dBm, -1000.0);
  });
  g.addSA([](RecordTable& t) {  // a time marker outside zero span
    t.setValue(safld::ReqFrequency, 400e6);
    t.setValue(safld::markerType, 3);
  });
  // Counts whole fields. The commas on both sides keep a frequency from matching inside a longer
  // number, and the time stamp in front guarantees the leading comma.
  auto count = [&g](const std::string& f) {
    const std::string s = g.saLog();
    size_t n = 0;
    for (size_t p = s.find("," + f + ","); p != std::string::npos; p = s.find("," + f + ",", p + 1)) ++n;
    return n;
  };
  // 21 passes one second apart. The period of 10 s is met at 0, 10 and 20, the period of 0 at each
  // pass.
  for (int second = 0; second <= 20; ++second) {
    g.logger.logSAMarkerValues();
    g.r.clock.advanceMs(1000);
  }
  EXPECT_EQ(count("100000000"), 3u);  // at 0, 10 and 20 s
  EXPECT_EQ(count("200000000"), 21u);
  EXPECT_EQ(count("300000000"), 0u);
  EXPECT_EQ(count("400000000"), 0u);
  // The time of the last line, not of the clock, which already stands at 21 s.
  EXPECT_EQ(g.lastLog(0), 1'700'000'020);
  EXPECT_EQ(g.lastLog(2), 0);

  // A row open in the editor holds the whole pass.
  g.m.tables.markerTableSA->edit();
  // At 21 s the row with period 0 would be due again, so an unchanged count shows that the open
  // edit held the pass.
  g.logger.logSAMarkerValues();
  EXPECT_EQ(count("200000000"), 21u);
  g.m.tables.markerTableSA->cancel();
}

TEST(MarkerLog, AnUnopenableFileIsReportedOnceAndTheLineRetried) {
  LogRig g;
  // The folder does not exist yet, so the file cannot be opened.
  g.r.s.io().PathNameLogSAMarkers = (g.dir / "missing" / "sa.csv").string();
  g.addSA(nullptr);
  g.logger.logSAMarkerValues();
  g.r.clock.advanceMs(1000);
  g.logger.logSAMarkerValues();
  // Two failed passes, one report.
  ASSERT_EQ(g.reports.size(), 1u);
  EXPECT_EQ(g.reports[0], "Unable to write the marker log " + g.r.s.io().PathNameLogSAMarkers);
  EXPECT_EQ(g.lastLog(0), 0);  // still due
  fs::create_directories(g.dir / "missing");
  // The clock still stands at 1 s, as in the failed pass before. The line is written even so,
  // because a failure leaves lastlogtime alone; its stamp is the time of the successful attempt.
  g.logger.logSAMarkerValues();
  EXPECT_EQ(LogRig::read(g.r.s.io().PathNameLogSAMarkers),
            "2023-11-14 22:13:21,100000000,100001000,-42.12,-41.500,-40.250,-39.000\r\n");
  EXPECT_EQ(g.lastLog(0), 1'700'000'001);
}

TEST(MarkerLog, TSAAndGroupLines) {
  LogRig g;
  RecordTable& t = *g.m.tables.markerTableTSA;
  for (double f : {50e6, 60e6}) {
    t.append();
    t.setValue(tsafld::ReqFrequency, f);
    t.setValue(tsafld::Log, true);
    t.setValue(tsafld::dBm, f == 50e6 ? -3.456 : -1000.0);  // the second has no reading
    ASSERT_TRUE(t.post());
  }
  g.logger.logTSAMarkerValues();
  EXPECT_EQ(LogRig::read(g.r.s.io().PathNameLogTSAMarkers), std::string(kStamp) + ",50000000,0,-3.46\r\n");

  avgcalc avg(7, 1), inst(7, 1), peak(7, 1);
  // Mode 4 is added before mode 2, yet the file lists 2 first: lines are ordered by mode, not by
  // insertion. With one value per mode the average is that value, so mode 2 gives 3, 4 and 6.
  for (int mode : {4, 2}) {
    avg.add(mode, mode * 1.5);
    inst.add(mode, mode * 2.0);
    peak.add(mode, mode * 3.0);
  }
  avg.avgcalcCompute();
  inst.avgcalcCompute();
  peak.avgcalcCompute();
  g.logger.logSAMarkersCompGroup();  // averagers not attached: nothing
  g.logger.groups = {&avg, &inst, &peak};
  g.logger.logSAMarkersCompGroup();
  // Comparing the whole file also proves that the call without averagers wrote nothing.
  EXPECT_EQ(LogRig::read(g.r.s.io().PathNameLogSAMarkersCompGroup),
            std::string(kStamp) + ",2,3.000,4.000,6.000\r\n" + kStamp + ",4,6.000,8.000,12.000\r\n");
}

TEST(MarkerLog, ARemoteClientNamesOnlyAPlainFileInTheDataFolder) {
  // Two dots are refused even inside a name, as in "a..csv", and so are a leading dot, separators,
  // blanks and control characters. The length limit is inclusive: 255 characters pass, 256 do not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"markers.csv", true},  {"log_2026-12.txt", true}, {"", false},          {"../x.csv", false},
      {"/etc/passwd", false}, {".hidden", false},        {"a/b.csv", false},   {"a b.csv", false},
      {"c:\\x.csv", false},   {"x\n.csv", false},        {std::string(255, 'a'), true},
      {std::string(256, 'a'), false}, {"a..csv", false},
  };
  for (const auto& [name, ok] : cases) {
    SCOPED_TRACE(name);
    const auto p = MarkerLog::remoteLogPath(name, "/data/mv");
    EXPECT_EQ(p.has_value(), ok);
    if (ok) {
      EXPECT_EQ(*p, "/data/mv/" + name);
    }
  }
}

}  // namespace

// The log follows the marker passes: with SA logging on, the SA lines at
// most once a second and the group lines at their own period; a TSA pass
// within the same second writes nothing (the two share the second).
TEST(MarkerLog, PassesOfTheEvaluationGateTheLines) {
  LogRig g;
  g.logger.follow(g.m.events);
  g.r.s.io().ActiveLogSAMarkers = true;
  // Both switches are on, so a missing TSA line can only come from the shared second.
  g.r.s.io().ActiveLogTSAMarkers = true;
  g.r.s.io().logcomputeGrpupdateSec = 2;
  g.r.s.io().logcomputeGrpupdatems = 0;
  avgcalc avg(7, 1), inst(7, 1), peak(7, 1);
  for (avgcalc* a : {&avg, &inst, &peak}) {
    a->add(2, 1.5);
    a->avgcalcCompute();
  }
  g.logger.groups = {&avg, &inst, &peak};
  // Period 0 keeps the row due at each pass, leaving the once-a-second gate as the only brake.
  g.addSA([](RecordTable& t) { t.setValue(safld::LogFreqSec, 0); });
  RecordTable& t = *g.m.tables.markerTableTSA;
  t.append();
  t.setValue(tsafld::ReqFrequency, 50e6);
  t.setValue(tsafld::Log, true);
  t.setValue(tsafld::dBm, -3.0);
  ASSERT_TRUE(t.post());
  auto lines = [](const std::string& path) {
    const std::string s = LogRig::read(path);
    return std::count(s.begin(), s.end(), '\n');
  };
  auto pass = [&g](MarkerPass p) { g.m.events.evaluated.emit(MarkersEvaluated{p}); };

  pass(MarkerPass::SA);
  pass(MarkerPass::SA);
  pass(MarkerPass::TSA);
  EXPECT_EQ(lines(g.r.s.io().PathNameLogSAMarkers), 1);
  EXPECT_EQ(lines(g.r.s.io().PathNameLogTSAMarkers), 0);
  // The count is kept as a baseline; the later checks ask only whether it grew.
  const auto groups = lines(g.r.s.io().PathNameLogSAMarkersCompGroup);
  EXPECT_GE(groups, 1);
  g.r.clock.advanceMs(1001);
  // The order is reversed here: the TSA pass takes the new second, and the SA pass after it writes
  // nothing.
  pass(MarkerPass::TSA);
  pass(MarkerPass::SA);
  EXPECT_EQ(lines(g.r.s.io().PathNameLogTSAMarkers), 1);
  EXPECT_EQ(lines(g.r.s.io().PathNameLogSAMarkers), 1);
  EXPECT_EQ(lines(g.r.s.io().PathNameLogSAMarkersCompGroup), groups);  // its period is 2 s
  // Now 2002 ms have gone by, so the group period of 2 s is over too.
  g.r.clock.advanceMs(1001);
  pass(MarkerPass::SA);
  EXPECT_EQ(lines(g.r.s.io().PathNameLogSAMarkers), 2);
  EXPECT_GT(lines(g.r.s.io().PathNameLogSAMarkersCompGroup), groups);

  g.r.s.io().ActiveLogSAMarkers = false;  // off: no SA or group line
  // Far beyond both periods, so only the switch can hold the lines back.
  g.r.clock.advanceMs(5000);
  pass(MarkerPass::SA);
  EXPECT_EQ(lines(g.r.s.io().PathNameLogSAMarkers), 2);
}
