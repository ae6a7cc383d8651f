/*
 * Checks the number formatter, first with separators passed in and then with the shared screen
 * separators that apply when none are given.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/numformat.h"

using numformat::formatN;
using numformat::Separators;

TEST(NumberFormat, GroupsThousandsAndRoundsWithInjectedSeparators) {
  struct Case {
    double v;
    int decimals;
    Separators seps;
    const char* expected;
  };
  // A group character of '\0' turns grouping off, as in the "1234568" row.
  const Separators en{'.', ','}, de{',', '.'}, none{'.', '\0'};
  const Case cases[] = {
      {1234567.891, 1, en, "1,234,567.9"},
      {1234567.891, 1, de, "1.234.567,9"},
      {1234567.891, 0, none, "1234568"},
      {999.96, 1, en, "1,000.0"},  // rounding carries into a new group
      {-1234.5, 0, en, "-1,235"},  // half away from zero
      {1234.5, 0, en, "1,235"},
      {-0.4, 0, en, "0"},          // no negative zero
      {0.0, 2, en, "0.00"},
      {0.07, 1, en, "0.1"},
      {100, 0, en, "100"},
      {123456, 0, en, "123,456"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatN(c.v, c.decimals, c.seps), c.expected) << c.v << " " << c.decimals;
  // Values that are not finite come out as words, with no separators or decimals.
  EXPECT_EQ(formatN(NAN, 1, en), "NAN");
  EXPECT_EQ(formatN(-INFINITY, 1, en), "-INF");
}

TEST(NumberFormat, ScreenSeparatorsAreUsedByDefault) {
  const Separators saved = numformat::screenSeparators();
  numformat::setScreenSeparators({',', '.'});
  EXPECT_EQ(formatN(150000.0, 0), "150.000");
  // The screen separators are shared state, so they are put back for the tests that follow. The
  // last check relies on the saved pair grouping with a comma.
  numformat::setScreenSeparators(saved);
  EXPECT_EQ(formatN(150000.0, 0), "150,000");
}
