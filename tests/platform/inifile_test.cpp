/*
 * Checks how IniFile reads, edits and saves ini text. Text comes in through loadFromText or a
 * constructor given a path; typed reads take a default, writes change the copy in memory, and
 * updateFile puts that copy on disk. Where a test is about what survives a save, it loads the
 * result into a second IniFile, so nothing left in the first object can hide a loss. The log path
 * and the failure hook of atomicfile belong to the whole process, so the tests that set them also
 * reset them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <locale>

#include "base/levellog.h"
#include "platform/atomicfile.h"
#include "platform/inifile.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

// The first text has a byte order mark, CRLF line ends, decimal commas and blanks around names;
// the second has none of these. One set of expectations runs over both, so a reader that handles
// just one style fails here. Lookups also differ in case from the text, as in fftsizesa for
// FFTSizeSA.
TEST(IniFile, WindowsAndLinuxTwinsReadAlike) {
  const std::string windows =
      "\xEF\xBB\xBF[Settings]\r\nTXATT = -30,5\r\n  FFTSizeSA=  2048 \r\nWFON=1\r\nmsgCWK=\"CQ K  \"\r\n"
      "clChSA=0x8000000D\r\n\r\n[SETTINGS\\DEVICE_20]\r\nRef_Frequency=40000000,7\r\n";
  const std::string linux =
      "[settings]\ntxAtt=-30.5\nFFTSizeSA=2048\nWFON=1\nmsgCWK=\"CQ K  \"\nclChSA=-2147483635\n"
      "[settings\\device_20]\nref_frequency=40000000.7\n";
  IniFile w, l;
  w.loadFromText(windows);
  l.loadFromText(linux);
  for (const IniFile* f : {&w, &l}) {
    EXPECT_DOUBLE_EQ(f->readFloat("settings", "txAtt", 0), -30.5);
    EXPECT_EQ(f->readInteger("settings", "fftsizesa", 0), 2048);
    EXPECT_TRUE(f->readBool("settings", "WFOn", false));
    EXPECT_EQ(f->readString("settings", "msgCWK", ""), "CQ K  ");
    // 0x8000000D is 2147483661 unsigned, which is -2147483635 as a 32-bit int: the hex and the
    // decimal spelling must give the same value.
    EXPECT_EQ(f->readInteger("settings", "clChSA", 0), static_cast<int>(0x8000000Du));
    EXPECT_DOUBLE_EQ(f->readFloat("settings\\device_20", "ref_frequency", 0), 40000000.7);
  }
}

// A number or bool that does not parse as a whole counts as missing: 12abc gives the default 5,
// not 12.
TEST(IniFile, MissingOrMalformedValuesGiveTheDefault) {
  IniFile f;
  f.loadFromText("[s]\nint=12abc\nflt=x1\nbool=maybe\nempty=\n");
  EXPECT_EQ(f.readInteger("s", "int", 5), 5);
  EXPECT_EQ(f.readFloat("s", "flt", 1.5), 1.5);
  EXPECT_EQ(f.readBool("s", "bool", true), true);
  EXPECT_EQ(f.readString("s", "empty", "d"), "");  // present but empty is a value
  EXPECT_EQ(f.readString("s", "none", "d"), "d");
  EXPECT_EQ(f.readInteger("nosection", "int", 7), 7);
}

// Hex is taken as a 32-bit pattern, so 0x8000000D is accepted and comes out negative, while
// decimal text must fit a signed int: 2147483648 is one too many and is refused.
TEST(IniFile, IntegerTexts) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"42", true, 42},        {" -7 ", true, -7},      {"0x8000000D", true, static_cast<int>(0x8000000Du)},
      {"$FF", true, 255},      {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0},
      {"99999999999", false, 0}, {"", false, 0},         {"1.5", false, 0},
      // Magnitudes a signed 64-bit negation cannot take.
      {"-9223372036854775808", false, 0}, {"-18446744073709551615", false, 0},
  };
  for (const Case& c : cases) {
    int v = 0;
    EXPECT_EQ(IniFile::parseInteger(c.text, v), c.ok) << c.text;
    // For refused texts the value column is only a filler and is not compared.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

namespace {
// Stands in for a desktop locale that writes 2,5 for 2.5. The std::locale built from it owns the
// facet and deletes it, so the plain new below needs no delete.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};
}  // namespace

TEST(IniFile, DoublesAreWrittenWithAPointWhateverTheLocale) {
  std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  IniFile f;
  f.writeFloat("s", "a", 2.5);
  f.writeFloat("s", "b", 0.1);
  f.writeFloat("s", "c", 100000000.7);
  // The global locale goes back before the checks, so only the writing ran under the comma. Left
  // in place, it would change number formatting in later tests of the process.
  std::locale::global(saved);
  EXPECT_EQ(f.readString("s", "a", ""), "2.5");
  EXPECT_EQ(f.readString("s", "b", ""), "0.1");
  EXPECT_EQ(f.readFloat("s", "c", 0), 100000000.7);
}

TEST(IniFile, FloatsThatAreNotFiniteAreNotWritten) {
  IniFile f;
  f.loadFromText("[s]\na=1.5\n");
  // Key a exists and b does not, so a refusal is tried both as a replacement and as an addition;
  // neither may leave a trace in the text.
  for (double v : {double(INFINITY), -double(INFINITY), double(NAN)}) {
    EXPECT_FALSE(f.writeFloat("s", "a", v)) << v;
    EXPECT_FALSE(f.writeFloat("s", "b", v)) << v;
  }
  EXPECT_EQ(f.text(), "[s]\na=1.5\n");
}

// Edits go through names in other cases than the file uses, and the result is read back from disk
// by a fresh object.
TEST(IniFile, RewriteKeepsUnknownKeysCommentsAndDeletes) {
  fs::path p = mvtest::freshDir("ini") / "cfg.ini";
  mvtest::writeFile(p, "; made by hand\r\n[settings]\r\nUnknownKey=keep me\r\ntxAtt=1\r\n\r\n[other]\r\nx=1\r\n[gone]\r\ny=2\r\n");
  IniFile f(p.string());
  f.writeFloat("SETTINGS", "TXATT", -12.25);
  f.writeString("settings", "msgCWK", "  padded  ");
  f.writeInteger("new", "n", 3);
  f.deleteKey("other", "X");
  f.eraseSection("GONE");
  ASSERT_TRUE(f.updateFile());

  IniFile g(p.string());
  EXPECT_EQ(g.readString("settings", "UnknownKey", ""), "keep me");
  EXPECT_EQ(g.readFloat("settings", "txAtt", 0), -12.25);
  EXPECT_EQ(g.readString("settings", "msgCWK", ""), "  padded  ");
  EXPECT_EQ(g.readInteger("new", "n", 0), 3);
  // Deleting the last key of a section leaves the section itself; only eraseSection removes that.
  EXPECT_TRUE(g.sectionExists("other"));
  EXPECT_FALSE(g.valueExists("other", "x"));
  EXPECT_FALSE(g.sectionExists("gone"));
  const std::string text = mvtest::readFile(p);
  // The CRLF after the comment has become a plain LF. Using rfind from position 0 makes this a
  // test of how the file begins.
  EXPECT_EQ(text.rfind("; made by hand\n", 0), 0u);
  EXPECT_NE(text.find("txAtt=-12.25"), std::string::npos);  // first spelling kept
  // Rewritten keys keep their place and a new key goes after the existing ones.
  EXPECT_EQ(g.keys("settings"), (std::vector<std::string>{"UnknownKey", "txAtt", "msgCWK"}));
}

TEST(IniFile, FailedWriteReportsAndKeepsTheOldFile) {
  fs::path p = mvtest::freshDir("ini") / "cfg.ini";
  mvtest::writeFile(p, "[s]\na=1\n");
  IniFile f(p.string());
  f.writeInteger("s", "a", 2);
  atomicfile::setFailureInjection([&](const std::string& path) { return path == p.string(); });
  EXPECT_FALSE(f.updateFile());
  // The hook holds a reference to the local p, so it must be cleared before this test returns.
  atomicfile::setFailureInjection(nullptr);
  EXPECT_EQ(mvtest::readFile(p), "[s]\na=1\n");
  // Nothing can be created under /proc, so this save fails for real, without the hook.
  IniFile nowhere("/proc/miravolt-no/such.ini");
  nowhere.writeInteger("s", "a", 1);
  EXPECT_FALSE(nowhere.updateFile());
}

// Refused are texts that would read back as something else: a line break in a value would start a
// new line, and the key a=b would split at its first equals sign. The accepted rows look risky but
// must come back exactly, blanks and quotes included.
TEST(IniFile, WhatTheSyntaxCannotCarryIsRefusedTheRestSurvives) {
  struct Case {
    std::string section, key, value;
    bool written;
  } cases[] = {
      {"s", "k", "two\nlines", false},     {"s", "k", "cr\r", false},         {"s", "a=b", "v", false},
      {"s", ";k", "v", false},             {"s", "[k", "v", false},           {"s", " k", "v", false},
      {"s", "k\t", "v", false},            {"s", "", "v", false},             {"s", "k\nx", "v", false},
      {"a]b", "k", "v", false},            {"a\nb", "k", "v", false},         {" s", "k", "v", false},
      {"s", "k", " padded ", true},        {"s", "k", "\"quoted\"", true},    {"s", "k", "'single'", true},
      {"s", "k", "a=b;c", true},           {"s", "k", ";x", true},            {"s", "#k", "v", true},
      {"s", "k;x]", "v", true},            {"[s", "k", "v", true},            {"", "k", "v", true},
  };
  for (const Case& c : cases) {
    IniFile f;
    f.loadFromText("[s]\nk=old\n");
    EXPECT_EQ(f.writeString(c.section, c.key, c.value), c.written) << c.section << "/" << c.key << "/" << c.value;
    IniFile back;
    back.loadFromText(f.text());
    if (c.written) {
      EXPECT_EQ(back.readString(c.section, c.key, "missing"), c.value) << c.section << "/" << c.key;
    } else {
      // A refused write must not even touch the old value of k.
      EXPECT_EQ(f.text(), "[s]\nk=old\n") << c.section << "/" << c.key;
    }
    EXPECT_TRUE(back.problems().empty()) << c.section << "/" << c.key;
  }
}

// Line numbers count from 1 and include blank and comment lines. A key before the first section is
// no problem, and a section header without its bracket still opens the section, so x is found
// under open.
TEST(IniFile, MalformedLinesAreReportedOnceEach) {
  const std::string text = "k0=before\n[s]\ngarbage\n=no key\nk=1\nK=repeated\n[open\n; comment\n# note\n\nx=2\n";
  IniFile f;
  f.loadFromText(text);
  EXPECT_EQ(f.problems(), (std::vector<std::string>{"line 3: no \"=\": garbage", "line 4: no key: =no key",
                                                    "line 6: repeated key: K=repeated",
                                                    "line 7: section without \"]\": [open"}));
  EXPECT_NE(f.text().find("garbage\n=no key\nk=1\nK=repeated\n"), std::string::npos);  // kept
  EXPECT_EQ(f.readString("open", "x", ""), "2");

  const fs::path p = mvtest::freshDir("ini") / "odd.ini";
  mvtest::writeFile(p, text);
  const std::string logFile = (mvtest::freshDir("log") / "miravolt.log").string();
  mainLevelLog().setLogFilePath(logFile);
  // Loading the same file twice must log its four problems once, not eight times.
  IniFile(p.string());
  IniFile(p.string());
  mainLevelLog().setLogFilePath("");
  const std::string log = mvtest::readFile(logFile);
  size_t lines = 0;
  // Counts how often the path occurs, which is once for each logged problem.
  for (size_t at = log.find(p.string()); at != std::string::npos; at = log.find(p.string(), at + 1)) ++lines;
  EXPECT_EQ(lines, 4u);
  EXPECT_NE(log.find("line 3: no \"=\": garbage"), std::string::npos);
}
