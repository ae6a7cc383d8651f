// The export file formats, the separator choice, the disk rule and the
// whole-file write.
#include "display/saexport.h"

#include <gtest/gtest.h>

#include "platform/atomicfile.h"
#include "platform/exportfile.h"
#include "support/testenv.h"

using namespace saexport;
using namespace exportfile;

namespace {

std::vector<ScanPoint> twoPoints() {
  std::vector<ScanPoint> p(2);
  p[0].frequency = 100'000'000;
  p[0].level = -87.25;
  p[0].held = -60.5;
  p[0].maxHold = -50.125;
  p[0].minHold = -99.0;
  p[0].timeNs = 0;
  p[1].frequency = 100'500'000;
  p[1].level = -88;
  p[1].held = -61;
  p[1].maxHold = -51;
  p[1].minHold = -98;
  p[1].timeNs = 1250.5;
  return p;
}

SAExportInput sdrInput(std::span<const ScanPoint> pts) {
  SAExportInput in;
  in.points = pts;
  in.deviceCategory = 0;
  in.fStartSA = 99'000'000;
  in.fStopSA = 101'000'000;
  in.rbwHz = 1953;
  in.bandwidthHz = 200'000;
  in.SampleSA = 2'000'001;
  in.frameTimeSA = 0.0005;
  in.rxGain = 32.5;
  in.dateTime = "16/12/2026;11:48:44";
  return in;
}

}  // namespace

// The file as a spreadsheet receives it: header, CR LF line ends, and the
// user's separator applied to header and points alike.
TEST(SAExport, GoldenDataFileUnderCommaSeparator) {
  const auto pts = twoPoints();
  const std::string text = applyExportDecimalSeparator(saExportText(sdrInput(pts)), 0);
  EXPECT_EQ(text,
            "SADATA;16/12/2026;11:48:44;99000000;101000000;2;1953;32,50\r\n"
            "100000000;-87,2500\r\n"
            "100500000;-88,0000\r\n");
}

