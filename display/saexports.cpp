/*
 * Writes the SA data and the two hold tables to text files, on a menu command or by itself at
 * sweep ends. A menu command stores a path in one of three schedule strings, and the sweepFinished
 * handler later takes it up through runSweepEndExports, which also drives the two clocked
 * automatic exports. The table writes all meet in exportKind, which gathers its input from the
 * mode control and the device and returns a status code, 0 for success. A stop of the SA mode
 * drops the schedules that are still waiting.
 */
#include "display/saexports.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "base/levellog.h"
#include "devices/coreports.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "markers/markermonitor.h"
#include "platform/prompt.h"

using saexport::Kind;

namespace {

const char* captionOf(Kind k) {
  switch (k) {
    case Kind::MaxHold: return "Export SA MaxHold data";
    case Kind::MinHold: return "Export SA MinHold data";
    default: return "Export SA data";
  }
}

const char* partialErrorOf(Kind k) {
  switch (k) {
    case Kind::MaxHold: return "Errors in Export SA MaxHold partial Data";
    case Kind::MinHold: return "Errors in Export SA MinHold partial Data";
    default: return "Errors in Export SA partial Data";
  }
}

// The message, the file and the code's text in parentheses.
void logFailure(std::string text, const std::string& path, int code, int level) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  mainLevelLog().traceLog(text + " " + path + " ", std::to_string(code), level);
}

}  // namespace

SAExports::SAExports(SAExportLinks l)
    : s_(l.settings), modes_(l.modes), step_(l.step), rates_(l.rates), rx_(l.rxDevice), view_(l.view) {
  // Both clocks run from the creation of the window.
  autoExportDeadline = clock_.deadlineSeconds(static_cast<uint32_t>(std::max(0, s_.io().SAAutoExportSec)));
  // A negative setting counts as 0 seconds. Cast without the clamp, -1 would become a wait of
  // 4294967295 seconds.
  autoExportRepeatDeadline = clock_.deadlineSeconds(static_cast<uint32_t>(std::max(0, s_.io().SAAutoExportSecRepeat)));
  // Both handlers capture this, so the object has to stay at one address while they are
  // subscribed.
  subs_ += modes_.events.sweepFinished.subscribe([this](const SweepResult& r) {
    // Only a sweep end that refreshes the scope writes: not while held,
    // waiting for a trigger or inside the refresh interval.
    if (r.scopeUpdated) runSweepEndExports();
  });
  // Clearing happens at the stop, not at the start, so a path scheduled while the SA is stopped
  // survives until the first sweep end of the next run.
  subs_ += modes_.events.modeRun.subscribe([this](const ModeRunChange& c) {
    if (c.mode == EngineMode::SA && !c.running) {
      scheduledSADataExport.clear();
      scheduledSAMinHoldExport.clear();
      scheduledSAMaxHoldExport.clear();
    }
  });
}

int SAExports::exportKind(Kind kind, const std::string& path) {
  if (!rx_ || modes_.saPoints.empty() || modes_.saPointCount <= 0) return exportfile::kNoData;
  saexport::SAExportInput in;
  in.kind = kind;
  // The point count and the vector are separate values; the smaller one keeps the span inside the
  // vector.
  const size_t n = std::min(modes_.saPoints.size(), static_cast<size_t>(modes_.saPointCount));
  // A view, not a copy: saPoints must not be resized before saExportText below has returned.
  in.points = std::span<const ScanPoint>(modes_.saPoints.data(), n);
  in.deviceCategory = rx_->getDeviceCategory();
  in.zeroSpan = modes_.zeroSpanActive != 0;
  const SALayout& lay = modes_.layout();
  in.fStartSA = lay.fStartSA;
  in.fStopSA = lay.fStopSA;
  in.SampleSA = lay.SampleSA;
  // Category 0 alone fills in the gain and either the zero-span values or the RBW. For the others
  // these fields keep their initial values.
  if (in.deviceCategory == 0) {
    if (in.zeroSpan) {
      in.frameTimeSA = modes_.getFrameTimeSA();
      in.bandwidthHz = modes_.getBandwidthSA();
    } else {
      in.rbwHz = modes_.getRBWSA();
    }
    in.rxGain = rx_->RXGainSA;
  }
  in.holdDown = modes_.state.sa.on(SAOption::Hold);
  in.dateTime = exportfile::exportDateTime();
  // The whole text is built in memory first, so the file is opened for a complete export only.
  const std::string text =
      exportfile::applyExportDecimalSeparator(saexport::saExportText(in), s_.io().exportDataUseLocalDS, localeDecimal);
  return exportfile::writeExportFile(path, text, s_.io().minFreeDiskPercent, freeSpace);
}

