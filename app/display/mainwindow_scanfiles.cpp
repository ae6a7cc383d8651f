// Scan files in the window: the memory traces of the tracking analyser and
// their buttons, saving them as scan files, and laying saved scans over the
// main scope with their own axes and title while no tracking mode runs.
// What a file holds and whether it fits is decided in display/scanfile.h.
#include <QAction>
#include <QMenu>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/display/mainwindow_scanfiles.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "engine/housekeeping.h"
#include "devices/sdrdevice.h"
#include "display/loadedscan.h"
#include "gui/display/mainscope_ui.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "display/scanfile.h"
#include "gui/display/scopegroup_ui.h"
#include "display/scopetooltip.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"

namespace {
constexpr const char* kSaveScanCaption = "Save scan to a file";

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }
}  // namespace

// ---------------------------------------------------------------- commands

ScanFiles::ScanFiles(TfMIRAVOLT& w) : QObject(&w), w_(w) {
  // Each item goes in directly before Exit, so the menu shows them in the order of these calls,
  // with the separator last.
  Open1 = namedActionBefore(w_.File1, w_.Exit1, "Open1", "Open TSA scan");
  connect(Open1, &QAction::triggered, this, [this] { Open1Click(); });
  SaveTSAscan1 = namedActionBefore(w_.File1, w_.Exit1, "SaveTSAscan1", "Save TSA scan");
  connect(SaveTSAscan1, &QAction::triggered, this, [this] { SaveTSAscan1Click(); });
  w_.File1->insertSeparator(w_.Exit1);
  // The menu of the copy button: the memory, a saved scan, and whether a
  // copy also asks for a file.
  PopupMenu2 = new QMenu(&w_);
  PopupMenu2->setObjectName("PopupMenu2");
  Savememtofile1 = namedAction(PopupMenu2, "Savememtofile1", "Save mem to file");
  connect(Savememtofile1, &QAction::triggered, this, [this] { Savememtofile1Click(); });
  Opensavedscan1 = namedAction(PopupMenu2, "Opensavedscan1", "Open saved scan");
  connect(Opensavedscan1, &QAction::triggered, this, [this] { Opensavedscan1Click(); });
  // Has no handler of its own: BCopyClick reads its check mark when the copy button is pressed.
  Savetofilealso1 = namedAction(PopupMenu2, "Savetofilealso1", "Save to file also", true);
  connect(PopupMenu2, &QMenu::aboutToShow, this, [this] { PopupMenu2Popup(); });
}

void ScanFiles::Open1Click() {
  // Loading is refused while the spectrum analyser runs; with a tracking scan running it goes
  // ahead, and loadScanFile then compares the file with that scan.
  if (!w_.modes->isSARunning()) openScanDialog();
}

void ScanFiles::Opensavedscan1Click() {
  if (!w_.modes->isSARunning()) openScanDialog();
}

// The scan is copied to memory first, because saveScanFile writes the memory traces and not the
// live scan.
void ScanFiles::SaveTSAscan1Click() { copyScanToMemory(true); }

void ScanFiles::BCopyClick() { copyScanToMemory(Savetofilealso1 && Savetofilealso1->isChecked()); }

// Saves what the memory already holds, without taking a new copy.
void ScanFiles::Savememtofile1Click() { saveScanDialog(); }

// Runs each time the menu is about to show, so the items follow the current state. Saving needs
// valid memory, and opening from here needs a running tracking scan, which the File menu's Open
// item does not.
void ScanFiles::PopupMenu2Popup() {
  Savememtofile1->setEnabled(w_.modes->tx.scan.memTraceValid == 1);
  Opensavedscan1->setEnabled(w_.modes->isTSARunning());
}

// ---------------------------------------------------------------- memory traces

void ScanFiles::updateCopyScanButton() {
  const TSAScan& scan = w_.modes->tx.scan;
  bool memory = true;
  // One empty trace is enough to make this false; the memory counts as present only when every
  // trace holds points.
  for (const auto& m : scan.memTraceData) memory = memory && !m.empty();
  if (auto* b = w_.findChild<QWidget*>("BCopy"))
    b->setEnabled(scopechannels::copyScanButtonEnabled(!scan.tsaPoints.empty(), memory, w_.modes->isTSARunning(),
                                                       scan.tsaScanCompleted == 1));
}

