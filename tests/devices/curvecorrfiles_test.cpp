#include <gtest/gtest.h>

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

struct Bench {
  fs::path folder = mvtest::freshDir("curves");
  std::string single = (folder / "single.ini").string();
  std::string multi = (folder / "missing_2.ini").string();
  std::string settingsFolder = (folder / "settings").string() + "/";
  mvtest::DeviceLogCapture log;
  std::unique_ptr<sdrdevice> device;
  curvecorr curve;

  explicit Bench(int32_t model) : device(std::make_unique<Virtualdevice>(mvtest::testContext(model))) {
    fs::create_directories(settingsFolder);
    curve.addPoint(123, 4.5);  // what was loaded before
  }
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
    EXPECT_NE(answers.asked()[0].text.find("Settings->Level correction->File INI"), std::string::npos) << c.what;
  }
}

TEST(DeviceCurveFiles, EmptyFileIsLoggedAsSuch) {
  Bench b(3);
  mvtest::writeFile(b.single, "[curve_1]\nfreq=100\n");  // set 0 only; the device uses set 3
  CurveCorrSetup s = b.setup(0);
  ScriptedPrompt answers({PromptAnswer::No});
  EXPECT_EQ(loadCurveCorrTX(b.curve, s, true), 0);
  EXPECT_EQ(b.log.lines().front(),
            (LoggedLine{"Default device TX correction curve set due to a empty INI file for selected device",
                        b.single, 0}));
}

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

TEST(DeviceCurveFiles, YesWithTheSuggestedFileMissingWarnsThenFallsBack) {
  Bench b(0);
  CurveCorrSetup s = b.setup(2);
  ScriptedPrompt answers({PromptAnswer::Yes});
  EXPECT_EQ(loadCurveCorrRX(b.curve, s, true), 37);
  ASSERT_EQ(answers.asked().size(), 2u);
  EXPECT_EQ(answers.asked()[1].text,
            "An error has occurred while reading the compensation file for the selected RX device anyway.");
  EXPECT_EQ(b.multi, b.settingsFolder + "CurveCorrRX_PLUTOCGT.ini");
  EXPECT_EQ(b.log.lines().front(), (LoggedLine{kMissingRX, b.multi, 0}));
}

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

// A power-on asks at most once about a file: never about a setting that
// names no file, and a Yes that could only read the same missing file
// again brings no second box.
TEST(DeviceCurveFiles, AtMostOneBoxForAFileThatCannotBeFixed) {
  struct Case {
    const char* what;
    bool named;      // the setting names a file (else it is empty)
    bool suggested;  // the named file is the suggested one
    size_t boxes;
  } cases[] = {
      {"no file named", false, false, 0},
      {"the suggested file itself is missing", true, true, 1},
  };
  for (const auto& c : cases) {
    Bench b(0);
    b.single = !c.named ? std::string() : c.suggested ? b.settingsFolder + "CurveCorrRX_PLUTOCGT.ini" : b.single;
    const std::string named = b.single;
    CurveCorrSetup s = b.setup(0);
    ScriptedPrompt answers({PromptAnswer::Yes, PromptAnswer::Yes});
    EXPECT_EQ(loadCurveCorrRX(b.curve, s, true), 37) << c.what;  // the built-in curve serves
    EXPECT_EQ(answers.asked().size(), c.boxes) << c.what;
    EXPECT_EQ(b.single, named) << c.what;
    EXPECT_EQ(b.log.lines().front(), (LoggedLine{kMissingRX, named, 0})) << c.what;
  }
}
