/*
 * Literal tables pin down how a device category, the zero-span flag and a factor choose the unit
 * text. The factor lookups need an exact step of a thousand, while the marker functions start from
 * a selector index and give back a divisor with its text. Category 4 gets length units whatever
 * the flag says, and zero span swaps frequency units for time units only for some categories. The
 * tests share no state, so their order is free.
 */
#include <gtest/gtest.h>

#include "display/unittexts.h"

using namespace unittexts;

TEST(UnitTexts, FormatUnitTextPicksTheFirstMatchingRow) {
  struct Case {
    int cat;
    bool zeroSpan;
    int64_t factor;
    const char* expected;
  };
  // 10^12 does not fit a 32-bit int, hence the long long. The same factor gives THz, mm or an
  // empty text, depending on the row it meets.
  const int64_t T = 1000000000000LL;
  const Case cases[] = {
      {0, false, 1, "Hz"},        {0, false, 1000, "kHz"},     {0, false, 1000000, "MHz"},
      {0, false, 1000000000, "GHz"}, {0, false, T, "THz"},
      {0, true, 1, "ns"},         {0, true, 1000, "us"},       {0, true, 1000000, "ms"},
      {0, true, 1000000000, "sec"},  {0, true, T, ""},  // no time unit for 10^12
      {4, false, 1, "fm"},        {4, false, 1000, "pm"},      {4, false, 1000000, "nm"},
      {4, false, 1000000000, "um"},  {4, false, T, "mm"},
      {4, true, 1000000, "nm"},   // the device row comes before zero span
      {kNoDevice, true, 1000, "us"}, {kNoDevice, false, 1000, "kHz"},
      {1, false, 1000000, "MHz"}, {3, true, 1, "ns"},
      {0, false, 100, ""},        {4, false, 10, ""},          {0, true, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatUnitText(c.cat, c.zeroSpan, c.factor), c.expected) << c.cat << " " << c.zeroSpan << " " << c.factor;
}

// There is no zero-span argument here, so a missing device with factor 1 can only read "Hz".
TEST(UnitTexts, FreqUnitTextNeverGivesTimeUnits) {
  EXPECT_EQ(freqUnitText(0, 1000000), "MHz");
  EXPECT_EQ(freqUnitText(kNoDevice, 1), "Hz");
  EXPECT_EQ(freqUnitText(4, 1000), "pm");
}

TEST(UnitTexts, MarkerUnitSelectorFollowsTheDevice) {
  using V = std::vector<std::string>;
  EXPECT_EQ(markersUnitItems(kNoDevice, false), V{"-"});
  // The extra parentheses keep the macro from splitting the braced list at its commas; the
  // one-element list above needs none.
  EXPECT_EQ(markersUnitItems(0, true), (V{"ns", "us", "ms"}));
  EXPECT_EQ(markersUnitItems(0, false), (V{"Hz", "kHz", "MHz"}));
  EXPECT_EQ(markersUnitItems(1, true), (V{"Hz", "kHz", "MHz"}));  // only SDRs have a time axis
  EXPECT_EQ(markersUnitItems(5, false), (V{"Hz", "kHz", "MHz"}));
  EXPECT_EQ(markersUnitItems(4, true), (V{"fm", "pm", "nm"}));
}

TEST(UnitTexts, MarkerUnitDivisorAndText) {
  struct Case {
    int index, cat;
    bool zeroSpan;
    int64_t divisor;
    const char* text;
  };
  const Case cases[] = {{0, 0, false, 1, "Hz"}, {1, 0, false, 1000, "kHz"}, {2, 0, false, 1000000, "MHz"},
                        {2, 0, true, 1000000, "ms"}, {1, 4, false, 1000, "pm"}};
  for (const Case& c : cases) {
    const auto u = markerUnitFor(c.index, c.cat, c.zeroSpan);
    // This must stop the test on failure, because the next lines dereference the optional.
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->divisor, c.divisor);
    EXPECT_EQ(u->text, c.text);
  }
  // Three units are offered, so index 3 is the first one past the end.
  EXPECT_FALSE(markerUnitFor(3, 0, false).has_value());
  EXPECT_FALSE(markerUnitFor(-1, 0, false).has_value());
}
