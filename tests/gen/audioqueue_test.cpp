// The receiver's audio queue: eviction, the start threshold, serving any
// buffer size across blocks, underruns, the soft-start ramp and clipping.
#include "gen/audioqueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<double> block(size_t n, double first, double step = 1) {
  std::vector<double> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = first + step * double(i);
  return b;
}
}  // namespace

TEST(AudioQueue, StartsAtExactlyTheThresholdAndEvictsTheOldestWhenFull) {
  AudioQueue q;  // 10 blocks, start at 4
  std::vector<bool> starts;
  for (int i = 0; i < 12; ++i) {
    const std::vector<double> b = block(4, i * 100);
    starts.push_back(q.append(b.data(), b.size()));
  }
  EXPECT_EQ(starts, (std::vector<bool>{false, false, false, true, false, false, false, false, false, false, false,
                                       false}));
  EXPECT_EQ(q.blocks(), 10u);
  // The two oldest (0.., 100..) went: the first sample played is 200.
  q.setGain(1);
  std::vector<int16_t> out(1);
  ASSERT_TRUE(q.fill(out.data(), 1));
  EXPECT_EQ(out[0], 200);

  q.clear();
  EXPECT_FALSE(q.started());
  EXPECT_EQ(q.blocks(), 0u);
}

TEST(AudioQueue, ServesAnyBufferSizeAcrossBlocksAndZeroFillsUnderruns) {
  AudioQueue q;
  q.setGain(1);
  const std::vector<double> a = block(5, 1), b = block(5, 6);
  q.append(a.data(), a.size());
  q.append(b.data(), b.size());
  std::vector<int16_t> out(3);
  ASSERT_TRUE(q.fill(out.data(), 3));
  EXPECT_EQ(out, (std::vector<int16_t>{1, 2, 3}));
  out.assign(4, -1);
  ASSERT_TRUE(q.fill(out.data(), 4));  // the end of one block and the start of the next
  EXPECT_EQ(out, (std::vector<int16_t>{4, 5, 6, 7}));
  EXPECT_EQ(q.blocks(), 1u);
  out.assign(6, -1);
  ASSERT_TRUE(q.fill(out.data(), 6));  // three left, then silence
  EXPECT_EQ(out, (std::vector<int16_t>{8, 9, 10, 0, 0, 0}));
  out.assign(2, -1);
  EXPECT_FALSE(q.fill(out.data(), 2));
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0}));
}

TEST(AudioQueue, RampsUpToTheGainThenClipsSymmetrically) {
  AudioQueue q;  // ramp: +1 below 4, then +gain/10
  q.setGain(20);
  q.setMultiplier(1);
  std::vector<double> ramps;
  for (int i = 0; i < 12; ++i) {
    const std::vector<double> one{1.0};
    q.append(one.data(), 1);
    int16_t s = 0;
    q.fill(&s, 1);
    ramps.push_back(q.ramp());
    EXPECT_EQ(s, int16_t(q.ramp()));
  }
  // 1, 2, 3, 4, then steps of 2; it may pass the target by one step once.
  EXPECT_EQ(ramps, (std::vector<double>{1, 2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20}));

  q.resetRamp();
  EXPECT_EQ(q.ramp(), 0);
  const std::vector<double> tail = {0, 0, 0, 0};
  for (int i = 0; i < 20; ++i) {
    q.append(tail.data(), tail.size());
    int16_t s[4];
    q.fill(s, 4);
  }
  ASSERT_EQ(q.ramp(), 20);

  struct Case {
    double sample;
    int16_t expected;
  };
  const Case cases[] = {{2000, 32767}, {-2000, -32767}, {1000.9, 20018}, {-1000.9, -20018}};
  for (const Case& c : cases) {
    q.append(&c.sample, 1);
    int16_t s = 0;
    q.fill(&s, 1);
    EXPECT_EQ(s, c.expected) << c.sample;
  }
}