void ScanFiles::copyScanToMemory(bool openSave) {
  TSAScan& scan = w_.modes->tx.scan;
  // The callback gives the level of point i for memory trace k. Live levels sit three apart, so
  // traces 0, 1 and 2 read level[0], level[3] and level[6].
  const bool copied = scopechannels::copyScanToMemory(
      scan, w_.modes->isTSARunning(),
      [&](int k, int i) { return scan.tsaPoints[static_cast<size_t>(i)].level[static_cast<size_t>(3 * k)]; });
  if (!copied) return;
  // The copy is already made here, so cancelling the dialog loses only the file, and the display
  // is refreshed either way.
  if (openSave) saveScanDialog();
  refreshScanMemoryTraces();
}

void ScanFiles::SBPasteClearClick() {
  auto* b = w_.findChild<SpeedButton*>("SBPasteClear");
  // The decision is made from the button's position, the mode and the memory's validity; this
  // method only carries it out. A missing button counts as not pressed.
  const scopechannels::PasteClearAction a = scopechannels::pasteClearClick(
      b && b->down(), w_.modes->isTSARunning(), w_.modes->tx.scan.memTraceValid, w_.modes->tx.tsaSubMode());
  for (int ch : a.hide) mainscope::hideChannel(*w_.SLScope1, ch, w_.scopeAxes->activePalette);
  if (a.showMemory) showMemoryTraces();
  w_.SLScope1->requestRepaint();
}

// Brings the paste button and the memory channels into line with the memory after a copy. If the
// memory can't be used, the button is released and disabled and memTraceValid is cleared, which
// also greys "Save mem to file" the next time the menu opens.
void ScanFiles::refreshScanMemoryTraces() {
  TSAScan& scan = w_.modes->tx.scan;
  bool memory = true;
  for (const auto& m : scan.memTraceData) memory = memory && !m.empty();
  const scopechannels::MemoryRefresh r =
      scopechannels::refreshScanMemoryTraces(scan.memTraceValid, memory, w_.modes->tx.tsaSubMode());
  auto* b = w_.findChild<SpeedButton*>("SBPasteClear");
  if (r.enableButton && b) b->setEnabled(true);
  if (r.releaseAndDisable) {
    if (b) {
      b->setDownState(false);
      b->setEnabled(false);
    }
    scan.memTraceValid = 0;
  }
  for (int ch : r.hide) mainscope::hideChannel(*w_.SLScope1, ch, w_.scopeAxes->activePalette);
  w_.SLScope1->requestRepaint();
}

void ScanFiles::showMemoryTraces() {
  const TSAScan& scan = w_.modes->tx.scan;
  const dformatcfg& f = w_.displayFormats->currentFormat(w_.modes->tx.tsaSubMode());
  const uint32_t colours[3] = {w_.scopeAxes->activePalette.chCopyTSA, w_.scopeAxes->activePalette.ch2ndCopyTSA, w_.scopeAxes->activePalette.ch3rdCopyTSA};
  for (int k = 0; k < 3; ++k) {
    const auto& mem = scan.memTraceData[static_cast<size_t>(k)];
    const TraceSlot& slot = f.traceSlots[static_cast<size_t>(k)];
    // The first trace is drawn even if its slot is off; the second and third need both data and an
    // active slot.
    if (mem.empty() || (k > 0 && slot.off())) continue;
    // Memory traces use every third channel: k = 0, 1, 2 gives channels 2, 5 and 8.
    const int ch = 2 + 3 * k;
    if (ch >= w_.SLScope1->channelCount()) continue;
    w_.SLScope1->channel(ch).name = QString::fromStdString("Mem " + slot.label);
    // Points are appended below, so without this a repeated paste would add a second copy behind
    // the first.
    w_.SLScope1->clearChannel(ch);
    w_.SLScope1->channel(ch).colour = colours[k];
    for (const MemTracePoint& p : mem) w_.SLScope1->appendPoint(ch, p.value);
  }
}

