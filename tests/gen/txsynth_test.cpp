/*
 * Checks the sample arithmetic of transmit buffers without a device: sizes, levels, tones,
 * modulation, offset limits and noise. Tones are snapped to whole cycles so that a buffer can
 * repeat without a jump. For modulation, calcModTXBufferSize() chooses the length first and
 * createTone() then fills it. Results are read back from the phase step between neighbouring
 * samples or from a DFT, where levels are compared as ratios so that the transform's scaling drops
 * out.
 */
#include "gen/txsynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/dspblocks/blockdft.h"

using namespace txsynth;

namespace {

struct Logged {
  std::vector<std::string> lines;
  // The returned function points back at this object, which must outlive it. Its three arguments
  // are joined with bars, the number last.
  LogFn fn() {
    return [this](const std::string& t, const std::string& d, int l) {
      lines.push_back(t + "|" + d + "|" + std::to_string(l));
    };
  }
  bool has(const std::string& s) const { return std::find(lines.begin(), lines.end(), s) != lines.end(); }
};

// Taken by value because blockDFT() transforms in place and callers still need their samples.
std::vector<double> powerSpectrum(std::vector<IQ> x) {
  dspblocks::blockDFT(x);
  std::vector<double> p(x.size());
  for (size_t k = 0; k < x.size(); ++k) p[k] = std::norm(x[k]);
  return p;
}

// For ratios of power; ratios of amplitude need 20 x log10 to land on the same scale.
double db(double x) { return 10 * std::log10(x); }

}  // namespace

TEST(TXSynth, ToneFrequencySnapsToWholeCyclesPerBuffer) {
  struct Case {
    int64_t n, fs;
    double f;
    int64_t snapped;
  } cases[] = {
      {61440, 8'000'000, 1'000'100, 1'000'000},  // 7680 cycles
      {61440, 8'000'000, 1'000'131, 1'000'130},  // 7681 cycles
      {100, 8'000'000, 1, 0},                    // not one cycle fits
  };
  // Whole cycles are 8,000,000 / 61440 = 130.2 Hz apart. 1,000,100 Hz makes 7680.8 cycles and is
  // cut to 7680, not rounded up; 7681 cycles are 1,000,130.2 Hz, returned as 1,000,130.
  for (const auto& c : cases) EXPECT_EQ(snappedToneHz(c.n, c.fs, c.f), c.snapped) << c.f;
}

TEST(TXSynth, ModulatedBufferHoldsWholePeriodsInMultiplesOfTheDivisor) {
  struct Case {
    double mf;
    int64_t fs;
    int n;
  } cases[] = {{1000, 8'000'000, 88000}, {1000, 2'500'000, 27504}, {50, 8'000'000, 160000}};
  for (const auto& c : cases) {
    Logged log;
    // At 8,000,000 Hz a 1 kHz period is 8000 samples, and 11 of them make 88000. At 2,500,000 Hz,
    // 11 x 2500 = 27500 is raised to the next multiple of 8, 27504. A single 50 Hz period already
    // takes 160000.
    EXPECT_EQ(calcModTXBufferSize(c.mf, c.fs, 8, log.fn()), c.n) << c.fs;
    EXPECT_EQ(c.n % 8, 0);
  }
  Logged log;
  calcModTXBufferSize(1000, 8'000'000, 8, log.fn());
  EXPECT_TRUE(log.has("mf=1000.000000 sTXBuffer=88000||10"));
}

TEST(TXSynth, DCLevelFollowsTheDACFullScale) {
  // Half the full scale over sqrt(2), cut to a whole number: 128 / 1.414 = 90.5 gives 90.
  EXPECT_EQ(dcLevel(256), 90);
  EXPECT_EQ(dcLevel(4096), 1448);
  EXPECT_EQ(dcLevel(65536), 23170);
}

TEST(TXSynth, CreateToneRefusesWhatCannotRepeatCleanly) {
  struct Case {
    const char* name;
    size_t n;
    Tone t;
    int result;
    std::string line;
  } cases[] = {
      {"no frequency", 1000, {0, 0, 0, kCW, 8'000'000, 100}, -1, "createTone(): Invalid freq|0|-1"},
      {"negative", 1000, {-50, 0, 0, kCW, 8'000'000, 100}, -1, "createTone(): Invalid freq|-50|-1"},
      {"carrier", 100, {1, 0, 0, kCW, 8'000'000, 100}, -1, "createTone(): Modulation Carrier Frequency too low|1|-1"},
      {"mf below 1", 1000, {1'000'000, 10, 0.5, kFMNarrow, 8'000'000, 100}, -1, "createTone(): Invalid mf|0.5|-1"},
      {"mf period", 100, {1'000'000, 10, 1, kAM, 8'000'000, 100}, -2, "createTone(): Modulation Frequency too low|1|-1"},
  };
  for (const auto& c : cases) {
    Logged log;
    std::vector<IQ> b(c.n);
    // One cycle of 1 Hz needs 8,000,000 samples, so 100 samples are too few for it, whether as
    // carrier (-1) or as modulation (-2). In the last case the 1 MHz carrier does fit, with 12
    // whole cycles, so only the modulation is refused.
    EXPECT_EQ(createTone(b, c.t, false, log.fn()), c.result) << c.name;
    EXPECT_TRUE(log.has(c.line)) << c.name;
  }
  // A plain tone needs no modulation frequency.
  std::vector<IQ> b(1000);
  EXPECT_EQ(createTone(b, {1'000'000, 0, 0, kCW, 8'000'000, 100}, false, {}), 0);
}

