#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <sys/stat.h>

#include "devices/curvecorr.h"
#include "dsp/factortables.h"
#include "support/commalocale.h"
#include "support/cputime.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace {

fs::path writeXml(const fs::path& dir, const std::string& name, const std::string& body) {
  fs::path p = dir / name;
  mvtest::writeFile(p, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
  return p;
}

const char* kAntenna =
    "<mwm2fdBT type=\"antenna\" model=\"Log-periodic 1\">\n"
    "  <mwm2fdBTE f=\"100000000\" dB=\"12.5\"/>\n"
    "  <note text=\"not a row\"/>\n"
    "  <mwm2fdBTE f=\"200000000\" dB=\"14,25\"/>\n"
    "  <mwm2fdBTE f=\"400000000\" dB=\"18\"/>\n"
    "</mwm2fdBT>\n";

}  // namespace

TEST(FactorTable, BindsRowsInDocumentOrderIgnoringForeignElements) {
  auto t = loadMwm2Table(writeXml(mvtest::freshDir("ft"), "mwm2a.xml", kAntenna).string());
  EXPECT_EQ(t->getType(), "antenna");
  EXPECT_EQ(t->getModel(), "Log-periodic 1");
  ASSERT_EQ(t->getCount(), 3);
  EXPECT_EQ(t->getItem(1)->getF(), 200000000);
  EXPECT_DOUBLE_EQ(t->getItem(1)->getDB(), 14.25);
  EXPECT_THROW(t->getItem(3), factortable_error);
}

TEST(FactorTable, NearestRowWithClampedEnds) {
  auto t = loadMwm2Table(writeXml(mvtest::freshDir("ft"), "mwm2a.xml", kAntenna).string());
  struct Case {
    int64_t f;
    double dB;
  } cases[] = {{260000000, 14.25}, {320000000, 18.0}, {50000000, 12.5},  {100000000, 12.5},
               {1000000000, 18.0}, {400000000, 18.0}, {150000000, 12.5}};  // 150: equally near, first kept
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(nearestFactor(*t, c.f), c.dB) << c.f;
}

TEST(FactorTable, NumbersIgnoreTheUserLocale) {
  double a = 0, b = 0;
  {
    mvtest::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
    auto t = loadMwm2Table(writeXml(mvtest::freshDir("ft"), "mwm2a.xml", kAntenna).string());
    a = t->getItem(0)->getDB();
    b = t->getItem(1)->getDB();
  }
  EXPECT_DOUBLE_EQ(a, 12.5);
  EXPECT_DOUBLE_EQ(b, 14.25);
}

TEST(FactorTable, FailuresSurfaceAsErrors) {
  const fs::path dir = mvtest::freshDir("ft");
  auto empty = loadMwm2Table(writeXml(dir, "mwm2e.xml", "<mwm2fdBT type=\"cable\" model=\"e\"/>").string());
  EXPECT_EQ(empty->getCount(), 0);
  EXPECT_THROW(nearestFactor(*empty, 100), factortable_error);

  auto bad = loadMwm2Table(writeXml(dir, "mwm2b.xml",
                                    "<mwm2fdBT type=\"cable\" model=\"b\">"
                                    "<mwm2fdBTE f=\"1e8\" dB=\"1\"/><mwm2fdBTE f=\"200\"/>"
                                    "<mwm2fdBTE f=\"300\" dB=\"inf\"/><mwm2fdBTE f=\"400\" dB=\"1e400\"/>"
                                    "<mwm2fdBTE f=\"9223372036854775808\" dB=\"-1e309\"/></mwm2fdBT>")
                               .string());
  EXPECT_THROW(bad->getItem(0)->getF(), factortable_error);   // not a whole number
  EXPECT_THROW(bad->getItem(1)->getDB(), factortable_error);  // attribute missing
  EXPECT_THROW(bad->getItem(2)->getDB(), factortable_error);  // not a plain number
  EXPECT_THROW(bad->getItem(3)->getDB(), factortable_error);  // beyond the double range
  EXPECT_THROW(bad->getItem(4)->getF(), factortable_error);   // beyond the 64-bit range
  EXPECT_THROW(bad->getItem(4)->getDB(), factortable_error);

  EXPECT_THROW(loadMwm2Table((dir / "missing.xml").string()), factortable_error);
  EXPECT_THROW(loadMwm2Table(writeXml(dir, "mwm2c.xml", "<mwm2fdBT><unclosed></mwm2fdBT>").string()),
               factortable_error);
  EXPECT_THROW(loadMwm2Table(writeXml(dir, "mwm2d.xml", "<uwm2dBT type=\"cable\"/>").string()),
               factortable_error);
}

TEST(FactorTable, RowsKeepTheDocumentAlive) {
  std::shared_ptr<IXMLmwm2fdBTEType> row;
  {
    auto t = loadMwm2Table(writeXml(mvtest::freshDir("ft"), "mwm2a.xml", kAntenna).string());
    row = t->getItem(2);
  }
  EXPECT_EQ(row->getF(), 400000000);
}