// ---------------------------------------------------------------- saving

void ScanFiles::saveScanFile(const std::string& fileName) {
  // The header takes its levels and gains from both devices, so without either one nothing is
  // written.
  if (!w_.rxDevice || !w_.txDevice) return;
  const TSAScan& scan = w_.modes->tx.scan;
  scanfile::ScanHeader base;
  base.saveTime = scanfile::oleDateNow();
  base.start = scan.startFreqTSA;
  base.stop = scan.stopFreqTSA;
  base.points = scan.tsaPointCount();
  base.scanMethod = w_.settings.tsa().FTXRXOffset;
  base.harmonic = w_.settings.tsa().hFactor;
  base.offset = w_.settings.tsa().fOffset;
  base.multOffset = w_.settings.tsa().fRXMultOffset;
  const bool gain = w_.rxDevice->hasRXGain();
  base.rxGain = gain ? w_.settings.tsa().rxGain : 0.0;
  // Sum of the attenuator setting, the device's level at 0 dB and the user's offset; with -10, 5
  // and 2 the file gets -3. A device without an attenuator contributes 0 for the first term.
  base.txLevel = (w_.txDevice->hasTXAtt() ? w_.settings.tsa().txAtt : 0.0) + w_.txDevice->TXLevelAt0dB +
                 w_.settings.tsa().TXLevOffset;
  base.version = 2;
  base.unitFactor = static_cast<int32_t>(w_.settings.tsa().TSAfFact);
  const dformatcfg& f = w_.displayFormats->currentFormat(w_.modes->tx.tsaSubMode());
  std::array<scanfile::Slot, 3> traceSlots;
  for (size_t k = 0; k < 3; ++k) traceSlots[k] = {f.traceSlots[k].label, f.traceSlots[k].quantity};
  // One save can produce several files, depending on the sub-mode, each naming the memory trace it
  // takes its values from. The first write that fails ends the loop, and files already written
  // stay.
  for (const scanfile::SaveFile& file : scanfile::filesToSave(fileName, w_.modes->tx.tsaSubMode(), traceSlots, base,
                                                              gain ? w_.settings.tsa().rxGainCh2nd : 0.0)) {
    std::vector<double> values;
    for (const MemTracePoint& p : scan.memTraceData[static_cast<size_t>(file.memoryTrace)]) values.push_back(p.value);
    // Makes the number of values equal the count in the header: a shorter trace is filled up with
    // zeros, a longer one is cut.
    values.resize(static_cast<size_t>(base.points));
    if (!atomicfile::write(file.path, scanfile::encode(file.header, values))) {
      prompt(promptCaption::Error, "Unable to write the file " + file.path, PromptIcon::Warning);
      return;
    }
  }
}

void ScanFiles::saveScanDialog() {
  const std::optional<std::string> file = filedialog::save(&w_, kSaveScanCaption);
  if (!file) return;
  std::error_code ec;
  // If the path can't be examined, exists() returns false without throwing and no question is
  // asked; a failing write is then reported by saveScanFile.
  if (std::filesystem::exists(*file, ec) &&
      prompt(kSaveScanCaption, "File " + *file + " already exists. Do you want to overwrite it?", PromptIcon::Question,
             PromptButtons::YesNo) != PromptAnswer::Yes) {
    prompt(promptCaption::Warning, std::string(kSaveScanCaption) + " canceled", PromptIcon::Warning);
    return;
  }
  saveScanFile(*file);
}

// ---------------------------------------------------------------- loading

int ScanFiles::findLoadedScanHeader(int channelKey, scanfile::ScanHeader& out) const {
  // Returns the entry's index, or a negative number if no loaded scan has this key; in that case
  // out is left as it was.
  const int i = w_.scopeAxes->loadedScans.find(channelKey);
  if (i >= 0) out = w_.scopeAxes->loadedScans.headers[static_cast<size_t>(i)];
  return i;
}

