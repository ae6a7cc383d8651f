/*
 * Checks the settings store that keeps registry style keys and typed values in text files. A root
 * and a base path select a hive file; open returns the one shared hive for it, reads see changes
 * made on disk by others, and a write saves at once unless a batch is open. To prove that
 * something reached the file, tests either read its text directly or call forgetAll first, which
 * drops the hives in memory. Refusals and log lines collect for the whole process, so tests drain
 * or redirect them before the step they examine.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "base/levellog.h"
#include "platform/atomicfile.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "support/testenv.h"

namespace fs = std::filesystem;
using registry::Value;

namespace {
// Each test uses its own base path: hives are shared by the whole process.
std::string uniqueBase(const std::string& hint) {
  // Counts across calls, so two tests giving the same hint still get different files.
  static int n = 0;
  return "\\Software\\kordex\\regtest_" + hint + "_" + std::to_string(++n);
}

// Comparing bits tells -0.0 from 0.0, which compare equal as doubles. Copying with memcpy avoids
// reading a double through a pointer of another type.
uint64_t bitsOf(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}
}  // namespace

// The leading Software part is dropped, the last part names the file and those between become
// folders. LocalMachine paths go under machine, so they cannot meet a user hive of the same name.
TEST(Registry, HiveFileFollowsTheBasePath) {
  const std::string cfgDir = folders::config();
  EXPECT_EQ(registry::hiveFile(registry::Root::CurrentUser, "\\Software\\kordex\\miravolt"),
            cfgDir + "/kordex/miravolt.reg");
  EXPECT_EQ(registry::hiveFile(registry::Root::CurrentUser, "\\Software\\kordex\\miravolt_3"),
            cfgDir + "/kordex/miravolt_3.reg");
  EXPECT_EQ(registry::hiveFile(registry::Root::LocalMachine, "\\Software\\Wine"), cfgDir + "/machine/Wine.reg");
}

TEST(Registry, TypedValuesSurviveTheFileExactly) {
  const std::string base = uniqueBase("typed");
  // Values that a short decimal text would damage: the sign of zero, a subnormal, the largest
  // double and fractions with no exact binary form.
  const double doubles[] = {0.1, -0.0, 100000000.7, DBL_MAX, DBL_MIN / 4 /* subnormal */, -1e-300, 6000000000.0};
  {
    auto h = registry::open(registry::Root::CurrentUser, base);
    ASSERT_TRUE(h->write("settings", "text", Value::ofString("CQ DE MIRAVOLT K K K  ")));
    // Backslash, line feed, carriage return and equals sign all mean something in a line based
    // file, so they must be escaped on writing and restored on reading.
    ASSERT_TRUE(h->write("settings", "lines", Value::ofString("a\\b\nc\r=d")));
    ASSERT_TRUE(h->write("settings", "colour", Value::ofDword(0x8000000Du)));
    ASSERT_TRUE(h->write("settings\\device_20", "ref_frequency", Value::ofDouble(40000000.0)));
    for (size_t i = 0; i < std::size(doubles); ++i)
      ASSERT_TRUE(h->write("settings", "d" + std::to_string(i), Value::ofDouble(doubles[i])));
  }
  // Without this, open would hand back the hive still in memory and the file would not be tested
  // at all.
  registry::forgetAll();  // read everything back from the file
  auto h = registry::open(registry::Root::CurrentUser, base);
  EXPECT_EQ(h->read("settings", "text")->text, "CQ DE MIRAVOLT K K K  ");
  EXPECT_EQ(h->read("settings", "lines")->text, "a\\b\nc\r=d");
  EXPECT_EQ(h->read("settings", "colour")->dword, 0x8000000Du);
  EXPECT_EQ(*h->read("settings\\device_20", "ref_frequency")->asDouble(), 40000000.0);
  for (size_t i = 0; i < std::size(doubles); ++i) {
    auto v = h->read("settings", "d" + std::to_string(i));
    // Checks both that the value exists and that it is a double before the next line dereferences
    // it.
    ASSERT_TRUE(v && v->asDouble()) << i;
    EXPECT_EQ(bitsOf(*v->asDouble()), bitsOf(doubles[i])) << i;
  }
  const std::string text = mvtest::readFile(h->file());
  EXPECT_NE(text.find("[settings\\device_20]"), std::string::npos);
  EXPECT_NE(text.find("colour=dword:8000000d"), std::string::npos);
}

