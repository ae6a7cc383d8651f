/*
 * Runs a table of traces through unlockedRange and compares the axis range it returns with the
 * expected one. An empty result means the axis keeps its current range, so the limits are compared
 * only when a range comes back.
 */
#include "display/extraaxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using extraaxis::Range;
using extraaxis::unlockedRange;

TEST(ExtraAxis, UnlockedAxisCoversItsTrace) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    const char* name;
    std::vector<double> values;
    Range current;
    // Once fitted, the current range counts: 1.2 to 1.8 lies inside 1 to 2 and yields nothing,
    // while 3.5 lies outside and yields 0 to 4.
    bool fitted;
    std::optional<Range> expected;
  } cases[] = {
      {"VSWR trace", {1.1, 1.9, 1.4}, {}, false, Range{1.0, 2.0}},
      {"phase trace", {-170, 10, 170}, {}, false, Range{-200, 200}},
      {"return loss below zero", {-32, -18.5}, {}, false, Range{-40, -10}},
      {"flat trace", {5, 5}, {}, false, Range{4, 6}},
      {"values that are no numbers are left out", {nan, 1.1, inf, 1.9}, {}, false, Range{1.0, 2.0}},
      {"nothing to show: the axis stays", {nan}, {0, 1}, false, std::nullopt},
      {"a fitted axis holding every value stays", {1.2, 1.8}, {1.0, 2.0}, true, std::nullopt},
      {"a sweep leaving a fitted axis widens it", {1.2, 3.5}, {1.0, 2.0}, true, Range{0, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Range> r = unlockedRange(c.values, c.current, c.fitted);
    // The fatal check protects the dereferences of c.expected below.
    ASSERT_EQ(r.has_value(), c.expected.has_value());
    if (!r) continue;
    EXPECT_NEAR(r->min, c.expected->min, 1e-9);
    EXPECT_NEAR(r->max, c.expected->max, 1e-9);
  }
}

}  // namespace