TEST(TXSynth, ToneRotatesUpwardOnTheUpperSideAndIsMirroredOnTheLower) {
  const int64_t fs = 8'000'000;
  std::vector<IQ> up(8000), low(8000), twice(8000);
  ASSERT_EQ(createTone(up, {1'000'000, 0, 0, kCW, fs, 2000, 0}, false, {}), 0);
  ASSERT_EQ(createTone(low, {1'000'000, 0, 0, kCW, fs, 2000, 1}, false, {}), 0);
  for (size_t i = 0; i < up.size(); ++i) ASSERT_EQ(low[i], IQ(up[i].imag(), up[i].real())) << i;
  // Positive frequency: one eighth of a turn per sample at fs / 8.
  EXPECT_NEAR(std::arg(up[1] / up[0]), std::numbers::pi / 4, 1e-3);
  EXPECT_NEAR(std::arg(low[1] / low[0]), -std::numbers::pi / 4, 1e-3);
  // Accumulating adds to what is there; every sample is a whole number.
  ASSERT_EQ(createTone(twice, {1'000'000, 0, 0, kCW, fs, 2000, 0}, false, {}), 0);
  ASSERT_EQ(createTone(twice, {1'000'000, 0, 0, kCW, fs, 2000, 0}, true, {}), 0);
  for (size_t i = 0; i < up.size(); ++i) {
    // Exact equality holds because whole numbers of this size add without rounding in a double.
    ASSERT_EQ(twice[i], 2.0 * up[i]);
    ASSERT_EQ(up[i].real(), std::trunc(up[i].real()));
  }
}

