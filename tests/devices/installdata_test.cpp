// The data files the installation ships (data/settings): every standard gain
// table and default correction curve loads through the program's own
// loaders, covers its radio's whole range without gaps, and its rows give
// the gains they claim, rising with every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "devices/curvecorr.h"
#include "devices/defaultcurves.h"
#include "devices/gaintable.h"

#ifndef MV_DATA_DIR
#error "MV_DATA_DIR names the source tree's data folder"
#endif

namespace {

std::string dataFile(const std::string& name) { return std::string(MV_DATA_DIR) + "/settings/" + name; }

struct Row {
  int32_t dB;
  IXMLGTType gt;
};
struct Range {
  int64_t start, end;
  std::vector<Row> rows;
};

std::vector<Range> load(const std::string& name) {
  const IXMLgaintablelistType list = loadGainTableList(dataFile(name));
  std::vector<Range> ranges;
  for (int i = 0; i < list.Count(); ++i) {
    const IXMLgaintableType t = list.Item(i);
    Range r{t.start(), t.end(), {}};
    for (int j = 0; j < t.Count(); ++j) r.rows.push_back({t.Item(j).dB(), t.Item(j)});
    ranges.push_back(std::move(r));
  }
  return ranges;
}

// The ranges, in file order, follow each other without gap or overlap and
// cover lo..hi; each has rows for every gain from 0 to its top in steps of
// `step`, in ascending order.
void expectCoverage(const std::vector<Range>& ranges, int64_t lo, int64_t hi, int step) {
  ASSERT_FALSE(ranges.empty());
  EXPECT_LE(ranges.front().start, lo);
  EXPECT_GE(ranges.back().end, hi);
  for (size_t i = 0; i < ranges.size(); ++i) {
    SCOPED_TRACE("range " + std::to_string(i));
    if (i > 0) {
      EXPECT_EQ(ranges[i].start, ranges[i - 1].end + 1);
    }
    ASSERT_FALSE(ranges[i].rows.empty());
    for (size_t j = 0; j < ranges[i].rows.size(); ++j) EXPECT_EQ(ranges[i].rows[j].dB, int32_t(j) * step);
  }
}

// The tuner's LNA and mixer gain per index step, in tenths of a dB (R820T
// register description); the VGA gives about 3.5 dB a step.
constexpr std::array<int, 16> kR820LnaSteps = {0, 9, 13, 40, 38, 13, 31, 22, 26, 31, 26, 14, 19, 5, 35, 13};
constexpr std::array<int, 16> kR820MixerSteps = {0, 5, 10, 10, 19, 9, 10, 25, 17, 10, 8, 16, 13, 6, 3, -8};
int r820Tenths(int lna, int mixer, int vga) {
  int t = 35 * vga;
  for (int i = 1; i <= lna; ++i) t += kR820LnaSteps[size_t(i)];
  for (int i = 1; i <= mixer; ++i) t += kR820MixerSteps[size_t(i)];
  return t;
}

}  // namespace

TEST(InstallData, HackrfTablesGiveTheirGainFromTheStages) {
  // RX: 2 dB steps from 0 to 68 dB, the driver's gain range and step.
  const std::vector<Range> rx = load("hackrf_RX_SGT.xml");
  expectCoverage(rx, 500'000, 6'000'000'000, 2);
  ASSERT_EQ(rx[0].rows.back().dB, 68);
  for (const Range& r : rx)
    for (const Row& row : r.rows) {
      SCOPED_TRACE(row.dB);
      const int lna = row.gt.LNA(), vga = row.gt.VGA(), amp = row.gt.AMP();
      EXPECT_TRUE(lna >= 0 && lna <= 40 && lna % 8 == 0) << lna;
      EXPECT_TRUE(vga >= 0 && vga <= 62 && vga % 2 == 0) << vga;
      EXPECT_TRUE(amp == 0 || amp == 1);
      EXPECT_EQ(lna + vga + 14 * amp, row.dB);
    }
  // TX: every attenuation from -61 to 0 dB (the row is attenuation + 61).
  const std::vector<Range> tx = load("hackrf_TX_SGT.xml");
  expectCoverage(tx, 100'000, 6'000'000'000, 1);
  ASSERT_EQ(tx[0].rows.back().dB, 61);
  for (const Row& row : tx[0].rows) {
    SCOPED_TRACE(row.dB);
    const int vga = row.gt.VGA(), amp = row.gt.AMP();
    EXPECT_TRUE(vga >= 0 && vga <= 47) << vga;
    EXPECT_TRUE(amp == 0 || amp == 1);
    EXPECT_EQ(vga + 14 * amp, row.dB);
  }
}

