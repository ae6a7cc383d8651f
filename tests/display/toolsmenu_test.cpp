// The tools toolbar's pages, their enabling, the docking rule and the pinch.
#include <gtest/gtest.h>

#include <string>

#include "display/toolsmenu.h"

using namespace toolsmenu;

namespace {
// The numbers (1..15) of the enabled buttons.
std::string enabled(const std::array<bool, kButtons>& on) {
  // A blank follows each number, including the last, so the expected lists have to end in a blank
  // as well.
  std::string s;
  for (int i = 0; i < kButtons; ++i)
    if (on[i]) s += std::to_string(i + 1) + " ";
  return s;
}
}  // namespace

TEST(ToolsMenu, PagesAndTheirButtons) {
  EXPECT_STREQ(page(0)[0].caption, "Edit SA\nmarkers");
  EXPECT_STREQ(page(0)[14].caption, "Next>>>");
  EXPECT_STREQ(page(1)[14].caption, "<<<Prev");
  EXPECT_STREQ(page(1)[6].command, "SetLimit40dBcalibration1");
  for (int b = 0; b < kButtons; ++b) {
    EXPECT_TRUE(page(0)[b].visible) << b + 1;
    // On the second page indexes 9 to 12 are hidden, that is, buttons 10 to 13 as counted from 1.
    EXPECT_EQ(page(1)[b].visible, b < 9 || b > 12) << b + 1;
  }
  EXPECT_EQ(nextPage(0), 1);
  EXPECT_EQ(nextPage(1), 0);
}

TEST(ToolsMenu, EnablingByPageAndDevices) {
  const Devices none;
  Devices rxOnly;
  rxOnly.rxSACapable = true;
  Devices sdrTX = rxOnly;
  // The device sets build on each other, so the two transmitters differ in their category alone.
  // That difference decides button 9 on page 1.
  sdrTX.txExists = sdrTX.txConnected = sdrTX.txCanTX = true;
  sdrTX.txCategory = 0;
  Devices sweepTX = sdrTX;
  sweepTX.txCategory = 1;
  struct Case {
    const char* what;
    int page;
    bool enable, lock;
    Devices d;
    const char* on;
  } cases[] = {
      {"powered off", 0, false, false, none, "12 13 14 15 "},
      {"only an RX device", 0, true, false, rxOnly, "1 2 9 11 12 13 14 15 "},
      {"a transmitter", 0, true, false, sdrTX, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 "},
      {"a transmitter while connecting", 0, true, true, sdrTX, "1 2 9 11 12 13 14 15 "},
      {"page 1, SDR transmitter", 1, true, false, sdrTX, "1 2 3 4 5 6 8 9 14 15 "},
      {"page 1, sweep transmitter", 1, true, false, sweepTX, "1 2 3 4 5 6 8 14 15 "},
      {"page 1, powered off", 1, false, false, sdrTX, "8 14 15 "},
  };
  for (const Case& c : cases) {
    // update remembers its arguments, so each row needs its own object to stay independent of the
    // row before.
    Enabling e;
    EXPECT_EQ(enabled(e.update(c.page, c.enable, false, c.lock, c.d)), c.on) << c.what;
  }
  // Turning the page reuses the last enable and lock given.
  Enabling e;
  // Stores enable = true and lock = false. The next call passes the opposite values, but its third
  // argument makes update ignore them; taken at face value, enable = false would leave only "8 14
  // 15 ".
  e.update(0, true, false, false, sdrTX);
  EXPECT_EQ(enabled(e.update(1, false, true, true, sdrTX)), "1 2 3 4 5 6 8 9 14 15 ");
}

TEST(ToolsMenu, FloatingToolbarDocksWithin50Pixels) {
  // The bottom edge lies at 100 + 600 = 700, so a toolbar at 740 is 40 pixels away. Docking above
  // puts its top at 100 - 54 = 46, which leaves its lower edge on the window's top edge.
  const Rect main{100, 100, 800, 600};
  struct Case {
    Rect toolbar;
    bool docks;
    int top;
  } cases[] = {
      {{110, 740, 300, 54}, true, 700},   // 40 px below the bottom edge
      {{110, 760, 300, 54}, false, 0},    // 60 px below
      {{160, 700, 300, 54}, false, 0},    // 60 px to the right
      {{90, 30, 300, 54}, true, 46},      // near the top edge: docks above
  };
  for (const Case& c : cases) {
    const auto d = dockToolbar(main, c.toolbar);
    // Fatal on a mismatch, so the code below never dereferences an empty result that was expected
    // to dock.
    ASSERT_EQ(d.has_value(), c.docks) << c.toolbar.top;
    if (!d) continue;
    EXPECT_EQ(d->left, 100);
    EXPECT_EQ(d->top, c.top);
    // Docking also stretches the toolbar from 300 to the main window's width.
    EXPECT_EQ(d->width, 800);
  }
}

TEST(ToolsMenu, PinchStepsTheZoomFromItsSecondMessage) {
  PinchZoom p;
  EXPECT_EQ(p.zoom(PinchZoom::Begin, true, 100), 0);  // only recorded
  EXPECT_EQ(p.zoom(0, true, 120), 1);
  EXPECT_EQ(p.zoom(0, true, 90), -1);
  EXPECT_EQ(p.zoom(0, true, 90), 0);
  EXPECT_EQ(p.zoom(0, false, 200), 0);  // outside the scope: swallowed
  // Gives 1 because 100 is compared with the 90 from before. Had the swallowed 200 been recorded,
  // the answer would be -1.
  EXPECT_EQ(p.zoom(0, true, 100), 1);
  // The end message gives no step although 150 is larger than the last distance, and it closes the
  // gesture.
  EXPECT_EQ(p.zoom(PinchZoom::End, true, 150), 0);
  EXPECT_FALSE(p.active());
}
