/*
 * Checks how gain tables are read from XML, searched by gain and frequency, and located on disk.
 * Most tests write a small document, load it into a list and query that list with the free
 * functions; the list, table and row objects are views whose attributes are converted when they
 * are asked for. A bad number therefore surfaces at the accessor, as an exception, or in a search,
 * as a plain failure. The driver step and the path lookup are tested on top of this.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "devices/gaintable.h"
#include "devices/logcapture.h"
#include "devices/virtualdevice.h"
#include "support/testenv.h"
#include "support/testdevices.h"

namespace {

// A: 1-100 MHz; B overlaps A; C has start above end; D is adjacent to B.
const char* kTables = R"(<?xml version="1.0"?>
<gaintablelist device="test">
  <gaintable start="1000000" end="100000000">
    <GT dB="0" AMP="0" LNA="0" VGA="0" Mixer="0" LNAState="9" gRdB="59"/>
    <GT dB="10" AMP="0" LNA="8" VGA="10" Mixer="1" LNAState="5" gRdB="40"/>
    <GT dB="20" AMP="1" LNA="8" VGA="12" Mixer="2" LNAState="2" gRdB="30"/>
  </gaintable>
  <gaintable start="50000000" end="200000000">
    <GT dB="10" AMP="0" LNA="0" VGA="99"/>
    <GT dB="30" AMP="1" LNA="16" VGA="30"/>
  </gaintable>
  <gaintable start="500000000" end="400000000">
    <GT dB="40" VGA="40"/>
  </gaintable>
  <gaintable start="200000001" end="300000000">
    <GT dB="0" VGA="1"/>
    <GT dB="5" VGA="2"/>
  </gaintable>
</gaintablelist>
)";

// The returned path has to stay readable after later calls: DriverLoadStep writes two more files
// before it loads its first one.
std::string writeTable(const std::string& name, const std::string& text) {
  const auto p = mvtest::freshDir("gain") / name;
  mvtest::writeFile(p, text);
  return p.string();
}

}  // namespace

// Tables are tried in document order, and the first one that both covers the frequency and has a
// row for the gain wins. At 60 MHz A and B both cover it: 10 dB stops at A with VGA 10, while 30
// dB is not in A and is found in B.
TEST(GainTable, GainSearchFollowsDocumentOrderAndRanges) {
  const IXMLgaintablelistType list = loadGainTableList(writeTable("t.xml", kTables));
  EXPECT_EQ(list.device(), "test");
  ASSERT_EQ(list.Count(), 4);

  using S = GainTableScope;
  struct Case {
    const char* name;
    // The gain is cut toward zero before it is compared with the whole dB values of the rows,
    // which is why both 10.7 and −0.5 find a row.
    double gain;
    int64_t f;
    // The scope decides whether f matters. With FirstTable, 20 dB is found at 150 MHz although A
    // ends at 100 MHz, and 30 dB is not found although B covers that frequency.
    S scope;
    bool found;
    int32_t vga;
  };
  const Case cases[] = {
      {"10.7 dB takes the 10 dB row", 10.7, 10'000'000, S::ByFrequency, true, 10},
      {"-0.5 dB takes the 0 dB row", -0.5, 10'000'000, S::ByFrequency, true, 0},
      {"overlap: the earlier table wins", 10, 60'000'000, S::ByFrequency, true, 10},
      {"overlap: a table without the gain passes on", 30, 60'000'000, S::ByFrequency, true, 30},
      {"only the later table covers f", 10, 150'000'000, S::ByFrequency, true, 99},
      {"start above end never matches", 40, 450'000'000, S::ByFrequency, false, 0},
      {"no frequency yet: any table", 40, -1, S::ByFrequency, true, 40},
      {"no row with the gain", 55, 10'000'000, S::ByFrequency, false, 0},
      {"frequency outside every table", 10, 999'000'000, S::ByFrequency, false, 0},
      {"all tables, frequency ignored", 30, 10'000'000, S::AllTables, true, 30},
      {"first table only", 30, 150'000'000, S::FirstTable, false, 0},
      {"first table only, present", 20, 150'000'000, S::FirstTable, true, 12},
  };
  for (const Case& c : cases) {
    IXMLGTType row;
    // Stops at the first mismatch, since a row that was not found must not be read below.
    ASSERT_EQ(findGainRow(list, c.gain, c.f, c.scope, row), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(row.VGA(), c.vga) << c.name;
    }
  }

  IXMLGTType row;
  // Checks the columns that the VGA comparison above leaves out, on the 20 dB row of A.
  ASSERT_TRUE(findGainRow(list, 20, 5'000'000, S::ByFrequency, row));
  EXPECT_EQ(row.AMP(), 1);
  EXPECT_EQ(row.LNA(), 8);
  EXPECT_EQ(row.Mixer(), 2);
  EXPECT_EQ(row.LNAState(), 2);
  EXPECT_EQ(row.gRdB(), 30);
}

// The limits come from one single table that covers both ends of the range. For 60 to 150 MHz A is
// passed over and B gives 10 to 30 dB; for 150 to 250 MHz B and D would cover the range together,
// but they are not joined.
TEST(GainTable, GainRangeNeedsOneTableCoveringTheWholeRange) {
  const IXMLgaintablelistType list = loadGainTableList(writeTable("t.xml", kTables));
  struct Case {
    int64_t fStart, fStop;
    bool found;
    double min, max;
  };
  const Case cases[] = {
      {10'000'000, 90'000'000, true, 0, 20},
      {60'000'000, 150'000'000, true, 10, 30},    // A does not reach 150 MHz
      {150'000'000, 250'000'000, false, -7, -7},  // spans two adjacent tables
      {450'000'000, 450'000'000, false, -7, -7},  // start above end
  };
  for (const Case& c : cases) {
    // −7 is no gain of any table, so finding it unchanged proves that a failed search leaves the
    // outputs alone.
    double mn = -7, mx = -7;
    EXPECT_EQ(gainRangeForFrequencies(list, c.fStart, c.fStop, mn, mx), c.found) << c.fStart;
    EXPECT_EQ(mn, c.min) << c.fStart;
    EXPECT_EQ(mx, c.max) << c.fStart;
  }
}

// Loading accepts the document although some of its attributes are unusable. The searches turn the
// conversion error into false, whereas a direct accessor throws GainTableError, also for an
// attribute that is missing, such as the end of the second table.
TEST(GainTable, BadAttributeFailsTheSearchNotTheProgram) {
  const auto list = loadGainTableList(writeTable("bad.xml", R"(<gaintablelist>
    <gaintable start="1,0e6" end="2e6"><GT dB="x"/></gaintable>
    <gaintable start="1000000"><GT dB="3"/></gaintable>
  </gaintablelist>)"));
  IXMLGTType row;
  EXPECT_FALSE(findGainRow(list, 3, 1'500'000, GainTableScope::ByFrequency, row));  // "x" in the first table
  double mn = 0, mx = 0;
  EXPECT_FALSE(gainRangeForFrequencies(list, 1'500'000, 1'500'000, mn, mx));
  EXPECT_EQ(list.Item(0).start(), 1'000'000);  // numbers read with either separator
  EXPECT_THROW(list.Item(1).end(), GainTableError);
}

// Both widths are tried at their exact limits, in plain and in exponent notation. INT64_MAX has no
// exact double: it rounds to 2^63, so accepting it while refusing 9223372036854775808 needs more
// than a range check on a double.
TEST(GainTable, IntegerAttributesAtTheEdgesOfTheirRange) {
  struct Case {
    const char* start;  // 64-bit
    const char* dB;     // 32-bit
    bool ok;
    // The two expected values are compared in the rows marked ok; the others expect an exception.
    int64_t startValue;
    int32_t dBValue;
  } cases[] = {
      {"9223372036854775807", "2147483647", true, INT64_MAX, INT32_MAX},
      {"-9223372036854775808", "-2147483648", true, INT64_MIN, INT32_MIN},
      {"-9.223372036854775808e18", "-2.147483648e9", true, INT64_MIN, INT32_MIN},
      // 2^63 and 2^31: a bound written as double(max) rounds up to them.
      {"9223372036854775808", "2147483648", false, 0, 0},
      {"9.223372036854775808e18", "2.147483648e9", false, 0, 0},
      {"1e19", "1e10", false, 0, 0},
      {"1e400", "-1e400", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Loading succeeds in the failing rows too, because the range is checked when start() or dB()
    // is called.
    const auto list = loadGainTableList(writeTable(
        "edge.xml", std::string("<gaintablelist><gaintable start=\"") + c.start + "\"><GT dB=\"" + c.dB +
                        "\"/></gaintable></gaintablelist>"));
    if (c.ok) {
      EXPECT_EQ(list.Item(0).start(), c.startValue) << c.start;
      EXPECT_EQ(list.Item(0).Item(0).dB(), c.dBValue) << c.dB;
    } else {
      EXPECT_THROW(list.Item(0).start(), GainTableError) << c.start;
      EXPECT_THROW(list.Item(0).Item(0).dB(), GainTableError) << c.dB;
    }
  }
}

// The log line announces the attempt, not its success: an existing file that is ill-formed or has
// the wrong root is announced as well, while an empty path or a missing file returns −1 silently.
TEST(GainTable, DriverLoadStep) {
  mvtest::DeviceLogCapture cap;
  Virtualdevice dev(mvtest::testContext(20, 0, cap.sink()));
  const std::string good = writeTable("good.xml", kTables);
  struct Case {
    const char* name;
    std::string path;
    int rc;
    bool logged;
  };
  const Case cases[] = {
      {"good file", good, 0, true},
      {"empty path", "", -1, false},
      {"missing file", good + ".missing", -1, false},
      {"ill-formed", writeTable("broken.xml", "<gaintablelist><gaintable>"), -1, true},
      {"wrong root element", writeTable("root.xml", "<gaintables/>"), -1, true},
  };
  for (const Case& c : cases) {
    cap.clear();
    // Handing in a list that already holds tables makes the check below meaningful: after a failed
    // load the old content must be gone too.
    IXMLgaintablelistType table = loadGainTableList(good);  // whatever was held before is released
    EXPECT_EQ(loadGainTable(dev, GainTableKind::CustomRX, c.path, table), c.rc) << c.name;
    EXPECT_EQ(bool(table), c.rc == 0) << c.name;
    const std::vector<mvtest::LoggedLine> loadingLine = {{"Loading custom RX gain table ", c.path, 1}};
    EXPECT_EQ(cap.lines(), c.logged ? loadingLine : std::vector<mvtest::LoggedLine>{}) << c.name;
  }

  // An empty list loads and answers every search with a failure.
  IXMLgaintablelistType empty;
  // An empty list counts as a valid table file, so the result is 0 and it is left to the searches
  // to find nothing.
  ASSERT_EQ(loadGainTable(dev, GainTableKind::StandardTX, writeTable("e.xml", "<gaintablelist/>"), empty), 0);
  IXMLGTType row;
  double mn = 0, mx = 0;
  EXPECT_FALSE(findGainRow(empty, 0, -1, GainTableScope::AllTables, row));
  EXPECT_FALSE(gainRangeForFrequencies(empty, 0, 1, mn, mx));
}

TEST(GainTable, TableKeepsItsDocumentAlive) {
  IXMLgaintableType table;
  {
    const auto list = loadGainTableList(writeTable("t.xml", kTables));
    // The list that loaded the document goes out of scope after this, so the table taken from it
    // has to share ownership of the parsed document.
    table = list.Item(1);
  }
  EXPECT_EQ(table.start(), 50'000'000);
  EXPECT_EQ(table.Item(1).VGA(), 30);
  // B has two rows. An index past the end gives an empty object that tests false, not an
  // exception.
  EXPECT_FALSE(table.Item(2));
}

// A relative name is appended to the settings folder, an absolute path is kept as it is, and an
// empty value stays empty so that it does not turn into the folder itself.
TEST(GainTable, FilePathFromSetting) {
  struct Case {
    const char* value;
    bool custom;
    const char* want;
  };
  const Case cases[] = {
      {"hackrf_RX_SGT.xml", false, "/cfg/hackrf_RX_SGT.xml"},
      {"mine.xml", true, "/cfg/mine.xml"},
      {"/opt/tables/mine.xml", true, "/opt/tables/mine.xml"},
      {"", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(gainTablePath("/cfg/", c.value, c.custom), c.want) << c.value;
}

// A settings folder of the user's own that lacks a standard table leaves the
// radio with the installation's; one it holds itself comes first, and a
// custom table is never looked for elsewhere.
TEST(GainTable, StandardTableFallsBackToTheInstallation) {
  const std::filesystem::path own = mvtest::freshDir("own"), inst = mvtest::freshDir("installed");
  mvtest::writeFile(inst / "hackrf_RX_SGT.xml", "<gaintablelist/>");
  mvtest::writeFile(inst / "hackrf_TX_SGT.xml", "<gaintablelist/>");
  mvtest::writeFile(own / "hackrf_TX_SGT.xml", "<gaintablelist/>");
  mvtest::writeFile(inst / "mine.xml", "<gaintablelist/>");
  // Both folders are passed with their trailing slash, as the expected paths are the folder text
  // followed directly by the name.
  const std::string o = own.string() + "/", i = inst.string() + "/";
  struct Case {
    const char* value;
    bool custom;
    std::string want;
  } cases[] = {
      {"hackrf_RX_SGT.xml", false, i + "hackrf_RX_SGT.xml"},
      {"hackrf_TX_SGT.xml", false, o + "hackrf_TX_SGT.xml"},
      {"missing.xml", false, o + "missing.xml"},
      {"mine.xml", true, o + "mine.xml"},
  };
  // The custom mine.xml exists in the installation folder only, and still the path in the user's
  // own folder is expected.
  for (const Case& c : cases) EXPECT_EQ(gainTablePath(o, c.value, c.custom, i), c.want) << c.value;
}
