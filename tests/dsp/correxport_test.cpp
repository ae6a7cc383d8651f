/*
 * Tests the path from a scan's text to correction points stored in a curve file. The walk reads
 * frequency;level lines, subtracts an offset and thins the levels by a step; its points are then
 * appended to a curvecorr, which saves them to the ini file it was loaded from. loadIni has to
 * come before appendCorrExport, because it gives the curve the path to save to. Validation and the
 * offset preset are checked on their own, with a curve built in memory and with device objects.
 */
#include <gtest/gtest.h>

#include "devices/virtualdevice.h"
#include "dsp/correxport.h"
#include "devices/curvecorr.h"
#include "platform/atomicfile.h"
#include "support/testenv.h"
#include "support/testdevices.h"

namespace fs = std::filesystem;

namespace {

std::vector<double> levels(const CorrExportWalk& w) {
  std::vector<double> out;
  for (const auto& p : w.points) out.push_back(p.cordB);
  return out;
}

// The first line is a heading and yields no point. The levels mix decimal point and comma, and the
// lines end in CRLF, so each test using this scan covers those forms too.
const char* kScan =
    "TSA scan 16/12/2026\r\n"
    "100000000;-3.0\r\n"
    "200000000;-3,2\r\n"
    "300000000;-3.6\r\n"
    "400000000;-3.7\r\n"
    "500000000;-4.3\r\n";

}  // namespace