TEST(TXSynth, FSKStartsOnTheHigherFrequencyForHalfAModulationPeriod) {
  const int64_t fs = 8'000'000;
  const int n = calcModTXBufferSize(1000, fs, 8, {});
  std::vector<IQ> b(static_cast<size_t>(n));
  ASSERT_EQ(createTone(b, {1'000'000, 10'000, 1000, kFSK, fs, 20000, 0}, false, {}), 0);
  // Half of a 1 kHz period: 8,000,000 / 2000 = 4000 samples.
  const int half = static_cast<int>(fs / 2000);
  // The phase step between neighbours as a share of a full turn, times the rate. It is unambiguous
  // only below fs / 2, and the amplitude of 20000 keeps the error from whole-number samples far
  // below the 2000 Hz tolerance.
  auto freqAt = [&](int i) { return std::arg(b[size_t(i) + 1] / b[size_t(i)]) / (2 * std::numbers::pi) * fs; };
  EXPECT_NEAR(freqAt(10), 1'010'000, 2000);
  // Ten samples away from a switch, so that the pair does not straddle it.
  EXPECT_NEAR(freqAt(half - 10), 1'010'000, 2000);
  EXPECT_NEAR(freqAt(half + 10), 990'000, 2000);
  EXPECT_NEAR(freqAt(2 * half + 10), 1'010'000, 2000);
}

TEST(TXSynth, FMSpectrumHasCarrierAndSidebandsAtTheirFrequencies) {
  // 8 MS/s, 1 kHz modulation, 2 kHz deviation: index 2, so the carrier
  // (J0 = 0.22) and the sidebands up to the third (J3 = 0.13) stand out.
  const int64_t fs = 8'000'000;
  const int n = calcModTXBufferSize(1000, fs, 8, {});
  std::vector<IQ> b(static_cast<size_t>(n));
  ASSERT_EQ(createTone(b, {1'000'000, 2000, 1000, kFMNarrow, fs, 20000, 0}, false, {}), 0);
  const std::vector<double> p = powerSpectrum(b);
  // 88000 samples give bins of 90.9 Hz, so 1 kHz is exactly 11 bins and each line falls on a bin
  // of its own without leakage.
  const double bin = double(fs) / n;
  const double peak = *std::max_element(p.begin(), p.end());
  // J0 to J3 at index 2. J1 is the largest, so the spectrum's peak is a first sideband and serves
  // as the reference.
  const double j[] = {0.2239, 0.5767, 0.3528, 0.1289};
  for (int k = -3; k <= 3; ++k) {
    const double want = 1'000'000 + 1000.0 * k;
    const auto centre = static_cast<long>(std::lround(want / bin));
    // Three bins either way cannot reach the next line, 11 bins further on.
    long best = centre - 3;
    for (long i = centre - 3; i <= centre + 3; ++i)
      if (p[size_t(i)] > p[size_t(best)]) best = i;
    EXPECT_LE(std::abs(best - centre), 1) << k;
    // Each line at its Bessel amplitude relative to the strongest (J1).
    EXPECT_NEAR(db(p[size_t(best)] / peak), 20 * std::log10(j[std::abs(k)] / j[1]), 1.0) << k;
  }
  // Nothing else within 10 kHz comes near the third sideband.
  for (long i = std::lround(990'000 / bin); i < std::lround(1'010'000 / bin); ++i) {
    // The nearest line's number. Only lines up to the third are skipped; the fourth, near -25 dB,
    // is checked with the rest against 20 log10(0.1289 / 0.5767) - 3 = -16 dB.
    const long k = std::lround((i * bin - 1'000'000) / 1000.0);
    const bool line = std::abs(k) <= 3 && std::abs(i * bin - (1'000'000 + 1000.0 * k)) <= 1.5 * bin;
    if (line) continue;
    EXPECT_LT(db(p[size_t(i)] / peak), 20 * std::log10(j[3] / j[1]) - 3) << i * bin;
  }
}

TEST(TXSynth, OffsetLimitsComeFromTheNoiseRateInNPRModeElseFromTheToneOffset) {
  struct Case {
    int type;
    int offset, clamped;
  } cases[] = {
      {kCW, -1500, 100}, {kCW, 1500, 1500}, {kCW, 5'000'000, 999'000},
      {kNPR, 1500, 125'000}, {kNPR, 200'000, 200'000}, {kNPR, 900'000, 375'000},
  };
  for (const auto& c : cases) {
    // Tones may lie from 100 to 8,000,000 / 8 - 1000 = 999,000. For kNPR the range is 125,000 to
    // 375,000, so 1500 is raised and 900,000 lowered.
    const OffsetLimits l = toneOffsetLimits(c.type, 1000, 8'000'000, 8, 100, 1000);
    EXPECT_EQ(l.clamp(c.offset), c.clamped) << c.type << " " << c.offset;
  }
  // Limits that cross: the low one wins.
  EXPECT_EQ((OffsetLimits{500, 200}.clamp(300)), 500);
}

TEST(TXSynth, NPRNoiseHasDeepNotchesAtTheCentreAndBothOffsets) {
  NPRNoise noise;
  noise.rate = 1'000'000;
  noise.fullScale = 4096;
  noise.minus = noise.centre = noise.plus = true;
  noise.minusLevel = noise.centreLevel = noise.plusLevel = 40;  // notches of +-50 kHz
  // Unequal offsets put the notches at -300 and +200 kHz, leaving +300 and -200 kHz free to show
  // that the sides are not exchanged.
  noise.minusOffset = 300'000;
  noise.plusOffset = 200'000;
  noise.seed1 = 12345;
  noise.seed2 = 54321;
  std::vector<IQ> x(kNPRSamples);
  noise.build(x);
  const std::vector<double> p = powerSpectrum(x);
  const double bin = 1e6 / kNPRSamples;
  auto band = [&](double f0, double f1) {
    double sum = 0;
    int count = 0;
    for (double f = f0; f < f1; f += bin) {
      const long k = std::lround(f / bin);
      // Negative frequencies lie at the upper end of the DFT, so a negative k wraps around.
      sum += p[size_t((k + kNPRSamples) % kNPRSamples)];
      ++count;
    }
    // The mean per bin, so that bands of different widths can be compared.
    return sum / count;
  };
  // Reference noise between the notches: the centre one ends at 50 kHz, the plus one begins at 150
  // kHz and the minus one at -250 kHz, so 90 to 130 kHz is untouched on both sides.
  const double plain = (band(90'000, 130'000) + band(-130'000, -90'000)) / 2;
  EXPECT_GT(db(plain / band(-5'000, 5'000)), 30) << "centre";
  EXPECT_GT(db(plain / band(195'000, 205'000)), 30) << "plus";
  EXPECT_GT(db(plain / band(-305'000, -295'000)), 30) << "minus";
  // The mirror places of the side notches are not notched.
  EXPECT_LT(std::abs(db(plain / band(-205'000, -195'000))), 3);
  EXPECT_LT(std::abs(db(plain / band(295'000, 305'000))), 3);
  // Beyond the low-pass (70 % of half the rate) the noise is gone.
  EXPECT_GT(db(plain / band(420'000, 480'000)), 30);
}

TEST(TXSynth, NPRNoiseRepeatsForTheSameSeedsOnly) {
  NPRNoise noise;
  noise.rate = 1'000'000;
  std::vector<IQ> a(4096), b(4096), c(4096);
  noise.build(a);
  // Built twice from one object, so equality also shows that a build leaves nothing behind that
  // alters the next.
  noise.build(b);
  noise.seed1 = 777;
  noise.build(c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}
