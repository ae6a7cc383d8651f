/*
 * Checks how start options come about: parseCommandLine fills a StartOptions from the arguments
 * and returns notes on what it ignored, then mergeStoredStartFlags adds the flags kept in the
 * settings. The configuration number found this way selects the data folder, log and lock through
 * selectConfiguration, and appears in the window caption. The tests are tables, and each row
 * starts from a fresh StartOptions so that no row depends on the one before.
 */
#include <gtest/gtest.h>

#include "settings/commandline.h"

namespace {
// One row of the switch table; what is printed when the row fails.
struct Case {
  const char* what;
  std::vector<std::string> args;
  StartOptions expected;
};

// Builds the expected options by applying each edit to default ones. The edits are plain function
// pointers, so the lambdas passed in must not capture anything.
StartOptions opts(std::initializer_list<void (*)(StartOptions&)> edits) {
  StartOptions o;
  for (auto e : edits) e(o);
  return o;
}

// Compares field by field, so a failure names the field as well as the row. A field added to
// StartOptions is only checked once it has a line here.
void expectSame(const StartOptions& a, const StartOptions& b, const char* what) {
  EXPECT_EQ(a.autoPowerOnFlag, b.autoPowerOnFlag) << what;
  EXPECT_EQ(a.startSA, b.startSA) << what;
  EXPECT_EQ(a.startTSA, b.startTSA) << what;
  EXPECT_EQ(a.startSweeper, b.startSweeper) << what;
  EXPECT_EQ(a.startGen, b.startGen) << what;
  EXPECT_EQ(a.startMinimizedFlag, b.startMinimizedFlag) << what;
  EXPECT_EQ(a.mockGPSPosition, b.mockGPSPosition) << what;
  EXPECT_EQ(a.defaultTXCurve, b.defaultTXCurve) << what;
  EXPECT_EQ(a.defaultRXCurve, b.defaultRXCurve) << what;
  EXPECT_EQ(a.configNumber, b.configNumber) << what;
  EXPECT_EQ(a.showHiddenMenus, b.showHiddenMenus) << what;
}
}  // namespace

TEST(CommandLine, SwitchesTable) {
  // An empty expected value means that the arguments leave the defaults alone. A number must fill
  // its whole argument, so 7x counts as no number. The argument after -config is still looked at
  // as a switch, which is why "-config -SSA" starts with power on and startSA set. Switches are
  // matched with their exact letter case, and a later -config replaces an earlier one.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"-config 12", {"-config", "12"}, opts({[](StartOptions& o) { o.configNumber = 12; }})},
      {"-config 31 is the last", {"-config", "31"}, opts({[](StartOptions& o) { o.configNumber = 31; }})},
      {"-config 32 is none", {"-config", "32"}, {}},
      {"-config word is none", {"-config", "seven"}, {}},
      {"-config 7x is none", {"-config", "7x"}, {}},
      {"-config negative is refused", {"-config", "-3"}, {}},
      {"-config huge is none", {"-config", "99999999999"}, {}},
      {"trailing -config changes nothing", {"-config", "5", "-config"},
       opts({[](StartOptions& o) { o.configNumber = 5; }})},
      {"last -config wins", {"-config", "5", "-config", "9"}, opts({[](StartOptions& o) { o.configNumber = 9; }})},
      {"lower-case -poweron ignored", {"-poweron", "-ssa"}, {}},
      {"-POWERON", {"-POWERON"}, opts({[](StartOptions& o) { o.autoPowerOnFlag = true; }})},
      {"-SGEN alone", {"-SGEN"}, opts({[](StartOptions& o) { o.autoPowerOnFlag = o.startGen = true; }})},
      {"-SSA", {"-SSA"}, opts({[](StartOptions& o) { o.autoPowerOnFlag = o.startSA = true; }})},
      {"-STSA -SSWE", {"-STSA", "-SSWE"},
       opts({[](StartOptions& o) { o.autoPowerOnFlag = o.startTSA = o.startSweeper = true; }})},
      {"-minimized -MGPS", {"-minimized", "-MGPS"},
       opts({[](StartOptions& o) { o.startMinimizedFlag = o.mockGPSPosition = true; }})},
      {"hidden menus", {"-hiddenmenus"}, opts({[](StartOptions& o) { o.showHiddenMenus = true; }})},
      {"hidden menus compared whole and exactly", {"-HIDDENMENUS", "-hiddenmenus2"}, {}},
      {"curves", {"-ctxdef", "3", "-crxdef", "14"},
       opts({[](StartOptions& o) { o.defaultTXCurve = 3; o.defaultRXCurve = 14; }})},
      {"curve word gives 10", {"-ctxdef", "x", "-crxdef", "2"}, opts({[](StartOptions& o) { o.defaultRXCurve = 2; }})},
      {"number position is a switch too", {"-config", "-SSA"},
       opts({[](StartOptions& o) { o.autoPowerOnFlag = o.startSA = true; }})},
      {"unknown ignored", {"--help", "file.ini", "12"}, {}},
  };
  for (const auto& c : cases) {
    StartOptions o;
    parseCommandLine(c.args, o);
    expectSame(o, c.expected, c.what);
  }
}