TEST(CorrExportWalk, KeepsLevelsThatMoveMoreThanTheStep) {
  // Each level is compared with the last one kept, not with the line before. From -3.0, the level
  // -3.2 moves 0.2 and is dropped, -3.6 moves 0.6 and is kept, -3.7 moves 0.1 and is dropped, -4.3
  // moves 0.7 and is kept.
  CorrExportWalk w = walkScanForCorrPoints(kScan, 0.0, 0.5, true, 6000000000LL);
  ASSERT_EQ(w.status, 0);
  // The closing point at the limit is not counted here: three kept lines, but four points.
  EXPECT_EQ(w.keptLines, 3);
  const std::vector<double> expected{-3.0, -3.6, -4.3, -4.3};
  ASSERT_EQ(levels(w).size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(levels(w)[i], expected[i], 1e-9) << i;
  EXPECT_EQ(w.points[1].freq, 300000000);
  EXPECT_EQ(w.points.back().freq, 6000000000LL);
}

TEST(CorrExportWalk, OffsetStepZeroAndClosingPoint) {
  // With offset -10 a level of -7 becomes -7 + 10 = 3, and -7.1 becomes 2.9, too close to be kept.
  // That scan ends exactly at its limit of 2000, so no closing point follows. A scan with only a
  // heading has no last level to carry, so it gets none either.
  struct Case {
    const char* what;
    const char* scan;
    double offset, step;
    bool closing;
    int64_t limit;
    std::vector<double> expected;
  } cases[] = {
      {"single line below the limit: line and closing point", "h\n1000;-7\n", 0, 0.5, true, 5000, {-7, -7}},
      {"offset subtracted", "h\n1000;-7\n2000;-7.1\n", -10, 0.5, true, 2000, {3}},
      {"no closing point for TX type 1", kScan, 0, 0.5, false, 6000000000LL, {-3.0, -3.6, -4.3}},
      {"closing carries the last line, kept or not", "h\n1;-3\n2;-3.1\n", 0, 0.5, true, 9, {-3, -3.1}},
      {"step 0 drops only equal levels", "h\n1;2\n2;2\n3;2.01\n", 0, 0, false, 0, {2, 2.01}},
      {"heading only", "h\n", 0, 0.5, true, 100, {}},
  };
  for (const auto& c : cases) {
    CorrExportWalk w = walkScanForCorrPoints(c.scan, c.offset, c.step, c.closing, c.limit);
    ASSERT_EQ(w.status, 0) << c.what;
    auto got = levels(w);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.what;
  }
}

TEST(CorrExportWalk, MalformedLinesYieldNoPoints) {
  // One bad line discards the whole result, including the good first line. A blank line counts as
  // a wrong number of fields, and numbers out of range are conversion errors: 1e400 does not fit a
  // double, 1e19 does not fit a signed 64-bit frequency.
  struct Case {
    const char* scan;
    int status;
    const char* message;
  } cases[] = {
      {"h\n1;-3\n2;-3;-4\n", kCorrExportFieldCount, "Parsing data error."},
      {"h\n1;-3\n\n", kCorrExportFieldCount, "Parsing data error."},
      {"h\n1;-3\n2;abc\n", kCorrExportConversion, "Parsing/conversion data errors."},
      {"h\n1;-3\nx;-4\n", kCorrExportConversion, "Parsing/conversion data errors."},
      {"h\n1;-3\n2;1e400\n", kCorrExportConversion, "Parsing/conversion data errors."},
      {"h\n1;-3\n1e19;-4\n", kCorrExportConversion, "Parsing/conversion data errors."},
  };
  for (const auto& c : cases) {
    CorrExportWalk w = walkScanForCorrPoints(c.scan, 0, 0.5, true, 100);
    EXPECT_EQ(w.status, c.status) << c.scan;
    EXPECT_TRUE(w.points.empty()) << c.scan;
    EXPECT_EQ(corrExportWalkMessage(w.status), c.message);
  }
}

TEST(CorrExportValidation, MessagesInOrder) {
  curvecorr curve;
  // The stored point covers gains -5 to 5 for type 1, port 1; the cases below are measured against
  // it.
  curve.addPointFull(1, 1, 100, 1, -5, 5);
  // The step is checked first, then the gain range, then the curve: the first case breaks both
  // step and range but reports the step. A stored point blocks the export when its gain range lies
  // within the requested one, so -10 to 10 is refused while -4 to 4 passes. Port 0 matches the
  // point on port 1; port 2 does not.
  struct Case {
    double step, minG, maxG;
    int type, port;
    const char* message;
  } cases[] = {
      {-0.1, 10, 5, 1, 1, "Incorrect Min Step dB value"},
      {10.1, 0, 0, 0, 1, "Incorrect Min Step dB value"},
      {0.5, 10, 5, 0, 1, "Incorrect Min GadB/Max GadB values"},
      {0.5, 5, 5, 0, 1, ""},
      {0.5, -5, 5, 1, 1, "The curve correction table with those parameters is not empty."},
      {0.5, -10, 10, 1, 1, "The curve correction table with those parameters is not empty."},
      {0.5, -10, 10, 1, 0, "The curve correction table with those parameters is not empty."},
      {0.5, -4, 4, 1, 1, ""},
      {0.5, -10, 10, 1, 2, ""},
      {0, -1000, 1000, 0, 1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(validateCorrExport(curve, c.step, c.minG, c.maxG, c.type, c.port), c.message)
        << c.step << " [" << c.minG << "," << c.maxG << "] " << c.type << "/" << c.port;
}

// A curve file that holds several models' curves but does not decode (UTF-16
// with a stray byte) loads as an empty curve; exporting into it must refuse
// the save, say why, and leave every byte of the file as it was.
TEST(CorrExportAppend, AFileThatDidNotLoadIsNeverOverwritten) {
  const fs::path dir = mvtest::freshDir("ceutf16");
  const std::string text = "[curve_1]\r\nfreq=50000000\r\ncordB=-1\r\n[curve_3_1]\r\nfreq=70000000\r\ncordB=-2\r\n";
  // Little-endian byte order mark; each character then gets a zero high byte. The extra "x" added
  // below makes the byte count odd, so the text cannot decode.
  std::string utf16 = "\xFF\xFE";
  for (char ch : text) utf16 += std::string{ch, '\0'};
  const struct {
    const char* form;
    std::string bytes;
    bool special;
  } cases[] = {{"UTF-16 with a stray byte", utf16 + "x", false}, {"a folder", "", true}};
  for (const auto& c : cases) {
    const fs::path p = dir / (std::string(c.form) + ".ini");
    if (c.special)
      fs::create_directory(p);
    else
      mvtest::writeFile(p, c.bytes);
    curvecorr curve;
    EXPECT_EQ(curve.loadIni(p.string(), 0), -2) << c.form;
    CorrExportWalk w = walkScanForCorrPoints(kScan, 0.0, 0.5, true, 6000000000LL);
    EXPECT_EQ(appendCorrExport(curve, w.points, 1, 2, -5, 5), -1) << c.form;
    EXPECT_EQ(curve.count(), 0) << c.form;
    EXPECT_NE(curve.saveError.find(p.string()), std::string::npos) << curve.saveError;
    EXPECT_NE(curve.saveError.find("not overwritten"), std::string::npos) << curve.saveError;
    if (c.special)
      EXPECT_TRUE(fs::is_directory(p));
    else
      EXPECT_EQ(mvtest::readFile(p), c.bytes) << c.form;
  }
}

TEST(CorrExportAppend, AppendsOneRunAndSavesOrLeavesCurveAndFileAsTheyWere) {
  const fs::path p = mvtest::freshDir("ce") / "CurveCorrTX.ini";
  const std::string before = "[curve_1]\nfreq=50000000\ncordB=-1.00\n";
  mvtest::writeFile(p, before);
  curvecorr curve;
  ASSERT_EQ(curve.loadIni(p.string(), 0), 0);
  CorrExportWalk w = walkScanForCorrPoints(kScan, 0.0, 0.5, true, 6000000000LL);

  // Makes the write to this one path fail. The points must then be taken back out of the curve, so
  // that memory and file still agree.
  atomicfile::setFailureInjection([&](const std::string& path) { return path == p.string(); });
  EXPECT_EQ(appendCorrExport(curve, w.points, 1, 2, -5, 5), -1);
  // Cleared before the second append, which has to reach the disk.
  atomicfile::setFailureInjection(nullptr);
  EXPECT_EQ(curve.count(), 1);
  EXPECT_EQ(mvtest::readFile(p), before);

  ASSERT_EQ(appendCorrExport(curve, w.points, 1, 2, -5, 5), 0);
  // A second curve reads the file back, so the checks see what was saved: one old point plus four
  // from the walk, the closing one last.
  curvecorr back;
  ASSERT_EQ(back.loadIni(p.string(), 0), 0);
  ASSERT_EQ(back.count(), 5);
  EXPECT_EQ(back.points[4].freq, 6000000000LL);
  EXPECT_EQ(back.points[4].type, 1);
  EXPECT_EQ(back.points[4].port, 2);
  EXPECT_DOUBLE_EQ(back.points[4].max_GAdB, 5);
  // 400 MHz lies halfway between the kept points at 300 and 500 MHz, so the result is -3.95.
  EXPECT_DOUBLE_EQ(back.getCorrection(1, 2, 400000000, 0), -3.6 + (-4.3 + 3.6) * 0.5);
}

namespace {

// Reports neither RX gain nor TX attenuation, so both of those terms must drop out of the preset.
class PlainDevice : public Virtualdevice {
 public:
  using Virtualdevice::Virtualdevice;
  bool hasRXGain() override { return false; }
  bool hasTXAtt() override { return false; }
};

}  // namespace

TEST(CorrExportOffset, SumsOnlyWhatTheDevicesHave) {
  Virtualdevice full(mvtest::testContext(20));
  PlainDevice plain(mvtest::testContext(20));
  full.TXLevelAt0dB = plain.TXLevelAt0dB = 7.0;
  EXPECT_DOUBLE_EQ(corrExportOffsetPreset(&full, &full, 20, -5, 0.5), 20 - 5 + 7 + 0.5);
  EXPECT_DOUBLE_EQ(corrExportOffsetPreset(&plain, &plain, 20, -5, 0.5), 7 + 0.5);
  // The 20 depends on the first device and the -5 on the second, so with a plain second device
  // only the -5 is lost: 27.5 rather than 22.5.
  EXPECT_DOUBLE_EQ(corrExportOffsetPreset(&full, &plain, 20, -5, 0.5), 20 + 7 + 0.5);
}
