/*
 * Checks how a spectrometer's text replies turn into numbers: 18 comma-separated fields land in
 * slots ordered by wavelength, three temperatures are read, milliseconds become integration steps
 * and reading times become a pace. The helpers build replies whose values reveal their position,
 * so a wrong slot shows up as a wrong number. Outputs start at -1 where a refused reply must leave
 * them untouched. The pace tracker depends on call order: reset, then counts at rising times, then
 * refresh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "devices/sensor/spectromreply.h"
#include "support/commalocale.h"

using namespace spectrom;

namespace {

std::string join(const std::vector<std::string>& fields) {
  std::string s;
  for (size_t i = 0; i < fields.size(); ++i) s += (i ? ", " : "") + fields[i];
  return s;
}

// Field k holds 10 * k, so a value found in a slot tells which reply position it came from: 10 is
// position 1, 180 is position 18.
std::vector<std::string> counts(int n) {
  std::vector<std::string> f;
  for (int k = 1; k <= n; ++k) f.push_back(std::to_string(k * 10));
  return f;
}

Spectrum ones() {
  Spectrum s;
  s.fill(1.0);
  return s;
}

}  // namespace

TEST(SpectromReply, SlotsRunFromTheLongestWavelengthAndEveryReplyPositionHasOne) {
  const auto& w = slotWavelengths();
  EXPECT_EQ(w[0], 940'000'000);
  EXPECT_EQ(w[8], 645'000'000);
  EXPECT_EQ(w[9], 610'000'000);
  EXPECT_EQ(w[17], 410'000'000);
  for (size_t s = 1; s < w.size(); ++s) EXPECT_LT(w[s], w[s - 1]) << s;
  const auto& slots = channelSlots();
  // A set drops duplicates, so 18 entries mean that no two reply positions write to the same slot.
  EXPECT_EQ(std::set<int16_t>(slots.begin(), slots.end()).size(), 18u);
  // Reply position 1 is 610 nm, position 11 900 nm, position 13 410 nm.
  EXPECT_EQ(w[static_cast<size_t>(slots[0])], 610'000'000);
  EXPECT_EQ(w[static_cast<size_t>(slots[10])], 900'000'000);
  EXPECT_EQ(w[static_cast<size_t>(slots[12])], 410'000'000);
}

TEST(SpectromReply, AReplyFillsAllSlotsOrNone) {
  Spectrum factors = ones();
  factors[9] = 2.0;
  std::vector<std::string> tenthBad = counts(18);
  tenthBad[9] = "12x";
  std::vector<std::string> decimal = counts(18);
  decimal[0] = " 12.5";
  struct Case {
    const char* name;
    std::string reply;
    int mode;
    int result;
    // Here -1 is the fill value and means the slot was not written. Slot 9 takes position 1, so
    // its factor 2.0 turns 10 into 20, while slot 7 keeps the 20 of position 2.
    double slot9, slot7;  // reply positions 1 and 2
  } cases[] = {
      {"counts", join(counts(18)) + "  ", kCalibOff, 0, 10, 20},
      {"custom factor of slot 9", join(counts(18)), kCalibCustom, 0, 20, 20},
      {"calibrated decimals", join(decimal), kCalibDevice, 0, 12.5, 20},
      {"a decimal is no count", join(decimal), kCalibOff, kBadField, -1, -1},
      {"17 fields", join(counts(17)), kCalibOff, kWrongFieldCount, -1, -1},
      {"19 fields", join(counts(19)), kCalibOff, kWrongFieldCount, -1, -1},
      {"empty", "", kCalibOff, kWrongFieldCount, -1, -1},
      {"an empty field", join(counts(17)) + ",,", kCalibOff, kBadField, -1, -1},
      // The nine values before the bad one do not reach the spectrum either.
      {"tenth field not a number", join(tenthBad), kCalibOff, kBadField, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spectrum out;
    out.fill(-1.0);
    EXPECT_EQ(parseSpectrumReply(c.reply, c.mode, factors, out), c.result);
    EXPECT_EQ(out[9], c.slot9);
    EXPECT_EQ(out[7], c.slot7);
    if (c.result != 0) {
      for (double v : out) EXPECT_EQ(v, -1.0);
    }
  }
}

TEST(SpectromReply, CalibratedValuesAndTemperaturesReadAlikeInACommaLocale) {
  mvtest::CommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale";
  std::vector<std::string> f = counts(18);
  // A conversion that followed the comma locale would stop at the dot and give 12.
  f[0] = "12.5";
  Spectrum out{};
  ASSERT_EQ(parseSpectrumReply(join(f), kCalibDevice, ones(), out), 0);
  EXPECT_EQ(out[9], 12.5);

  struct Case {
    const char* reply;
    bool ok;
  } cases[] = {{"25.5,26,27", true}, {"25.5,26", false}, {"1,x,3", false}, {"1,2,3,4", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    std::array<double, 3> t{-1, -1, -1};
    EXPECT_EQ(parseTemperatures(c.reply, t), c.ok);
    // The first value of "25.5,26" is readable, yet t[0] must still be -1 because the reply as a
    // whole is refused.
    EXPECT_EQ(t[0], c.ok ? 25.5 : -1);
  }
}

TEST(SpectromReply, IntegrationTimeIsCountedInWholeSteps) {
  const double threeSteps = 2.8 + 2.8 + 2.8;  // slightly below 8.4
  ASSERT_LT(threeSteps / 2.8, 3.0);
  // 5.5 / 2.8 is about 1.96 and counts as 1, so steps are cut rather than rounded, but the sum
  // just below 8.4 still has to count as 3. Results stay within 1..255: 1000 ms would be 357 steps
  // and gives 255, while zero, negative and NaN times give 1.
  struct Case {
    double ms;
    int value;
  } cases[] = {
      {2.8, 1},       {threeSteps, 3}, {8.4, 3},     {5.5, 1}, {5.6, 2},   {714.0, 255},
      {713.9, 254},   {1000.0, 255},   {0.0, 1},     {-5.0, 1}, {1.0, 1},
      {std::numeric_limits<double>::quiet_NaN(), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(integrationSteps(c.ms), c.value) << c.ms;
}

TEST(SpectromReply, ThePaceIsTheAverageOnceMoreThanTenReadingsWereCounted) {
  // Readings every 50 ms: the first status round after a second averages 20.
  ReadingPace fast;
  fast.reset(0);
  EXPECT_EQ(fast.periodMs(), -1.0);
  for (uint64_t t = 50; t <= 1000; t += 50) fast.count(t);
  EXPECT_EQ(fast.refresh(1000), 50.0);
  for (uint64_t t = 1050; t <= 2000; t += 50) fast.count(t);
  EXPECT_EQ(fast.refresh(2000), 50.0);

  // Readings every 300 ms: each round gives the last interval until more
  // than ten readings have gathered, then their average over the period.
  ReadingPace slow;
  slow.reset(0);
  uint64_t t = 0;
  // The rounds see 3, 6 and 10 readings in total. Ten is not yet more than ten, so the third round
  // still returns the last interval.
  for (uint64_t round = 1000; round <= 3000; round += 1000) {
    while (t + 300 <= round) slow.count(t += 300);
    EXPECT_EQ(slow.refresh(round), 300.0) << round;
  }
  while (t + 300 <= 3400) slow.count(t += 300);  // the 11th reading at 3300
  // The average spans the whole time since reset(0), so 3400 / 11 is about 309 and not the 300
  // between readings.
  EXPECT_NEAR(slow.refresh(3400), 3400.0 / 11, 1e-9);
}