// Key and value names match in whatever case they are given. The second write therefore replaces
// the first, leaving one name with the value 8.
TEST(Registry, NamesCompareWithoutCase) {
  auto h = registry::open(registry::Root::CurrentUser, uniqueBase("case"));
  ASSERT_TRUE(h->write("Settings", "LockPid", Value::ofDword(7)));
  ASSERT_TRUE(h->write("SETTINGS", "lockpid", Value::ofDword(8)));
  EXPECT_TRUE(h->keyExists("settings"));
  EXPECT_EQ(h->read("settings", "LOCKPID")->dword, 8u);
  EXPECT_EQ(h->valueNames("settings").size(), 1u);
  EXPECT_TRUE(h->deleteValue("settings", "LockPID"));
  EXPECT_FALSE(h->read("settings", "lockPid"));
  EXPECT_TRUE(h->deleteKey("SeTtInGs"));
  EXPECT_FALSE(h->keyExists("settings"));
}

TEST(Registry, OneHivePerFileAndChangesOnDiskAreSeen) {
  const std::string base = uniqueBase("shared");
  auto a = registry::open(registry::Root::CurrentUser, base);
  auto b = registry::open(registry::Root::CurrentUser, base);
  // Both opens give the same object, so a write through one is at once visible through the other.
  EXPECT_EQ(a.get(), b.get());
  ASSERT_TRUE(a->write("settings", "lockPid", Value::ofDword(100)));
  // Another process takes the lock: it replaces the file.
  std::string text = mvtest::readFile(a->file());
  const auto at = text.find("dword:00000064");
  ASSERT_NE(at, std::string::npos);
  // 100 is 0x64 and 200 is 0xc8. The 14 is the length of dword: plus eight hex digits, so the text
  // keeps its size and a check of the file size alone would miss the change.
  text.replace(at, 14, "dword:000000c8");
  ASSERT_TRUE(atomicfile::write(a->file(), text));
  EXPECT_EQ(b->read("settings", "lockPid")->dword, 200u);
}

