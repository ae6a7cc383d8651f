// The null audio output: pulled on demand or by elapsed time, with the
// wave-device volume applied, and silent while stopped.
#include "platform/audio/audioout.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(NullAudioOutput, PullsTheFillOnDemandAndAppliesTheVolume) {
  NullAudioOutput out;
  std::vector<size_t> asked;
  out.setFill([&](int16_t* s, size_t n) {
    asked.push_back(n);
    for (size_t i = 0; i < n; ++i) s[i] = 20000;
    return true;
  });
  out.setFrameRate(44100);
  out.setBufferFrames(441);

  EXPECT_EQ(out.pull(8), std::vector<int16_t>(8, 0)) << "stopped: silence, the fill is not asked";
  EXPECT_TRUE(asked.empty());

  ASSERT_EQ(out.start(), 0);
  EXPECT_EQ(out.pull(3), std::vector<int16_t>(3, 20000));
  out.setVolume(32768u * 65537u);  // both halves at about half
  EXPECT_EQ(out.pull(1)[0], int16_t(20000 * 32768 / 65535));

  // 25 ms at 44.1 kHz in buffers of 441 frames: two whole buffers, the
  // remaining 5 ms carried to the next call.
  asked.clear();
  EXPECT_EQ(out.advanceMs(25).size(), 882u);
  EXPECT_EQ(out.advanceMs(5).size(), 441u);
  EXPECT_EQ(asked, (std::vector<size_t>{441, 441, 441}));

  out.stopAtOnce();
  EXPECT_FALSE(out.running());
  EXPECT_TRUE(out.advanceMs(100).empty());
}

TEST(NullAudioOutput, AFillWithNothingPlaysSilence) {
  NullAudioOutput out;
  out.setFill([](int16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) s[i] = 1234;  // written, but reported as no data
    return false;
  });
  out.start();
  const std::vector<int16_t> got = out.pull(16);
  EXPECT_EQ(std::accumulate(got.begin(), got.end(), 0), 0);
}
