// Exports, cumulative folding, the pop-up menu and the settings-file
// commands on the main window with the virtual device.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_exports.h"
#include "app/markers/mainwindow_bandmarkers.h"
#include "app/devices/mainwindow_menus.h"
#include "base/uipost.h"
#include "display/saexports.h"
#include "gui/display/tfextscope.h"
#include "engine/cumulativefolding.h"
#include "gui/engine/cumulativefolding_ui.h"
#include "engine/modecontrol.h"
#include "markers/bandmarkers.h"
#include "platform/prompt.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/windowtest_ui.h"
#include "support/workerclock.h"
#include "gui/forms/tfabout.h"

namespace fs = std::filesystem;

namespace {

class Exports : public mvtest::WindowTest {
 protected:
  // Collects the processor's traces until done() holds (bounded).
  bool collectUntil(TfMIRAVOLT& w, const std::function<bool()>& done) {
    for (int i = 0; i < 20000; ++i) {
      if (done()) return true;
      if (w.modes->proc.SAProcThreaded() != 0) return false;
      wclock.advanceMs(w.settings.sa().minUpdateTimeSAScope);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  mvtest::ScriptedFileDialogs dialogs;
  std::vector<std::string>& files = dialogs.files;
  mvtest::WorkerFriendlyClock wclock;
};

}  // namespace

// A user's session: export the trace of the running SA,
// fold for a while, stop, and load the folding file back.
TEST_F(Exports, TraceExportsAndFoldingOnTheVirtualDevice) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());
  const fs::path out = dir / "out";
  w->settings.io().SAAutoExportPath = (out / "auto").string();
  w->settings.io().minFreeDiskPercent = 0;  // the host's own disk must not decide what this test writes

  ScriptedPrompt boxes;
  files = {(out / "trace.txt").string()};
  w->findChild<QAction*>("ExportSpectrumdata1")->trigger();
  ASSERT_TRUE(collectUntil(*w, [&] { return fs::exists(out / "trace.txt"); }));
  EXPECT_TRUE(w->exportParts->saExports->scheduledSADataExport.empty());
  const std::string trace = mvtest::readFile(out / "trace.txt");
  EXPECT_EQ(trace.rfind("SADATA;", 0), 0u);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), w->modes->saPointCount + 1);
  // Whole sweeps have come from the processor: the next export waits for a
  // sweep end and writes no partial copy.
  files = {(out / "second.txt").string()};
  w->findChild<QAction*>("ExportSpectrumdata1")->trigger();
  EXPECT_FALSE(fs::exists(out / "second.txt_partial.txt"));
  ASSERT_TRUE(collectUntil(*w, [&] { return fs::exists(out / "second.txt"); }));

  // The folding window's level axis is of linear sums in mW, from 0 upwards
  // even before any sum arrived, never the dB range of a fresh scope.
  const Scope& cf = *w->exportParts->foldingUi->cfScope;
  EXPECT_EQ(cf.axis(ScopeAxisId::Y).caption, "mW");
  EXPECT_EQ(cf.axis(ScopeAxisId::Y).dataMin, 0.0);
  EXPECT_GT(cf.axis(ScopeAxisId::Y).dataMax, 0.0);

  // Folding: the switch restarts the processor with its sums.
  w->findChild<QAction*>("SAcumulativefolding")->trigger();
  EXPECT_TRUE(w->findChild<QAction*>("SAcumulativefolding1")->isChecked());
  ASSERT_TRUE(w->exportParts->folding->sessionExists());
  EXPECT_TRUE(w->exportParts->foldingUi->cfWindow->isVisible());
  ASSERT_TRUE(collectUntil(*w, [&] { return w->exportParts->folding->cfAccumulator[0] > 0; }));
  EXPECT_EQ(w->exportParts->foldingUi->cfScope->channel(0).data, w->exportParts->folding->cfAccumulator);
  const double top = *std::max_element(w->exportParts->folding->cfAccumulator.begin(), w->exportParts->folding->cfAccumulator.end());
  EXPECT_EQ(cf.axis(ScopeAxisId::Y).dataMin, 0.0);
  EXPECT_GE(cf.axis(ScopeAxisId::Y).dataMax, top);
  // The sums lie far below 1 mW: the labels carry an exponent, not 0.000.
  for (double t : cf.tickValues(ScopeAxisId::Y)) {
    if (t == 0) continue;
    const QString text = cf.tickText(ScopeAxisId::Y, t);
    EXPECT_TRUE(text.contains('e')) << text.toStdString();
    EXPECT_NEAR(text.toDouble(), t, std::fabs(t) * 1e-3) << text.toStdString();
  }
  const std::vector<double> sums = w->exportParts->folding->cfAccumulator;
  wclock.advanceMs(5000);
  ASSERT_EQ(w->modes->sa_stop(), 0);
  ASSERT_FALSE(w->modes->isSARunning());
  ASSERT_TRUE(fs::exists(w->exportParts->folding->cfFileName));

  files = {w->exportParts->folding->cfFileName};
  w->findChild<QAction*>("LoadCumulativeFoldingData1")->trigger();
  EXPECT_TRUE(w->exportParts->foldingUi->cfLoadedWindow->isVisible());
  EXPECT_EQ(w->exportParts->folding->cfLoadedData.size(), sums.size());
  EXPECT_TRUE(w->exportParts->foldingUi->cfLoadedScope->title.startsWith("File saved time: ")) << w->exportParts->foldingUi->cfLoadedScope->title.toStdString();
  w->close();
}

