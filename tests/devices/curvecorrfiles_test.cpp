/*
 * Drives loadCurveCorrRX and loadCurveCorrTX with a virtual device, a temporary folder and
 * scripted answers to the message boxes. A load first tries the file of the setting, the single
 * one for multdevices 0 and the multi one for 1 or 2. If that fails it logs the reason and, when
 * prompting is allowed, offers a suggested file: Yes changes the setting and loads from there, No
 * installs the built-in curve of the model, if it has one. The result is the number of points then
 * in the curve, or -1 without a usable device. The setup points to the caller's file names, so a
 * Yes shows up in them.
 */
#include <gtest/gtest.h>

#include <set>

#include "devices/curvecorrfiles.h"
#include "devices/virtualdevice.h"
#include "devices/curvecorr.h"
#include "logcapture.h"
#include "platform/prompt.h"
#include "support/testenv.h"
#include "support/testdevices.h"

namespace fs = std::filesystem;
using mvtest::LoggedLine;

namespace {

// A device of a given model that can only transmit.
class TxOnlyDevice : public Virtualdevice {
 public:
  using Virtualdevice::Virtualdevice;
  bool canRX() override { return false; }
};

// The paths are built from folder, so folder has to stay the first member. Neither single nor
// multi exists at the start; a test that wants a readable file writes it first.
struct Bench {
  fs::path folder = mvtest::freshDir("curves");
  std::string single = (folder / "single.ini").string();
  std::string multi = (folder / "missing_2.ini").string();
  // File names are appended to this string directly, so the closing slash is needed.
  std::string settingsFolder = (folder / "settings").string() + "/";
  mvtest::DeviceLogCapture log;
  std::unique_ptr<sdrdevice> device;
  curvecorr curve;

  explicit Bench(int32_t model) : device(std::make_unique<Virtualdevice>(mvtest::testContext(model))) {
    fs::create_directories(settingsFolder);
    // A count of 1 in a later check therefore means that this point was left in place.
    curve.addPoint(123, 4.5);  // what was loaded before
  }
  // The result holds pointers into this Bench and must not outlive it.
  CurveCorrSetup setup(int32_t multdevices, int32_t defaultCurve = 10) {
    CurveCorrSetup s;
    s.device = device.get();
    s.multdevices = multdevices;
    s.fileSingle = &single;
    s.fileMulti = &multi;
    s.settingsFolder = settingsFolder;
    s.defaultCurve = defaultCurve;
    s.log = log.sink();
    return s;
  }
};

const char* kMissingRX = "Default device RX correction curve set due to an error in reading INI file";

}  // namespace

// multdevices 1 selects the multi file, and with it the menu path for dual device mode in the text
// of the box. The 37 points are the built-in RX table 10, whose extremes are logged after the
// reason.
TEST(DeviceCurveFiles, PlutoWithMissingDualFileAnsweredNoGetsBuiltInCurve) {
  Bench b(0);
  CurveCorrSetup s = b.setup(1);
  ScriptedPrompt answers({PromptAnswer::No});
  EXPECT_EQ(loadCurveCorrRX(b.curve, s, true), 37);
  ASSERT_EQ(answers.asked().size(), 1u);
  EXPECT_EQ(answers.asked()[0].caption, "Warning");
  EXPECT_EQ(answers.asked()[0].buttons, PromptButtons::YesNo);
  EXPECT_NE(answers.asked()[0].text.find(b.settingsFolder + "CurveCorrRX_PLUTOCGT.ini from Settings->Level "
                                                            "correction->Dual device mode->File INI RX"),
            std::string::npos);
  EXPECT_EQ(b.log.lines(), (std::vector<LoggedLine>{{kMissingRX, b.multi, 0},
                                                    {"min CurveCorrRX", "-12.52", 10},
                                                    {"max CurveCorrRX", "-0.52", 10}}));
  EXPECT_EQ(b.multi, (b.folder / "missing_2.ini").string());  // No leaves the setting alone
}