TEST(Registry, SettingsFileIsTheUsersAlone) {
  auto h = registry::open(registry::Root::CurrentUser, uniqueBase("private"));
  // Gives the permission bits, or -1 when the file cannot be examined, which matches no expected
  // mode.
  auto mode = [&] {
    struct stat st {};
    return ::stat(h->file().c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  ASSERT_TRUE(h->write("settings", "ConsoleUserC_1", Value::ofString("A1B2")));
  EXPECT_EQ(mode(), 0600);
  // A file that others could read (an older version's) is closed at the next save.
  ASSERT_EQ(::chmod(h->file().c_str(), 0644), 0);
  ASSERT_TRUE(h->write("settings", "ConsolePwC_1", Value::ofString("C3D4")));
  EXPECT_EQ(mode(), 0600);
}

TEST(Registry, BatchWritesOnceAndAFailedWriteKeepsTheOldFile) {
  auto h = registry::open(registry::Root::CurrentUser, uniqueBase("batch"));
  ASSERT_TRUE(h->write("settings", "kept", Value::ofDword(1)));
  const std::string before = mvtest::readFile(h->file());

  // From here writes change only memory and report success without touching the disk; endBatch
  // does the one save and tells whether it worked.
  h->beginBatch();
  ASSERT_TRUE(h->write("settings", "kept", Value::ofDword(2)));
  ASSERT_TRUE(h->write("settings", "added", Value::ofString("x")));
  EXPECT_EQ(h->read("settings", "kept")->dword, 2u);  // visible in the process at once
  EXPECT_EQ(mvtest::readFile(h->file()), before);     // not yet on disk
  // Set after the batched writes, so it is the save in endBatch that fails.
  atomicfile::setFailureInjection([&](const std::string& p) { return p == h->file(); });
  EXPECT_FALSE(h->endBatch());
  atomicfile::setFailureInjection(nullptr);

  EXPECT_EQ(mvtest::readFile(h->file()), before);
  // The failed save also rolls memory back: kept returns from 2 to 1 and added is gone. Otherwise
  // the process would go on with values that the file does not hold.
  EXPECT_EQ(h->read("settings", "kept")->dword, 1u);
  EXPECT_FALSE(h->read("settings", "added"));

  // A single failing write reports it and leaves the value as it was.
  atomicfile::setFailureInjection([&](const std::string& p) { return p == h->file(); });
  EXPECT_FALSE(h->write("settings", "kept", Value::ofDword(3)));
  atomicfile::setFailureInjection(nullptr);
  EXPECT_EQ(h->read("settings", "kept")->dword, 1u);
}

TEST(Registry, HandEditedLinesThatDoNotParseAreIgnored) {
  const std::string base = uniqueBase("junk");
  const std::string file = registry::hiveFile(registry::Root::CurrentUser, base);
  // Blanks around a name and before the type are dropped, but blanks inside a str value belong to
  // it, at both ends; only the CR of the line end goes. The value zz is not hex and 123 is not a
  // whole number of bytes, so those two entries read as absent.
  mvtest::writeFile(file,
                    "; comment\r\n[settings]\r\n good = dword:0000002a\r\nbad=dword:zz\r\nnoequals\r\n"
                    "short=bin:123\r\nname=str: two blanks  \r\n");
  auto h = registry::open(registry::Root::CurrentUser, base);
  EXPECT_EQ(h->read("settings", "good")->dword, 42u);
  EXPECT_FALSE(h->read("settings", "bad"));
  EXPECT_FALSE(h->read("settings", "short"));
  EXPECT_EQ(h->read("settings", "name")->text, " two blanks  ");
}

TEST(Registry, FirstOpenRemovesTheStaleTemporariesOfItsFile) {
  const std::string base = uniqueBase("stale");
  const fs::path file = registry::hiveFile(registry::Root::CurrentUser, base);
  mvtest::writeFile(file, "[settings]\nkept=dword:00000001\n");
  const fs::path dir = file.parent_path();
  const std::string name = file.filename().string();
  // Leftovers of interrupted saves: a dot, the name of the hive file, another dot and six
  // characters. They go when the hive is first opened.
  for (const char* tail : {"Ab12Cd", "000000", "zzzzzz"}) mvtest::writeFile(dir / ("." + name + "." + tail), "half");
  // Same pattern but for another hive, whose save might be in progress, so it must stay.
  mvtest::writeFile(dir / ".other.reg.Ab12Cd", "not ours");
  auto h = registry::open(registry::Root::CurrentUser, base);
  EXPECT_EQ(h->read("settings", "kept")->dword, 1u);
  int left = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("." + name + ".", 0) == 0) ++left;
  EXPECT_EQ(left, 0);
  EXPECT_TRUE(fs::exists(dir / ".other.reg.Ab12Cd"));
}

// Names that would confuse the line syntax are written in quotes with escapes, the others bare.
// Even the empty name is bare: its line starts with =str: directly.
TEST(Registry, AnyKeyOrValueNameSurvivesTheFile) {
  const std::string base = uniqueBase("names");
  struct Case {
    std::string key, name;
    bool bare;  // written as it is, as earlier versions wrote every name
  } cases[] = {
      {"settings\\device_20", "ref_frequency", true},
      {"settings", "with \"inner\" quotes and \\", true},
      {"settings", "", true},
      {"settings", "a=b", false},
      {"settings", ";semicolon", false},
      {"settings", "#hash", false},
      {"settings", "[bracket", false},
      {"settings", " leading", false},
      {"settings", "trailing\t", false},
      {"settings", "two\nlines", false},
      {"settings", "\"quoted\"", false},
      {"key\nbreak", "cr\r", false},
      {" padded key ", "v", false},
      {"\"quoted key\"", "v", false},
  };
  {
    auto h = registry::open(registry::Root::CurrentUser, base);
    // Each value spells its own key and name, so two entries that were mixed up or merged would
    // show.
    for (const Case& c : cases) ASSERT_TRUE(h->write(c.key, c.name, Value::ofString(c.key + "/" + c.name)));
  }
  registry::forgetAll();
  auto h = registry::open(registry::Root::CurrentUser, base);
  const std::string text = mvtest::readFile(h->file());
  for (const Case& c : cases) {
    auto v = h->read(c.key, c.name);
    ASSERT_TRUE(v) << c.key << "/" << c.name;
    EXPECT_EQ(v->text, c.key + "/" + c.name);
    const auto names = h->valueNames(c.key);
    EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end()) << c.name;
    if (c.bare) {
      // The line feed in front ties the match to the start of a line, so a quoted name does not
      // pass as bare.
      EXPECT_NE(text.find("\n" + c.name + "=str:"), std::string::npos) << c.name;
    }
  }
  EXPECT_NE(text.find("\n[settings\\device_20]\n"), std::string::npos);
  EXPECT_NE(text.find("\n\"a=b\"=str:"), std::string::npos);
  // The line break inside the key appears in the file as a backslash and an n, which keeps the
  // header on one line.
  EXPECT_NE(text.find("\n[\"key\\nbreak\"]\n"), std::string::npos);
}