// Looks for an exact match among all channels, the fixed ones included.
bool ScanFiles::isScopeColourFree(uint32_t colour) {
  for (int i = 0; i < w_.SLScope1->channelCount(); ++i)
    if (w_.SLScope1->channel(i).colour == colour) return false;
  return true;
}

void ScanFiles::openScanDialog() {
  // Checked before the dialog, so nobody picks a file that can't be shown. loadScanFile checks
  // again because it can be called without this dialog.
  if (w_.SLScope1->channelCount() >= scopechannels::kMaxChannels) {
    prompt(promptCaption::Error, "Too many channels open", PromptIcon::Warning);
    return;
  }
  const std::optional<std::string> file = filedialog::open(&w_, "Open scan");
  // A cancelled dialog is not an error; only a chosen file that fails to load brings up the box.
  if (file && !loadScanFile(*file)) prompt(promptCaption::Error, "Error opening the file", PromptIcon::Warning);
}

// Works in three stages: read and decode the file, compare it with the running scan or with the
// files already loaded, then change the scope. Each failure returns false before the third stage,
// so a rejected file leaves the display untouched.
bool ScanFiles::loadScanFile(const std::string& fileName) {
  if (w_.SLScope1->channelCount() >= scopechannels::kMaxChannels) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    mainLevelLog().traceLog("Scan file not loaded, no such file: " + fileName, "", -1);
    return false;
  }
  const uintmax_t size = std::filesystem::file_size(fileName, ec);
  // The size is checked before the buffer is allocated, so a huge file can't claim memory for
  // itself.
  if (ec || size > scanfile::kMaxFileBytes) {
    mainLevelLog().traceLog("Scan file not loaded, too large: " + fileName, "", -1);
    return false;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  std::ifstream in(fileName, std::ios::binary);
  // A read that ends short sets the stream's fail state, so a file that shrank after its size was
  // taken is rejected here.
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;

  scanfile::ReadResult r = scanfile::decode(bytes);
  if (r.error == scanfile::ReadError::NotScanFile) {
    prompt(promptCaption::Error, "Can't load " + fileName + ", it's not a scan file", PromptIcon::Warning);
    return false;
  }
  if (!r.ok()) {
    mainLevelLog().traceLog("Scan file not loaded, " + scanfile::readErrorText(r.error, r.header, bytes.size()) + ": " + fileName, "",
             -1);
    return false;
  }
  scanfile::ScanHeader& h = r.header;
  // The displayed name comes from the path; it also becomes the channel's name further down.
  h.name = fileNameOf(fileName);

  const bool tsaRunning = w_.modes->isTSARunning();
  const dformatcfg& format = w_.displayFormats->currentFormat(w_.modes->tx.tsaSubMode());
  bool becomesReference = false;
  std::optional<std::string> refusal;
  // Three cases: a running tracking scan sets the terms for the file; with no scan and no
  // reference the file becomes the reference itself; otherwise it is compared with the reference
  // left by an earlier file.
  if (tsaRunning) {
    scanfile::RunningTSA run{w_.modes->tx.scan.startFreqTSA, w_.modes->tx.scan.stopFreqTSA, w_.settings.tsa().hFactor,
                             w_.settings.tsa().fNStep,       w_.settings.tsa().TSAfFact,    {}};
    // Number of trace slots in use by sub-mode: 0 uses one, 1 uses two, any other uses three. Only
    // their quantities take part in the comparison.
    const int used = w_.modes->tx.tsaSubMode() == 0 ? 1 : w_.modes->tx.tsaSubMode() == 1 ? 2 : 3;
    for (int k = 0; k < used; ++k) run.quantities.push_back(format.traceSlots[static_cast<size_t>(k)].quantity);
    refusal = scanfile::checkAgainstRunning(fileName, h, run);
  } else if (w_.scopeAxes->loadedScans.ref.empty()) {
    becomesReference = true;
  } else {
    refusal = scanfile::checkAgainstReference(fileName, h, w_.scopeAxes->loadedScans.ref);
  }
  if (refusal) {
    prompt(promptCaption::Error, *refusal, PromptIcon::Warning);
    return false;
  }
  // Everything is read and checked; the scope changes only from here on.
  if (!w_.scopeAxes->loadedScans.hasFreeEntry()) return false;
  // Taken before addChannel, which would raise the count and make the first file look like a later
  // one.
  const bool firstFile = w_.SLScope1->channelCount() == scopechannels::kFixedChannels;
  if (becomesReference) {
    w_.scopeAxes->loadedScans.ref = scanfile::referenceOf(h);
    if (h.version == 0) {
      w_.scopeAxes->xAxisBaseText = "-";
      w_.SLScope1->xAxis().caption = "-";
      setScanFileYUnit(-1);
      // A version 0 file is shown with no unit and neutral offset values, set in a copy so that
      // the header stored below stays as it was read. The offset axis is not set up for it.
      scanfile::ScanHeader plain = h;
      plain.scanMethod = 0;
      plain.multOffset = 1;
      plain.offset = 0;
      setScanFileXAxis(plain);
    } else {
      setScanFileYUnit(h.quantity);
      setScanFileXAxis(h);
      setScanFileOffsetAxis(h);
    }
  }
  // While a tracking scan runs, the title and axes belong to that scan, so the file adds only its
  // channel.
  if (!tsaRunning) setScanFileTitle(h, firstFile);

  const int ch = w_.SLScope1->addChannel(QString::fromStdString(scanfile::channelName(h.name)));
  w_.SLScope1->clearChannel(ch);
  ScopeChannel& c = w_.SLScope1->channel(ch);
  // The header is filed under the channel's key, the value by which findLoadedScanHeader finds it
  // and release() frees it.
  w_.scopeAxes->loadedScans.store(h, c.key);
  // The new channel is left out of the list, or its own default colour would always count as
  // taken.
  std::vector<uint32_t> inUse;
  for (int i = 0; i < w_.SLScope1->channelCount(); ++i)
    if (i != ch) inUse.push_back(w_.SLScope1->channel(i).colour);
  c.colour = scanfile::loadedChannelColour(c.colour, inUse);
  // Only in sub-mode 1 can a file go to the second Y axis, and only if its quantity is that of the
  // second slot alone. With quantities 1 and 2 in the slots, a file of 2 moves there and a file of
  // 1 stays; if both slots hold 2, it stays too.
  if (tsaRunning && w_.modes->tx.tsaSubMode() == 1 && h.version >= 1 && h.quantity == format.traceSlots[1].quantity &&
      h.quantity != format.traceSlots[0].quantity)
    c.yAxis = 1;
  w_.SLScope1->setChannelData(ch, r.values.data(), r.values.size());
  w_.SLScope1->requestRepaint();
  return true;
}