int SAExports::exportSADataTable(const std::string& path) { return exportKind(Kind::Data, path); }
int SAExports::exportSAMaxHoldTable(const std::string& path) { return exportKind(Kind::MaxHold, path); }
int SAExports::exportSAMinHold(const std::string& path) { return exportKind(Kind::MinHold, path); }

// Tells a hold table with values from one still at its start level by looking at the first point
// alone. MaxHold starts at outOfScaledB itself, MinHold at its magnitude without decimals: with
// -150.5 the MaxHold floor is -150.5 and the MinHold floor is 150.
bool SAExports::holdHasData(Kind kind) const {
  if (modes_.saPoints.empty() || modes_.saPointIndex <= 0) return false;
  const ScanPoint& p0 = modes_.saPoints.front();
  if (kind == Kind::MaxHold) return p0.maxHold != s_.io().outOfScaledB;
  return p0.minHold != std::trunc(std::fabs(s_.io().outOfScaledB));
}

// ---------------------------------------------------------------- sweep end

void SAExports::runSweepEndExports() {
  // The triggered and the periodic export have separate deadlines, so both can write at the same
  // sweep end.
  if (s_.io().fSAAutoExportTrigger && step_.proc.saTriggeredSweep) autoExportTick();
  if (s_.io().fSAAutoExport) periodicAutoExportTick();
  if (!scheduledSADataExport.empty()) {
    // The path is taken out of the schedule before the write, so a failed export is logged once
    // and not tried again at each later sweep.
    const std::string path = std::move(scheduledSADataExport);
    scheduledSADataExport.clear();
    const int r = exportSADataTable(path);
    if (r != 0) logFailure("Errors in Export SA Data", path, r, -4);
  }
  if (!scheduledSAMinHoldExport.empty()) {
    const std::string path = std::move(scheduledSAMinHoldExport);
    scheduledSAMinHoldExport.clear();
    // A hold without data drops its schedule with neither a file nor a log entry.
    if (holdHasData(Kind::MinHold)) {
      const int r = exportSAMinHold(path);
      if (r != 0) logFailure("Errors in Export SA MinHold Data", path, r, -4);
    }
  }
  if (!scheduledSAMaxHoldExport.empty()) {
    const std::string path = std::move(scheduledSAMaxHoldExport);
    scheduledSAMaxHoldExport.clear();
    if (holdHasData(Kind::MaxHold)) {
      const int r = exportSAMaxHoldTable(path);
      if (r != 0) logFailure("Errors in Export SA MaxHold Data", path, r, -4);
    }
  }
}

void SAExports::periodicAutoExportTick() {
  // The deadline is looked at only when a sweep ends, so the real interval is the set one rounded
  // up to the next refreshed sweep. The new deadline counts from this moment, and missed intervals
  // are not made up.
  if (!clock_.expiredSeconds(autoExportDeadline)) return;
  autoExportDeadline = clock_.deadlineSeconds(static_cast<uint32_t>(std::max(0, s_.io().SAAutoExportSec)));
  writeSAAutoExport();
}

void SAExports::follow(MarkerMonitor& monitor) {
  subs_ += monitor.maxReached.subscribe([this](const MonitorMaxReached&) { autoExportTick(); });
}

// Shared by triggered sweeps and the marker monitor. The common repeat deadline limits them
// together: with 10 seconds set, a monitor hit 3 seconds after a triggered export writes nothing.
void SAExports::autoExportTick() {
  if (!clock_.expiredSeconds(autoExportRepeatDeadline)) return;
  autoExportRepeatDeadline = clock_.deadlineSeconds(static_cast<uint32_t>(std::max(0, s_.io().SAAutoExportSecRepeat)));
  writeSAAutoExport();
}

