// Scan files in the window: the memory traces of the tracking analyser and
// their buttons, saving them as scan files, and laying saved scans over the
// main scope with their own axes and title while no tracking mode runs.
// What a file holds and whether it fits is decided in display/scanfile.h.
#include <QAction>
#include <QMenu>

#include <filesystem>
#include <fstream>

#include "app/mainwindow.h"
#include "devices/sdrdevice.h"
#include "display/loadedscan.h"
#include "display/scanfile.h"
#include "display/scopegroup_ui.h"
#include "display/scopetooltip.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/widgets/filedialog.h"
#include "platform/widgets/namedwidgets.h"
#include "platform/widgets/scope.h"
#include "platform/widgets/speedbutton.h"

namespace {
constexpr const char* kSaveScanCaption = "Save scan to a file";

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }
}  // namespace

// ---------------------------------------------------------------- commands

void TfMIRAVOLT::createScanFileCommands() {
  Open1 = namedActionBefore(File1, Exit1, "Open1", "Open TSA scan");
  connect(Open1, &QAction::triggered, this, [this] { Open1Click(); });
  SaveTSAscan1 = namedActionBefore(File1, Exit1, "SaveTSAscan1", "Save TSA scan");
  connect(SaveTSAscan1, &QAction::triggered, this, [this] { SaveTSAscan1Click(); });
  File1->insertSeparator(Exit1);
  // The menu of the copy button: the memory, a saved scan, and whether a
  // copy also asks for a file.
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  Savememtofile1 = namedAction(PopupMenu2, "Savememtofile1", "Save mem to file");
  connect(Savememtofile1, &QAction::triggered, this, [this] { Savememtofile1Click(); });
  Opensavedscan1 = namedAction(PopupMenu2, "Opensavedscan1", "Open saved scan");
  connect(Opensavedscan1, &QAction::triggered, this, [this] { Opensavedscan1Click(); });
  Savetofilealso1 = namedAction(PopupMenu2, "Savetofilealso1", "Save to file also", true);
  connect(PopupMenu2, &QMenu::aboutToShow, this, [this] { PopupMenu2Popup(); });
}

void TfMIRAVOLT::Open1Click() {
  // A running SA mode makes the command do nothing; a running tracking mode does not block it, and
  // the file is then checked against that scan.
  if (!modes->isSARunning()) openScanDialog();
}

void TfMIRAVOLT::Opensavedscan1Click() {
  if (!modes->isSARunning()) openScanDialog();
}

void TfMIRAVOLT::SaveTSAscan1Click() { copyScanToMemory(true); }

// The tick of the menu entry decides whether a file is asked for too; as long as the menu has not
// been created, the button just copies.
void TfMIRAVOLT::BCopyClick() { copyScanToMemory(Savetofilealso1 && Savetofilealso1->isChecked()); }

void TfMIRAVOLT::Savememtofile1Click() { saveScanDialog(); }

void TfMIRAVOLT::PopupMenu2Popup() {
  // Evaluated each time the menu opens, so the entries follow the current memory and mode without
  // being updated elsewhere.
  Savememtofile1->setEnabled(modes->tx.scan.memTraceValid == 1);
  Opensavedscan1->setEnabled(modes->isTSARunning());
}

// ---------------------------------------------------------------- memory traces

void TfMIRAVOLT::updateCopyScanButton() {
  const TSAScan& scan = modes->tx.scan;
  bool memory = true;
  // Memory counts as present when all traces hold points; a single empty one makes it false.
  for (const auto& m : scan.memTraceData) memory = memory && !m.empty();
  if (auto* b = findChild<QWidget*>("BCopy"))
    b->setEnabled(scopechannels::copyScanButtonEnabled(!scan.tsaPoints.empty(), memory, modes->isTSARunning(),
                                                       scan.tsaScanCompleted == 1));
}

