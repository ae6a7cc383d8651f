// The side tone on the null output: the buffer it computes, playing only
// while keyed, the loops running out, and a failed start leaving nothing
// open.
#include "platform/audio/audiogen.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Swaps the output factory for its own lifetime. The destructor puts the former one back even when
// a failed ASSERT leaves the test early.
struct NullOutputs {
  NullOutputs() {
    previous = setAudioOutputFactory([] { return std::make_unique<NullAudioOutput>(); });
  }
  ~NullOutputs() { setAudioOutputFactory(previous); }
  AudioOutputFactory previous;
};

// The cast holds only under NullOutputs and after a ToneStart that succeeded, since output() is
// null once the tone is stopped.
std::vector<int16_t> pull(TAudioGen& g, size_t n) { return static_cast<NullAudioOutput*>(g.output())->pull(n); }

TEST(TAudioGen, TheKeyingPanelsToneIsTenSecondsPeakingAt21475) {
  TAudioGen g;
  g.CreatePureSineTone(1000, 10000, 0.00001, 360);
  // 10000 ms at 44100 samples a second; one channel of 16 bits then gives the 2 bytes a frame and
  // 88200 bytes a second below.
  ASSERT_EQ(g.samples.size(), 441000u);
  const auto [lo, hi] = std::minmax_element(g.samples.begin(), g.samples.end());
  EXPECT_EQ(*hi, 21475);
  EXPECT_EQ(*lo, -21475);
  EXPECT_EQ(g.samples[0], 0);
  EXPECT_EQ(g.format.blockAlign, 2);
  EXPECT_EQ(g.format.avgBytesPerSec, 88200);
  EXPECT_EQ(g.loops, 360);
}

TEST(TAudioGen, PlaysOnlyBetweenToneOnAndToneOffAndKeepsItsPlace) {
  NullOutputs null;
  TAudioGen g;
  g.CreatePureSineTone(1000, 10, 0.00001, 2);  // 441 samples
  ASSERT_EQ(g.ToneStart(), 0);
  ASSERT_TRUE(g.output() && g.output()->running());
  EXPECT_EQ(pull(g, 50), std::vector<int16_t>(50, 0)) << "starts paused";

  EXPECT_EQ(g.ToneOn(), 0);
  // A repeated ToneOn must succeed without moving the position: the samples pulled next still
  // begin at index 0.
  EXPECT_EQ(g.ToneOn(), 0);
  // The comparison is exact, so the output has to scale in integers and truncate as the test does:
  // a sample of 20000 becomes 10000.
  auto a = pull(g, 20);
  // Half volume on the output.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], int16_t(g.samples[i] * 32768 / 65535)) << i;

  EXPECT_EQ(g.ToneOff(), 0);
  EXPECT_EQ(g.ToneOff(), 0) << "already paused: nothing to do";
  // This silence must not use up the tone: 20 samples have been played, so sample 20 comes next.
  EXPECT_EQ(pull(g, 30), std::vector<int16_t>(30, 0));
  g.ToneOn();
  EXPECT_EQ(pull(g, 1)[0], int16_t(g.samples[20] * 32768 / 65535)) << "resumes where it paused";

  // Two loops of 441: after them the tone is over until started again.
  auto rest = pull(g, 441 * 2 - 21);
  // 21 of the 882 samples were played before, so these 861 end on the last sample of the second
  // loop.
  EXPECT_EQ(rest.back(), int16_t(g.samples.back() * 32768 / 65535));
  EXPECT_EQ(pull(g, 10), std::vector<int16_t>(10, 0));
  ASSERT_EQ(g.ToneStart(), 0);
  g.ToneOn();
  EXPECT_NE(pull(g, 10), std::vector<int16_t>(10, 0));

  EXPECT_EQ(g.ToneStop(), 0);
  EXPECT_EQ(g.output(), nullptr);
  EXPECT_NE(g.ToneOn(), 0) << "stopped: nothing to resume";
}

// Refuses to start and counts its living objects through the pointer, so a test sees whether a
// failed output was destroyed.
struct FailingOutput : AudioOutput {
  explicit FailingOutput(int* alive) : alive_(alive) { ++*alive_; }
  ~FailingOutput() override { --*alive_; }
  int start() override { return -9; }
  void stopAtOnce() override {}
  bool running() const override { return false; }
  int* alive_;
};

TEST(TAudioGen, AFailedStartClosesTheOutput) {
  int alive = 0;
  auto previous = setAudioOutputFactory([&alive] { return std::make_unique<FailingOutput>(&alive); });
  {
    TAudioGen g;
    g.CreatePureSineTone(1000, 10, 0.00001, 1);
    EXPECT_EQ(g.ToneStart(), -9);
    // Checked while g is still alive, so it is ToneStart itself that must destroy the output, not
    // the destructor of g.
    EXPECT_EQ(alive, 0) << "the failed output is not left open";
    EXPECT_EQ(g.output(), nullptr);
    EXPECT_EQ(g.ToneStop(), 0);
  }
  // The factory refers to the local alive, so it must be replaced before the test returns.
  setAudioOutputFactory(previous);
}

}  // namespace
