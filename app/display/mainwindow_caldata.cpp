// The calibration data files in the window: their save and open dialogs
// and what the window shows after a file switched the resolution. Reading,
// comparing and writing are display/caldata.h's.
#include <filesystem>

#include "app/display/mainwindow_caldata.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/netan/mainwindow_netan.h"
#include "display/caldata.h"
#include "engine/modecontrol.h"
#include "netan/netcalibration.h"
#include "platform/prompt.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/numedit.h"

// Needs netCalibration and modes to exist, since both are dereferenced at once. The dialogs reach
// calDataFiles through netanParts when they run, so none of them may be opened before this has
// been called.
void NetAnParts::createCalDataFiles(TfMIRAVOLT& w) {
  // The instrument's calibrations, on the modes already.
  w.netCalibration->createTSACalBuffers(w.settings.tsa().fNStep);
  calDataFiles = std::make_unique<caldata::CalDataFiles>(w.settings, w.modes->tx.scan, *w.netCalibration, w.devices);
  calDataFiles->log = [](const std::string& line) { mainLevelLog().traceLog(line, "", -1); };
  // Runs after a file has changed fNStep: the scan restart is scheduled, the three calibrations
  // are checked, and only then does the resolution field show the value now in the settings. The
  // window is captured by reference and must outlive calDataFiles.
  calDataFiles->resolutionChanged = [&w] {
    w.modes->tsa.scheduleTSARestart();
    w.netCalibration->checkCalib();
    w.netCalibration->checkCalib_THRU();
    w.netCalibration->checkCalib_VNA();
    if (auto* e = w.findChild<NumEdit*>("VrNumEditTSARes")) e->setValue(w.settings.tsa().fNStep);
  };
  calDataDialogs = std::make_unique<CalDataDialogs>(w);
}

namespace {

// why: where the save leaves its reason when it writes nothing.
int saveDialog(TfMIRAVOLT& w, const char* caption, const std::function<int(const std::string&)>& save,
               const std::string& why) {
  // An empty result means the user cancelled, so save is never called and no message appears.
  const std::optional<std::string> file = filedialog::save(&w, caption);
  if (!file) return -1;
  std::error_code ec;
  // With the error code passed, exists does not throw. A path that cannot be examined counts as
  // absent, and the save goes ahead without the overwrite question. Any answer but Yes, a closed
  // box included, leaves the old file untouched.
  if (std::filesystem::exists(*file, ec) &&
      prompt(caption, "File " + *file + " already exists. Do you want to overwrite it?", PromptIcon::Question,
             PromptButtons::YesNo) != PromptAnswer::Yes) {
    prompt(promptCaption::Warning, std::string(caption) + " canceled", PromptIcon::Warning);
    return -1;
  }
  const int r = save(*file);
  // The reason is read only now, through the reference, so it is the one left by the save just run
  // and not an older text.
  if (r != 0)
    prompt(promptCaption::Error, "Unable to write the file " + *file + (why.empty() ? "" : ": " + why),
           PromptIcon::Warning);
  return r;
}

int loadDialog(TfMIRAVOLT& w, const char* caption, const std::function<int(const std::string&)>& load) {
  const std::optional<std::string> file = filedialog::open(&w, caption);
  if (!file) return -1;
  const int r = load(*file);
  // Only a load that ran and failed shows the box; a cancelled dialog has already returned -1
  // above.
  if (r != 0) prompt(promptCaption::Error, "Error opening the file", PromptIcon::Warning);
  return r;
}

}  // namespace

int CalDataDialogs::saveVNACalDataDialog() {
  return saveDialog(w_, "Save VNA cal data to a file",
                    [this](const std::string& f) { return w_.netanParts->calDataFiles->saveVNACalData(f); },
                    w_.netanParts->calDataFiles->saveError);
}

int CalDataDialogs::saveSNACalDataDialog() {
  const NetCalibration& c = *w_.netCalibration;
  // One kind of calibration is enough to go on: with both states 0 but calibM40Done set, the file
  // dialog opens. The refusal comes before it, so no name is asked for in vain.
  if (c.calibState == 0 && c.calibStateTHRU == 0 && !c.calibM40Done && !c.calibAvgDone) {
    prompt(promptCaption::Error, "There are not cal data to save", PromptIcon::Warning);
    return -1;
  }
  return saveDialog(w_, "Save SNA cal data to a file",
                    [this](const std::string& f) { return w_.netanParts->calDataFiles->saveSNACalData(f); },
                    w_.netanParts->calDataFiles->saveError);
}

int CalDataDialogs::loadVNACalDataDialog() {
  return loadDialog(w_, "Load VNA cal data", [this](const std::string& f) { return w_.netanParts->calDataFiles->loadVNACalData(f); });
}

int CalDataDialogs::loadSNACalDataDialog() {
  return loadDialog(w_, "Load SNA cal data", [this](const std::string& f) { return w_.netanParts->calDataFiles->loadSNACalData(f); });
}
