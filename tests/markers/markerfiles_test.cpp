/*
 * Writes, loads, exports, imports and deletes the SA and TSA marker tables and checks both the
 * bytes on disk and the tables left in memory. A test builds a rig with its own temporary folder,
 * posts rows or writes a file by hand, calls the file code and then reads back rows, flags,
 * prompts or log lines. Posting a row arms the save at power-off and marks the table modified, so
 * several tests depend on which rows were posted, and on flags cleared, before the call under
 * test. Refused input must leave rows and flags as they were.
 */
#include "markers/markerfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "markerfixture.h"
#include "platform/prompt.h"
#include "support/commalocale.h"

namespace {

namespace fs = std::filesystem;
using mvtest::MarkerRig;

// The MarkerRig base is built first, so the marker core and the modes exist when the files member
// takes them.
struct FilesRig : MarkerRig {
  FilesRig() {
    // The process id keeps parallel test runs apart and the serial keeps two rigs of one test
    // apart, as when one saves and the other loads.
    dir = fs::temp_directory_path() / ("mv_markerfiles_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    fs::create_directories(dir);
    // Both text parts are joined with nothing between them and the number is dropped, so a test
    // compares one plain string.
    files.log = [this](const std::string& t, const std::string& d, int) { logged.push_back(t + d); };
  }
  ~FilesRig() {
    std::error_code ec;
    // The error_code overload does not throw for a file system error, which would end the program
    // if it left a destructor.
    fs::remove_all(dir, ec);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed out. Binary mode keeps CR, LF and zero bytes exactly as given.
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // A failed ASSERT leaves only this helper, not the calling test. A zero bandwidth or an empty
  // label is not set at all, so the field keeps what append gave it.
  void addSA(double req, const std::string& label, int bw = 0) {
    RecordTable& t = *m.tables.markerTableSA;
    t.append();
    t.setValue(safld::ReqFrequency, req);
    if (bw) t.setValue(safld::BandWidth, bw);
    if (!label.empty()) t.setValue(safld::Label, label);
    ASSERT_TRUE(t.post());
  }
  static inline int serial = 0;
  fs::path dir;
  MarkerFiles files{m, r.modes};
  std::vector<std::string> logged;
};

// The text after the header line.
std::string rowsOf(const std::string& file) { return file.substr(file.find("\r\n") + 2); }

// Formats without touching the disk. The stamp carries its own semicolon and so fills two header
// fields; for SA the row count and the current row, counted from 1, follow, while the TSA header
// ends with the count.
TEST(MarkerFiles, WritesTheStoredExampleRowsOfBothTables) {
  FilesRig f;
  f.addSA(100e6, "Test", 1000);
  const std::string sa = markerfiles::formatSAMarkers(*f.m.tables.markerTableSA, "16/12/2026;10:20:30");
  EXPECT_EQ(sa, "SAMARKERS;16/12/2026;10:20:30;1;1\r\n100000000;1000;0;0;0;0;Test;0;0;0;0;0;0;0;0.000000;0;0\r\n");

  RecordTable& t = *f.m.tables.markerTableTSA;
  t.append();
  t.setValue(tsafld::ReqFrequency, 50e6);
  // Null text fields are written as the word unknown, which the expected row shows in its ninth
  // and eleventh fields.
  t.setValue(tsafld::Unit, FieldValue{});
  t.setValue(tsafld::Trace, FieldValue{});
  ASSERT_TRUE(t.post());
  const std::string tsa = markerfiles::formatTSAMarkers(t, "16/12/2026;10:20:30");
  EXPECT_EQ(tsa, "TSAMARKERS;16/12/2026;10:20:30;1\r\n50000000;0;0;0;;0;1;0;unknown;0;unknown\r\n");
}

TEST(MarkerFiles, ASavedSATableReadsBackWithItsDefinitionsAndCurrentRow) {
  FilesRig a;
  a.addSA(100e6, "one", 1000);
  // Too large for a signed 32-bit integer, and with ten significant digits, so a narrowed or
  // rounded frequency would show after the reload.
  a.addSA(2'400'000'123.0, "two");
  RecordTable& t = *a.m.tables.markerTableSA;
  t.moveTo(1);
  t.edit();
  t.setValue(safld::Span, 2e6);
  t.setValue(safld::CalcMode, 3);
  t.setValue(safld::Channel, 2);
  t.setValue(safld::DTime, 1234.5);
  t.setValue(safld::IF, 70e6);
  t.setValue(safld::Log, true);
  t.setValue(safld::LogFreqSec, 10);
  t.setValue(safld::lastlogtime, 1'700'000'000);
  ASSERT_TRUE(t.post());
  // The header records the current row, so the cursor is put on the second row right before the
  // save: it is stored as 2 and comes back as recNo 1.
  t.moveTo(1);
  std::string err;
  ASSERT_TRUE(a.files.saveSAMarkers(a.path("sa.tbl"), err)) << err;

  FilesRig b;
  ASSERT_TRUE(b.files.loadSAMarkers(a.path("sa.tbl"), err)) << err;
  RecordTable& u = *b.m.tables.markerTableSA;
  ASSERT_EQ(u.recordCount(), 2);
  EXPECT_EQ(u.recNo(), 1);  // the header's current row
  EXPECT_EQ(fieldAsInt64(u.value(safld::ReqFrequency)), 2'400'000'123);
  EXPECT_EQ(fieldAsInt64(u.value(safld::Span)), 2'000'000);
  EXPECT_EQ(fieldAsInt64(u.value(safld::CalcMode)), 3);
  // This text and the trace name below are in no column of the file; the load derives them from
  // CalcMode 3 and Channel 2.
  EXPECT_EQ(fieldAsText(u.value(safld::CalcModeS)), "MWM2");
  EXPECT_EQ(fieldAsText(u.value(safld::Trace)), "MinHold");
  EXPECT_DOUBLE_EQ(*fieldAsDouble(u.value(safld::DTime)), 1234.5);
  EXPECT_EQ(fieldAsInt64(u.value(safld::IF)), 70'000'000);
  EXPECT_EQ(fieldAsInt64(u.value(safld::lastlogtime)), 1'700'000'000);
  EXPECT_EQ(fieldAsBool(u.value(safld::Log)), true);
  EXPECT_TRUE(b.m.tables.hasIrradianceMarkers());
  // The headers differ in their stamp, so only the rows are compared: formatting the loaded table
  // again must give the same bytes.
  EXPECT_EQ(rowsOf(FilesRig::read(a.path("sa.tbl"))),
            rowsOf(markerfiles::formatSAMarkers(u, "x")));
  // The load posted its rows: they go back at power-off; the table is unchanged since the load.
  EXPECT_TRUE(b.m.tables.markersToSaveSA);
  EXPECT_FALSE(b.m.tables.markersModifiedSA);
}

// One SA file per case: its text, whether it loads, the message or the rows.
TEST(MarkerFiles, SAFilesAreAcceptedOrRefusedByTheirHeaderAndFields) {
  // Works for ASCII only: each character is followed by a zero byte, after the little-endian
  // byte-order mark.
  auto utf16le = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += c, out += '\0';
    return out;
  };
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::string error;  // part of the message when refused
    int rows;
    int current;        // recNo after the load
  };
  const std::vector<Case> cases = {
      {"four-field header, no current row", "SAMARKERS;01/01/2026;10:00:00;2\r\n1;0;0;0;0;0;a;0;0\r\n2;0;0;0;0;0;b;0;0\r\n",
       true, "", 2, 1},
      {"header row beyond the table", "SAMARKERS;01/01/2026;10:00:00;1;5\n1;0;0;0;0;0;a;0;0\n", true, "", 1, 0},
      {"lone CR line ends", "SAMARKERS;d;t;1;1\r7;0;0;0;0;0;a;0;0\r", true, "", 1, 0},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBFSAMARKERS;d;t;1;1\r\n7;0;0;0;0;0;a;0;0\r\n", true, "", 1, 0},
      {"UTF-16", utf16le("SAMARKERS;d;t;1;1\r\n7;0;0;0;0;0;a;0;0\r\n"), true, "", 1, 0},
      {"UTF-16 cut in a character", std::string("\xFF\xFES\0A", 5), false, "neither UTF-8 nor UTF-16", 0, 0},
      {"short rows are skipped", "SAMARKERS;d;t;1;1\r\n1;2;3\r\n\r\n5;0;0;0;0;0;ok;0;0\r\n", true, "", 1, 0},
      {"tag with a trailing blank", "SAMARKERS ;d;t;1;1\r\n1;0;0;0;0;0;a;0;0\r\n", false, "not a SA marker file", 0, 0},
      {"a TSA file", "TSAMARKERS;d;t;1\r\n1;0;0;0;;0;1;0;dB;0;S\r\n", false, "not a SA marker file", 0, 0},
      {"header with three fields", "SAMARKERS;d;t\r\n", false, "at least 4 fields", 0, 0},
      {"empty file", "", false, "empty", 0, 0},
      {"frequency not a number", "SAMARKERS;d;t;2;1\r\n1;0;0;0;0;0;a;0;0\r\n1e6x;0;0;0;0;0;b;0;0\r\n", false,
       "line 3: ReqFrequency \"1e6x\" is not a number", 0, 0},
      {"span not a number", "SAMARKERS;d;t;1;1\r\n1;0;0;0;0;0;a;0;0;wide\r\n", false, "line 2: Span", 0, 0},
      {"infinite frequency", "SAMARKERS;d;t;1;1\r\n1e999;0;0;0;0;0;a;0;0\r\n", false, "ReqFrequency", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilesRig f;
    f.addSA(5e6, "kept");
    // Posting the kept row armed the save; clearing the flag lets the check below see only what
    // the load does.
    f.m.tables.markersToSaveSA = false;
    std::string err;
    const bool ok = f.files.loadSAMarkers(f.write("m.tbl", c.text), err);
    EXPECT_EQ(ok, c.ok) << err;
    RecordTable& t = *f.m.tables.markerTableSA;
    if (c.ok) {
      EXPECT_EQ(t.recordCount(), c.rows);
      EXPECT_EQ(t.recNo(), c.current);
    } else {
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      // A refused file changes nothing: the old row stays and nothing is armed for power-off.
      ASSERT_EQ(t.recordCount(), 1);
      EXPECT_EQ(fieldAsText(t.value(safld::Label)), "kept");
      EXPECT_FALSE(f.m.tables.markersToSaveSA);
    }
  }
}

TEST(MarkerFiles, ShortAndOddSARowsTakeTheirDefaults) {
  FilesRig f;
  std::string err;
  const std::string text =
      "SAMARKERS;d;t;4\r\n"
      "1000;0;0;0;0;0;nine;1;1\r\n"                              // exactly 9 fields
      "2000;0;0;0;0;0;calc;0;0;0;x;4;5;2\r\n"                   // CalcMode not a number, Channel 2
      "3000;0;0;0;0;0;minus;0;0;0;-1\r\n"                       // CalcMode -1
      "4000,5;zz;1;1;10;99;comma;3;0;0;0;0;0;0;12,5;7;1e6\r\n"; // decimal commas, a bad integer
  ASSERT_TRUE(f.files.loadSAMarkers(f.write("m.tbl", text), err)) << err;
  RecordTable& t = *f.m.tables.markerTableSAClone;
  // The rows are read through the twin table, which must show the four loaded rows too.
  ASSERT_EQ(t.recordCount(), 4);
  t.moveTo(0);
  EXPECT_EQ(fieldAsInt64(t.value(safld::Span)), 0);
  // With nine fields the rest are absent: CalcMode, NAvg and NPeak become null, while Span,
  // Channel, DTime, NAvgII and IF become 0.
  EXPECT_TRUE(isNull(t.value(safld::CalcMode)));
  EXPECT_TRUE(isNull(t.value(safld::NAvg)));
  EXPECT_TRUE(isNull(t.value(safld::NPeak)));
  EXPECT_EQ(fieldAsInt64(t.value(safld::Channel)), 0);
  EXPECT_EQ(fieldAsText(t.value(safld::Trace)), "Spectrum");
  EXPECT_EQ(fieldAsText(t.value(safld::smarkerType)), "PeakA");
  EXPECT_EQ(fieldAsDouble(t.value(safld::DTime)), 0.0);
  EXPECT_EQ(fieldAsInt64(t.value(safld::NAvgII)), 0);
  EXPECT_EQ(fieldAsInt64(t.value(safld::IF)), 0);
  t.moveTo(1);
  // An unreadable CalcMode costs only that field; the row stays and its later Channel 2 still
  // gives the trace name.
  EXPECT_TRUE(isNull(t.value(safld::CalcMode)));
  EXPECT_EQ(fieldAsText(t.value(safld::Trace)), "MinHold");
  t.moveTo(2);
  EXPECT_TRUE(isNull(t.value(safld::CalcMode)));
  t.moveTo(3);
  EXPECT_DOUBLE_EQ(*fieldAsDouble(t.value(safld::ReqFrequency)), 4000.5);
  // The unreadable bandwidth "zz" turns into 0 and does not refuse the file, unlike a bad
  // frequency or span.
  EXPECT_EQ(fieldAsInt64(t.value(safld::BandWidth)), 0);
  EXPECT_DOUBLE_EQ(*fieldAsDouble(t.value(safld::DTime)), 12.5);
  EXPECT_EQ(fieldAsText(t.value(safld::smarkerType)), "Time");
  // IF is read as a real number, so the exponent form 1e6 is accepted.
  EXPECT_EQ(fieldAsInt64(t.value(safld::IF)), 1'000'000);
}

TEST(MarkerFiles, TSAFilesNeedTheirFourFieldHeaderAndSevenFieldRows) {
  FilesRig f;
  std::string err;
  const std::string good =
      "TSAMARKERS;d;t;3\r\n"
      "50000000;1;5;0;lab;0;9;3;dB;0;S21\r\n"
      "60000000;0;0;0;;0;1;0;deg;1;\r\n"  // ends with ";": Trace unknown
      "1;2;3\r\n"                         // skipped
      "70000000;0;0;0;;2;1\r\n";          // 7 fields
  ASSERT_TRUE(f.files.loadTSAMarkers(f.write("t.tbl", good), err)) << err;
  RecordTable& t = *f.m.tables.markerTableTSAClone;
  ASSERT_EQ(t.recordCount(), 3);
  t.moveTo(0);
  EXPECT_EQ(fieldAsInt64(t.value(tsafld::Channel)), 3);
  EXPECT_EQ(fieldAsText(t.value(tsafld::Trace)), "S21");
  EXPECT_EQ(fieldAsInt64(t.value(tsafld::ID)), 1);  // the stored id is not read back
  t.moveTo(1);
  EXPECT_EQ(fieldAsInt64(t.value(tsafld::DestScope)), 1);
  // The closing semicolon opens no further field, so this row has ten fields and its trace counts
  // as absent.
  EXPECT_EQ(fieldAsText(t.value(tsafld::Trace)), "unknown");
  t.moveTo(2);
  // Seven fields are the least a TSA row may have; this one stops before the unit.
  EXPECT_EQ(fieldAsText(t.value(tsafld::Unit)), "unknown");
  EXPECT_EQ(fieldAsInt64(t.value(tsafld::markerType)), 2);

  // A fifth header field is fine for SA but refused here, as are a three-field header and a
  // frequency that is no number. The three rows loaded above must outlive each refusal.
  for (const std::string bad : {"TSAMARKERS;d;t;1;1\r\n1;0;0;0;;0;1\r\n", "TSAMARKERS;d;1\r\n1;0;0;0;;0;1\r\n",
                                "TSAMARKERS;d;t;1\r\nabc;0;0;0;;0;1\r\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(f.files.loadTSAMarkers(f.write("t.tbl", bad), err));
    EXPECT_EQ(f.m.tables.markerTableTSA->recordCount(), 3);
  }
}

TEST(MarkerFiles, LabelsWithFieldBreaksAreWrittenSafelyAndNumbersWithAPoint) {
  // Declared first so that the formatting below runs under a decimal-comma locale; DTime must
  // still come out as 2.250000.
  mvtest::CommaLocale comma;
  FilesRig f;
  f.addSA(1e6, "a;b");
  RecordTable& t = *f.m.tables.markerTableSA;
  t.edit();
  t.setValue(safld::DTime, 2.25);
  ASSERT_TRUE(t.post());
  const std::string text = markerfiles::formatSAMarkers(t, "d;t");
  // The semicolon in the label is written as a comma, otherwise it would split the label and shift
  // the later columns by one.
  EXPECT_EQ(rowsOf(text), "1000000;0;0;0;0;0;a,b;0;0;0;0;0;0;0;2.250000;0;0\r\n");
  EXPECT_EQ(markerfiles::splitFields("1;2;").size(), 2u);
  EXPECT_EQ(markerfiles::splitFields(";;").size(), 2u);
  // 40 semicolons and a final x would make 41 fields; the split stops at 32. The next check shows
  // a field cut to 255 characters.
  EXPECT_EQ(markerfiles::splitFields(std::string(40, ';') + "x").size(), 32u);
  EXPECT_EQ(markerfiles::splitFields(std::string(300, 'a'))[0].size(), 255u);
}

// The user's default file survives a broken load: the power-off save finds
// nothing armed and leaves it byte for byte.
TEST(MarkerFiles, AFailedLoadKeepsTheUsersFileThroughPowerOff) {
  // The first row of the file is good and the second is not, so a load that kept rows up to the
  // fault would leave one row instead of none.
  FilesRig f;
  const std::string user =
      "SAMARKERS;01/01/2026;10:00:00;2;1\r\n1000;0;0;0;0;0;a;0;0\r\nbroken;0;0;0;0;0;b;0;0\r\n";
  const std::string p = f.write("markerSA.tbl", user);
  f.m.tables.markerFileSAActive = p;
  // The marker core reports through its own log, apart from the one the rig gave to the file code;
  // both end up in the same list.
  f.m.attachLog([&f](const std::string& t, const std::string& d, int) { f.logged.push_back(t + d); });
  f.m.attachReader(&f.files);
  f.m.loadMarkerTables();
  EXPECT_EQ(f.m.tables.markerTableSA->recordCount(), 0);
  ASSERT_FALSE(f.logged.empty());
  EXPECT_EQ(f.logged.back(), "Unable to load " + p);
  f.files.saveOnPowerOff(p, f.path("markerTSA.tbl"));
  EXPECT_EQ(FilesRig::read(p), user);
  EXPECT_FALSE(fs::exists(f.path("markerTSA.tbl")));

  // A row posted after that is saved, through a temporary file and rename.
  f.addSA(2e6, "new");
  // The table holds only the new row, so this save replaces both old lines. The empty second path
  // is for the TSA table, which has nothing to save.
  f.files.saveOnPowerOff(p, "");
  EXPECT_EQ(rowsOf(FilesRig::read(p)), "2000000;0;0;0;0;0;new;0;0;0;0;0;0;0;0.000000;0;0\r\n");
  EXPECT_FALSE(f.m.tables.markersToSaveSA);
  for (const auto& e : fs::directory_iterator(f.dir)) EXPECT_EQ(e.path().filename().string()[0] == '.', false);
}

TEST(MarkerFiles, ExportImportAndDeleteAllAskFirst) {
  FilesRig f;
  f.addSA(1e6, "a");
  const std::string p = f.write("out.tbl", "old");
  {
    // One scripted answer covers two prompts: the question takes it and the cancel notice needs
    // none. The file must keep its old bytes.
    ScriptedPrompt answers({PromptAnswer::No});
    EXPECT_FALSE(f.files.exportMarkersTo(false, p));
    ASSERT_EQ(answers.asked().size(), 2u);
    EXPECT_EQ(answers.asked()[0].text, "File " + p + " already exists. Do you want to overwrite it?");
    EXPECT_EQ(answers.asked()[0].caption, "Save markers to a file");
    EXPECT_EQ(answers.asked()[1].text, "Save markers to a file canceled");
    EXPECT_EQ(FilesRig::read(p), "old");
  }
  {
    ScriptedPrompt answers({PromptAnswer::Yes});
    EXPECT_TRUE(f.files.exportMarkersTo(false, p));
    // An export clears the modified mark but leaves the power-off save armed.
    EXPECT_FALSE(f.m.tables.markersModifiedSA);
    EXPECT_TRUE(f.m.tables.markersToSaveSA);
  }
  // An open edit blocks the export.
  f.m.tables.markerTableSA->edit();
  EXPECT_FALSE(f.files.canExport(false));
  f.m.tables.markerTableSA->cancel();

  f.addSA(2e6, "b");  // modified again
  {
    ScriptedPrompt answers({PromptAnswer::No});
    EXPECT_FALSE(f.files.confirmImport(false));
    EXPECT_EQ(answers.asked().at(0).caption, "Load markers");
  }
  {
    // No answers are scripted, because importing from a given path asks no question here; the
    // single prompt is the error message.
    ScriptedPrompt answers;
    EXPECT_FALSE(f.files.importMarkersFrom(false, f.write("bad.tbl", "nothing")));
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_NE(answers.asked()[0].text.find("not a SA marker file"), std::string::npos);
    EXPECT_EQ(f.m.tables.markerTableSA->recordCount(), 2);
  }
  for (bool tsa : {false, true}) {
    RecordTable& t = tsa ? *f.m.tables.markerTableTSA : *f.m.tables.markerTableSA;
    if (tsa) {
      t.append();
      t.setValue(tsafld::ReqFrequency, 1e6);
      ASSERT_TRUE(t.post());
    }
    // Two calls take the answers in order: the first delete gets No and keeps the rows, the second
    // gets Yes and empties the table.
    ScriptedPrompt answers({PromptAnswer::No, PromptAnswer::Yes});
    tsa ? f.files.deleteAllTSAMarkers() : f.files.deleteAllSAMarkers();
    EXPECT_FALSE(t.isEmpty());
    tsa ? f.files.deleteAllTSAMarkers() : f.files.deleteAllSAMarkers();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(answers.asked().at(0).text, "Are you sure to delete all markers definition?");
    EXPECT_EQ(answers.asked().at(0).caption, "Delete all markers");
    // Loaded or edited rows since power-on: the empty table is still written then.
    EXPECT_TRUE(tsa ? f.m.tables.markersToSaveTSA : f.m.tables.markersToSaveSA);
  }
}

}  // namespace
