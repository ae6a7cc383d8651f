// The keyer on a fake clock: the element and gap lengths of a text, the
// speed's dot length and its limits, the code table's gaps, the paddle's
// priority and auto-repeat, and stopping.
#include "gen/morsek.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakeclock.h"

namespace {

// Steps the keyer to the end, jumping the clock over each wait: the trace
// holds each report ("D" down, "U" up, "E" ended, "S" stopped) and each
// wait in ms, in order.
std::vector<std::string> run(morsek& k, mvtest::FakeClock& clock, int maxSteps = 10000) {
  std::vector<std::string> trace;
  tempo t;
  for (int i = 0; i < maxSteps; ++i) {
    const int32_t r = k.step();
    if (r == 1) trace.push_back("D");
    if (r == 0) trace.push_back("U");
    if (r == -2) trace.push_back("E");
    if (r == -3) trace.push_back("S");
    if (r == -2 || r == -3) break;
    if (k.state == 10) {
      const uint64_t now = tempo::tickCountMs();
      trace.push_back(std::to_string(k.deadline - now));
      clock.advanceMs(int64_t(k.deadline - now) + 1);
    }
  }
  return trace;
}

using Trace = std::vector<std::string>;

TEST(Morsek, SendsTheTextWithItsElementAndGapLengths) {
  mvtest::FakeClock clock;
  morsek k(20, 1);
  k.setMessage("E E");
  // Down 60, up 60, end of character 120, blank 420, then the second E.
  EXPECT_EQ(run(k, clock), (Trace{"D", "60", "U", "60", "120", "420", "D", "60", "U", "60", "120", "E"}));

  // A dash is three dots; lower case keys like upper case.
  k.setSpeed(12);
  k.setMessage("a");
  EXPECT_EQ(run(k, clock), (Trace{"D", "100", "U", "100", "D", "300", "U", "100", "200", "E"}));
}

TEST(Morsek, CharactersWithoutCodeOnlyAddTheClosingPause) {
  mvtest::FakeClock clock;
  morsek k(20, 1);
  // "#" has no elements; control characters and codes above '~' act alike
  // instead of reading past the table.
  for (std::string text : {std::string("#"), std::string("\t"), std::string("\x7F"), std::string("\xC3")}) {
    k.setMessage(text);
    EXPECT_EQ(run(k, clock), (Trace{"120", "E"})) << int(static_cast<unsigned char>(text[0]));
  }
  EXPECT_EQ(morsek::codeOf('#'), 1);
  EXPECT_EQ(morsek::codeOf(0), 1);
  EXPECT_EQ(morsek::codeOf(200), 1);
}

TEST(Morsek, CodeTableHoldsTheElementsFromTheLowestBit) {
  struct Case {
    char c;
    uint8_t code;
  } cases[] = {
      {'E', 0b10},        // .
      {'T', 0b11},        // -
      {'A', 0b110},       // .-
      {'N', 0b101},       // -.
      {'0', 0b111111},    // -----
      {'?', 0b1001100},   // ..--..
      {'\\', 0b1000000},  // ......
      {'`', morsek::codeOf('\'')},
      {'z', morsek::codeOf('Z')},
  };
  for (const Case& c : cases) EXPECT_EQ(morsek::codeOf(static_cast<unsigned char>(c.c)), c.code) << c.c;
}

TEST(Morsek, DotLengthFollowsTheSpeedWithinItsLimits) {
  struct Case {
    int wpm, dot;
  } cases[] = {{15, 80}, {7, 171}, {100, 12}, {5, 240}, {0, 240}, {4, 240}, {101, 12}, {255, 12}};
  for (const Case& c : cases) {
    morsek k(c.wpm, 1);
    EXPECT_EQ(k.dot, c.dot) << c.wpm;
    EXPECT_EQ(k.dash, 3 * c.dot) << c.wpm;
  }
}

TEST(Morsek, StopWhileTheKeyIsDownReportsStoppedWithoutKeyUp) {
  mvtest::FakeClock clock;
  morsek k(20, 1);
  k.setMessage("T");
  ASSERT_EQ(k.step(), -1);  // 20: the character
  ASSERT_EQ(k.step(), -1);  // 30: its first element
  ASSERT_EQ(k.step(), 1);   // key down, a dash long
  k.stop();
  EXPECT_EQ(k.step(), -3);
  EXPECT_EQ(k.state, 0);
  clock.advanceMs(1000);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(k.step(), -1) << "idle: no key-up report follows";
}

TEST(Morsek, PaddleElementsGoOutBetweenCharactersAndFromIdle) {
  mvtest::FakeClock clock;
  morsek k(20, 1);
  k.addDash();
  k.addDot();
  // From idle: the queue is sent, then the keyer rests.
  Trace t;
  for (int i = 0; i < 40; ++i) {
    const int32_t r = k.step();
    if (r == 1) t.push_back("D");
    if (r == 0) t.push_back("U");
    if (k.state == 10) {
      t.push_back(std::to_string(k.deadline - tempo::tickCountMs()));
      clock.advanceMs(int64_t(k.deadline - tempo::tickCountMs()) + 1);
    }
  }
  EXPECT_EQ(t, (Trace{"D", "180", "U", "60", "D", "60", "U", "60"}));
  EXPECT_EQ(k.state, 0);

  // During a message: after the character being keyed, before the next.
  k.setMessage("EE");
  ASSERT_EQ(k.step(), -1);
  ASSERT_EQ(k.step(), -1);
  ASSERT_EQ(k.step(), 1);  // the first E is being keyed
  k.addDash();
  EXPECT_EQ(run(k, clock), (Trace{"60", "U", "60", "120", "D", "180", "U", "60", "D", "60", "U", "60", "120", "E"}));
}

TEST(Morsek, StraightKeyReportsItsPressAndRelease) {
  mvtest::FakeClock clock;
  morsek k(20, 1);
  k.keyDown();
  EXPECT_EQ(k.step(), 1);
  EXPECT_EQ(k.step(), -1);
  k.keyUp();
  EXPECT_EQ(k.step(), 0);
  EXPECT_EQ(k.state, 0);
}

TEST(Morsek, PaddleRepeatArmsThenFiresOnceItsTimePassed) {
  mvtest::FakeClock clock;
  morsek k(20, 1);  // dot 60, dash 180
  EXPECT_FALSE(k.dotRepeatDue(1)) << "arms: two dots";
  clock.advanceMs(120);
  EXPECT_FALSE(k.dotRepeatDue(1));
  clock.advanceMs(1);
  EXPECT_TRUE(k.dotRepeatDue(1));
  EXPECT_FALSE(k.dotRepeatDue(1)) << "fired: armed again";

  EXPECT_FALSE(k.dashRepeatDue(1)) << "arms: dash and dot";
  clock.advanceMs(240);
  EXPECT_FALSE(k.dashRepeatDue(1));
  EXPECT_FALSE(k.dashRepeatDue(0)) << "released: disarmed";
  clock.advanceMs(1000);
  EXPECT_FALSE(k.dashRepeatDue(1)) << "held again: arms anew";
  EXPECT_FALSE(k.dotRepeatDue(0));
  EXPECT_FALSE(k.dashRepeatDue(0));
}

}  // namespace