TEST(FactorTable, ListEditingSeesOnlyRows) {
  auto t = loadMwm2Table(writeXml(mvtest::freshDir("ft"), "mwm2a.xml", kAntenna).string());
  auto second = t->getItem(1);
  EXPECT_EQ(t->remove(second), 1);
  EXPECT_EQ(t->getItem(1)->getF(), 400000000);
  t->insert(0);
  EXPECT_EQ(t->getCount(), 3);
  EXPECT_THROW(t->getItem(0)->getF(), factortable_error);  // a new row has no attributes yet
  t->deleteItem(0);
  EXPECT_EQ(t->getItem(0)->getF(), 100000000);
  t->clear();
  EXPECT_EQ(t->getCount(), 0);
}

TEST(FactorTable, ListingMatchesTypeExactly) {
  const fs::path dir = mvtest::freshDir("ft");
  writeXml(dir, "mwm2a.xml", kAntenna);
  writeXml(dir, "mwm2B.xml", "<mwm2fdBT type=\"Antenna\" model=\"capital\"/>");
  writeXml(dir, "mwm2c.xml", "<mwm2fdBT type=\"cable\" model=\"RG58 10 m\"/>");
  writeXml(dir, "mwm2d.xml", "not xml");
  writeXml(dir, "other.xml", "<mwm2fdBT type=\"cable\" model=\"wrong name\"/>");
  writeXml(dir, "uwm2x.xml", "<uwm2dBT type=\"uWm2Corr\" model=\"probe\"/>");

  auto antennas = listMwm2Tables(dir.string(), "antenna");
  ASSERT_EQ(antennas.size(), 1u);
  EXPECT_EQ(antennas[0].model, "Log-periodic 1");
  auto cables = listMwm2Tables(dir.string(), "cable");
  ASSERT_EQ(cables.size(), 1u);
  EXPECT_EQ(cables[0].model, "RG58 10 m");
  auto corr = listUwm2Tables(dir.string(), "uWm2Corr");
  ASSERT_EQ(corr.size(), 1u);
  EXPECT_EQ(corr[0].model, "probe");
}

TEST(PowerDensityTable, FillsTheCurveAndCorrects) {
  const fs::path dir = mvtest::freshDir("ft");
  auto t = loadUwm2Table(writeXml(dir, "uwm2a.xml",
                                  "<uwm2dBT type=\"uWm2Corr\" model=\"probe\">"
                                  "<uwm2dBTE u=\"0\" dB=\"0\"/><uwm2dBTE u=\"1000\" dB=\"10\"/>"
                                  "<uwm2dBTE u=\"x\" dB=\"3\"/><uwm2dBTE u=\"5000\" dB=\"0\"/></uwm2dBT>")
                             .string());
  curvecorr curve;
  curve.addPoint(7, 7);
  EXPECT_THROW(fillPowerDensityCurve(curve, *t), factortable_error);
  EXPECT_EQ(curve.count(), 0);  // no partial correction from the rows before the bad one

  auto good = loadUwm2Table(writeXml(dir, "uwm2b.xml",
                                     "<uwm2dBT type=\"uWm2Corr\" model=\"probe\">"
                                     "<uwm2dBTE u=\"0\" dB=\"0\"/><uwm2dBTE u=\"1000\" dB=\"10\"/></uwm2dBT>")
                                .string());
  fillPowerDensityCurve(curve, *good);
  ASSERT_EQ(curve.count(), 2);
  EXPECT_EQ(curve.points[1].freq, 1000);

  EXPECT_DOUBLE_EQ(correctPowerDensity(curve, 0.0), 0.0);
  EXPECT_NEAR(correctPowerDensity(curve, 1.0), 10.0, 1e-12);  // 1 mW/m2 = 1000 uW/m2 -> +10 dB
  EXPECT_NEAR(correctPowerDensity(curve, 0.5), 0.5 * std::pow(10.0, 0.5), 1e-12);
}

TEST(PowerDensityTable, DensitiesBeyondTheTableRangeAreLookedUpAtItsEnds) {
  curvecorr curve;
  curve.addPoint(INT64_MIN, -10);
  curve.addPoint(0, 0);
  curve.addPoint(INT64_MAX, 10);
  struct Case {
    double mWm2;
    double expected;
  } cases[] = {{1e300, 1e301}, {-1e300, -1e299}, {9.3e15, 9.3e16} /* just past the top */};
  for (const Case& c : cases) EXPECT_NEAR(correctPowerDensity(curve, c.mWm2) / c.expected, 1.0, 1e-9) << c.mWm2;
  EXPECT_TRUE(std::isnan(correctPowerDensity(curve, NAN)));
}

