// The RBW lists of the tracking chains: the entries of a rate, the FFT size
// behind a selection and the nearest entry to a chosen bandwidth.
#include "netan/tsarbw.h"

#include <gtest/gtest.h>

namespace {

using tsarbw::Combo;

TEST(TSARBW, ListAtTwoMegasamplesAndTheSizeBehindEachEntry) {
  Combo c = tsarbw::fillTSARBWCombo(2'000'000, 4096);
  EXPECT_EQ(c.items, (std::vector<std::string>{"3906", "1953", "976", "488", "244", "122", "61", "30"}));
  EXPECT_EQ(c.index, 3);
  EXPECT_EQ(tsarbw::comboItemValue(c), 488);
  EXPECT_EQ(tsarbw::fftSizeOfComboIndex(c), 4096);

  // A size outside the list selects nothing.
  c = tsarbw::fillTSARBWCombo(2'000'000, 3000);
  EXPECT_EQ(c.index, -1);
  EXPECT_EQ(tsarbw::comboItemValue(c), -1);
  EXPECT_EQ(tsarbw::fftSizeOfComboIndex(c), -1);
  c.index = 8;  // past the last entry
  EXPECT_EQ(tsarbw::fftSizeOfComboIndex(c), -1);
}

TEST(TSARBW, NearestEntryToAChosenBandwidth) {
  struct Case {
    int value, index, fft;
  } cases[] = {
      {1000, 2, 2048},     // 976
      {183, 4, 8192},      // 244 and 122 equally near: the first
      {100000, 0, 512},    // above the list
      {1, 7, 65536},       // below it
  };
  for (const Case& k : cases) {
    Combo c = tsarbw::fillTSARBWCombo(2'000'000, 4096);
    ASSERT_TRUE(tsarbw::selectNearestComboValue(c, k.value)) << k.value;
    EXPECT_EQ(c.index, k.index) << k.value;
    EXPECT_EQ(tsarbw::fftSizeOfComboIndex(c), k.fft) << k.value;
  }
  Combo bad{{"976", "abc"}, 0};
  EXPECT_FALSE(tsarbw::selectNearestComboValue(bad, 900));
  EXPECT_EQ(bad.index, 0);
  EXPECT_EQ(tsarbw::comboItemValue(Combo{{"12x"}, 0}), -1);
}

}  // namespace