TEST(InstallData, AirspyTableRisesWithEveryRow) {
  const std::vector<Range> t = load("AirspyR860_RX_SGT.xml");
  expectCoverage(t, 24'000'000, 1'700'000'000, 1);
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(t[0].rows.back().dB, 21);
  int last = -1;
  for (const Row& row : t[0].rows) {
    SCOPED_TRACE(row.dB);
    const int lna = row.gt.LNA(), mixer = row.gt.Mixer(), vga = row.gt.VGA();
    EXPECT_TRUE(lna >= 0 && lna <= 14 && mixer >= 0 && mixer <= 15 && vga >= 0 && vga <= 15);
    const int total = r820Tenths(lna, mixer, vga);
    EXPECT_GT(total, last);
    last = total;
  }
}

TEST(InstallData, SdrplayTablesFollowTheVendorsReductions) {
  // LNA gain reduction of each state by band (SDRplay API documentation
  // 3.15, "Gain Reduction Tables"), restated here so that the files are
  // checked against the vendor's figures, not against themselves.
  using States = std::vector<int>;
  const States rsp1Low = {0, 24, 19, 43}, rsp1Mid = {0, 7, 19, 26}, rsp1High = {0, 5, 19, 24};
  const States am = {0, 6, 12, 18, 37, 42, 61}, vhf = {0, 6, 12, 18, 20, 26, 32, 38, 57, 62},
               uhf = {0, 7, 13, 19, 20, 27, 33, 39, 45, 64}, lband = {0, 6, 12, 20, 26, 32, 38, 43, 62};
  struct Case {
    const char* file;
    std::vector<int64_t> edges;  // where each band after the first starts
    std::vector<States> bands;
  } cases[] = {
      {"RSP1_RX_SGT.xml", {420'000'000, 1'000'000'000}, {rsp1Low, rsp1Mid, rsp1High}},
      {"MSi.SDR_RX_SGT.xml", {420'000'000, 1'000'000'000}, {rsp1Low, rsp1Mid, rsp1High}},
      {"RSP1A_RX_SGT.xml", {60'000'000, 420'000'000, 1'000'000'000}, {am, vhf, uhf, lband}},
      {"RSP1B_RX_SGT.xml", {50'000'000, 420'000'000, 1'000'000'000}, {am, vhf, uhf, lband}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<Range> t = load(c.file);
    expectCoverage(t, 10'000, 2'000'000'000, 1);
    ASSERT_EQ(t.size(), c.bands.size());
    for (size_t b = 0; b < t.size(); ++b) {
      SCOPED_TRACE("band " + std::to_string(b));
      if (b > 0) {
        EXPECT_EQ(t[b].start, c.edges[b - 1]);
      }
      const States& lna = c.bands[b];
      // The whole reach of the band: from the most reduction to the least.
      const int most = *std::max_element(lna.begin(), lna.end()) + 59;
      const int least = *std::min_element(lna.begin(), lna.end()) + 20;
      EXPECT_EQ(t[b].rows.back().dB, most - least);
      for (const Row& row : t[b].rows) {
        SCOPED_TRACE(row.dB);
        const int state = row.gt.LNAState(), gr = row.gt.gRdB();
        ASSERT_TRUE(state >= 0 && size_t(state) < lna.size()) << state;
        EXPECT_TRUE(gr >= 20 && gr <= 59) << gr;
        // One more dB of gain is one dB less reduction, in every row.
        EXPECT_EQ(row.dB + gr + lna[size_t(state)], most);
      }
    }
  }
}

TEST(InstallData, DefaultCurvesLoadForEveryModel) {
  struct Case {
    const char* file;
    std::span<const DefaultCurvePoint> pluto;
  } cases[] = {{"CurveCorrRX_PLUTOCGT.ini", defaultRXCurveTable(10)},
               {"CurveCorrTX.ini", defaultTXCurveTable(10)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (int model = 0; model <= 48; ++model) {
      SCOPED_TRACE(model);
      curvecorr curve;
      ASSERT_EQ(curve.loadIni(dataFile(c.file), model), 0);
      EXPECT_TRUE(curve.refused.empty());
      if (model == 0) {
        // The Pluto's set is its built-in curve, point for point.
        ASSERT_EQ(curve.points.size(), c.pluto.size());
        for (size_t i = 0; i < c.pluto.size(); ++i) {
          EXPECT_EQ(curve.points[i].freq, c.pluto[i].freqHz);
          EXPECT_DOUBLE_EQ(curve.points[i].cordB, c.pluto[i].cordB);
        }
      } else {
        // Every other model: flat, 0 dB wherever a radio tunes.
        for (int64_t f : {int64_t(0), int64_t(433'920'000), int64_t(6'000'000'000), int64_t(13'600'000'000)})
          EXPECT_EQ(curve.getCorrection(0, 1, f, 0), 0.0) << f;
        EXPECT_EQ(curve.minCordB, 0.0);
        EXPECT_EQ(curve.maxCordB, 0.0);
      }
    }
  }
}