void TfMIRAVOLT::copyScanToMemory(bool openSave) {
  TSAScan& scan = modes->tx.scan;
  // The reader passed in takes level[3 * k], so memory traces 0, 1 and 2 are filled from entries
  // 0, 3 and 6 of each scan point.
  const bool copied = scopechannels::copyScanToMemory(
      scan, modes->isTSARunning(),
      [&](int k, int i) { return scan.tsaPoints[static_cast<size_t>(i)].level[static_cast<size_t>(3 * k)]; });
  // Without a copy there is neither a save dialog nor a refresh, and the memory display stays as
  // it was.
  if (!copied) return;
  // The copy is already made at this point, so cancelling the dialog does not undo it.
  if (openSave) saveScanDialog();
  refreshScanMemoryTraces();
}

void TfMIRAVOLT::SBPasteClearClick() {
  auto* b = findChild<SpeedButton*>("SBPasteClear");
  // A missing button counts as not pressed.
  const scopechannels::PasteClearAction a = scopechannels::pasteClearClick(
      b && b->down(), modes->isTSARunning(), modes->tx.scan.memTraceValid, rmultiChMode);
  for (int ch : a.hide) mainscope::hideChannel(*SLScope1, ch, activePalette);
  if (a.showMemory) showMemoryTraces();
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::refreshScanMemoryTraces() {
  TSAScan& scan = modes->tx.scan;
  bool memory = true;
  for (const auto& m : scan.memTraceData) memory = memory && !m.empty();
  const scopechannels::MemoryRefresh r = scopechannels::refreshScanMemoryTraces(scan.memTraceValid, memory, rmultiChMode);
  auto* b = findChild<SpeedButton*>("SBPasteClear");
  if (r.enableButton && b) b->setEnabled(true);
  // Releasing the button also clears memTraceValid, which disables "Save mem to file" the next
  // time the popup opens.
  if (r.releaseAndDisable) {
    if (b) {
      b->setDownState(false);
      b->setEnabled(false);
    }
    scan.memTraceValid = 0;
  }
  for (int ch : r.hide) mainscope::hideChannel(*SLScope1, ch, activePalette);
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::showMemoryTraces() {
  const TSAScan& scan = modes->tx.scan;
  const dformatcfg& f = displayFormats->currentFormat(rmultiChMode);
  const uint32_t colours[3] = {activePalette.chCopyTSA, activePalette.ch2ndCopyTSA, activePalette.ch3rdCopyTSA};
  for (int k = 0; k < 3; ++k) {
    const auto& mem = scan.memTraceData[static_cast<size_t>(k)];
    const TraceSlot& slot = f.traceSlots[static_cast<size_t>(k)];
    // The first trace is drawn whenever it has points, even if its slot is off; the other two also
    // need their slot switched on.
    if (mem.empty() || (k > 0 && slot.off())) continue;
    // Memory traces go to scope channels 2, 5 and 8; a channel the scope does not have is skipped.
    const int ch = 2 + 3 * k;
    if (ch >= SLScope1->channelCount()) continue;
    SLScope1->channel(ch).name = QString::fromStdString("Mem " + slot.label);
    // Points are appended below, so the old trace has to be removed first or the new one would
    // continue behind it.
    SLScope1->clearChannel(ch);
    SLScope1->channel(ch).colour = colours[k];
    for (const MemTracePoint& p : mem) SLScope1->appendPoint(ch, p.value);
  }
}

// ---------------------------------------------------------------- saving

void TfMIRAVOLT::saveScanFile(const std::string& fileName) {
  // Gain and level in the header come from both devices, so without either of them nothing is
  // written.
  if (!rxDevice || !txDevice) return;
  const TSAScan& scan = modes->tx.scan;
  scanfile::ScanHeader base;
  base.saveTime = scanfile::oleDateNow();
  base.start = scan.startFreqTSA;
  base.stop = scan.stopFreqTSA;
  base.points = scan.tsaPointCount();
  base.scanMethod = FTXRXOffset;
  base.harmonic = hFactor;
  base.offset = fOffset;
  base.multOffset = fRXMultOffset;
  const bool gain = rxDevice->hasRXGain();
  base.rxGain = gain ? rxGain : 0.0;
  // The output level is the sum of attenuation, 0 dB level and user offset: -10, 5 and 2 give -3
  // dBm. A device without attenuator contributes 0 for the first term.
  base.txLevel = (txDevice->hasTXAtt() ? txAtt : 0.0) + txDevice->TXLevelAt0dB + TXLevOffset;
  base.version = 2;
  base.unitFactor = static_cast<int32_t>(TSAfFact);
  const dformatcfg& f = displayFormats->currentFormat(rmultiChMode);
  std::array<scanfile::Slot, 3> traceSlots;
  for (size_t k = 0; k < 3; ++k) traceSlots[k] = {f.traceSlots[k].label, f.traceSlots[k].quantity};
  // One dialog name can lead to several files, each naming the memory trace it takes its values
  // from.
  for (const scanfile::SaveFile& file :
       scanfile::filesToSave(fileName, rmultiChMode, traceSlots, base, gain ? rxGainCh2nd : 0.0)) {
    std::vector<double> values;
    for (const MemTracePoint& p : scan.memTraceData[static_cast<size_t>(file.memoryTrace)]) values.push_back(p.value);
    // Brings the number of values to the point count in the header: a shorter trace is filled up
    // with zeros, a longer one cut.
    values.resize(static_cast<size_t>(base.points));
    // The first failure ends the loop; files written before it stay on disk.
    if (!atomicfile::write(file.path, scanfile::encode(file.header, values))) {
      prompt(promptCaption::Error, "Unable to write the file " + file.path, PromptIcon::Warning);
      return;
    }
  }
}

void TfMIRAVOLT::saveScanDialog() {
  const std::optional<std::string> file = filedialog::save(this, kSaveScanCaption);
  if (!file) return;
  std::error_code ec;
  // With the error code, a failing check does not throw but counts as "does not exist", and the
  // write itself then reports any problem.
  if (std::filesystem::exists(*file, ec) &&
      prompt(kSaveScanCaption, "File " + *file + " already exists. Do you want to overwrite it?", PromptIcon::Question,
             PromptButtons::YesNo) != PromptAnswer::Yes) {
    prompt(promptCaption::Warning, std::string(kSaveScanCaption) + " canceled", PromptIcon::Warning);
    return;
  }
  saveScanFile(*file);
}

// ---------------------------------------------------------------- loading

int TfMIRAVOLT::storeLoadedScanHeader(const scanfile::ScanHeader& h, int channelKey) {
  return loadedScans.store(h, channelKey);
}

void TfMIRAVOLT::releaseLoadedScanHeader(int channelKey) { loadedScans.release(channelKey); }

// Returns the index of the stored header, or a negative number when the key is unknown; out is
// then left untouched.
int TfMIRAVOLT::findLoadedScanHeader(int channelKey, scanfile::ScanHeader& out) const {
  const int i = loadedScans.find(channelKey);
  if (i >= 0) out = loadedScans.headers[static_cast<size_t>(i)];
  return i;
}

// The reference is set by the first scan loaded while no tracking mode runs. Scans laid over a
// running one do not set it, so they alone do not make this true.
bool TfMIRAVOLT::loadedScanShown() const { return !loadedScans.ref.empty(); }

bool TfMIRAVOLT::isScopeColourFree(uint32_t colour) {
  for (int i = 0; i < SLScope1->channelCount(); ++i)
    if (SLScope1->channel(i).colour == colour) return false;
  return true;
}

void TfMIRAVOLT::openScanDialog() {
  // Asked before the dialog so that the user does not pick a file in vain; loadScanFile repeats
  // the test for its other callers.
  if (SLScope1->channelCount() >= scopechannels::kMaxChannels) {
    prompt(promptCaption::Error, "Too many channels open", PromptIcon::Warning);
    return;
  }
  const std::optional<std::string> file = filedialog::open(this, "Open scan");
  if (file && !loadScanFile(*file)) prompt(promptCaption::Error, "Error opening the file", PromptIcon::Warning);
}

// Works in two stages: read, decode and check the file, then change the scope. Each return of
// false lies in the first stage, so a refused file leaves the channels, axes and title as they
// were. A new check belongs before the first change to the scope.
bool TfMIRAVOLT::loadScanFile(const std::string& fileName) {
  if (SLScope1->channelCount() >= scopechannels::kMaxChannels) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    mainLevelLog().traceLog("Scan file not loaded, no such file: " + fileName, "", -1);
    return false;
  }
  const uintmax_t size = std::filesystem::file_size(fileName, ec);
  // The limit is tested before the buffer is allocated, so an oversized file costs no memory.
  if (ec || size > scanfile::kMaxFileBytes) {
    mainLevelLog().traceLog("Scan file not loaded, too large: " + fileName, "", -1);
    return false;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  std::ifstream in(fileName, std::ios::binary);
  // A file that has become shorter since its size was taken fails here, because read reports an
  // incomplete block as an error.
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;

  scanfile::ReadResult r = scanfile::decode(bytes);
  if (r.error == scanfile::ReadError::NotScanFile) {
    prompt(promptCaption::Error, "Can't load " + fileName + ", it's not a scan file", PromptIcon::Warning);
    return false;
  }
  // A file that is a scan file but cannot be decoded goes to the log with its reason, whereas a
  // foreign file was reported by a prompt above.
  if (!r.ok()) {
    mainLevelLog().traceLog("Scan file not loaded, " + scanfile::readErrorText(r.error, r.header, bytes.size()) + ": " + fileName, "",
             -1);
    return false;
  }
  scanfile::ScanHeader& h = r.header;
  h.name = fileNameOf(fileName);

  const bool tsaRunning = modes->isTSARunning();
  const dformatcfg& format = displayFormats->currentFormat(rmultiChMode);
  bool becomesReference = false;
  std::optional<std::string> refusal;
  // Three cases: a running tracking scan is the measure for the file; otherwise the first file
  // becomes the reference; later files have to fit that reference.
  if (tsaRunning) {
    scanfile::RunningTSA run{modes->tx.scan.startFreqTSA, modes->tx.scan.stopFreqTSA, hFactor, fNStep, TSAfFact, {}};
    // Mode 0 compares one quantity, mode 1 two and any other mode three, so slots not in use
    // cannot cause a refusal.
    const int used = rmultiChMode == 0 ? 1 : rmultiChMode == 1 ? 2 : 3;
    for (int k = 0; k < used; ++k) run.quantities.push_back(format.traceSlots[static_cast<size_t>(k)].quantity);
    refusal = scanfile::checkAgainstRunning(fileName, h, run);
  } else if (loadedScans.ref.empty()) {
    becomesReference = true;
  } else {
    refusal = scanfile::checkAgainstReference(fileName, h, loadedScans.ref);
  }
  if (refusal) {
    prompt(promptCaption::Error, *refusal, PromptIcon::Warning);
    return false;
  }
  // Everything is read and checked; the scope changes only from here on.
  if (!loadedScans.hasFreeEntry()) return false;
  // Must be read before addChannel below, which raises the count and would make this false for the
  // first file as well.
  const bool firstFile = SLScope1->channelCount() == scopechannels::kFixedChannels;
  if (becomesReference) {
    loadedScans.ref = scanfile::referenceOf(h);
    if (h.version == 0) {
      xAxisBaseText = "-";
      SLScope1->xAxis().caption = "-";
      setScanFileYUnit(-1);
      // A version 0 file gets neutral values in a copy, so its ticks are simply start and stop
      // divided by the unit factor. The header stored later is the unchanged one. The offset axis
      // is not set up here, which also keeps the "-" caption.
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
  // While tracking runs the title belongs to the live scan and is left alone.
  if (!tsaRunning) setScanFileTitle(h, firstFile);

  const int ch = SLScope1->addChannel(QString::fromStdString(scanfile::channelName(h.name)));
  SLScope1->clearChannel(ch);
  ScopeChannel& c = SLScope1->channel(ch);
  // Filed under the channel's key, the same value that release and find expect, not under its
  // index.
  storeLoadedScanHeader(h, c.key);
  // The new channel is left out, otherwise its own default colour would count as taken.
  std::vector<uint32_t> inUse;
  for (int i = 0; i < SLScope1->channelCount(); ++i)
    if (i != ch) inUse.push_back(SLScope1->channel(i).colour);
  c.colour = scanfile::loadedChannelColour(c.colour, inUse);
  // In two-channel mode a file goes to the second Y axis if its quantity matches the second slot
  // but not the first. When both slots show the same quantity it stays on the axis it was given.
  if (tsaRunning && rmultiChMode == 1 && h.version >= 1 && h.quantity == format.traceSlots[1].quantity &&
      h.quantity != format.traceSlots[0].quantity)
    c.yAxis = 1;
  SLScope1->setChannelData(ch, r.values.data(), r.values.size());
  SLScope1->requestRepaint();
  return true;
}

// ---------------------------------------------------------------- display set-up of loaded scans

void TfMIRAVOLT::setScanFileTitle(const scanfile::ScanHeader& h, bool firstFile) {
  SLScope1->title = QString::fromStdString(loadedscan::title(h, firstFile));
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::setScanFileXAxis(const scanfile::ScanHeader& h) {
  const loadedscan::Ticks t = loadedscan::xAxisTicks(h);
  ScopeAxis& x = SLScope1->xAxis();
  x.dataMin = 0;
  // The data run over point indices while the ticks carry frequencies: 401 points span 0 to 400. A
  // single point gets the range 0 to 1, since 0 to 0 would have no width.
  x.dataMax = h.points > 1 ? h.points - 1 : 1;
  x.tickMin = t.bottom;
  x.tickMax = t.top;
  x.majorTicks = ScopeAxis::TickMode::Auto;
  x.startFrom = ScopeAxis::TickMode::Auto;
  // Comes after the new limits, so the full range shown is that of this file.
  SLScope1->ZoomOff(ScopeAxisId::X);
  xAxisScale = h.unitFactor;
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::setScanFileOffsetAxis(const scanfile::ScanHeader& h) {
  const loadedscan::OffsetAxis a = loadedscan::offsetAxis(h);
  ScopeAxis& x2 = SLScope1->axis(ScopeAxisId::X2);
  SLScope1->xAxis().captionColour = activePalette.title;
  // The caption is set back here too, because an earlier scan with an offset may have left "RX
  // MHz" behind.
  if (!a.shown) {
    x2.visible = false;
    xAxisBaseText = "MHz";
    updateXAxisLabel();
    return;
  }
  xAxisBaseText = "RX MHz";
  updateXAxisLabel();
  x2.visible = true;
  // Same index range as the main axis, so that RX and TX ticks at one position belong to the same
  // point.
  x2.dataMin = 0;
  x2.dataMax = h.points > 1 ? h.points - 1 : 1;
  x2.tickMin = a.ticks.bottom;
  x2.tickMax = a.ticks.top;
  x2.captionColour = activePalette.title;
  xAxis2BaseText = "TX MHz";
  updateXAxis2Label();
}

void TfMIRAVOLT::setScanFileYUnit(int code) {
  // Changes the first Y axis text; loadScanFile passes -1 for version 0 files and the file's
  // quantity otherwise. The labels are built from this text, so they are refreshed afterwards.
  yAxisBaseTexts[0] = scopetooltip::unitTextByCode(code);
  updateYAxisLabels();
  scopeGroup->updateZoomLabels();
}
