// The marker monitor's tone: the pitch and loudness rules, the update
// interval and hysteresis on the fake clock, and the sine that reaches the
// null output block by block.
#include "gen/monitortone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio/audioout.h"
#include "support/fakeclock.h"

namespace {

struct ToneRig {
  mvtest::FakeClock clock;
  NullAudioOutput* out = nullptr;
  std::unique_ptr<MonitorTone> tone;
  explicit ToneRig(MonitorTone::Config c = {}, MonitorTone::Pace pace = MonitorTone::Pace::Manual) {
    auto o = std::make_unique<NullAudioOutput>();
    out = o.get();
    tone = std::make_unique<MonitorTone>(c, std::move(o), pace);
  }
};

// Sign changes per second of a stretch of samples.
double crossingsPerSecond(const std::vector<int16_t>& s) {
  int crossings = 0;
  int last = 0;
  for (int16_t v : s) {
    const int sign = v > 0 ? 1 : v < 0 ? -1 : 0;
    if (sign == 0) continue;
    if (last != 0 && sign != last) ++crossings;
    last = sign;
  }
  return crossings * double(MonitorTone::kSampleRate) / double(s.size());
}

int peak(const std::vector<int16_t>& s) {
  int p = 0;
  for (int16_t v : s) p = std::max(p, std::abs(int(v)));
  return p;
}

TEST(MonitorTone, LevelGivesPitchAndLoudness) {
  struct Case {
    double level;
    bool reversed, steady;
    int pitch;
    double amplitude;
  } cases[] = {
      {-45, false, false, 2540, 16000},  // mid-range: 4920 / (110 / 55) + 80
      {-78, false, false, 1064, 6400},   // a fifth of the range
      {-78, true, false, 4016, 6400},    // reversed: high levels give low pitch
      {-78, false, true, 1064, 32000},   // steady volume
      {-100, false, false, 80, 0},       // at the bottom
      {-150, true, false, 5000, 0},
      {10, false, false, 5000, 32000},  // at the top
      {40, true, false, 80, 32000},
  };
  for (const Case& c : cases) {
    ToneRig t;
    t.tone->setParams(-100, 10, 80, 5000, 32768, c.reversed, c.steady);
    EXPECT_EQ(t.tone->pitchOfLevel(c.level), c.pitch) << c.level << " reversed " << c.reversed;
    EXPECT_EQ(t.tone->amplitudeOfLevel(c.level), c.amplitude) << c.level << " steady " << c.steady;
  }
}

TEST(MonitorTone, MarkerPositionGivesPitch) {
  constexpr int64_t kReq = 100'000'000;
  struct Case {
    int type;
    bool reversed;
    int64_t locked;
    int pitch;
  } cases[] = {
      {2, false, kReq, 80},            // lowest at the centre
      {2, false, kReq + 4000, 4016},   // 5000 - 4920 * 1000 / 5000
      {2, false, kReq - 4000, 4016},   // the same distance below
      {2, false, kReq + 5000, 5000},   // on the edge
      {2, true, kReq, 5000},           // reversed: highest at the centre
      {2, true, kReq + 4000, 1064},    // 80 + 4920 * 1000 / 5000
      {2, true, kReq + 9000, 80},      // outside
      {1, false, kReq - 5000, 80},     // across the window
      {1, false, kReq, 2540},
      {1, false, kReq + 6000, 5000},
      {1, true, kReq, 2540},
      {1, true, kReq - 7000, 5000},
      {3, false, kReq, 0},  // no such type
  };
  for (const Case& c : cases) {
    ToneRig t;
    t.tone->setParams(-100, 10, 80, 5000, 32768, c.reversed, false);
    EXPECT_EQ(t.tone->pitchOfPosition(kReq, c.locked, 10000, c.type), c.pitch)
        << "type " << c.type << " reversed " << c.reversed << " at " << c.locked - kReq;
  }
  // A window narrower than 2 Hz puts every position on an edge.
  ToneRig t;
  EXPECT_EQ(t.tone->pitchOfPosition(kReq, kReq, 1, 2), 5000);
  EXPECT_EQ(t.tone->pitchOfPosition(kReq, kReq, 0, 1), 80);
}

TEST(MonitorTone, UpdatesWaitForTheIntervalAndIgnoreSmallSteps) {
  ToneRig t;
  t.tone->setLevel(-45);
  EXPECT_EQ(t.tone->tone(), 2540);
  EXPECT_EQ(t.tone->amplitude(), 16000);
  t.clock.advanceMs(5);
  t.tone->setLevel(0);  // too soon: ignored, not queued
  EXPECT_EQ(t.tone->tone(), 2540);
  t.clock.advanceMs(20);
  t.tone->setLevel(-44.9);  // 2544 Hz: inside the hysteresis, the loudness stays too
  EXPECT_EQ(t.tone->tone(), 2540);
  EXPECT_EQ(t.tone->amplitude(), 16000);
  t.clock.advanceMs(20);
  t.tone->setLevel(-20);
  EXPECT_EQ(t.tone->tone(), 3658);
  EXPECT_EQ(t.tone->amplitude(), 23272);
  // A band marker (span set) in a frequency mode follows its level.
  t.clock.advanceMs(20);
  t.tone->setFromMarker(-45, 100'000'000, 100'000'000, 50'000, 10000, 2);
  EXPECT_EQ(t.tone->tone(), 2540);
  // A point marker follows its place, with no hysteresis.
  t.clock.advanceMs(20);
  t.tone->setFromMarker(-45, 100'000'000, 100'000'000 + 4000, 0, 10000, 2);
  EXPECT_EQ(t.tone->tone(), 4016);
  t.clock.advanceMs(20);
  t.tone->setFromMarker(-45, 100'000'000, 100'000'000 + 4100, 0, 10000, 2);
  EXPECT_EQ(t.tone->tone(), 4114);
}

TEST(MonitorTone, OutputStartsAfterExactlyFourBlocksWithTheSine) {
  MonitorTone::Config c;
  c.volume = 65535;  // the output passes the generator's samples unscaled
  ToneRig t(c);
  t.tone->makeBlock();  // silent: no block
  EXPECT_EQ(t.tone->queued(), 0u);
  t.tone->setLevel(-45);
  for (int i = 0; i < 3; ++i) t.tone->makeBlock();
  EXPECT_FALSE(t.out->running());
  EXPECT_EQ(t.tone->queued(), 3u);
  t.tone->makeBlock();
  ASSERT_TRUE(t.out->running());
  EXPECT_EQ(t.out->volume(), 0xFFFFFFFFu);

  std::vector<int16_t> played;
  for (int i = 0; i < 12; ++i) {
    t.tone->makeBlock();
    const std::vector<int16_t> b = t.out->pull(MonitorTone::kBlockSize);
    played.insert(played.end(), b.begin(), b.end());
  }
  EXPECT_NEAR(crossingsPerSecond(played) / 2, 2540, 2540 * 0.01);
  EXPECT_NEAR(peak(played), 16000, 50);
}

TEST(MonitorTone, QueueDropsTheOldestAndStopSilencesAtOnce) {
  MonitorTone::Config c;
  c.capacity = 6;
  ToneRig t(c);
  t.tone->setLevel(-45);
  for (int i = 0; i < 9; ++i) t.tone->makeBlock();
  EXPECT_EQ(t.tone->queued(), 6u);
  // The default volume halves the samples on the way out.
  EXPECT_NEAR(peak(t.out->pull(MonitorTone::kBlockSize)), 8000, 50);
  // A volume change while playing reaches the output at once.
  t.tone->setParams(-100, 10, 80, 5000, 65535, false, false);
  EXPECT_EQ(t.out->volume(), 0xFFFFFFFFu);

  t.tone->stop();
  EXPECT_FALSE(t.out->running());
  EXPECT_EQ(t.tone->queued(), 0u);
  EXPECT_EQ(t.tone->tone(), 0);
  t.tone->makeBlock();  // the generator is off
  EXPECT_EQ(t.tone->queued(), 0u);

  // The next level restarts it, again after four blocks.
  t.clock.advanceMs(20);
  t.tone->setLevel(-45);
  for (int i = 0; i < 3; ++i) t.tone->makeBlock();
  EXPECT_FALSE(t.out->running());
  t.tone->makeBlock();
  EXPECT_TRUE(t.out->running());
}

TEST(MonitorTone, OwnThreadMakesBlocksUntilStopped) {
  auto o = std::make_unique<NullAudioOutput>();
  NullAudioOutput* out = o.get();
  MonitorTone tone(MonitorTone::Config{}, std::move(o), MonitorTone::Pace::RealTime);
  tone.setLevel(-45);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!out->running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(out->running());
  EXPECT_GT(peak(out->pull(MonitorTone::kBlockSize)), 0);
  tone.stop();
  EXPECT_FALSE(out->running());
}

}  // namespace
