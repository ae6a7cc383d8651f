/*
 * Checks how noise converted from odd harmonics is taken out of a value n2, and how the ENR tables
 * used for that are loaded. The compensation reads its receiver curve and ENR table through
 * pointers in HarmonicCompInputs and rewrites n2 in place: the part above 1 is divided by K, the
 * total noise relative to the fundamental's. The loader tests write small files, then check the
 * returned entry count and the text passed to the warning callback.
 */
#include "dsp/nfcompensation.h"

#include <gtest/gtest.h>
#include "support/testenv.h"
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "devices/curvecorr.h"
#include "dsp/enrtab.h"

namespace {

// Each type gets the same value at 0 and 100 GHz, so its curve is flat and the expected results do
// not depend on the frequency a harmonic falls on.
curvecorr curve(std::initializer_list<std::pair<int, double>> typeAndDB) {
  curvecorr c;
  for (auto [t, dB] : typeAndDB) {
    c.addPointFull(t, 0, 0, dB, -1000, 1000);
    c.addPointFull(t, 0, int64_t(100e9), dB, -1000, 1000);
  }
  return c;
}

}  // namespace

TEST(HarmonicCorrection, WeightsScaleFromTheThirdHarmonic) {
  // The third harmonic adds types 2 and 12: -10 - 2 = -12 dB. The fifth adds type 100 and the
  // weight term as well: -12 - 3 - 2.55 = -17.55 dB.
  const curvecorr c = curve({{2, -10}, {12, -2}, {100, -3}});
  EXPECT_NEAR(harmonicRXCorrection(c, 3, 1, 0, 1'000'000'000), -12, 1e-9);
  EXPECT_NEAR(harmonicRXCorrection(c, 5, 1, 0, 1'000'000'000), -12 - 3 + 10 * std::log10(5.0 / 9), 1e-9);
  EXPECT_NEAR(10 * std::log10(5.0 / 9), -2.55, 0.005);
  EXPECT_NEAR(harmonicWeight(1), 4 / 3.14159265358979323846, 1e-12);
}

TEST(HarmonicCompensation, RemovesTheNoiseConvertedFromOddHarmonics) {
  ENRTab enr;
  enr.entries = {{0, 15}, {int64_t(100e9), 15}};
  const curvecorr rx = curve({{2, -10}, {12, 0}, {100, -100}});
  HarmonicCompInputs in;
  in.rxCurve = &rx;
  in.enr = &enr;
  in.fmaxRX = int64_t(6e9);
  // With K = 1.1 an n2 of 3 becomes 1 + 2 / 1.1, about 2.818. The other cases leave it at 3 and
  // still return 0, so the return value does not tell whether anything was compensated.
  struct Case {
    const char* name;
    int bandWidth;
    int64_t freq;
    double rxThird;  // dB of type 2
    double expectN2;
  } cases[] = {
      // The third adds 15 - 10 dB over the fundamental's 15 dB: K = 1.1.
      {"third harmonic", 100'000, 1'000'000'000, -10, 1 + 2 / 1.1},
      {"no band", 0, 1'000'000'000, -10, 3},
      {"correction not negative", 100'000, 1'000'000'000, 0, 3},
      // 3F does not lie above the band's top.
      {"band too wide", 2'000'000'000, 500'000'000, -10, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const curvecorr cv = curve({{2, c.rxThird}, {12, 0}, {100, -100}});
    // The inputs hold only a pointer, so it is set again for each case; the curve it pointed to in
    // the previous pass is gone.
    in.rxCurve = &cv;
    double n2 = 3;
    EXPECT_EQ(NFHarmonicMixerCompensation(in, n2, 1, c.bandWidth, 0, c.freq), 0);
    EXPECT_NEAR(n2, c.expectN2, 1e-3);
  }
}

// The generator as noise source has the fundamental's noise at every
// harmonic, so a table that ends below 3F still compensates it; the noise
// source's own table there gives none.
TEST(HarmonicCompensation, GeneratorNoiseNeedsNoENRAtItsHarmonics) {
  ENRTab shortTable;
  shortTable.entries = {{0, 15}, {int64_t(2e9), 15}};
  HarmonicCompInputs in;
  in.enr = &shortTable;
  in.fmaxRX = int64_t(6e9);
  // With F at 1 GHz, 3F and 5F lie below fmaxRX but above the table's 2 GHz end, while 7F exceeds
  // fmaxRX and adds no term. With the fifth included, K is 1.1 + 0.1 * 25 / 81 = 1.1309 and n2
  // about 2.7686.
  struct Case {
    const char* name;
    bool generator;
    double rxFifth;  // dB of type 100: the fifth's extra loss
    double expectN2;
  } cases[] = {
      {"noise source, no ENR at 3F", false, 0, 3},
      {"generator, third only", true, -100, 1 + 2 / 1.1},
      // The fifth adds -10 dB with the squared weight ratio (5/9)^2.
      {"generator, third and fifth", true, 0, 1 + 2 / (1.1 + 0.1 * 25.0 / 81)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const curvecorr rx = curve({{2, -10}, {12, 0}, {100, c.rxFifth}});
    in.rxCurve = &rx;
    double n2 = 3;
    const int r = c.generator ? NFHarmonicMixerCompensationGen(in, n2, 1, 100'000, 0, 1'000'000'000)
                              : NFHarmonicMixerCompensation(in, n2, 1, 100'000, 0, 1'000'000'000);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(n2, c.expectN2, 1e-6);
  }
}

TEST(ENRTable, LoadReportsErrorsInTheWarningBox) {
  const std::string path = (std::filesystem::temp_directory_path() / "enr_load_test.ini").string();
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded. The second ENR has a decimal comma, and its entry must still count.
  std::ofstream(path) << "[ENRE_1]\nfreq=10000000\nENR=15.2\n[ENRE_2]\nfreq=18000000000\nENR=14,1\n";
  ENRTab t;
  std::string warning;
  auto warn = [&](const std::string& w) { warning = w; };
  EXPECT_EQ(loadENRTab(t, "", warn), 0);
  EXPECT_EQ(loadENRTab(t, path, warn), 2);
  EXPECT_EQ(warning, "");
  EXPECT_DOUBLE_EQ(t.maxENR, 15.2);
  EXPECT_EQ(loadENRTab(t, path + ".missing", warn), 2) << "the table keeps what it had";
  EXPECT_EQ(warning, "An error -1 has occurred reading the ENR file.\nno such file " + path + ".missing");
  std::filesystem::remove(path);
}

// Tables that give no usable ENR say which file and why; an entry whose
// frequency does not rise (a value cut short) is refused by name instead of
// ending the table there, where every frequency above it read 0 dB.
TEST(ENRTable, UnusableFilesAndFallingFrequenciesAreNamed) {
  const std::filesystem::path dir = mvtest::freshDir("enr");
  const std::string cut = (dir / "cut.ini").string();
  mvtest::writeFile(cut, "[ENRE_1]\nfreq=10000000\nENR=15\n[ENRE_2]\nfreq=1000000000\nENR=14\n"
                         "[ENRE_3]\nfreq=3000000000\nENR=13\n[ENRE_4]\nfreq=30\nENR=12\n");
  ENRTab t;
  std::vector<std::string> warnings;
  auto warn = [&](const std::string& w) { warnings.push_back(w); };
  EXPECT_EQ(loadENRTab(t, cut, warn), 3);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("ENRE_4: frequency 30 does not rise above 3000000000"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find(cut), std::string::npos) << warnings[0];
  // 2 GHz lies halfway between 14 dB at 1 GHz and 13 dB at 3 GHz, which shows that the entries
  // before the refused one remain usable.
  EXPECT_DOUBLE_EQ(t.getENR(2000000000), 13.5);
  EXPECT_DOUBLE_EQ(t.getENR(3000000000), 13);

  const std::string fifo = (dir / "fifo.ini").string(), empty = (dir / "empty.ini").string(),
                    broken = (dir / "broken.ini").string();
  // Opening a FIFO for reading normally blocks until a writer appears, so the loader has to reject
  // it by file type or this test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  mvtest::writeFile(empty, "; nothing\n");
  // The explicit length keeps the embedded zero bytes, at which a plain C string would end. The
  // extra character makes the byte count odd, so the file cannot be whole 16-bit units.
  mvtest::writeFile(broken, std::string("\xFF\xFE[\0E\0", 6) + "x");
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {{fifo, fifo + " is not a regular file"},
               {(dir / "folder").string(), (dir / "folder").string() + " is not a regular file"},
               {empty, empty + " holds no entry with a frequency and an ENR"},
               {broken, broken + " is neither UTF-8 nor UTF-16 text"}};
  std::filesystem::create_directory(dir / "folder");
  for (const auto& c : cases) {
    warnings.clear();
    // A failed load keeps the entries a table already had, so the expected count of 0 needs a new
    // table for each case.
    ENRTab fresh;
    EXPECT_EQ(loadENRTab(fresh, c.path, warn), 0) << c.path;
    ASSERT_FALSE(warnings.empty()) << c.path;
    EXPECT_EQ(warnings[0], "An error -2 has occurred reading the ENR file.\n" + c.reason);
  }
}
