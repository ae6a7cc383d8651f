/*
 * Checks the way from a file on disk to settings in three stages: reading bytes under a size
 * limit, turning them into UTF-8 with line feeds, and looking up keys through IniFile. The first
 * two work on a string of the caller, which must stay as it was when the call fails. The last test
 * writes the same text in several encodings and expects the same keys, so it breaks if loading a
 * profile skips the conversion.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/inifile.h"
#include "platform/textread.h"
#include "support/testenv.h"

namespace fs = std::filesystem;
using textread::Status;

namespace {
// Puts a byte-order mark in front and widens each character to two bytes, the zero byte first for
// big endian and last for little endian. Only ASCII input gives valid text, since the high byte is
// fixed at zero.
std::string utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    out += bigEndian ? '\0' : c;
    out += bigEndian ? c : '\0';
  }
  return out;
}
}  // namespace

// Special files are refused without a byte read: nothing blocks on a FIFO
// or reads /dev/zero without end.
TEST(TextRead, OnlyRegularFilesOfTheirSizeAreRead) {
  const fs::path dir = mvtest::freshDir("textread");
  const fs::path fifo = dir / "fifo.ini", small = dir / "small.ini", big = dir / "big.ini";
  // The FIFO has no writer, so a plain blocking open for reading would hang the test here instead
  // of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  mvtest::writeFile(small, "[a]\nb=1\n");
  // One byte over the limit of 100 passed to readRegular below.
  mvtest::writeFile(big, std::string(101, 'x'));
  const struct {
    fs::path path;
    Status status;
    std::string text;
  } cases[] = {
      {small, Status::Ok, "[a]\nb=1\n"},   {big, Status::TooLarge, ""},
      {dir / "none", Status::Missing, ""}, {fifo, Status::NotRegular, ""},
      {"/dev/zero", Status::NotRegular, ""}, {dir, Status::NotRegular, ""},
  };
  for (const auto& c : cases) {
    // A marker that shows whether a refused read touched the output string.
    std::string bytes = "untouched";
    EXPECT_EQ(textread::readRegular(c.path.string(), 100, bytes), c.status) << c.path;
    EXPECT_EQ(bytes, c.status == Status::Ok ? c.text : "untouched") << c.path;
  }
  EXPECT_EQ(textread::statusText(Status::TooLarge, "/x.ini", "settings file"), "/x.ini is too large for a settings file");
  EXPECT_EQ(textread::statusText(Status::NotRegular, "/dev/zero", "table"), "/dev/zero is not a regular file");
}

// The non-ASCII case passes its length, as the literal holds zero bytes. Its units are 00B5,
// giving C2 B5, and the surrogate pair D83D DE00, which joins to U+1F600 and gives F0 9F 98 80.
TEST(TextRead, TextOfOtherEditorsBecomesUtf8WithLineFeeds) {
  const std::string want = "[s]\nk=v\n";
  const struct {
    const char* form;
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"plain", want, true, want},
      {"UTF-8 BOM", "\xEF\xBB\xBF" + want, true, want},
      // The first mark decides, once: later ones are no second encoding.
      {"UTF-8 BOM then UTF-16 LE BOM", "\xEF\xBB\xBF\xFF\xFE" + want, true, want},
      {"UTF-8 BOM then UTF-16 BE BOM", "\xEF\xBB\xBF\xFE\xFF" + want, true, want},
      {"UTF-8 BOMs and a UTF-16 one", "\xEF\xBB\xBF\xEF\xBB\xBF\xFF\xFE" + want, true, want},
      {"CR LF", "[s]\r\nk=v\r\n", true, want},
      {"CR only", "[s]\rk=v\r", true, want},
      {"lone CR in a value of an LF file", "[s]\nk=a\rb\r\n", true, "[s]\nk=a\rb\n"},
      {"UTF-16 LE", utf16("[s]\r\nk=v\r\n", false), true, want},
      {"UTF-16 BE", utf16("[s]\rk=v\r", true), true, want},
      {"UTF-16 non-ASCII", std::string("\xFF\xFE\xB5\x00\x3D\xD8\x00\xDE", 8), true, "\xC2\xB5\xF0\x9F\x98\x80"},
      {"UTF-16 odd length", utf16("k=v", false) + "x", false, ""},
      {"UTF-16 lone surrogate", std::string("\xFF\xFE\x00\xD8k\x00", 6), false, ""},
  };
  for (const auto& c : cases) {
    std::string t = c.in;
    EXPECT_EQ(textread::normalize(t), c.ok) << c.form;
    // On failure the text must equal the input, mark included, not a half-converted result.
    EXPECT_EQ(t, c.ok ? c.out : c.in) << c.form;
  }
}

// An INI profile saved with CR-only line ends, UTF-16 or a byte-order mark
// keeps every key; a special file reads as an empty profile at once.
TEST(TextRead, IniFilesOfEveryFormKeepTheirKeys) {
  const fs::path dir = mvtest::freshDir("textini");
  const std::string body = "[settings]\r\nsdrdevModel=20\r\nname=x\r\n";
  std::string crOnly = body;
  // Drops the line feed of one CR LF pair per pass; the search ends once no pair is left.
  for (size_t i; (i = crOnly.find("\r\n")) != std::string::npos;) crOnly.erase(i + 1, 1);
  const struct {
    const char* form;
    std::string bytes;
  } cases[] = {{"CR LF", body}, {"CR only", crOnly}, {"BOM", "\xEF\xBB\xBF" + body}, {"UTF-16", utf16(body, false)}};
  for (const auto& c : cases) {
    const fs::path p = dir / (std::string(c.form) + ".ini");
    mvtest::writeFile(p, c.bytes);
    IniFile ini(p.string());
    EXPECT_EQ(ini.readInteger("settings", "sdrdevModel", 0), 20) << c.form;
    EXPECT_EQ(ini.readString("settings", "name", ""), "x") << c.form;
    EXPECT_TRUE(ini.problems().empty()) << c.form;
  }
  const fs::path fifo = dir / "fifo.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string path : {fifo.string(), std::string("/dev/zero"), dir.string()}) {
    IniFile ini;
    EXPECT_FALSE(ini.load(path)) << path;
    EXPECT_TRUE(ini.sections().empty()) << path;
  }
}