TEST(CommandLine, IgnoredParametersAreNamedWithTheConfigurationUsed) {
  const std::string accepted = std::string("; accepted options: ") + kAcceptedOptions;
  // The notes name the configuration in force after the whole line was read: 99 followed by 6
  // reports that 6 is used. An argument refused as a number, such as abc, is not listed again as
  // an unknown option. Unknown options share one note, which comes after the one about the number.
  struct {
    std::vector<std::string> args;
    std::vector<std::string> notes;
  } cases[] = {
      {{"-config", "7", "-SSA", "-ctxdef", "3"}, {}},
      {{"-config", "32"}, {"Configuration number \"32\" ignored (1 to 31); configuration 0 is used"}},
      {{"-config", "-1"}, {"Configuration number \"-1\" ignored (1 to 31); configuration 0 is used"}},
      {{"-config", "abc"}, {"Configuration number \"abc\" ignored (1 to 31); configuration 0 is used"}},
      {{"-config", "5.0"}, {"Configuration number \"5.0\" ignored (1 to 31); configuration 0 is used"}},
      {{"-config", "4", "-config"}, {"-config without a number ignored; configuration 4 is used"}},
      {{"-config", "99", "-config", "6"},
       {"Configuration number \"99\" ignored (1 to 31); configuration 6 is used"}},
      {{"--help", "-poweron", "-ctxdef", "x"}, {"Unknown options ignored: --help -poweron" + accepted}},
      {{"-config", "40", "file.ini"},
       {"Configuration number \"40\" ignored (1 to 31); configuration 0 is used",
        "Unknown options ignored: file.ini" + accepted}},
  };
  for (const auto& c : cases) {
    StartOptions o;
    // The failure text uses the first and last argument, so each row needs at least one.
    EXPECT_EQ(parseCommandLine(c.args, o), c.notes) << c.args[0] << " " << c.args.back();
  }
}

TEST(CommandLine, StoredStartKeysMergeAndImplyPowerOn) {
  // The expected state after merging the stored flags into default options.
  struct M {
    const char* what;
    StoredStartFlags stored;
    bool power, sa, gen, minimized;
  };
  // rfSSA and rfSGEN each switch power on besides their own start flag, since neither can run
  // without it being requested. rfMinimized leaves power alone.
  const M cases[] = {
      {"nothing stored", {}, false, false, false, false},
      {"stored rfSSA implies power-on", {.rfSSA = true}, true, true, false, false},
      {"stored rfSGEN", {.rfSGEN = true}, true, false, true, false},
      {"stored rfMinimized only", {.rfMinimized = true}, false, false, false, true},
      {"stored rfPOWERON", {.rfPOWERON = true}, true, false, false, false},
  };
  for (const auto& c : cases) {
    StartOptions o;
    mergeStoredStartFlags(c.stored, o);
    EXPECT_EQ(o.autoPowerOnFlag, c.power) << c.what;
    EXPECT_EQ(o.startSA, c.sa) << c.what;
    EXPECT_EQ(o.startGen, c.gen) << c.what;
    EXPECT_EQ(o.startMinimizedFlag, c.minimized) << c.what;
  }
  // A switch given on the command line stays on whatever is stored.
  StartOptions o;
  parseCommandLine({"-SSA"}, o);
  // The merge runs after the parse with nothing stored, so a merge that assigned the flags instead
  // of only adding to them would clear startSA here.
  mergeStoredStartFlags({}, o);
  EXPECT_TRUE(o.startSA);
  EXPECT_TRUE(o.autoPowerOnFlag);
}

TEST(Configuration, NumberSelectsItsOwnDataFolderLogAndLock) {
  // Number 0 means no configuration and adds no suffix; any other number is appended, as in
  // miravolt_7. Log and lock lie inside the data folder, so two configurations never share a lock
  // file. The folder ends in a slash because file names are appended to it.
  const ConfigSelection none = selectConfiguration(0, "/d");
  EXPECT_EQ(none.dataFolder, "/d/kordexnet/miravolt/");
  EXPECT_EQ(none.logFile, "/d/kordexnet/miravolt/miravolt.log");
  EXPECT_EQ(none.lockFile, "/d/kordexnet/miravolt/session.lock");
  const ConfigSelection seven = selectConfiguration(7, "/d");
  EXPECT_EQ(seven.dataFolder, "/d/kordexnet/miravolt_7/");
  EXPECT_EQ(seven.logFile, "/d/kordexnet/miravolt_7/miravolt.log");
  EXPECT_EQ(seven.lockFile, "/d/kordexnet/miravolt_7/session.lock");

  // The caption shows a configuration part only for a number other than 0.
  EXPECT_EQ(mainCaption("miravolt", "0.1.0", 0), "miravolt - v.0.1.0");
  EXPECT_EQ(mainCaption("miravolt", "0.1.0", 7), "miravolt - Config #7 - v.0.1.0");
}