TEST_F(Exports, PopupFollowsDevicesAndScans) {
  configureVirtualDevice();
  auto off = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*off, wclock);
  off->menus->PopupMenu1Popup();
  EXPECT_FALSE(off->findChild<QAction*>("ExportSpectrumdata1")->isEnabled());  // powered off: no RX device
  EXPECT_FALSE(off->findChild<QAction*>("ExportTSAscan1")->isEnabled());
  off->close();
  off.reset();
  args = {"-POWERON"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  auto item = [&](const char* n) { return w->findChild<QAction*>(n); };
  ASSERT_NE(w->rxDevice, nullptr);
  w->modes->tx.scan.tsaScanCompleted = 1;
  w->modes->tx.scan.text.tsaScanLinesLive = {"TSASCAN;x"};
  w->power.tsaSubMode = 2;  // as a power-on with a VNA set-up decides it
  ASSERT_NE(w->bandParts->bandMarkers, nullptr);
  w->bandParts->bandMarkers->irradianceUnit = 0;
  w->PopupMenu1->aboutToShow();
  EXPECT_TRUE(item("ExportSpectrumdata1")->isEnabled());
  EXPECT_TRUE(item("ExportTSAscan1")->isEnabled());
  EXPECT_EQ(item("ExportTSAscan1")->text(), "Export last completed VNA scan");
  EXPECT_EQ(item("ChangeUnit1")->text(), "Change display unit to V/m");
  item("ChangeUnit1")->trigger();
  EXPECT_EQ(w->bandParts->bandMarkers->irradianceUnit, 1);
  w->menus->PopupMenu1Popup();
  EXPECT_EQ(item("ChangeUnit1")->text(), QString::fromUtf8("Change display unit to mW/m²"));
  w->close();
}

TEST_F(Exports, InformationWindows) {
  auto w = std::make_unique<TfMIRAVOLT>();
  TFAbout about;
  TFAbout* const saved = FAbout;
  FAbout = &about;
  struct {
    QAction* item;
    const char* caption;
    bool version, link;
  } cases[] = {{w->About1, "About", true, true},
               {w->Credit1, "Credits", false, false},
               {w->Usageinfo1, "Usage Agreement", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    c.item->trigger();
    EXPECT_TRUE(FAbout->isVisible());
    EXPECT_TRUE(FAbout->isModal());
    EXPECT_EQ(FAbout->windowTitle(), c.caption);
    EXPECT_FALSE(FAbout->LCredit->text().isEmpty());
    EXPECT_EQ(FAbout->LCredit->textFormat(), Qt::PlainText);
    EXPECT_EQ(FAbout->VersionInfoFileVersionLabel1->isVisible(), c.version);
    EXPECT_EQ(FAbout->ELink->isVisible(), c.link);
    FAbout->hide();
  }
  FAbout = saved;
  w->close();
}

// Save, change, restore: the stored configuration is the saved one again,
// and the restore closes the window. No at either question changes nothing.
TEST_F(Exports, SaveAndRestoreSettings) {
  auto w = std::make_unique<TfMIRAVOLT>();
  w->show();
  const std::string ini = (dir / "saved.ini").string();
  w->settings.tsa().fNStep = 321;
  {
    ScriptedPrompt boxes;
    files = {ini};
    w->menus->Savesettings1Click();
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].caption, "OK");
    EXPECT_EQ(boxes.asked()[0].text, "Save settings to a file completed");
  }
  {
    // An existing file: No cancels.
    ScriptedPrompt boxes({PromptAnswer::No});
    files = {ini};
    w->settings.tsa().fNStep = 999;
    w->menus->Savesettings1Click();
    ASSERT_EQ(boxes.asked().size(), 2u);
    EXPECT_EQ(boxes.asked()[0].text, "File " + ini + " already exists. Do you want to overwrite it?");
    EXPECT_EQ(boxes.asked()[1].text, "Save settings to a file canceled");
  }
  {
    ScriptedPrompt boxes({PromptAnswer::No});
    files = {ini};
    w->menus->Restoresettingsfromafile1Click();
    EXPECT_EQ(w->settings.tsa().fNStep, 999);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(files.size(), 1u);  // no dialog was opened
  }
  ScriptedPrompt boxes({PromptAnswer::Yes});
  w->menus->Restoresettingsfromafile1Click();
  EXPECT_EQ(w->settings.tsa().fNStep, 321);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(boxes.asked().size(), 1u);  // a clean file: no report
  cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
  EXPECT_EQ(store.readInteger("settings", "fNStep", 0), 321);
}

