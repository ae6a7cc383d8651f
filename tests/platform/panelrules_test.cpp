/*
 * Checks the arithmetic behind knobs, wheel and number fields with plain values and no window.
 * Some rules are pure functions from input to result; the others keep state between events, either
 * in a counter object or in a variable the caller passes in, so their tests feed whole sequences
 * of events.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/panelrules.h"

using namespace panelrules;

TEST(PanelRules, KnobTurnBySequencesOfPositions) {
  struct Case {
    const char* what;
    std::vector<int> positions;
    bool plusOneAtOne;
    std::vector<int> steps;
  };
  const Case cases[] = {
      {"small moves", {1, 3, 2, 2}, false, {1, 1, -1, 0}},
      {"49 is below half", {49, 0}, false, {1, -1}},
      {"half a turn is no step", {50, 0, 100}, false, {0, 0, 0}},
      {"wrap up from 88", {88, 0, 1}, false, {0, 0, 1}},
      {"drag across the gap", {95, 99, 3, 97}, false, {0, 1, 0, 0}},
      {"level knobs: a wrap onto 1 is +1", {90, 1, 100, 1}, true, {0, 1, 0, 1}},
      {"level knobs: a wrap elsewhere is none", {90, 2}, true, {0, 0}},
  };
  for (const Case& c : cases) {
    // Carries the previous position from call to call; knobTurn must update it even when it
    // reports no step. Starting from 0, a first position of 49 is a step and 50 is not.
    int last = 0;
    std::vector<int> got;
    for (int p : c.positions) got.push_back(knobTurn(p, last, 100, c.plusOneAtOne));
    EXPECT_EQ(got, c.steps) << c.what;
    EXPECT_EQ(last, c.positions.back()) << c.what;
  }
}

TEST(PanelRules, KnobStepPositionWrapsTwelveFromTheEnds) {
  // From 88 upward the next step lands on 0, and from 12 downward on 100. A direction of 0 counts
  // as down: 50 becomes 49.
  struct Case {
    int from, dir, to;
  };
  const Case cases[] = {{87, 1, 88}, {88, 1, 0}, {100, 1, 0}, {0, 1, 1},  {13, -1, 12},
                        {12, -1, 100}, {0, -1, 100}, {50, 0, 49}};
  for (const Case& c : cases) EXPECT_EQ(knobStepPosition(c.from, 0, 100, c.dir), c.to) << c.from << " " << c.dir;
}

TEST(PanelRules, AccelerationRisesEverySixthEventAndRelaxesOnceASecond) {
  KnobAccelCounter c;
  int accel = 1;
  for (int i = 0; i < 5; ++i) c.count(accel);
  EXPECT_EQ(accel, 1);
  c.count(accel);
  EXPECT_EQ(accel, 2);
  EXPECT_EQ(relaxKnobAccel(accel), 1);
  // 35 falls by ten to 25, while 2 and 10 both end at the floor of 1.
  EXPECT_EQ(relaxKnobAccel(10), 1);
  EXPECT_EQ(relaxKnobAccel(35), 25);
  accel = 100;
  for (int i = 0; i < 6; ++i) c.count(accel);
  // Six more events would bring a rise, but 100 is the ceiling.
  EXPECT_EQ(accel, 100);
}

TEST(PanelRules, WheelActsOnEveryDemPlusOnethEvent) {
  WheelDivider w;
  std::vector<bool> got;
  for (int i = 0; i < 8; ++i) got.push_back(w.act(3));
  // With 3 as the divider three events pass unused and the fourth acts; with 0 each event acts.
  EXPECT_EQ(got, (std::vector<bool>{false, false, false, true, false, false, false, true}));
  WheelDivider every;
  EXPECT_TRUE(every.act(0));
  EXPECT_TRUE(every.act(0));

  EveryNth fourth(4);
  int acted = 0;
  for (int i = 0; i < 16; ++i) acted += fourth.tick();
  EXPECT_EQ(acted, 4);
}

// The two families part below 10000: from 1000 the GEN step refines straight to 1 and coarsens
// back from 1 to 1000, while the FSA step stays where it is.
TEST(PanelRules, StepSizeLabels) {
  struct Case {
    int64_t step, saFiner, saCoarser, genFiner, genCoarser;
  };
  const Case cases[] = {
      {1000000000, 100000000, 1000000000, 100000000, 1000000000},
      {1000000, 100000, 10000000, 100000, 10000000},
      {10000, 1000, 100000, 1000, 100000},
      {1000, 1000, 10000, 1, 10000},
      {1, 1, 1, 1, 1000},
      {5000, 5000, 5000, 5000, 5000},  // not a power of ten: left alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refineFSAKnobStep(c.step), c.saFiner) << c.step;
    EXPECT_EQ(coarsenFSAKnobStep(c.step), c.saCoarser) << c.step;
    EXPECT_EQ(refineGENKnobStep(c.step), c.genFiner) << c.step;
    EXPECT_EQ(coarsenGENKnobStep(c.step), c.genCoarser) << c.step;
  }
}

// The rows fit a length n of extra, 2 for one decimal, 1 for a minus sign and the power of ten. So
// 1000000 with one decimal and extra 1 gives 1 + 2 + 6 = 9 and 10 points.
TEST(PanelRules, NumEditFontPointsByLength) {
  struct Case {
    double value;
    int decimals, extra, points;
  };
  const Case cases[] = {
      {-1234.5, 1, 1, 13},    // 1 + 2 + 1 + 3 = 7
      {5, 0, 0, 18},          {99999, 0, 1, 18},  // n = 5
      {100000, 0, 1, 15},     {1000000, 0, -1, 18}, {1000000, 1, 1, 10},
      {-1e10, 1, 1, 7},       {123456789, 1, -1, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(numEditFontPoints(c.value, c.decimals, c.extra), c.points) << c.value;
}
