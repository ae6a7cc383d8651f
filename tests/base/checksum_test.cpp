/*
 * Checks the CRC-32 routine against fixed sums and follows the sweep averager through its states.
 * What add collects stays pending in a cell until avgcalcCompute closes the sweep, so the averager
 * tests add first, then compute, then read.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/avgcalc.h"
#include "base/kdcrc32.h"

TEST(Crc32, KnownValues) {
  struct Case {
    std::string data;
    uint32_t crc;
  } cases[] = {{"123456789", 0xCBF43926u}, {"abc", 0x352441C2u}, {"", 0u}};
  for (const auto& c : cases) EXPECT_EQ(kdcrc32::crc32Compute(c.data.data(), c.data.size()), c.crc) << c.data;
  // A megabyte, the size of a trace push, through the many-bytes-at-a-time path.
  std::string mega(size_t(1) << 20, '\0');
  for (size_t i = 0; i < mega.size(); ++i) mega[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  EXPECT_EQ(kdcrc32::crc32Compute(mega.data(), mega.size()), 1243928826u);
}

TEST(Avgcalc, SweepClosesPendingIntoValue) {
  avgcalc a(6, 1);
  a.add(3, 1.5);
  a.add(3, 2.5);
  a.avgcalcCompute();
  EXPECT_DOUBLE_EQ(a.getValue(3), 4.0);
  EXPECT_DOUBLE_EQ(a.cell(3).pending, 0.0);
  EXPECT_TRUE(a.isUpdated(3));
  EXPECT_DOUBLE_EQ(a.getAverage(3), 4.0);  // block length 1: average = latest value
  // A cell never added to stays not updated although its value became 0.
  EXPECT_FALSE(a.isUpdated(0));
  EXPECT_DOUBLE_EQ(a.getValue(0), 0.0);
}

TEST(Avgcalc, BlockAverageRestartsAfterBlock) {
  avgcalc a(1, 3);
  const double values[] = {3, 6, 9};
  const double averages[] = {3, 4.5, 6};
  for (int i = 0; i < 3; ++i) {
    a.add(0, values[i]);
    a.avgcalcCompute();
    // The average runs over the sweeps so far in the block: 3/1 = 3, (3+6)/2 = 4.5, (3+6+9)/3 = 6.
    // After the third sweep sum and count are back at zero, yet 6 was still readable.
    EXPECT_DOUBLE_EQ(a.getAverage(0), averages[i]);
  }
  EXPECT_DOUBLE_EQ(a.cell(0).sum, 0.0);
  EXPECT_DOUBLE_EQ(a.cell(0).blockCount, 0.0);
}

TEST(Avgcalc, ClearSumsDropsUnfinishedSweepOnly) {
  avgcalc a(2, 1);
  a.add(1, 5);
  a.avgcalcCompute();
  a.add(1, 7);
  // Only the pending 7 goes. The next compute then closes a sweep with nothing in it, which turns
  // the value from 5 into 0.
  a.clearSums();
  EXPECT_DOUBLE_EQ(a.getValue(1), 5.0);
  EXPECT_DOUBLE_EQ(a.getAverage(1), 5.0);
  a.avgcalcCompute();
  EXPECT_DOUBLE_EQ(a.getValue(1), 0.0);
}
