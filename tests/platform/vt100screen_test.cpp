/*
 * Feeds byte strings to a small terminal screen and compares the visible text, the cursor and the
 * lines that scrolled off. The first test uses a fresh 4 by 10 screen per case, so no state
 * carries over. The second keeps one screen through all its feeds, because scroll-back and
 * half-received sequences depend on what came before.
 */
#include "platform/vt100screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The screen's rows with trailing blanks cut.
std::vector<std::string> rows(const Vt100Screen& s) {
  std::vector<std::string> out;
  for (int r = 0; r < s.rows(); ++r) {
    std::string t = s.row(r);
    // For a row of blanks the search returns npos, and adding 1 wraps to 0, so the whole row is
    // erased.
    t.erase(t.find_last_not_of(' ') + 1);
    out.push_back(t);
  }
  return out;
}

// Expected positions count from 0 while the escape sequences count from 1: ESC[1;3H goes to row 0,
// column 2, and the X written there leaves the cursor at column 3.
TEST(Vt100Screen, ControlsAndSequences) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> screen;  // 4 rows of 10
    int row, col;
  };
  const Case cases[] = {
      {"text, CR, LF", "ab\r\ncd", {"ab", "cd", "", ""}, 1, 2},
      {"LF keeps the column", "ab\ncd", {"ab", "  cd", "", ""}, 1, 4},
      {"BS moves back, overwrites", "abc\b\bX", {"aXc", "", "", ""}, 0, 2},
      {"BS stops at the edge", "\b\ba", {"a", "", "", ""}, 0, 1},
      {"TAB to the next stop", "a\tb", {"a       b", "", "", ""}, 0, 9},
      {"wrap at the right edge", "0123456789ab", {"0123456789", "ab", "", ""}, 1, 2},
      {"cursor position and erase to the end of line", "hello\x1b[1;3HX\x1b[K", {"heX", "", "", ""}, 0, 3},
      {"cursor moves", "\x1b[2B\x1b[3Cx\x1b[A\x1b[2Dy", {"", "  y", "   x", ""}, 1, 3},
      {"erase display", "ab\r\ncd\x1b[2J", {"", "", "", ""}, 1, 2},
      {"erase below", "ab\r\ncd\r\nef\x1b[2;2H\x1b[J", {"ab", "c", "", ""}, 1, 1},
      {"erase line start", "abcdef\x1b[3D\x1b[1K", {"    ef", "", "", ""}, 0, 3},
      {"attributes and private modes ignored", "\x1b[1;31ma\x1b[0m\x1b[?25lb", {"ab", "", "", ""}, 0, 2},
      {"other escapes ignored", "\x1b(Ba\x1b=b\x1b[5nc", {"abc", "", "", ""}, 0, 3},
      {"upper ASCII not shown", "a\xe9\xff" "b", {"ab", "", "", ""}, 0, 2},
      {"home", "abc\x1b[H", {"abc", "", "", ""}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vt100Screen s(4, 10);
    s.feed(c.input);
    EXPECT_EQ(rows(s), c.screen);
    EXPECT_EQ(s.cursorRow(), c.row);
    EXPECT_EQ(s.cursorColumn(), c.col);
  }
}

TEST(Vt100Screen, ScrollBackAndBell) {
  Vt100Screen s(3, 10, 4);
  int bells = 0;
  s.onBell = [&] { ++bells; };
  // Eight lines and the empty row after them make nine rows. Three stay visible and line0 to line5
  // scroll off, of which the limit of 4 keeps line2 to line5.
  for (int i = 0; i < 8; ++i) s.feed("line" + std::to_string(i) + "\a\r\n");
  EXPECT_EQ(bells, 8);
  // Three rows on screen (the last empty), the older lines kept up to four.
  EXPECT_EQ(rows(s), (std::vector<std::string>{"line6", "line7", ""}));
  ASSERT_EQ(s.scrollBack().size(), 4u);
  EXPECT_EQ(s.scrollBack().front().substr(0, 5), "line2");
  EXPECT_EQ(s.lineCount(), 7u);
  EXPECT_EQ(s.line(3).substr(0, 5), "line5");
  EXPECT_EQ(s.line(4).substr(0, 5), "line6");
  // A sequence cut between two feeds still works.
  s.feed("\x1b[");
  s.feed("1;1Hz");
  EXPECT_EQ(s.row(0).substr(0, 5), "zine6");
}

}  // namespace