void SAExports::writeSAAutoExport() {
  // With an empty SAAutoExportPath the name stands alone and the file goes to the working
  // directory.
  const std::string path = (std::filesystem::path(s_.io().SAAutoExportPath) /
                            ("SAEXP_" + exportfile::plainNamePart(exportfile::exportTimeStamp()) + ".txt"))
                               .string();
  const int r = exportSADataTable(path);
  if (r != 0) logFailure("Errors in Auto Export SA Data", path, r, -4);
  // The screenshots do not depend on the result above; they are asked for even when the data file
  // failed.
  if (s_.io().fSAAutoExportSCScreenshot) view_.saveScreenshot(SAScreenshot::Scope);
  if (s_.io().fSAAutoExportWFScreenshot) view_.saveScreenshot(SAScreenshot::Waterfall);
  if (s_.io().fSAAutoExportDPXScreenshot) view_.saveScreenshot(SAScreenshot::DPX);
}

// ---------------------------------------------------------------- menu commands

void SAExports::exportCommand(Kind kind) {
  // A reference to the member, so the assignments below set the schedule of this kind and replace
  // a path still waiting there.
  std::string& scheduled = kind == Kind::MaxHold   ? scheduledSAMaxHoldExport
                           : kind == Kind::MinHold ? scheduledSAMinHoldExport
                                                   : scheduledSADataExport;
  if (!modes_.isSARunning()) {
    if (prompt(promptCaption::Warning,
               "SA is not running. Do you want to schedule export data at the first sweep completion?",
               PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
      return;
    const std::optional<std::string> file = view_.chooseSaveFile();
    if (!file) return;
    scheduled = *file;
    prompt(captionOf(kind), "The file specified will be written at the first sweep ending.");
    return;
  }
  // holdHasData also answers false when nothing has been processed yet. The first two tests keep
  // that case out, so an early command is scheduled instead of refused.
  if (kind != Kind::Data && !modes_.saPoints.empty() && modes_.saPointIndex > 0 && !holdHasData(kind)) {
    prompt(promptCaption::Warning,
           kind == Kind::MaxHold ? "There is no MaxHold data to save" : "There is no MinHold data to save",
           PromptIcon::Warning);
    return;
  }
  const std::optional<std::string> file = view_.chooseSaveFile();
  if (!file) return;
  scheduled = *file;
  // With the first sweep done and a cycle of 5000 ms or less, the scheduled write comes soon
  // enough. A cycle of 8000 ms goes on to the partial copy.
  if (!step_.saFirstSweepPending && rates_.cycleTimeMs() <= 5000) return;
  // With Hold on, plain data gets no partial copy; the schedule set above stays.
  if (kind == Kind::Data && modes_.state.sa.on(SAOption::Hold)) return;
  // The partial copy has its own name, so the full export later does not depend on it. A failure
  // here is logged at level -5, against -4 at a sweep end, and leaves the schedule in place.
  const int r = exportKind(kind, exportfile::partialName(*file));
  if (r != 0) logFailure(partialErrorOf(kind), exportfile::partialName(*file), r, -5);
  prompt(captionOf(kind),
         "The SA sweep completion requires some time. The file specified will be written at the next sweep ending.");
}

void SAExports::ExportTSAscan1Click() {
  const TSAScan& scan = modes_.tx.scan;
  const bool completed = scan.tsaScanCompleted != 0;
  // Without a completed scan or without lines the command ends silently, before any dialog opens.
  if (!completed || scan.text.tsaScanLinesLive.empty()) return;
  const std::optional<std::string> file = view_.chooseSaveFile();
  if (!file) return;
  if (saexport::exportTSAScanText(scan.text, completed, *file, s_.io().exportDataUseLocalDS, localeDecimal) != 0)
    prompt(promptCaption::Error, "Unable to write the file " + *file, PromptIcon::Warning);
}
