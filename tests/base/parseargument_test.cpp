/*
 * Tests the text helpers: splitting into fixed-size field buffers, reading decimal numbers with
 * either decimal mark, and the bounded message loop. The splitters fill the caller's buffers and
 * return the number of fields, and only that many entries are read back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/parseargument.h"
#include "support/testenv.h"

namespace {

template <int N, int L>
std::vector<std::string> fieldsOf(const FieldBuffers<N, L>& b, int n) {
  // Copies the first n fields into strings for comparison; n must not exceed N, as nothing here
  // checks it.
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.emplace_back(b[i]);
  return v;
}

}  // namespace

TEST(ParseArgument, SplitFieldsCases) {
  struct Case {
    const char* text;
    int maxFields;
    int keepEmpty;
    std::vector<std::string> expect;
  } cases[] = {
      {"a;;b", 32, 1, {"a", "", "b"}},
      {"a;;b", 32, 0, {"a", "b"}},
      {";a", 32, 1, {"", "a"}},
      {"a;", 32, 1, {"a"}},
      {";;a;;", 32, 0, {"a"}},
      {"a;b;c;d", 3, 0, {"a", "b", "c"}},
      {"", 32, 1, {}},
      {"one", 32, 0, {"one"}},
  };
  // keepEmpty keeps an empty field at the start or in the middle, but a separator at the very end
  // adds none: "a;" is one field. When maxFields is reached the rest is dropped, so "d" is not
  // joined to "c".
  for (const auto& c : cases) {
    FieldBuffers<32, 256> b;
    parseargument p;
    int n = p.splitFields(c.text, b.fields(), c.maxFields, 256, ';', c.keepEmpty);
    EXPECT_EQ(fieldsOf(b, n), c.expect) << "text '" << c.text << "' keepEmpty " << c.keepEmpty;
  }
}

TEST(ParseArgument, FieldLongerThanBufferIsCut) {
  FieldBuffers<32, 256> b;
  parseargument p;
  std::string text(300, 'x');
  text += ";y";
  ASSERT_EQ(p.splitFields(text.c_str(), b.fields(), 32, 256, ';', 0), 2);
  // A buffer of 256 holds 255 characters and the terminator. The other 45 are skipped up to the
  // separator and do not spill into the next field.
  EXPECT_EQ(std::string(b[0]), std::string(255, 'x'));
  EXPECT_EQ(std::string(b[1]), "y");
}

TEST(ParseArgument, SplitCommandLineCases) {
  struct Case {
    const char* text;
    int keepQuotes;
    std::vector<std::string> expect;
  } cases[] = {
      {"14 \"two words\" 100", 0, {"14", "two words", "100"}},
      {"14 \"two words\" 100", 1, {"14", "\"two words\"", "100"}},
      {"14 \"unterminated words", 0, {"14"}},
      {"14 \"\" 7", 0, {"14", "", "7"}},
      {"14 \"\"", 0, {"14", ""}},
      {"  a   b  ", 0, {"a", "b"}},
      {"ab\"c d\"e f", 0, {"abc de", "f"}},
  };
  // A quoted part may sit inside a word, so ab"c d"e is one field, and "" gives an empty one. A
  // quote that is never closed drops its field, leaving just "14".
  for (const auto& c : cases) {
    FieldBuffers<32, 256> b;
    parseargument p;
    int n = p.splitCommandLine(c.text, b.fields(), 32, 256, c.keepQuotes);
    EXPECT_EQ(fieldsOf(b, n), c.expect) << "text '" << c.text << "' keepQuotes " << c.keepQuotes;
  }
}

TEST(ParseArgument, DecimalTextUnderCommaLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the text behind the pointer.
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    // Build a German locale privately when the system has none installed.
    const std::string dir = mvtest::freshDir("locale").string();
    const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    // The C library looks for locales in LOCPATH, so it must be set before setlocale is tried
    // again. If that fails too, the locale is unchanged and the test can skip without restoring
    // it.
    if (std::system(cmd.c_str()) == 0) setenv("LOCPATH", dir.c_str(), 1);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no locale with a decimal comma";
  }
  EXPECT_EQ(normalizeDecimalText("12.5"), "12,5");
  EXPECT_EQ(normalizeDecimalText("12,5"), "12,5");
  double v = 0;
  EXPECT_TRUE(textToDouble("12.5", v));
  EXPECT_DOUBLE_EQ(v, 12.5);
  // The locale belongs to the whole process; left at a decimal comma, it would change how later
  // tests read and print numbers.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ParseArgument, TextToDoubleAcceptsPointAndComma) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"-1,5", true, -1.5}, {"-1.5", true, -1.5}, {" 1,5e9 ", true, 1.5e9},
               {"abc", false, 0},    {"", false, 0},        {"1.5x", false, 0},
               {"inf", false, 0},    {"0x10", false, 0},    {"1.2.3", false, 0},
               {"1e", false, 0},     {".5", true, 0.5},     {"+3E-2", true, 0.03},
               // Beyond the double range: no infinity comes out; underflow is zero.
               {"1e400", false, 0},  {"-1,8e308", false, 0}, {"1e-400", true, 0}};
  // Apart from spaces around it, the whole text must be a decimal number. "inf" and "0x10" are
  // refused although the C library's strtod would take them.
  for (const auto& c : cases) {
    double v = 0;
    EXPECT_EQ(textToDouble(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ParseArgument, DispatchPendingMessagesIsBounded) {
  int pending = 25, handled = 0;
  auto isPending = [&] { return pending > 0; };
  auto take = [&] {
    --pending;
    ++handled;
    return true;
  };
  // Of 25 waiting messages the limit lets 10 through, and the result is 11, one above the limit.
  // With 3 waiting the result is simply 3.
  EXPECT_EQ(dispatchPendingMessages(isPending, take, 10), 11);
  EXPECT_EQ(handled, 10);
  pending = 3;
  handled = 0;
  EXPECT_EQ(dispatchPendingMessages(isPending, take, 10), 3);
  // The call before emptied the queue, so the failing take is not reached and the result is 0.
  // With one message waiting it is reached, and its false gives -1.
  EXPECT_EQ(dispatchPendingMessages(isPending, [] { return false; }, 10), 0);
  pending = 1;
  EXPECT_EQ(dispatchPendingMessages(isPending, [] { return false; }, 10), -1);
}