// The point counts tell three outcomes apart: 1 means that the earlier point stayed because there
// is no such table, 0 that the curve was emptied, and 23 that TX table 1 was installed.
TEST(DeviceCurveFiles, FallBackDependsOnModelAndCurveNumber) {
  struct Case {
    const char* what;
    bool rx;
    int32_t model;
    int32_t curveNumber;
    int points;
  } cases[] = {
      {"RTL-SDR keeps its points", true, 1, 10, 1},
      {"RX curve 20 is empty", true, 0, 20, 0},
      {"TX curve 5 does not exist", false, 0, 5, 1},
      {"TX curve 1", false, 0, 1, 23},
  };
  for (const auto& c : cases) {
    Bench b(c.model);
    CurveCorrSetup s = b.setup(0, c.curveNumber);
    ScriptedPrompt answers({PromptAnswer::No});
    EXPECT_EQ(c.rx ? loadCurveCorrRX(b.curve, s, true) : loadCurveCorrTX(b.curve, s, true), c.points) << c.what;
    EXPECT_EQ(b.log.lines().front().text, c.rx ? kMissingRX
                                               : "Default device TX correction curve set due to an error in "
                                                 "reading INI file")
        << c.what;
    // With multdevices 0 the box names the menu path of the single file, without the dual device
    // part.
    EXPECT_NE(answers.asked()[0].text.find("Settings->Level correction->File INI"), std::string::npos) << c.what;
  }
}

TEST(DeviceCurveFiles, EmptyFileIsLoggedAsSuch) {
  Bench b(3);
  mvtest::writeFile(b.single, "[curve_1]\nfreq=100\n");  // set 0 only; the device uses set 3
  CurveCorrSetup s = b.setup(0);
  ScriptedPrompt answers({PromptAnswer::No});
  // Reading the file has already cleared the earlier point, and no built-in curve is added for
  // model 3, so the count is 0 and not 1.
  EXPECT_EQ(loadCurveCorrTX(b.curve, s, true), 0);
  EXPECT_EQ(b.log.lines().front(),
            (LoggedLine{"Default device TX correction curve set due to a empty INI file for selected device",
                        b.single, 0}));
}

// The Yes is written through the pointer into single, so the setting itself now names the
// suggested file, and both its points are loaded.
TEST(DeviceCurveFiles, YesTakesTheSuggestedFile) {
  Bench b(0);
  const std::string suggested = b.settingsFolder + "CurveCorrTX.ini";
  mvtest::writeFile(suggested, "[curve_1]\nfreq=100\ncordB=-1\n[curve_2]\nfreq=200\ncordB=-2\n");
  CurveCorrSetup s = b.setup(0);
  ScriptedPrompt answers({PromptAnswer::Yes});
  EXPECT_EQ(loadCurveCorrTX(b.curve, s, true), 2);
  EXPECT_EQ(answers.asked().size(), 1u);  // no second warning
  EXPECT_EQ(b.single, suggested);
  EXPECT_EQ(b.curve.fileName, suggested);
}

