/*
 * Writes small INI files, loads them with curvecorr::loadIni, saves them again and checks return
 * codes, points, the refused list and the text on disk. Set 0 lives in sections curve_1, curve_2
 * and so on, another set such as 7 in curve_7_1, curve_7_2; numbering starts at 1 and the first
 * missing section ends the curve. loadIni returns 0 on success, -1 for a missing file and -2 when
 * the file holds no point of the wanted set. It also stores the path in fileName, which save()
 * writes to, so a load or an assignment has to come before save(), while saveIni takes its own
 * path.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "devices/curvecorr.h"
#include "platform/atomicfile.h"
#include "platform/inifile.h"
#include "support/commalocale.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace {

fs::path writeIni(const std::string& text) {
  fs::path p = mvtest::freshDir("cc") / "CurveCorrRX.ini";
  mvtest::writeFile(p, text);
  return p;
}

}  // namespace

// Both decimal signs are accepted: "-1,5" reads as -1.5 and "2,5e6" as 2500000 Hz. A section with
// an unreadable freq is passed over and reading goes on, but the absent curve_5 ends the curve.
TEST(CurveCorrLoad, ReadsContiguousSectionsWithDefaults) {
  const fs::path p = writeIni(
      "[curve_1]\nfreq=1000000\ncordB=-1,5\nmin_GAdB=-10\nmax_GAdB=20.5\ntype=1\nport=2\n"
      "[curve_2]\nfreq=abc\ncordB=9\n"
      "[curve_3]\nfreq=2,5e6\ncordB=-1.5\n"
      "[curve_4]\nfreq=3000000.9\ncordB=0\ntype=1.5\nport=z\n"
      "[curve_6]\nfreq=9000000\n");
  curvecorr c;
  ASSERT_EQ(c.loadIni(p.string(), 0), 0);
  EXPECT_EQ(c.fileName, p.string());
  ASSERT_EQ(c.count(), 3);  // curve_2 skipped, curve_6 never reached
  const CorrPoint& a = c.points[0];
  EXPECT_EQ(a.freq, 1000000);
  EXPECT_DOUBLE_EQ(a.cordB, -1.5);
  EXPECT_DOUBLE_EQ(a.min_GAdB, -10);
  EXPECT_DOUBLE_EQ(a.max_GAdB, 20.5);
  EXPECT_EQ(a.type, 1);
  EXPECT_EQ(a.port, 2);
  const CorrPoint& b = c.points[1];
  EXPECT_EQ(b.freq, 2500000);
  EXPECT_DOUBLE_EQ(b.cordB, -1.5);
  EXPECT_DOUBLE_EQ(b.max_GAdB, 1000);  // missing key
  const CorrPoint& d = c.points[2];
  EXPECT_EQ(d.freq, 3000000);  // cut toward zero
  EXPECT_DOUBLE_EQ(d.cordB, 0);
  EXPECT_DOUBLE_EQ(d.min_GAdB, -1000);
  // "1.5" and "z" are not whole numbers, so type and port fall back to 0 and the point is kept,
  // unlike a bad cordB, which costs the whole point.
  EXPECT_EQ(d.type, 0);
  EXPECT_EQ(d.port, 0);
  // The type-1 point at 1 MHz does not count here; the minimum comes from the 2.5 MHz point and
  // the maximum from the one at 3 MHz.
  EXPECT_DOUBLE_EQ(c.minCordB, -1.5);  // type-0 statistics only
  EXPECT_DOUBLE_EQ(c.maxCordB, 0);
}

// A value given but not a finite number refuses its point by name: a
// correction of 0 dB in its place would be a plainly wrong reading.
TEST(CurveCorrLoad, ValuesThatDoNotReadRefuseTheirPoint) {
  const struct {
    const char* line;
    const char* refusal;
  } cases[] = {
      {"cordB=1e400", "curve_2: cordB \"1e400\" refused"},    {"cordB=nan", "curve_2: cordB \"nan\" refused"},
      {"cordB=15.5dB", "curve_2: cordB \"15.5dB\" refused"},  {"cordB=", "curve_2: cordB \"\" refused"},
      {"min_GAdB=-inf", "curve_2: min_GAdB \"-inf\" refused"}, {"max_GAdB=x", "curve_2: max_GAdB \"x\" refused"},
  };
  for (const auto& c : cases) {
    // The bad line sits in the middle section, so the 3000 Hz point in second place shows that a
    // refused point does not end the curve.
    const fs::path p = writeIni(std::string("[curve_1]\nfreq=1000\ncordB=2\n[curve_2]\nfreq=2000\n") + c.line +
                                "\n[curve_3]\nfreq=3000\ncordB=4\n");
    curvecorr k;
    // Refused points leave the return code at 0; a caller learns of them only from the refused
    // list.
    EXPECT_EQ(k.loadIni(p.string(), 0), 0) << c.line;
    ASSERT_EQ(k.count(), 2) << c.line;
    EXPECT_EQ(k.points[1].freq, 3000);
    EXPECT_EQ(k.refused, std::vector<std::string>{c.refusal});
  }
}

// In the first case curve_4 is missing, so curve_5 is not read. An empty freq ends the curve just
// as a missing section does, which differs from an unreadable one. Section and key names match in
// either letter case.
TEST(CurveCorrLoad, GapOrEmptyFreqEndsTheCurve) {
  struct Case {
    const char* text;
    int points;
  } cases[] = {
      {"[curve_1]\nfreq=1\n[curve_2]\nfreq=2\n[curve_3]\nfreq=3\n[curve_5]\nfreq=5\n", 3},
      {"[curve_1]\nfreq=1\n[curve_2]\nfreq=\n[curve_3]\nfreq=3\n", 1},
      {"[CURVE_1]\nFREQ=1\n", 1},
  };
  for (const auto& k : cases) {
    curvecorr c;
    EXPECT_EQ(c.loadIni(writeIni(k.text).string(), 0), 0) << k.text;
    EXPECT_EQ(c.count(), k.points) << k.text;
  }
}

// A missing file (-1) changes nothing, so the curve in use goes on working. A file that can be
// read but lacks the set (-2) has already replaced the state: the points are gone, and fileName
// and setIndex are the new ones.
TEST(CurveCorrLoad, MissingFileKeepsTheOldCurveEmptyFileClearsIt) {
  curvecorr c;
  c.addPoint(100, 1);
  c.addPoint(200, 3);
  c.fileName = "before.ini";
  c.setIndex = 3;
  EXPECT_EQ(c.loadIni((mvtest::freshDir("cc") / "none.ini").string(), 0), -1);
  EXPECT_EQ(c.count(), 2);
  EXPECT_EQ(c.fileName, "before.ini");
  EXPECT_EQ(c.setIndex, 3);
  // 150 Hz lies midway between 1 dB at 100 Hz and 3 dB at 200 Hz, hence 2.0.
  EXPECT_DOUBLE_EQ(c.getCorrection(0, 1, 150, 0), 2.0);

  const fs::path p = writeIni("[curve_1]\nfreq=5\n");  // only set 0 in the file
  EXPECT_EQ(c.loadIni(p.string(), 4), -2);
  EXPECT_EQ(c.count(), 0);
  EXPECT_EQ(c.fileName, p.string());
  EXPECT_EQ(c.setIndex, 4);
}

// Loading set 7 stops after curve_7_2 because curve_7_3 is missing. The added point becomes
// curve_7_3 and closes that gap, so save has to delete the old curve_7_4, or the next load would
// take it as a fourth point. Sections of other sets and unknown keys such as note stay.
TEST(CurveCorrSave, WritesItsSetDeletesTheNextSectionKeepsTheRest) {
  const fs::path p = writeIni(
      "[curve_1]\nfreq=50\ncordB=1\n"
      "[curve_7_1]\nfreq=100\ncordB=1.004\nnote=kept\n"
      "[curve_7_2]\nfreq=200\ncordB=2\n"
      "[curve_7_4]\nfreq=400\n");
  curvecorr c;
  ASSERT_EQ(c.loadIni(p.string(), 7), 0);
  c.addPointFull(1, 2, 300, -1.005, -10, 10.126);
  ASSERT_EQ(c.save(), 0);

  IniFile ini(p.string());
  EXPECT_EQ(ini.readString("curve_1", "freq", ""), "50");
  EXPECT_EQ(ini.readString("curve_1", "cordB", ""), "1");
  // Levels are written with two decimals, so 1.004 comes back as 1.00 after a save and reload.
  EXPECT_EQ(ini.readString("curve_7_1", "cordB", ""), "1.00");
  // The file gave no gain limits; save writes the default the point got on loading.
  EXPECT_EQ(ini.readString("curve_7_1", "min_GAdB", ""), "-1000.00");
  EXPECT_EQ(ini.readString("curve_7_1", "note", ""), "kept");
  EXPECT_EQ(ini.readString("curve_7_3", "freq", ""), "300");
  EXPECT_EQ(ini.readString("curve_7_3", "max_GAdB", ""), "10.13");
  EXPECT_EQ(ini.readString("curve_7_3", "type", ""), "1");
  EXPECT_EQ(ini.readString("curve_7_3", "port", ""), "2");
  EXPECT_FALSE(ini.sectionExists("curve_7_4"));

  curvecorr back;
  ASSERT_EQ(back.loadIni(p.string(), 7), 0);
  EXPECT_EQ(back.count(), 3);
}

// Under such a locale the C number functions use a comma, which would put "-1,25" into the file.
// Saving and loading both run while the locale is active, and the text must still hold a point.
TEST(CurveCorrSave, WritesAPointUnderACommaLocale) {
  const fs::path p = writeIni("");
  std::string text;
  {
    mvtest::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
    curvecorr c;
    c.addPoint(1, -1.25);
    ASSERT_EQ(c.saveIni(p.string()), 0);
    curvecorr back;
    ASSERT_EQ(back.loadIni(p.string(), 0), 0);
    EXPECT_DOUBLE_EQ(back.points[0].cordB, -1.25);
  }
  EXPECT_EQ(IniFile(p.string()).readString("curve_1", "cordB", ""), "-1.25");
}

TEST(CurveCorrSave, FailedWriteLeavesThePreviousFileIntact) {
  const std::string before = "; hand-made\r\n[curve_1]\r\nfreq=100\r\ncordB=1\r\n";
  const fs::path p = writeIni(before);
  curvecorr c;
  ASSERT_EQ(c.loadIni(p.string(), 0), 0);
  for (int i = 0; i < 200; ++i) c.addPoint(1000 + i, i * 0.01);
  atomicfile::setFailureInjection([&](const std::string& path) { return path == p.string(); });
  EXPECT_EQ(c.save(), -1);
  // The injection is global and its lambda refers to the local p, so it has to be removed before
  // this test ends.
  atomicfile::setFailureInjection(nullptr);
  // The comparison covers the whole text, so the hand-written comment line and the CRLF line ends
  // must survive too.
  EXPECT_EQ(mvtest::readFile(p), before);
  EXPECT_EQ(c.count(), 201);  // the curve in memory is not touched
}

TEST(CurveCorrLoad, NumbersBeyondTheirRangeAreNoNumbers) {
  // A frequency out of range, or a value beyond a double's, refuses its
  // point by name; a whole number beyond its range falls back to 0.
  const fs::path p = writeIni(
      "[curve_1]\nfreq=1e400\ncordB=1\n"
      "[curve_2]\nfreq=9223372036854775808\ncordB=2\n"
      "[curve_3]\nfreq=5\ncordB=1e400\nmin_GAdB=-1e400\nmax_GAdB=2e308\n"
      "[curve_4]\nfreq=6\ncordB=3\ntype=4294967296\n");
  curvecorr c;
  ASSERT_EQ(c.loadIni(p.string(), 0), 0);
  ASSERT_EQ(c.count(), 1);
  EXPECT_EQ(c.points[0].freq, 6);
  EXPECT_EQ(c.points[0].cordB, 3);
  EXPECT_EQ(c.points[0].min_GAdB, -1000);
  EXPECT_EQ(c.points[0].max_GAdB, 1000);
  EXPECT_EQ(c.points[0].type, 0);
  // A point gets one entry, for the first value that fails: curve_3 also has gain limits beyond a
  // double, but only its cordB is named.
  EXPECT_EQ(c.refused, (std::vector<std::string>{"curve_1: freq \"1e400\" refused",
                                                  "curve_2: freq \"9223372036854775808\" refused",
                                                  "curve_3: cordB \"1e400\" refused"}));
}

// One non-finite value in any of the three level fields makes the whole save fail with -1. The bad
// point follows a good one here, so the unchanged file shows that no part of the curve was written
// before the failure.
TEST(CurveCorrSave, AValueThatIsNotFiniteIsNeverWritten) {
  const std::string before = "[curve_1]\nfreq=100\ncordB=1\n";
  struct Case {
    double cordB, minG, maxG;
  } cases[] = {{INFINITY, -1000, 1000}, {-INFINITY, -1000, 1000}, {NAN, -1000, 1000},
               {1, -INFINITY, 1000},    {1, -1000, INFINITY}};
  for (const Case& k : cases) {
    const fs::path p = writeIni(before);
    curvecorr c;
    ASSERT_EQ(c.loadIni(p.string(), 0), 0);
    c.addPointFull(0, 0, 200, k.cordB, k.minG, k.maxG);
    EXPECT_EQ(c.save(), -1) << k.cordB << " " << k.minG << " " << k.maxG;
    EXPECT_EQ(mvtest::readFile(p), before);
  }
}

// Adding points does not set fileName, so save() has no target and reports -1.
TEST(CurveCorrSave, WithoutAFileNameNothingIsWritten) {
  curvecorr c;
  c.addPoint(1, 1);
  EXPECT_EQ(c.save(), -1);
}