// Header and value by category, zero span and kind.
TEST(SAExport, HeadersAndValuesByCase) {
  const auto pts = twoPoints();
  struct Case {
    const char* name;
    int category;
    bool zeroSpan;
    saexport::Kind kind;
    bool hold;
    const char* header;
    const char* firstLine;
  } cases[] = {
      {"sdr data", 0, false, saexport::Kind::Data, false, "SADATA;16/12/2026;11:48:44;99000000;101000000;2;1953;32.50",
       "100000000;-87.2500"},
      {"sdr data held", 0, false, saexport::Kind::Data, true, "SADATA;16/12/2026;11:48:44;99000000;101000000;2;1953;32.50",
       "100000000;-60.5000"},
      {"sdr max", 0, false, saexport::Kind::MaxHold, false, "SAMAXHOLD;16/12/2026;11:48:44;99000000;101000000;2;1953;32.50",
       "100000000;-50.1250"},
      {"sdr min", 0, false, saexport::Kind::MinHold, false, "SAMINHOLD;16/12/2026;11:48:44;99000000;101000000;2;1953;32.50",
       "100000000;-99.0000"},
      // Zero span: the sweep time is frame time x points x 1000 ms.
      {"sdr zero span", 0, true, saexport::Kind::Data, false, "SAZSDATA;16/12/2026;11:48:44;99000000;1.00;2;200000;32.50",
       "0.000000;-87.2500"},
      {"sdr zero span max", 0, true, saexport::Kind::MaxHold, false,
       "SAZSMAXHOLD;16/12/2026;11:48:44;99000000;1.00;2;200000;32.50", "0.000000;-50.1250"},
      // Sweep analysers and spectrometers: half the rate, no gain; never a
      // zero-span header, but zero-span point lines.
      {"sweep SA", 1, false, saexport::Kind::Data, false, "SADATA;16/12/2026;11:48:44;99000000;101000000;2;1000000;0.00",
       "100000000;-87.2500"},
      {"spectrometer zero span", 4, true, saexport::Kind::MinHold, false,
       "SAMINHOLD;16/12/2026;11:48:44;99000000;101000000;2;1000000;0.00", "0.000000;-99.0000"},
      {"log detector", 2, false, saexport::Kind::Data, false, "", "100000000;-87.2500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SAExportInput in = sdrInput(pts);
    in.deviceCategory = c.category;
    in.zeroSpan = c.zeroSpan;
    in.kind = c.kind;
    in.holdDown = c.hold;
    EXPECT_EQ(saExportHeader(in), c.header);
    const std::string text = saExportText(in);
    const std::string first = std::string(c.header).empty() ? "" : std::string(c.header) + "\r\n";
    EXPECT_EQ(text.substr(0, first.size()), first);
    EXPECT_EQ(text.substr(first.size(), text.find("\r\n", first.size()) - first.size()), c.firstLine);
  }
}

TEST(SAExport, ZeroSpanTimesHaveSixDecimals) {
  const auto pts = twoPoints();
  SAExportInput in = sdrInput(pts);
  in.zeroSpan = true;
  const std::string text = saExportText(in);
  EXPECT_NE(text.find("\r\n0.000000;-87.2500\r\n1250.500000;-88.0000\r\n"), std::string::npos);
}

TEST(SAExport, DecimalSeparatorChoice) {
  struct {
    int setting;
    char locale;
    const char* expect;
  } cases[] = {
      {0, '.', "1,5;-2,25"}, {1, ',', "1.5;-2.25"}, {2, ',', "1,5;-2,25"}, {2, '.', "1.5;-2.25"}, {7, ',', "1,5;-2,25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(applyExportDecimalSeparator("1.5;-2.25", c.setting, c.locale), c.expect);
  }
}

// 9 % free on a disk that must keep 10 % refuses the export with code 2;
// a query that fails refuses too.
TEST(SAExport, FreeDiskRule) {
  const auto dir = mvtest::freshDir("disk");
  const std::string path = (dir / "a.txt").string();
  auto disk = [](uint64_t freeBytes, bool ok) {
    return [=](const std::string&, uint64_t& f, uint64_t& t) {
      f = freeBytes;
      t = 1000;
      return ok;
    };
  };
  EXPECT_EQ(writeExportFile(path, "x", 10, disk(90, true)), kNoDiskSpace);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(writeExportFile(path, "x", 10, disk(1000, false)), kNoDiskSpace);
  EXPECT_EQ(writeExportFile(path, "x", 10, disk(100, true)), kWritten);
  EXPECT_EQ(mvtest::readFile(path), "x");
  EXPECT_EQ(writeExportFile(path, "y", 0, disk(0, true)), kWritten);
  // The real query answers for a folder that does not exist yet.
  uint64_t f = 0, t = 0;
  EXPECT_TRUE(statFreeSpace((dir / "not" / "yet").string(), f, t));
  EXPECT_GT(t, 0u);
}

// A write that fails half-way reports code 3 and leaves the old file whole.
TEST(SAExport, FailedWriteKeepsThePreviousFile) {
  const auto dir = mvtest::freshDir("fail");
  const std::string path = (dir / "a.txt").string();
  ASSERT_EQ(writeExportFile(path, "old contents", 0), kWritten);
  atomicfile::setFailureInjection([](const std::string&) { return true; });
  const int r = writeExportFile(path, "new contents that never land", 0);
  atomicfile::setFailureInjection(nullptr);
  EXPECT_EQ(r, kNotCreated);
  EXPECT_EQ(mvtest::readFile(path), "old contents");
}

TEST(SAExport, FileNameParts) {
  EXPECT_EQ(partialName("/d/x/trace.txt"), "/d/x/trace.txt_partial.txt");
  EXPECT_EQ(partialName("/d/x/trace"), "/d/x/trace_partial");
  EXPECT_EQ(plainNamePart(std::string("a/b\0c", 5)), "abc");
}

// ---------------------------------------------------------------- scan text

TEST(ScanText, HeadersBySubModeAndMethod) {
  ScanTextHeaderInput in;
  in.dateTime = "01/02/2026;03:04:05";
  in.calibState = 2;
  in.startFreqTSA = 100'500'000;
  in.stopFreqTSA = 200'700'000;
  in.TSAfFact = 1'000'000;
  in.hFactor = 3;
  in.rxHasGain = true;
  in.rxGain = 20;
  in.txHasAttenuator = true;
  in.txAtt = -10;
  in.txLevelOffset = 5;
  in.TXLevOffset = -1.5;
  in.fNStep = 401;
  in.traceTitles = "CH1 Logmag;CH2 Logmag";
  in.unitTexts = {"dB", "deg", "ohm"};
  in.fTXOffset = 0;
  in.fRXOffset = 1000;
  in.fOffset = 7000;
  in.freqUnit = "MHz";
  struct {
    int sub, method;
    const char* expect;
  } cases[] = {
      {0, 0, "TSASCAN;01/02/2026;03:04:05;2;100;200;20.00;-6.50;401;CH1 Logmag;CH2 Logmag;dB;0;1000;MHz"},
      {1, 1, "TSASCAN_2CH;01/02/2026;03:04:05;2;100;200;20.00;-6.50;401;CH1 Logmag;CH2 Logmag;dB;deg;0;1000;MHz"},
      {2, 2, "VNASCAN;01/02/2026;03:04:05;2;100;200;20.00;-6.50;401;CH1 Logmag;CH2 Logmag;dB;deg;ohm;0;1000;MHz"},
      // Harmonic methods: start and stop times the factor, rounded up; the
      // offset stands in the RX position because only the RX offset is set.
      {0, 3, "TSASCAN;01/02/2026;03:04:05;2;302;603;20.00;-6.50;401;CH1 Logmag;CH2 Logmag;dB;0;7000;MHz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    in.subMode = c.sub;
    in.offsetMode = c.method;
    EXPECT_EQ(scanTextHeader(in), c.expect);
  }
  in.rxHasGain = false;
  in.txHasAttenuator = false;
  in.subMode = 0;
  in.offsetMode = 4;
  in.fTXOffset = 5;
  EXPECT_EQ(scanTextHeader(in), "TSASCAN;01/02/2026;03:04:05;2;302;603;0.00;3.50;401;CH1 Logmag;CH2 Logmag;dB;7000;0;MHz");
}

TEST(ScanText, HeaderGoesToTheListInUse) {
  ScanTextLists l;
  l.tsaScanLines = {"old", "lines"};
  buildScanTextHeader(l, false, "H1");
  EXPECT_EQ(l.tsaScanLines, std::vector<std::string>{"H1"});
  l.tsaScanLinesLive = {"x"};
  buildScanTextHeader(l, true, "H2");
  EXPECT_EQ(l.tsaScanLinesLive, std::vector<std::string>{"H2"});
  EXPECT_EQ(l.tsaScanLines, std::vector<std::string>{"H1"});
}

// Repeated exports give the same file (the list is never converted in
// place); no scan and a failed write are told apart from success.
TEST(ScanText, ExportConvertsACopyAndReportsFailures) {
  const auto dir = mvtest::freshDir("scan");
  const std::string path = (dir / "scan.txt").string();
  ScanTextLists l;
  l.tsaScanLines = {"TSASCAN;1.5", "100;-3.25"};
  EXPECT_EQ(exportTSAScanText(l, false, path, 0), 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(exportTSAScanText(l, true, path, 0), 0);
  EXPECT_EQ(mvtest::readFile(path), "TSASCAN;1,5\r\n100;-3,25\r\n");
  EXPECT_EQ(l.tsaScanLines[1], "100;-3.25");
  ASSERT_EQ(exportTSAScanText(l, true, path, 1), 0);
  EXPECT_EQ(mvtest::readFile(path), "TSASCAN;1.5\r\n100;-3.25\r\n");
  atomicfile::setFailureInjection([](const std::string&) { return true; });
  EXPECT_EQ(exportTSAScanText(l, true, path, 0), -1);
  atomicfile::setFailureInjection(nullptr);
  EXPECT_EQ(mvtest::readFile(path), "TSASCAN;1.5\r\n100;-3.25\r\n");
}