// ---------------------------------------------------------------- display set-up of loaded scans

void ScanFiles::setScanFileTitle(const scanfile::ScanHeader& h, bool firstFile) {
  w_.SLScope1->title = QString::fromStdString(loadedscan::title(h, firstFile));
  w_.SLScope1->requestRepaint();
}

void ScanFiles::setScanFileXAxis(const scanfile::ScanHeader& h) {
  const loadedscan::Ticks t = loadedscan::xAxisTicks(h);
  ScopeAxis& x = w_.SLScope1->xAxis();
  x.dataMin = 0;
  // The data range counts points while the ticks carry the header's scale: 1001 points give 0 to
  // 1000. With one point or none the end is 1, so the range never has zero width.
  x.dataMax = h.points > 1 ? h.points - 1 : 1;
  x.tickMin = t.bottom;
  x.tickMax = t.top;
  x.majorTicks = ScopeAxis::TickMode::Auto;
  x.startFrom = ScopeAxis::TickMode::Auto;
  // A zoom left from the earlier range would not fit the new one.
  w_.SLScope1->ZoomOff(ScopeAxisId::X);
  w_.scopeAxes->xAxisScale = h.unitFactor;
  w_.SLScope1->requestRepaint();
}

void ScanFiles::setScanFileOffsetAxis(const scanfile::ScanHeader& h) {
  const loadedscan::OffsetAxis a = loadedscan::offsetAxis(h);
  ScopeAxis& x2 = w_.SLScope1->axis(ScopeAxisId::X2);
  w_.SLScope1->xAxis().captionColour = w_.scopeAxes->activePalette.title;
  // A scan without an offset needs only one axis, so the second is hidden and the first is
  // labelled plain MHz.
  if (!a.shown) {
    x2.visible = false;
    w_.scopeAxes->xAxisBaseText = "MHz";
    w_.scopeAxes->updateXAxisLabel();
    return;
  }
  w_.scopeAxes->xAxisBaseText = "RX MHz";
  w_.scopeAxes->updateXAxisLabel();
  x2.visible = true;
  // Same index range as the main X axis, so both scales line up point by point and a trace can be
  // read in RX and TX frequency.
  x2.dataMin = 0;
  x2.dataMax = h.points > 1 ? h.points - 1 : 1;
  x2.tickMin = a.ticks.bottom;
  x2.tickMax = a.ticks.top;
  x2.captionColour = w_.scopeAxes->activePalette.title;
  w_.scopeAxes->xAxis2BaseText = "TX MHz";
  w_.scopeAxes->updateXAxis2Label();
}

