#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "settings/cfg.h"
#include "platform/folders.h"
#include "base/levellog.h"
#include "app/mainwindow.h"
#include "engine/powercontrol.h"
#include "dsp/saproc.h"
#include "platform/prompt.h"
#include "platform/registry.h"
#include "base/uipost.h"
#include "gui/widgets/speedbutton.h"
#include "support/fakeclock.h"
#include "support/testenv.h"
#include "gui/windowtest_ui.h"

namespace {

using mvtest::ProcessEnded;

// A window on its own configuration whose settings choose the virtual device.
class PowerWindow : public mvtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    configureVirtualDevice();
  }

  std::unique_ptr<TfMIRAVOLT> make(std::vector<std::string> a = {}) {
    args = std::move(a);
    auto w = std::make_unique<TfMIRAVOLT>();
    w->TimerCellula->stop();  // the test steps the machine itself
    return w;
  }
  // Steps the machine every 15 ms until it rests.
  void settle(TfMIRAVOLT& w, int ticks = 200) {
    for (int i = 0; i < ticks; ++i) {
      w.power.TimerCellulaTimer();
      clock.advanceMs(15);
      if (w.cellulaState == 0 && i > 2) break;
    }
    drainUiQueue();
  }
  bool logged(const std::string& part) {
    drainUiQueue();
    for (const auto& l : mainLevelLog().mainLog.lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(PowerWindow, PowerSwitchOnTheCommandLine) {
  auto w = make({"-POWERON"});
  w->show();
  EXPECT_EQ(w->cellulaState, 1);
  settle(*w);
  EXPECT_TRUE(w->powerOn);
  EXPECT_TRUE(w->SBPower->down());
  ASSERT_NE(w->power.devices.sdrDevice1, nullptr);
  EXPECT_EQ(w->power.devices.sdrDevice1->getModelIndex(), 20);
  EXPECT_NE(w->saProc, nullptr);
  EXPECT_TRUE(logged("*** Power ON, please wait... ***"));
  EXPECT_TRUE(logged("Successfull connection to "));

  w->SBPower->click();  // releases it
  EXPECT_FALSE(w->powerOn);
  EXPECT_EQ(w->power.devices.sdrDevice1, nullptr);
  EXPECT_EQ(w->rxDevice, nullptr);
}

TEST_F(PowerWindow, PowerButton) {
  auto w = make();
  w->show();
  settle(*w);
  EXPECT_FALSE(w->powerOn);
  EXPECT_EQ(w->power.devices.sdrDevice1, nullptr);
  w->SBPower->click();
  EXPECT_TRUE(w->powerOn);
  EXPECT_EQ(w->cellulaState, 3);
  settle(*w);
  EXPECT_EQ(w->cellulaState, 0);
  ASSERT_NE(w->rxDevice, nullptr);
  EXPECT_TRUE(w->rxDevice->isConnected());
  EXPECT_TRUE(logged("Successfull connection to "));
  w->close();  // powers off on the way out
  EXPECT_EQ(w->power.devices.sdrDevice1, nullptr);
}

// A new window shows its controls as a power-off leaves them, with the log in
// the scope's place; the power-on of the virtual device enables what it can
// serve and shows the scope, and the power-off disables them again.
TEST_F(PowerWindow, ControlsStartAsAtPowerOffAndFollowThePower) {
  auto w = make();
  w->show();
  settle(*w);
  // The three panels, the mode buttons, a knob, zoom and cursor buttons and
  // menu items of the file, SA, TSA, generator, tools and marker groups.
  const char* const controls[] = {"PSA",        "PTSA",      "PGEN",  "SBSA",       "SBTSA",
                                  "SBGEN",      "mKnobYZoom", "BReset", "SBCursors", "Open1",
                                  "WaterFall1", "SpectrumAnalyzer1", "TSA1", "Sweeper1", "Generator1",
                                  "Markers1",   "AdvControls1"};
  auto enabled = [&](const char* name) {
    const QObject* o = w->findChild<QObject*>(name);
    EXPECT_NE(o, nullptr) << name;
    return o != nullptr && o->property("enabled").toBool();
  };
  auto expectAll = [&](bool on, const char* when) {
    for (const char* name : controls) EXPECT_EQ(enabled(name), on) << when << ": " << name;
  };

  expectAll(false, "created");
  EXPECT_EQ(w->scopeArea->currentWidget(), w->Log1);

  w->SBPower->click();
  settle(*w);
  ASSERT_TRUE(w->powerOn);
  expectAll(true, "powered on");
  EXPECT_EQ(w->scopeArea->currentWidget(), w->scopePage);

  w->SBPower->click();  // releases it
  ASSERT_FALSE(w->powerOn);
  expectAll(false, "powered off");
  // The scope goes and the emptied log does not take its place.
  EXPECT_EQ(w->scopeArea->currentWidget(), w->blankPage);
  EXPECT_TRUE(w->Log1->toPlainText().isEmpty());

  // The next power-on brings the scope back.
  w->SBPower->click();
  settle(*w);
  ASSERT_TRUE(w->powerOn);
  EXPECT_EQ(w->scopeArea->currentWidget(), w->scopePage);
}

// The correction-curve files at power-on: with the default settings (the
// suggested files, missing here from a settings folder of the user's own)
// one question per file, and a Yes writes the device's default curve into
// the suggested file, so the next power-on asks nothing; settings that name
// no file ask nothing.
TEST_F(PowerWindow, MissingCurveFilesAreAskedAboutOncePerFile) {
  struct Case {
    const char* what;
    bool named;
    size_t boxes;
  } cases[] = {{"the default files", true, 2}, {"no files named", false, 0}};
  for (const auto& c : cases) {
    if (!c.named) {
      cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
      for (const char* key : {"CurveCorrRXIni", "CurveCorrTXIni"}) store.writeString("settings", key, "");
    }
    ScriptedPrompt answers({PromptAnswer::Yes, PromptAnswer::Yes, PromptAnswer::Yes, PromptAnswer::Yes});
    const std::filesystem::path own = std::filesystem::path(folders::personal()) / "miravolt" / "settings";
    const bool made = std::filesystem::create_directories(own);
    auto w = make({"-POWERON"});
    w->show();
    settle(*w);
    ASSERT_TRUE(w->powerOn) << c.what;
    std::vector<std::string> texts;
    for (const PromptRequest& r : answers.asked()) texts.push_back(r.text);
    ASSERT_EQ(texts.size(), c.boxes) << c.what << ": " << (texts.empty() ? "" : texts.back());
    if (c.boxes == 2) {
      EXPECT_NE(texts[0].find("compensation file for the selected RX device"), std::string::npos) << texts[0];
      EXPECT_NE(texts[1].find("linearization file for the selected TX device"), std::string::npos) << texts[1];
    }
    w->SBPower->click();
    if (c.boxes == 2) {
      // The files the Yes wrote hold the device's curves now.
      const size_t before = answers.asked().size();
      w->SBPower->click();
      settle(*w);
      ASSERT_TRUE(w->powerOn);
      EXPECT_EQ(answers.asked().size(), before);
      w->SBPower->click();
      for (const char* f : {"CurveCorrRX_PLUTOCGT.ini", "CurveCorrTX.ini"})
        EXPECT_TRUE(std::filesystem::remove(own / f)) << f;
    }
    w->close();
    if (made) std::filesystem::remove_all(own);
  }
}

// A close asked while a power-on question is open (the window's close button,
// or a termination signal, which closes the window the same way) waits until
// the power-on has returned to the event loop: closing at once powered off
// and freed the devices that the power-on then went on to use. The boxes
// still to come answer their default unseen, and the window closes after.
TEST_F(PowerWindow, ACloseDuringAPowerOnQuestionWaitsForThePowerOnToReturn) {
  {
    cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
    store.writeString("settings", "CurveCorrRXIni", (dir / "missing" / "rx.ini").string());
  }
  auto w = make({"-POWERON"});
  w->show();
  QSignalSpy closed(w.get(), &TfMIRAVOLT::formClosed);
  std::vector<std::string> asked;
  bool closedInTheBox = false;
  struct Restore {
    PromptAnswerer previous;
    ~Restore() { setPromptAnswerer(std::move(previous)); }
  } restore{setPromptAnswerer([&](const PromptRequest& r) {
    asked.push_back(r.text);
    if (asked.size() == 1) {
      w->close();
      closedInTheBox = closed.count() > 0;
    }
    return PromptAnswer::No;
  })};
  settle(*w);
  ASSERT_FALSE(asked.empty());
  EXPECT_NE(asked[0].find("compensation file for the selected RX device"), std::string::npos) << asked[0];
  EXPECT_EQ(asked.size(), 1u) << "a box after the close was shown: " << asked.back();
  EXPECT_FALSE(closedInTheBox);
  ASSERT_TRUE(closed.count() > 0 || closed.wait(10000));
  EXPECT_FALSE(w->powerOn);
  EXPECT_TRUE(logged("Close asked while the program waits"));
}
