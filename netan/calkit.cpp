/*
 * Holds the calibration kits and feeds the one in use to the VNA processor. The table's events
 * drive this: posting a row or moving to another one calls applyVNACalParams() and notify(), so
 * choosing a kit is just moving the table's cursor. loadVNACalParams() and saveVNACalParams() do
 * the file work for power-on, power-off and the editor, while their callers report failures to the
 * log or the user.
 */
#include "netan/calkit.h"

#include <filesystem>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "dsp/vnaproc.h"
#include "markers/markerfiles.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"

namespace {

bool askYes(const std::string& caption, const std::string& text) {
  return prompt(caption, text, PromptIcon::Question, PromptButtons::YesNo) == PromptAnswer::Yes;
}

double num(const RecordTable& t, int field) { return fieldAsDouble(t.value(field)).value_or(0.0); }

}  // namespace

CalKit::CalKit(MainSettings& settings) : s_(settings) {
  CPVNATable = std::make_unique<RecordTable>(calKitFields());
  CPVNATableClone = RecordTable::cloneOf(*CPVNATable);
  RecordTable& t = *CPVNATable;
  // The processor isn't updated here: remove() fires afterScroll next when rows remain, and that
  // handler hands over the new current row.
  t.afterDelete = [this](RecordTable&) {
    calKitModified = true;
    notify();
  };
  t.afterPost = [this](RecordTable&) {
    calKitAutoSave = true;
    calKitModified = true;
    applyVNACalParams();
    notify();
  };
  t.afterScroll = [this](RecordTable&) {
    applyVNACalParams();
    notify();
  };
}

void CalKit::notify() {
  changed.emit(CalKitChanged{});
}

std::string CalKit::currentLabel() const {
  const RecordTable& t = *CPVNATable;
  return t.isEmpty() ? std::string() : fieldAsText(t.value(kitfld::Label)).value_or("");
}

CalKit::~CalKit() = default;

// value() reads the edit buffer while a row is open, so the busy test keeps half-entered values
// out of the processor. Null fields go in as 0. The arguments follow the order of setCalKit, not
// that of the table: LC comes before L0, for example.
void CalKit::applyVNACalParams() {
  const RecordTable& t = *CPVNATable;
  if (!proc_ || t.busy() || t.isEmpty()) return;
  using namespace kitfld;
  auto v = [&t](int f) { return num(t, f); };
  proc_->setCalKit(v(C0), v(C1), v(C2), v(C3), v(LC), v(L0), v(L1), v(L2), v(L3), v(LL), v(ODelay), v(SDelay),
                   v(LDelay), 0.0, v(OZo), v(SZo), v(OLoss), v(SLoss), v(LR));
}

