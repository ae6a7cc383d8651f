// The right-hand panel's drag and slide.
#include <gtest/gtest.h>

#include <vector>

#include "display/sidepanel.h"

using sidepanel::Slide;
using sidepanel::SlideStep;

namespace {

// Ticks until the slide finishes (or 100 ticks); the widths it passes.
std::vector<int> run(Slide& s, int width, int minSize, int step, int& finished) {
  std::vector<int> widths;
  finished = 0;
  for (int i = 0; i < 100 && finished == 0; ++i) {
    const SlideStep t = s.step(width, minSize, step);
    if (t.width == width && t.finished == 0) break;
    width = t.width;
    widths.push_back(width);
    finished = t.finished;
  }
  return widths;
}

}  // namespace

TEST(SidePanel, StepIsAllAtOnceOnlyInTheFastCycle) {
  struct Case {
    bool boost, fastOff, thread;
    int pixels;
  };
  for (const Case& c : {Case{true, false, true, 1000}, Case{false, false, true, 30}, Case{true, true, true, 30},
                        Case{true, false, false, 30}})
    EXPECT_EQ(sidepanel::slideStepPixels(c.boost, c.fastOff, c.thread), c.pixels)
        << c.boost << c.fastOff << c.thread;
}

TEST(SidePanel, SlidesShutAndOpenByStepsAndFinishesOnce) {
  bool closed = false;
  Slide s(closed);
  s.panelOpenWidth = 100;
  s.labelClick();
  EXPECT_EQ(s.panelSlideRequest, 1);
  int finished = 0;
  EXPECT_EQ(run(s, 100, 2, 30, finished), (std::vector<int>{70, 40, 10, 2}));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(s.panelSlideRequest, 0);

  s.setClosed(true);
  s.labelClick();
  EXPECT_EQ(s.panelSlideRequest, 2);
  const SlideStep first = s.step(2, 2, 30);
  EXPECT_TRUE(first.hideCompact);  // the compact panel goes before the panel grows
  EXPECT_EQ(run(s, first.width, 2, 30, finished), (std::vector<int>{62, 92, 100}));
  EXPECT_EQ(finished, 2);

  // In the fast cycle one tick does it.
  s.panelSlideRequest = 1;
  EXPECT_EQ(run(s, 100, 2, 1000, finished), (std::vector<int>{2}));
  EXPECT_EQ(finished, 1);
}

TEST(SidePanel, RequestThePanelAlreadyMeetsStaysPendingWithoutEffect) {
  bool closed = true;
  Slide s(closed);
  s.panelOpenWidth = 100;
  s.panelSlideRequest = 1;
  const SlideStep t = s.step(2, 2, 30);
  EXPECT_EQ(t.width, 2);
  EXPECT_EQ(t.finished, 0);
  EXPECT_EQ(s.panelSlideRequest, 1);
  s.labelClick();  // the next request replaces it
  EXPECT_EQ(s.panelSlideRequest, 2);
}

TEST(SidePanel, DragIsRefusedBeyondTheOpenWidthAndFinishedByTheSlide) {
  bool closed = false;
  Slide s(closed);
  s.panelOpenWidth = 250;
  EXPECT_FALSE(s.canResize(251));
  // A little narrower, then released: the panel slides shut.
  EXPECT_TRUE(s.canResize(250));
  EXPECT_TRUE(s.canResize(240));
  s.moved();
  EXPECT_EQ(s.panelSlideRequest, 1);
  // A little wider, then released: it slides open.
  EXPECT_TRUE(s.canResize(245));
  s.moved();
  EXPECT_EQ(s.panelSlideRequest, 2);
}