// Saving the settings to a file and the settings dialog stop the modes
// while they work and start them again after, whatever the user answered;
// powered off, the scope's place says why it is empty.
TEST_F(Exports, TheSettingsCommandsLeaveTheSARunningAndPowerOffSaysSo) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());
  const std::string ini = (dir / "saved.ini").string();
  for (const bool chosen : {true, false}) {
    SCOPED_TRACE(chosen ? "saved" : "no file chosen");
    ScriptedPrompt boxes;
    files.clear();
    if (chosen) files.push_back(ini);
    w->menus->Savesettings1Click();
    EXPECT_EQ(fs::exists(ini), true);
    EXPECT_TRUE(w->modes->isSARunning());
    EXPECT_TRUE(w->modes->state.modes.on(ModeSwitch::SA));
  }

  const auto savedDialog = TfMIRAVOLT::runSettingsDialog;
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    TfMIRAVOLT::runSettingsDialog = [ok](TfMIRAVOLT&) { return ok; };
    w->menus->Settings1->trigger();
    EXPECT_FALSE(w->modes->isSARunning());
    ASSERT_EQ(w->cellulaState, 15);
    w->power.TimerCellulaTimer();
    EXPECT_EQ(w->cellulaState, 0);
    EXPECT_TRUE(w->modes->isSARunning());
    EXPECT_TRUE(w->modes->state.modes.on(ModeSwitch::SA));
  }
  TfMIRAVOLT::runSettingsDialog = savedDialog;
  ASSERT_TRUE(collectUntil(*w, [&] { return !w->SLScope1->channel(0).data.empty(); }));

  w->SBPower->click();
  ASSERT_FALSE(w->powerOn);
  auto* note = w->findChild<QLabel*>("LPoweredOff");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains("Power")) << note->text().toStdString();
  w->close();
}

// A hostile file: out-of-range sizes and a folder that climbs out of the
// home folder are reported, and the window still closes with safe values.
TEST_F(Exports, RestoreOfAHostileFile) {
  auto w = std::make_unique<TfMIRAVOLT>();
  w->show();
  const std::string exportBefore = w->settings.io().SAAutoExportPath;
  const fs::path ini = dir / "hostile.ini";
  mvtest::writeFile(ini, "[settings]\nFFTSizeSA=-8\nSAAutoExportPath=" + std::string(getenv("HOME")) +
                             "/../../etc\n");
  ScriptedPrompt boxes({PromptAnswer::Yes});
  files = {ini.string()};
  w->menus->Restoresettingsfromafile1Click();
  ASSERT_EQ(boxes.asked().size(), 2u);
  EXPECT_NE(boxes.asked()[1].text.find("FFTSizeSA"), std::string::npos) << boxes.asked()[1].text;
  EXPECT_NE(boxes.asked()[1].text.find("SAAutoExportPath"), std::string::npos);
  EXPECT_EQ(w->settings.sa().FFTSizeSA, 1024);
  EXPECT_EQ(w->settings.io().SAAutoExportPath, exportBefore);
  // A file that is not there restores nothing and keeps the window.
  auto w2 = std::make_unique<TfMIRAVOLT>();
  w2->show();
  ScriptedPrompt boxes2({PromptAnswer::Yes});
  files = {(dir / "missing.ini").string()};
  w2->settings.tsa().fNStep = 77;
  w2->menus->Restoresettingsfromafile1Click();
  EXPECT_EQ(w2->settings.tsa().fNStep, 77);
  EXPECT_TRUE(w2->isVisible());
  ASSERT_EQ(boxes2.asked().size(), 2u);
  EXPECT_EQ(boxes2.asked()[1].caption, "Error");
  w2->close();
}

// Every setting goes back to its default except the devices in use: the
// next start finds the same device.
TEST_F(Exports, ResetToDefaults) {
  configureVirtualDevice();
  auto w = std::make_unique<TfMIRAVOLT>();
  ASSERT_EQ(w->settings.frame().sdrdevModel, 20);
  w->show();
  w->settings.tsa().fNStep = 77;
  {
    ScriptedPrompt boxes({PromptAnswer::No});
    w->menus->Resettodefaults1Click();
    EXPECT_EQ(w->settings.tsa().fNStep, 77);
    EXPECT_TRUE(w->isVisible());
  }
  ScriptedPrompt boxes({PromptAnswer::Yes});
  w->menus->Resettodefaults1Click();
  EXPECT_NE(w->settings.tsa().fNStep, 77);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->settings.frame().sdrdevModel, 20);
  cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
  EXPECT_EQ(store.readInteger("settings", "sdrdevModel", -1), 20);
  EXPECT_EQ(store.readInteger("settings", "fNStep", 77), w->settings.tsa().fNStep);
}