bool CalKit::saveVNACalParams(const std::string& path, std::string& error) {
  if (!atomicfile::write(path, cpvna::format(*CPVNATable, MarkerFiles::headerDateTime()))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool CalKit::loadVNACalParams(const std::string& path, std::string& error) {
  std::string text;
  // Reading and parsing finish before the table is touched, so a failure of either leaves the
  // present rows in place.
  if (!atomicfile::readText(path, cpvna::kMaxFileBytes, "calibration-kit file", text, error)) return false;
  const cpvna::Parsed p = cpvna::parse(text);
  if (!p.ok) {
    error = p.error;
    return false;
  }
  if (!p.shortLines.empty() && log)
    log("Calibration-kit rows with too few fields skipped: " + std::to_string(p.shortLines.size()), path, 0);
  RecordTable& t = *CPVNATable;
  if (t.busy()) t.cancel();
  t.emptyTable();
  for (const cpvna::Row& r : p.rows) {
    t.append();
    t.setValue(kitfld::Label, r.label);
    for (const auto& [field, value] : r.values) t.setValue(field, value);
    if (!t.post()) t.cancel();
  }
  // Each post above fired afterPost, which sets both flags. calKitAutoSave stays set, so the
  // loaded rows are written to the default file at power-off.
  calKitModified = false;
  return true;
}

void CalKit::loadOnPowerOn() {
  const std::string& path = s_.CPVNATableFile;
  std::error_code ec;
  // With ec given, a path that can't be examined doesn't throw and counts as missing.
  if (path.empty() || !std::filesystem::exists(path, ec)) {
    if (CPVNATable->busy()) CPVNATable->cancel();
    CPVNATable->emptyTable();
    notify();
    return;
  }
  std::string error;
  if (!loadVNACalParams(path, error)) {
    if (log) {
      log("Unable to load ", path, 0);
      log("Calibration-kit file refused: ", error, 0);
    }
    // A refused load keeps the old rows, so they are removed here.
    if (CPVNATable->busy()) CPVNATable->cancel();
    CPVNATable->emptyTable();
    // Whatever was pending belongs to rows no longer here: the user's file
    // must not be overwritten by an empty table.
    calKitAutoSave = calKitModified = false;
    notify();
  }
  locateVNACalKitLabel();
}

void CalKit::saveOnPowerOff() {
  // Done ahead of the early return, so a change of selection is remembered even when no row was
  // posted.
  rememberVNACalKitLabel();
  if (!calKitAutoSave || s_.CPVNATableFile.empty()) return;
  std::string error;
  if (saveVNACalParams(s_.CPVNATableFile, error)) {
    calKitAutoSave = calKitModified = false;
  } else if (log) {
    log("Unable to save ", error, 0);
  }
}

void CalKit::rememberVNACalKitLabel() {
  const RecordTable& t = *CPVNATable;
  if (t.busy() || t.isEmpty()) return;
  s_.tsa().NameCPVNASelected = fieldAsText(t.value(kitfld::Label)).value_or("");
}

// When no label matches, the cursor stays where it is; straight after a load that is the last row
// posted.
void CalKit::locateVNACalKitLabel() { CPVNATable->locate({{kitfld::Label, s_.tsa().NameCPVNASelected}}, true); }

bool CalKit::canExport() const { return !CPVNATable->busy(); }

bool CalKit::exportVNACalParamsTo(const std::string& path) {
  if (!canExport() || path.empty()) return false;
  std::error_code ec;
  if (std::filesystem::exists(path, ec) &&
      !askYes("Save VNA parameters to a file", "File " + path + " already exists. Do you want to overwrite it?")) {
    prompt(promptCaption::Warning, "Save VNA parameters to a file canceled", PromptIcon::Warning);
    return false;
  }
  std::string error;
  if (!saveVNACalParams(path, error)) {
    prompt(promptCaption::Error, "VNA parameters not saved: " + error, PromptIcon::Error);
    return false;
  }
  // calKitAutoSave is left alone: an export does not replace the write at power-off.
  calKitModified = false;
  return true;
}

bool CalKit::confirmImport() {
  // An empty table has nothing to overwrite, so no question is asked even after deletions.
  if (!calKitModified || CPVNATable->isEmpty()) return true;
  return askYes("Load",
             "Records modified. Are you sure to load new VNA calibration parameters and overwrite the existing ones?");
}

bool CalKit::importVNACalParamsFrom(const std::string& path) {
  if (path.empty()) return false;
  std::string error;
  if (!loadVNACalParams(path, error)) {
    prompt(promptCaption::Error, "VNA parameters not loaded, the table is unchanged: " + error, PromptIcon::Error);
    return false;
  }
  return true;
}

void CalKit::deleteAllVNACalParams() {
  if (!askYes("Delete all", "Are you sure to delete all VNA calibration parameters?")) return;
  if (CPVNATable->busy()) CPVNATable->cancel();
  CPVNATable->emptyTable();
  calKitModified = false;
  // emptyTable() fires no events, so the change is announced by hand; the processor keeps its last
  // kit.
  notify();
}