// A Yes fixes what it offers to fix: a suggested file without a curve of the
// device's model gets the model's default curve (the Pluto's built-in one,
// flat for the others) beside the sets it holds, and the curve comes from it.
TEST(DeviceCurveFiles, YesWritesTheModelsDefaultCurveIntoTheSuggestedFile) {
  // Model 0 uses set 0, whose sections have no set number; model 20 uses sections curve_20_N and
  // gets a flat curve of two points.
  struct Case {
    int32_t model;
    int points;
    const char* firstSection;
  } cases[] = {{0, 37, "[curve_1]"}, {20, 2, "[curve_20_1]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Bench b(c.model);
    const std::string suggested = b.settingsFolder + "CurveCorrRX_PLUTOCGT.ini";
    mvtest::writeFile(suggested, "[curve_7_1]\nfreq=100\ncordB=-1\n");  // another model's set
    CurveCorrSetup s = b.setup(2);
    ScriptedPrompt answers({PromptAnswer::Yes});
    EXPECT_EQ(loadCurveCorrRX(b.curve, s, true), c.points);
    EXPECT_EQ(answers.asked().size(), 1u);  // no "anyway" box
    EXPECT_EQ(b.multi, suggested);
    EXPECT_EQ(b.curve.fileName, suggested);
    const std::string text = mvtest::readFile(suggested);
    EXPECT_NE(text.find(c.firstSection), std::string::npos);
    EXPECT_NE(text.find("[curve_7_1]"), std::string::npos);
    // The next power-on reads it without a question.
    ScriptedPrompt again;
    EXPECT_EQ(loadCurveCorrRX(b.curve, s, true), c.points);
    EXPECT_TRUE(again.asked().empty());
  }
}

// A fix that cannot be written warns, naming the file, and the built-in
// curve serves; neither that nor a No brings the question back in the same
// run.
TEST(DeviceCurveFiles, AnAnswerStandsForTheRestOfTheRun) {
  for (PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
    Bench b(0);
    // The settings folder cannot be made: a file stands where it would be.
    mvtest::writeFile(b.folder / "blocked", "");
    b.settingsFolder = (b.folder / "blocked/settings").string() + "/";
    // This set outlives the single load and carries the answers to the next one; without it the
    // second load would ask again.
    std::set<std::string> answered;
    CurveCorrSetup s = b.setup(0);
    s.answered = &answered;
    ScriptedPrompt answers({answer});
    EXPECT_EQ(loadCurveCorrRX(b.curve, s, true), 37);
    if (answer == PromptAnswer::Yes) {
      // The first box is the question, the second only reports that the suggested file could not
      // be used.
      ASSERT_EQ(answers.asked().size(), 2u);
      EXPECT_EQ(answers.asked()[1].text,
                "An error has occurred while reading the compensation file for the selected RX device anyway.\n" +
                    b.settingsFolder + "CurveCorrRX_PLUTOCGT.ini");
    } else {
      EXPECT_EQ(answers.asked().size(), 1u);
    }
    // Cleared so that front() below is the first line of the second load.
    b.log.clear();
    ScriptedPrompt again;
    EXPECT_EQ(loadCurveCorrRX(b.curve, s, true), 37);
    EXPECT_TRUE(again.asked().empty());
    EXPECT_EQ(b.log.lines().front().text, kMissingRX);
  }
}

// With prompting off, a file that has vanished leaves the curve as it was: 2 points remain, where
// a fallback would have given 37. The error code of loadIni is logged, and the extremes are those
// of the kept points.
TEST(DeviceCurveFiles, ReloadWithoutPromptLogsOnceAndKeepsThePoints) {
  Bench b(0);
  mvtest::writeFile(b.single, "[curve_1]\nfreq=100\ncordB=-1\n[curve_2]\nfreq=200\ncordB=-3\n");
  CurveCorrSetup s = b.setup(0);
  ScriptedPrompt answers;
  ASSERT_EQ(loadCurveCorrRX(b.curve, s, false), 2);
  fs::remove(b.single);
  b.log.clear();
  EXPECT_EQ(loadCurveCorrRX(b.curve, s, false), 2);
  EXPECT_TRUE(answers.asked().empty());
  EXPECT_EQ(b.log.lines(),
            (std::vector<LoggedLine>{
                {"The error -1 has occurred while reading the compensation file for the selected RX device.",
                 b.single, 0},
                {"min CurveCorrRX", "-3.00", 10},
                {"max CurveCorrRX", "-1.00", 10}}));
  EXPECT_DOUBLE_EQ(b.curve.getCorrection(0, 0, 150, 0), -2.0);
}

// No device, or an RX load for a device that cannot receive, ends with -1 before anything is
// asked, logged or changed.
TEST(DeviceCurveFiles, NoDeviceOrWrongDirection) {
  Bench b(0);
  CurveCorrSetup none = b.setup(0);
  none.device = nullptr;
  TxOnlyDevice txOnly(mvtest::testContext(0));
  CurveCorrSetup wrong = b.setup(0);
  wrong.device = &txOnly;
  ScriptedPrompt answers;
  EXPECT_EQ(loadCurveCorrRX(b.curve, none, true), -1);
  EXPECT_EQ(loadCurveCorrTX(b.curve, none, true), -1);
  EXPECT_EQ(loadCurveCorrRX(b.curve, wrong, true), -1);
  EXPECT_TRUE(answers.asked().empty());
  EXPECT_TRUE(b.log.lines().empty());
  EXPECT_EQ(b.curve.count(), 1);
}

// A setting that names no file asks nothing: the built-in curve serves.
TEST(DeviceCurveFiles, NoBoxForASettingThatNamesNoFile) {
  Bench b(0);
  b.single.clear();
  CurveCorrSetup s = b.setup(0);
  // A Yes stands ready, so the empty setting at the end shows that it was not used.
  ScriptedPrompt answers({PromptAnswer::Yes});
  EXPECT_EQ(loadCurveCorrRX(b.curve, s, true), 37);
  EXPECT_TRUE(answers.asked().empty());
  EXPECT_EQ(b.single, "");
  EXPECT_EQ(b.log.lines().front(), (LoggedLine{kMissingRX, "", 0}));
}

// The suggested file itself missing: the Yes writes it, one box in all.
TEST(DeviceCurveFiles, YesOnTheSuggestedFileItselfWritesIt) {
  Bench b(0);
  b.single = b.settingsFolder + "CurveCorrRX_PLUTOCGT.ini";
  CurveCorrSetup s = b.setup(0);
  // The second answer is a spare; the count of boxes below shows that it is not needed.
  ScriptedPrompt answers({PromptAnswer::Yes, PromptAnswer::Yes});
  EXPECT_EQ(loadCurveCorrRX(b.curve, s, true), 37);
  EXPECT_EQ(answers.asked().size(), 1u);
  EXPECT_EQ(b.curve.fileName, b.single);
}
