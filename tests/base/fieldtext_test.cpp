#include "base/fieldtext.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Files come from any system: every line end counts once, and an empty
// line between two ends is a line.
TEST(FieldText, LinesEndAtCrLfLoneCrOrLoneLf) {
  const struct {
    const char* text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fieldtext::splitLines(c.text), c.lines) << c.text;
}

TEST(FieldText, LabelsCannotBreakARowApart) {
  EXPECT_EQ(fieldtext::storable("a;b\r\nc"), "a,b  c");
  EXPECT_TRUE(fieldtext::breaksFields("x;y"));
  EXPECT_TRUE(fieldtext::breaksFields("x\ny"));
  EXPECT_TRUE(fieldtext::breaksFields("x\ry"));
  EXPECT_FALSE(fieldtext::breaksFields("x,y"));
}

}  // namespace
