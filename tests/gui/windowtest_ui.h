#pragma once
// Fixture for tests that build the main window: each test gets its own
// configuration, data and documents folders, a fake clock (the close waits
// "SleepBeforeClose" ms), a command line of its choice and a process end
// that only throws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>

#include "settings/cfg.h"
#include "base/levellog.h"
#include "app/mainwindow.h"
#include "platform/registry.h"
#include "gui/widgets/filedialog.h"
#include "base/uipost.h"
#include "support/fakeclock.h"
#include "support/testenv.h"

namespace mvtest {

// Answers the program's open and save dialogs from a list, in order; a
// dialog beyond the list is cancelled. The real dialogs come back when it
// goes.
class ScriptedFileDialogs {
 public:
  ScriptedFileDialogs() {
    previous_ = filedialog::setAnswerer([this](bool, const QString&) -> std::optional<std::string> {
      if (files.empty()) return std::nullopt;
      std::string f = files.front();
      files.erase(files.begin());
      return f;
    });
  }
  ~ScriptedFileDialogs() {
    filedialog::setAnswerer(previous_);
    filedialog::setAnsweredFilterIndex(1);
  }
  ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
  ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;
  std::vector<std::string> files;

 private:
  filedialog::Answerer previous_;
};

struct ProcessEnded {
  int code;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = freshDir("window");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (dir / "docs").c_str(), 1);
    registry::forgetAll();
    savedEnd = TfMIRAVOLT::endProcess;
    savedArgs = TfMIRAVOLT::commandLineArguments;
    TfMIRAVOLT::endProcess = [](int code) { throw ProcessEnded{code}; };
    TfMIRAVOLT::commandLineArguments = [this] { return args; };
    drainUiQueue();
    mainLevelLog().traceMemo.clear();
    mainLevelLog().mainLog.clear();
  }
  void TearDown() override {
    drainUiQueue();
    TfMIRAVOLT::endProcess = savedEnd;
    TfMIRAVOLT::commandLineArguments = savedArgs;
    mainLevelLog().setLogFilePath("");
    registry::forgetAll();
  }

  // Stores settings that choose the virtual device and close at once.
  static void configureVirtualDevice() {
    cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
    store.writeInteger("settings", "sdrdevModel", 20);
    store.writeInteger("settings", "SleepBeforeClose", 0);
  }

  // For devices set straight into a window that was never powered on (a new
  // window starts as a powered-off one, its controls disabled and the log in
  // the scope's place): what a power-on runs once its devices are connected
  // (the capabilities imported, the window adapted to them, the controls
  // enabled), then the scope shown as the connection machine shows it.
  static void asIfPoweredOn(TfMIRAVOLT& w) {
    ASSERT_EQ(w.power.postConnection(), 0);
    w.returnToScope();
  }

  // Shows the window and steps its connection machine (its own timer
  // stopped) on the fake clock until the machine is idle again.
  static void runMachineToIdle(TfMIRAVOLT& w, FakeClock& clk) {
    w.TimerCellula->stop();
    w.show();
    for (int i = 0; i < 200; ++i) {
      w.power.TimerCellulaTimer();
      clk.advanceMs(15);
      if (w.cellulaState == 0 && i > 2) break;
    }
    drainUiQueue();
  }

  // A window on the virtual device started with these arguments and stepped
  // until its connection machine is idle; the SA takes its own step instead
  // of the threaded processor, which has tests of its own.
  std::unique_ptr<TfMIRAVOLT> startUnthreadedVirtualWindow(std::vector<std::string> arguments) {
    configureVirtualDevice();
    cfg(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt").writeBool("settings", "rSAProcThread", false);
    args = std::move(arguments);
    auto w = std::make_unique<TfMIRAVOLT>();
    runMachineToIdle(*w, clock);
    return w;
  }

  std::filesystem::path dir;
  std::vector<std::string> args;
  FakeClock clock;
  std::function<void(int)> savedEnd;
  std::function<std::vector<std::string>()> savedArgs;
};

}  // namespace mvtest