// Changes only the first Y axis text, then refreshes the labels that depend on it. loadScanFile
// passes -1 for files of version 0.
void ScanFiles::setScanFileYUnit(int code) {
  w_.scopeAxes->yAxisBaseTexts[0] = scopetooltip::unitTextByCode(code);
  w_.scopeAxes->updateYAxisLabels();
  w_.scopeGroup->updateZoomLabels();
}

// ---------------------------------------------------------------- channels of loaded scans

void ScanFiles::removeExtraScopeChannels() {
  // Each removed channel's key is handed to the callback, which frees its header entry. Clearing
  // the reference as well lets the next file loaded without a running scan set up the axes anew.
  mainscope::removeExtraScopeChannels(*w_.SLScope1, [this](int key) { w_.scopeAxes->loadedScans.release(key); });
  w_.scopeAxes->loadedScans.ref = {};
}

void ScanFiles::follow(Event<HousekeepingSecond>& second) {
  // Keeping the subscription in subs_ ties it to this object, whose pointer the callback holds.
  subs_ += second.subscribe([this](const HousekeepingSecond& s) { removeEmptyChannel(s.tsaRunning); });
}

// Removes at most one channel per call, so several empty ones disappear over successive seconds.
void ScanFiles::removeEmptyChannel(bool tsaRunning) {
  Scope& scope = *w_.SLScope1;
  std::vector<bool> empty(scope.channelCount());
  for (int i = 0; i < scope.channelCount(); ++i) empty[i] = scope.channel(i).data.empty();
  const EmptyChannelRemoval r = emptyExtraChannel(empty);
  if (r.index < 0) return;
  scope.deleteChannel(r.index);
  // The title and axis labels are reset only when the last extra channel has gone and no tracking
  // scan is using them.
  if (!r.lastExtra || tsaRunning) return;
  scope.title.clear();
  w_.scopeAxes->resetScopeAxisLabels();
}

void ScanFiles::clearLoadedScanChannel(int index) {
  mainscope::clearLoadedScanChannel(*w_.SLScope1, index, [this](int key) { w_.scopeAxes->loadedScans.release(key); });
  // With the last loaded file gone and no scan running, nothing shows the
  // file's title and axes any more, and its reference would refuse the
  // next file for a set-up no longer on screen.
  const bool anyLoaded = std::any_of(w_.scopeAxes->loadedScans.keys.begin(), w_.scopeAxes->loadedScans.keys.end(), [](int k) { return k != -1; });
  if (!anyLoaded && !w_.scopeAxes->loadedScans.ref.empty() && !w_.modes->isTSARunning()) {
    w_.scopeAxes->loadedScans.ref = {};
    w_.SLScope1->title.clear();
    w_.scopeAxes->resetScopeAxisLabels();
  }
}

void ScanFiles::SLScope1LegendChannelsItemClick(int index, bool& handled) {
  clearLoadedScanChannel(index);
  // Tells the legend that the click has been dealt with here.
  handled = true;
}