// Each message gives the line number, the reason and the line itself. The dword with nine digits
// does not fit 32 bits and is reported rather than cut, and a bad line does not stop the good one
// after it.
TEST(Registry, MalformedLinesAreLoggedAtLoad) {
  const std::string logFile = (mvtest::freshDir("log") / "miravolt.log").string();
  mainLevelLog().setLogFilePath(logFile);
  const std::string base = uniqueBase("malformed");
  const std::string file = registry::hiveFile(registry::Root::CurrentUser, base);
  mvtest::writeFile(file,
                    "; comment\nloose=dword:00000001\n[settings]\nnine=dword:123456789\nodd=bin:123\n"
                    "untyped=42\nno equals sign\nfine=dword:00000002\n");
  auto h = registry::open(registry::Root::CurrentUser, base);
  EXPECT_EQ(h->read("settings", "fine")->dword, 2u);
  mainLevelLog().setLogFilePath("");
  const std::string log = mvtest::readFile(logFile);
  for (const char* line : {"line 2: value before the first key: loose=dword:00000001",
                           "line 4: not a value of a known type: nine=dword:123456789",
                           "line 5: not a value of a known type: odd=bin:123",
                           "line 6: not a value of a known type: untyped=42", "line 7: no \"=\": no equals sign"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("line 8"), std::string::npos);
}

namespace {
// Builds little endian UTF-16: the mark FF FE, then each character followed by a zero byte. This
// holds for ASCII input only.
std::string utf16le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += c, out += '\0';
  return out;
}
}  // namespace

// A settings file saved by another editor keeps its values; one that cannot
// be read is refused with a message, stays byte for byte and is never
// replaced by a save of defaults.
TEST(Registry, FilesOfOtherEditorsAreReadAndUnreadableOnesKept) {
  const std::string body = "[settings]\r\nsdrdevModel=dword:00000014\r\n";
  std::string crOnly = body;
  // Removes the LF of each CRLF pair until none is left, which gives line ends of a lone CR.
  for (size_t i; (i = crOnly.find("\r\n")) != std::string::npos;) crOnly.erase(i + 1, 1);
  const struct {
    const char* form;
    std::string bytes;
    bool reads;  // else refused
  } cases[] = {
      {"UTF-8 BOM", "\xEF\xBB\xBF" + body, true},
      {"UTF-16", utf16le(body), true},
      {"CR only", crOnly, true},
      {"UTF-16 that does not decode", utf16le(body) + "x", false},
      {"no line reads", "\x01\x02 binary\n\x7f garbage\n", false},
      {"too large", "[settings]\n" + std::string(9u << 20, ';'), false},
  };
  for (const auto& c : cases) {
    const std::string base = uniqueBase("forms");
    const std::string file = registry::hiveFile(registry::Root::CurrentUser, base);
    mvtest::writeFile(file, c.bytes);
    // Discards refusals left by earlier work, so the ones taken below belong to this file.
    registry::takeRefusals();
    auto h = registry::open(registry::Root::CurrentUser, base);
    const auto v = h->read("settings", "sdrdevModel");
    const std::vector<std::string> refusals = registry::takeRefusals();
    if (c.reads) {
      ASSERT_TRUE(v) << c.form;
      EXPECT_EQ(v->dword, 20u) << c.form;
      EXPECT_TRUE(refusals.empty()) << c.form;
      continue;
    }
    EXPECT_FALSE(v) << c.form;
    ASSERT_EQ(refusals.size(), 1u) << c.form;
    EXPECT_EQ(refusals[0].rfind("Settings file not loaded and left as it is: ", 0), 0u) << refusals[0];
    EXPECT_NE(refusals[0].find(file), std::string::npos) << refusals[0];
    // With the file unread, a save would replace its contents by the few values in memory. Single
    // writes and batches must therefore both fail.
    EXPECT_FALSE(h->write("settings", "lockPid", Value::ofDword(1))) << c.form;
    h->beginBatch();
    h->write("settings", "sdrdevModel", Value::ofDword(0));
    EXPECT_FALSE(h->endBatch()) << c.form;
    // Compared inside EXPECT_TRUE, so a mismatch does not print the whole 9 MiB case.
    EXPECT_TRUE(mvtest::readFile(file) == c.bytes) << c.form;
    EXPECT_TRUE(registry::takeRefusals().empty()) << c.form << ": said once";
  }
}

