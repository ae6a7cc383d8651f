/*
 * Checks the text side of the GPIB code without a port, simulator or device object: generator
 * commands, status and reply decoding, placeholder expansion, bounded regular expression search
 * and the parsing of connection strings and controller replies. Cases mostly sit in tables that a
 * loop runs through, with the input streamed into the failure message so that a failing row can be
 * found. Results come back as a code plus out parameters, and the tests start some of those at a
 * value that a correct call must overwrite. No state passes from one test to another.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "devices/gpib/gpiblink.h"
#include "devices/gpib/gpibregex.h"
#include "devices/gpib/gpibsyntax.h"
#include "devices/gpib/gpibtemplate.h"

using namespace gpibsyntax;

TEST(GpibSyntax, HP8671BLevelEncodesRangeAndVernier) {
  struct Case {
    double x;
    int result;
    const char* command;
    bool highRange;
  };
  // The character after K counts tens of dB downwards and the one after L is the vernier, with '3'
  // standing for 0 dB. Both continue past '9' through the character table. For -117 the eleven
  // tens give ';' (48 + 11) and the remaining -7 dB give ':' (48 + 3 + 7).
  const Case cases[] = {
      {-25.0, 0, "K2L8", false}, {-117.0, 0, "K;L:", false}, {-120.0, 0, "K;L=", false},
      {-109.0, 0, "K:L<", false}, {-98.0, 0, "K9L;", false}, {0.0, 0, "K0L3", false},
      {-3.0, 0, "K0L6", false},
      // Above 0 dBm the high range; below the reference power its vernier
      // counts from the reference.
      {5.0, 0, "K0L8", true}, {10.0, 0, "K0L3", true},
      {-135.0, -1, "", false},  // range -13: nothing to send
  };
  for (const Case& c : cases) {
    std::string command;
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched fails
    // the row.
    bool high = !c.highRange;
    EXPECT_EQ(hp8671bLevel(c.x, 10.0, high, command), c.result) << c.x;
    if (c.result == 0) {
      EXPECT_EQ(command, c.command) << c.x;
    }
    // Compared outside the success branch: the refused -135 dBm row must still set the flag to
    // false.
    EXPECT_EQ(high, c.highRange) << c.x;
  }
}

TEST(GpibSyntax, CommandTextsOfTheGenerators) {
  // The texts have fixed widths. The HP 8671B takes eight digits of kHz, so 2 GHz needs a leading
  // zero. The Marconi level splits into sign, hundreds and a two-digit rest: -105.0 becomes "-",
  // "1" and "05.0", while a positive sign or absent hundreds leave a blank.
  const std::pair<std::string, std::string> cases[] = {
      {hp8671bFrequency(18'000'000'000), "@18000000Z1"},
      {hp8671bFrequency(2'000'000'000), "@02000000Z1"},
      {hp8671bFrequency(2'000'020'999), "@02000020Z1"},  // whole kHz, truncated
      {marconiLevel(-25.3), "LV,-, ,25.3,DB"},
      {marconiLevel(-105.0), "LV,-,1,05.0,DB"},
      {marconiLevel(7.5), "LV, , ,07.5,DB"},
      {marconiLevel(10.0), "LV, , ,10.0,DB"},
      {marconiFrequency(1'000'000'000), "CF,1000000.000,KZ,IS"},
      {marconiFrequency(80'000), "CF,80.000,KZ,IS"},
      {hp3325bLevel(-26.0), "AM-26.0DB"},
      {hp3325bFrequency(1000), "FR1000HZ"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(GpibSyntax, MarconiStatusVerdicts) {
  struct Case {
    int status;
    Verdict verdict;
    const char* alarm;
  };
  // Masking with 0x1f turns 0x21 into 1, hence the same alarm as the row above it. Code 24 still
  // fits in those five bits and is good in its own right, although 23 asks for a repeat.
  const Case cases[] = {
      {0, Verdict::good, ""},
      {1, Verdict::fatal, "RPP TRIPPED"},
      {0x21, Verdict::fatal, "RPP TRIPPED"},  // only the low five bits count
      {3, Verdict::repeat, ""},
      {5, Verdict::repeat, ""},
      {23, Verdict::repeat, ""},
      {10, Verdict::fatal, "PROM checksum failure"},
      {12, Verdict::fatal, "Main RAM checksum failure"},
      {13, Verdict::fatal, "Stack RAM checksum failure"},
      {14, Verdict::fatal, "Both RAM checksum failure"},
      {24, Verdict::good, ""},
  };
  for (const Case& c : cases) {
    std::string alarm;
    EXPECT_EQ(marconiVerdict(c.status, alarm), c.verdict) << c.status;
    // Checked for all verdicts: good and repeat must leave the alarm text empty.
    EXPECT_EQ(alarm, c.alarm) << c.status;
  }
}

TEST(GpibSyntax, HP3708AReplies) {
  struct Case {
    const char* reply;
    int result;
    double dBm;
  };
  // Result -5 means a wrong prefix, -4 a reply that does not have the expected form, and -6 a last
  // field other than zero. A decimal comma ends up in the last group: "-12,34,0" gives -6, just
  // like the row with status 3.
  const Case cases[] = {
      {"IPW -12.34,0", 0, -12.34}, {"  IPW   -1.5,0", 0, -1.5}, {"IPW -12,34,0", -6, 0},
      {"XYZ -12.34,0", -5, 0},     {"IPW -12.34,3", -6, 0},      {"IPW -12.34", -4, 0},
      {"IPW,0", -4, 0},            {"IPW abc,0", -4, 0},         {"IPW -1.0,x", -4, 0},
  };
  for (const Case& c : cases) {
    // No row expects 99, so a successful call that forgets to store the level is noticed.
    double dBm = 99;
    EXPECT_EQ(hp3708aReading(c.reply, dBm), c.result) << c.reply;
    if (c.result == 0) {
      EXPECT_DOUBLE_EQ(dBm, c.dBm) << c.reply;
    }
  }
}

TEST(GpibTemplatePlaceholders, FrequencyAndLevelTables) {
  using gpibtemplate::expandFrequencyPlaceholders;
  using gpibtemplate::expandLevelPlaceholders;
  // Each group of three digits differs, so a placeholder that picks the wrong group cannot pass by
  // chance. The whole-number forms truncate: 1234.567890 MHz gives 1234, not 1235.
  const int64_t f = 1'234'567'890;
  const std::pair<const char*, const char*> freq[] = {
      {"%FREQGHZ%", "1"},           {"%FREQGHZDEC%", "1.234567890"}, {"%FREQMHZ%", "1234"},
      {"%FREQMHZDEC%", "1234.567890"}, {"%FREQMHZONLY%", "234"},    {"%FREQKHZ%", "1234567"},
      {"%FREQKHZDEC%", "1234567.890"}, {"%FREQKHZONLY%", "567"},    {"%FREQHZ%", "1234567890"},
      {"%FREQHZONLY%", "890"},
  };
  for (const auto& [p, v] : freq) EXPECT_EQ(expandFrequencyPlaceholders(p, f), v) << p;
  // -10.5 dBm is 10^(-1.05) = 0.089125 mW, which across 50 ohms is 66.755 mV. The INT forms cut
  // towards zero, so the level becomes -10 and not -11.
  const std::pair<const char*, const char*> level[] = {
      {"%PWRDBMSIGN%", "-"},      {"%PWRDBMDEC%", "-10.500000"}, {"%PWRDBMINT%", "-10"}, {"%PWRMVDEC%", "66.755185"},
      {"%PWRMVINT%", "66"},       {"%PWRMWDEC%", "0.089125"},    {"%PWRMWINT%", "0"},
  };
  for (const auto& [p, v] : level) EXPECT_EQ(expandLevelPlaceholders(p, -10.5), v) << p;
  // Zero counts as not negative, and its sign is one blank rather than an empty string.
  EXPECT_EQ(expandLevelPlaceholders("%PWRDBMSIGN%", 0.0), " ");

  const std::pair<std::string, std::string> whole[] = {
      {expandFrequencyPlaceholders("FREQ %FREQMHZDEC% MHZ", f), "FREQ 1234.567890 MHZ"},
      {expandFrequencyPlaceholders("%FREQGHZ%G%FREQMHZONLY%M %FREQGHZ%", f), "1G234M 1"},
      // A DEC value turns every comma of the command into a point ...
      {expandLevelPlaceholders("POW %PWRDBMDEC%,%PWRDBMINT%", -10.5), "POW -10.500000.-10"},
      // ... a command without one keeps its commas.
      {expandLevelPlaceholders("POW,%PWRDBMINT%", -10.5), "POW,-10"},
      {expandFrequencyPlaceholders("NO PLACEHOLDER %X%", f), "NO PLACEHOLDER %X%"},
  };
  for (const auto& [got, want] : whole) EXPECT_EQ(got, want);
}

TEST(GpibRegex, FirstWholeMatchCaseInsensitiveAndBounded) {
  std::string m;
  // The lookbehind demands "PWR " but keeps it out of the match, so the result can be converted to
  // a number directly.
  EXPECT_EQ(gpibregex::search("(?<=PWR )-?[0-9.]+", "PWR -12.5 DBM", &m), gpibregex::kMatch);
  EXPECT_EQ(m, "-12.5");
  // Case is ignored for matching only; the returned text keeps the case of the reply.
  EXPECT_EQ(gpibregex::search("locked", "PLL LOCKED", &m), gpibregex::kMatch);
  EXPECT_EQ(m, "LOCKED");
  EXPECT_EQ(gpibregex::search("(\\d+) (\\d+)", "stb 16 32", &m), gpibregex::kMatch);
  EXPECT_EQ(m, "16 32");  // group 0, never a capture group
  EXPECT_EQ(gpibregex::search("^x", "ax"), gpibregex::kNoMatch);
  EXPECT_EQ(gpibregex::search("(", "ax"), gpibregex::kEngineError);

  // An expression that backtracks without end fails instead of hanging the
  // link: the limits end it.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(gpibregex::search("(a+)+$", std::string(2000, 'a') + "!"), gpibregex::kEngineError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  EXPECT_TRUE(gpibregex::staysWithinLimits("(?<=PWR )-?[0-9.]+"));
  EXPECT_TRUE(gpibregex::staysWithinLimits("[-+]?\\d*\\.?\\d+([eE][-+]?\\d+)?"));
  EXPECT_TRUE(gpibregex::staysWithinLimits(".*LOCK.*"));
  // These three can split the same text in many ways: "11" is two single digits or one pair for
  // the second, and ".*" in the third can swallow the commas that are meant to separate its
  // repeats.
  EXPECT_FALSE(gpibregex::staysWithinLimits("(a+)+$"));
  EXPECT_FALSE(gpibregex::staysWithinLimits("(\\d|\\d\\d)+x"));
  EXPECT_FALSE(gpibregex::staysWithinLimits("(.*,)*x"));
}

TEST(GpibLink, ConnectionStringsAndIdentificationReplies) {
  struct Conn {
    const char* text;
    bool fields;
    int com, address;
  };
  const Conn conns[] = {
      {"COMPort=5, Address=19, 6.107", true, 5, 19},
      {"COMPort=4, Address=12", true, 4, 12},
      {"COMPort=4", true, 4, -1},
      {"Address=12", true, -1, 12},
      {"COMPort=5x, Address=19", true, -1, 19},  // text after the digits
      {"COMPort=3, COMPort=7", true, 7, -1},     // the last one wins
      {"", false, -1, -1},
      {",,", false, -1, -1},
  };
  for (const Conn& c : conns) {
    // Both start at 0 so that the -1 of an absent or malformed field must come from the parser. A
    // true result does not promise a port: "COMPort=5x, Address=19" returns true with com at -1.
    int com = 0, address = 0;
    EXPECT_EQ(GPIBLink::parseGPIBConnectionString(c.text, com, address), c.fields) << c.text;
    EXPECT_EQ(com, c.com) << c.text;
    EXPECT_EQ(address, c.address) << c.text;
  }

  struct Ver {
    const char* reply;
    int result;
    const char* version;
  };
  // GPIB, CONTROLLER and VER must turn up in this order in separate words, and the word after them
  // is the version. An empty reply has its own code, -2, apart from the -4 of a reply that does
  // not fit.
  const Ver vers[] = {
      {"Xyz GPIB-USB Controller version 6.107", 0, "6.107"},
      {"gpib-usb controller ver 5", 0, "5"},
      {"GPIB  CONTROLLER VER 1.2", 0, "1.2"},  // two blanks: an empty word between
      {"GPIB CONTROLLER VER", -4, ""},
      {"CONTROLLER GPIB VER 1", -4, ""},
      {"GPIBCONTROLLER VER 1", -4, ""},  // one word moves one step
      {"", -2, ""},
  };
  for (const Ver& v : vers) {
    std::string version;
    EXPECT_EQ(GPIBLink::versionOfReply(v.reply, version), v.result) << v.reply;
    if (v.result == 0) {
      EXPECT_EQ(version, v.version) << v.reply;
    }
  }
}