// Bisection over rising rows gives the row the upward search gives, from
// any start, with equal neighbours and rows that do not rise.
TEST(FactorTable, IndexedSearchAgreesWithTheUpwardSearch) {
  const fs::path dir = mvtest::freshDir("ftsearch");
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 60; ++round) {
    const bool rising = round % 4 != 3;
    std::string body = "<mwm2fdBT type=\"antenna\" model=\"m\">\n";
    int64_t f = 1000;
    const int n = 1 + int(next() % 40);
    for (int i = 0; i < n; ++i) {
      f = rising ? f + int64_t(next() % 3) * 10 : int64_t(next() % 500);  // steps of 0 make equal rows
      body += "<mwm2fdBTE f=\"" + std::to_string(f) + "\" dB=\"" + std::to_string(i) + "\"/>\n";
    }
    auto t = loadMwm2Table(writeXml(dir, "t.xml", body + "</mwm2fdBT>\n").string());
    const FactorFreqs freqs(*t);
    EXPECT_EQ(freqs.rising, rising || std::is_sorted(freqs.freqs.begin(), freqs.freqs.end()));
    for (int q = 0; q < 40; ++q) {
      const int64_t at = 900 + int64_t(next() % 1400);
      const int start = int(next() % uint32_t(n + 2)) - 1;
      EXPECT_EQ(nearestFactorIndex(freqs, at, start), nearestFactorIndex(*t, at, start))
          << "round " << round << " f " << at << " start " << start;
    }
  }
  EXPECT_THROW(nearestFactorIndex(FactorFreqs{}, 5), factortable_error);
}

namespace {
std::string bigTable(const char* root, const char* row, const char* key, int rows) {
  std::string body = std::string("<") + root + " type=\"antenna\" model=\"m\">\n";
  for (int i = 0; i < rows; ++i)
    body += std::string("<") + row + " " + key + "=\"" + std::to_string(1000000 + int64_t(i) * 1000) + "\" dB=\"" +
            std::to_string(i % 40) + ".5\"/>\n";
  return body + "</" + root + ">\n";
}
}  // namespace

// Loading and reading every row cost time in proportion to the rows, and a
// scan's lookups grow with their logarithm: 16 times the rows take under 20
// times as long, where a walk of the rows per row read took 250 times.
TEST(FactorTable, LoadAndLookupGrowLinearlyWithTheRows) {
  const fs::path dir = mvtest::freshDir("ftspeed");
  // The allocator keeps what it freed, so that both sizes run on memory
  // already mapped: otherwise every large load pays for fresh pages again
  // (a large share on a virtual machine) and the ratio measures the kernel.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  auto work = [&](int rows) {
    const std::string mw = writeXml(dir, "mwm2" + std::to_string(rows) + ".xml",
                                    bigTable("mwm2fdBT", "mwm2fdBTE", "f", rows)).string();
    const std::string uw = writeXml(dir, "uwm2" + std::to_string(rows) + ".xml",
                                    bigTable("uwm2dBT", "uwm2dBTE", "u", rows)).string();
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
      const double t0 = mvtest::threadCpuSeconds();
      auto t = loadMwm2Table(mw);
      const FactorFreqs freqs(*t);
      double sum = 0;
      for (int i = 0; i < t->getCount(); ++i) sum += t->getItem(i)->getDB();
      // One lookup per point of a 4096-point scan, each from the first row.
      for (int q = 0; q < 4096; ++q) sum += nearestFactorIndex(freqs, 1000000 + int64_t(q) * rows / 4, 0);
      curvecorr curve;
      fillPowerDensityCurve(curve, *loadUwm2Table(uw));
      EXPECT_EQ(curve.count(), rows);
      EXPECT_GT(sum, 0);
      best = std::min(best, mvtest::threadCpuSeconds() - t0);
    }
    return best;
  };
  // Rows at the quadratic cost of before take 256 times as long, at linear
  // cost 16 times. The bound sits between the two with room on both sides:
  // beside a CPU hog the large table lost its caches more often and took
  // 21 times as long; under AddressSanitizer its allocator (quarantine,
  // shadow pages) makes the large table's memory dearer per byte as well.
  constexpr double kLimit = 64;
  const double small = work(2000), large = work(32000);
  EXPECT_LE(large, kLimit * small) << "2k rows " << small << " s, 32k rows " << large << " s";
}

// A folder, a FIFO or a device given as a table is refused at once, by name.
TEST(FactorTable, OnlyRegularFilesAreParsed) {
  const fs::path dir = mvtest::freshDir("ftspecial");
  const fs::path fifo = dir / "mwm2fifo.xml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string path : {dir.string(), fifo.string(), std::string("/dev/zero")}) {
    try {
      loadMwm2Table(path);
      ADD_FAILURE() << path << " loaded";
    } catch (const factortable_error& e) {
      EXPECT_EQ(std::string(e.what()), path + " is not a regular file");
    }
    EXPECT_THROW(loadUwm2Table(path), factortable_error) << path;
  }
  EXPECT_TRUE(listMwm2Tables(dir.string(), "antenna").empty());
}