// A settings file kept as a link into a dotfile repository is still that
// link after saves, and the repository's file holds the values.
TEST(Registry, ALinkedSettingsFileStaysALink) {
  const std::string base = uniqueBase("linked");
  const fs::path file = registry::hiveFile(registry::Root::CurrentUser, base);
  const fs::path repo = mvtest::freshDir("dotfiles") / "miravolt.reg";
  mvtest::writeFile(repo, "[settings]\nkept=dword:00000001\n");
  // The link is made before the hive is opened, so its folder must be created here.
  fs::create_directories(file.parent_path());
  fs::create_symlink(repo, file);
  auto h = registry::open(registry::Root::CurrentUser, base);
  EXPECT_EQ(h->read("settings", "kept")->dword, 1u);
  // Renaming a new file onto the hive path would replace the link itself; the save has to go to
  // the file it points to. The second write checks that this still holds after a first save.
  ASSERT_TRUE(h->write("settings", "added", Value::ofDword(2)));
  ASSERT_TRUE(h->write("settings", "kept", Value::ofDword(3)));
  EXPECT_TRUE(fs::is_symlink(file));
  const std::string saved = mvtest::readFile(repo);
  EXPECT_NE(saved.find("added=dword:00000002"), std::string::npos) << saved;
  EXPECT_NE(saved.find("kept=dword:00000003"), std::string::npos) << saved;
}

TEST(Registry, SpecialFilesAtTheHivePathAreRefusedAtOnce) {
  const std::string base = uniqueBase("special");
  const fs::path file = registry::hiveFile(registry::Root::CurrentUser, base);
  fs::create_directories(file.parent_path());
  // Opening a FIFO for reading normally blocks until a writer appears, so a hive that simply
  // opened its file would hang the program here.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  registry::takeRefusals();
  auto h = registry::open(registry::Root::CurrentUser, base);
  EXPECT_FALSE(h->read("settings", "x"));  // returns: nothing waits for a writer
  EXPECT_FALSE(h->write("settings", "x", Value::ofDword(1)));
  // The save must not have put a regular file in place of the FIFO.
  EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
  const auto refusals = registry::takeRefusals();
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_NE(refusals[0].find("is not a regular file"), std::string::npos) << refusals[0];
}

// Malformed lines cost little each and only the first ones are listed.
TEST(Registry, ManyMalformedLinesAreBoundedInTheLog) {
  const std::string logFile = (mvtest::freshDir("log") / "miravolt.log").string();
  mainLevelLog().setLogFilePath(logFile);
  const std::string base = uniqueBase("many");
  const std::string file = registry::hiveFile(registry::Root::CurrentUser, base);
  std::string text = "[settings]\nok=dword:00000001\n";
  // About 5 MB in all, less than the size refused above, and one good line is enough for the file
  // to be loaded.
  for (int i = 0; i < 5000; ++i) text += std::string(1000, 'x') + "\n";
  mvtest::writeFile(file, text);
  auto h = registry::open(registry::Root::CurrentUser, base);
  EXPECT_EQ(h->read("settings", "ok")->dword, 1u);
  mainLevelLog().setLogFilePath("");
  const std::string log = mvtest::readFile(logFile);
  // 5000 bad lines less 4980 leaves 20 that are listed.
  EXPECT_NE(log.find("4980 more lines ignored"), std::string::npos);
  // Twenty lines of 1000 characters would alone fill 20000 bytes, so the listed lines must also be
  // shortened.
  EXPECT_LT(log.size(), 20000u);
}
