/*
 * Moves marker rows between the SA and TSA tables and their text files, and empties the tables on
 * request. A load reads, parses and then calls replaceRows, so the table is not touched until the
 * whole text has been accepted; a save formats the table and hands the text to atomicfile::write.
 * The editor calls wrap these in questions and error prompts, while the load and save methods just
 * return false with a reason. While a modified flag is set and the table has rows, confirmImport
 * asks first; a load, export, power-off save or delete clears the flag.
 */
#include "markers/markerfiles.h"

#include <filesystem>

#include "base/tempo.h"
#include "engine/modecontrol.h"
#include "markers/markers.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"


// ---------------------------------------------------------------- MarkerFiles

namespace {

constexpr const char* kAskDelete = "Are you sure to delete all markers definition?";
constexpr const char* kDeleteCaption = "Delete all markers";
constexpr const char* kSaveCaption = "Save markers to a file";
constexpr const char* kLoadCaption = "Load markers";

bool yes(const std::string& caption, const std::string& text) {
  return prompt(caption, text, PromptIcon::Question, PromptButtons::YesNo) == PromptAnswer::Yes;
}

}  // namespace

MarkerFiles::MarkerFiles(Markers& markers, ModeControl& modes) : m_(markers), modes_(modes) {}

std::string MarkerFiles::headerDateTime() {
  tempo t;
  const tempoTm* tm = t.localTime();
  char buf[40];
  // The ';' between date and time makes them two header fields. That gives the SA header five
  // fields, with the current row at index 4 where parseSAMarkers looks for it, and the TSA header
  // exactly the four that parseTSAMarkers demands.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d;%02d:%02d:%02d", tm->tm_mday, tm->tm_mon + 1, tm->tm_year + 1900,
                tm->tm_hour, tm->tm_min, tm->tm_sec);
  return buf;
}

void MarkerFiles::syncPeakFinder(bool tsa) {
  MarkerScreen* s = m_.screen();
  if (!s) return;
  if (tsa)
    s->syncPeakFinderButtons(m_.tables.hasTSAMarkerOfType(1), m_.tables.hasTSAMarkerOfType(2));
  else
    s->syncPeakFinderButtons(m_.tables.hasSAMarkerOfType(1), m_.tables.hasSAMarkerOfType(2));
}

// Call it only with a Parsed whose ok is true: the old rows are gone before the first new one is
// appended. It returns true in every case, so a load's result is decided by reading and parsing.
bool MarkerFiles::replaceRows(bool tsa, const markerfiles::Parsed& p) {
  RecordTable& t = tsa ? *m_.tables.markerTableTSA : *m_.tables.markerTableSA;
  // Drawn groups are cleared only while this table's own mode runs; loading TSA rows during SA
  // leaves them alone.
  if (tsa ? modes_.isTSARunning() : modes_.isSARunning()) m_.clearAllMarkerGroups();
  if (t.busy()) t.cancel();
  t.emptyTable();
  syncPeakFinder(tsa);
  for (const markerfiles::Row& r : p.rows) {
    t.append();
    for (const auto& [field, value] : r.values) t.setValue(field, value);
    // Every stored row has its required frequency; a refused post would be a
    // table fault, so it is dropped rather than left open.
    if (!t.post()) t.cancel();
  }
  // The header counts rows from 1 and moveTo from 0, so 3 becomes moveTo(2). Skipped short lines
  // can leave fewer rows than the header expects, hence the check against recordCount().
  if (!tsa && p.currentRow > 0 && p.currentRow <= t.recordCount()) t.moveTo(p.currentRow - 1);
  if (tsa)
    m_.tables.markersModifiedTSA = false;
  else
    m_.tables.markersModifiedSA = false;
  return true;
}

bool MarkerFiles::loadSAMarkers(const std::string& path, std::string& error) {
  std::string text;
  if (!atomicfile::readText(path, markerfiles::kMaxFileBytes, "marker file", text, error)) return false;
  const auto p = markerfiles::parseSAMarkers(text);
  if (!p.ok) {
    error = p.error;
    return false;
  }
  // Short rows do not fail the load: of ten rows with two too short, eight are passed on and one
  // log line gives the count 2.
  if (!p.shortLines.empty() && log)
    log("Marker rows with too few fields skipped: " + std::to_string(p.shortLines.size()), path, 0);
  return replaceRows(false, p);
}

bool MarkerFiles::loadTSAMarkers(const std::string& path, std::string& error) {
  std::string text;
  if (!atomicfile::readText(path, markerfiles::kMaxFileBytes, "marker file", text, error)) return false;
  const auto p = markerfiles::parseTSAMarkers(text);
  if (!p.ok) {
    error = p.error;
    return false;
  }
  if (!p.shortLines.empty() && log)
    log("Marker rows with too few fields skipped: " + std::to_string(p.shortLines.size()), path, 0);
  return replaceRows(true, p);
}

bool MarkerFiles::saveSAMarkers(const std::string& path, std::string& error) {
  if (!atomicfile::write(path, markerfiles::formatSAMarkers(*m_.tables.markerTableSA, headerDateTime()))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool MarkerFiles::saveTSAMarkers(const std::string& path, std::string& error) {
  if (!atomicfile::write(path, markerfiles::formatTSAMarkers(*m_.tables.markerTableTSA, headerDateTime()))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// The two tables are handled separately, so a failed SA write does not keep the TSA table from
// being saved. An empty file name skips that table and leaves its flags set.
void MarkerFiles::saveOnPowerOff(const std::string& saFile, const std::string& tsaFile) {
  MarkerTables& t = m_.tables;
  std::string error;
  if (t.markersToSaveSA && !saFile.empty()) {
    if (saveSAMarkers(saFile, error)) {
      t.markersToSaveSA = t.markersModifiedSA = false;
    } else if (log) {
      log("Unable to save ", error, 0);
    }
  }
  if (t.markersToSaveTSA && !tsaFile.empty()) {
    if (saveTSAMarkers(tsaFile, error)) {
      t.markersToSaveTSA = t.markersModifiedTSA = false;
    } else if (log) {
      log("Unable to save ", error, 0);
    }
  }
}

bool MarkerFiles::canExport(bool tsa) const {
  return !(tsa ? m_.tables.markerTableTSA : m_.tables.markerTableSA)->busy();
}

bool MarkerFiles::exportMarkersTo(bool tsa, const std::string& path) {
  if (!canExport(tsa) || path.empty()) return false;
  std::error_code ec;
  // When exists() itself fails it gives false, so no question is asked and any trouble is left for
  // the write to report.
  if (std::filesystem::exists(path, ec) &&
      !yes(kSaveCaption, "File " + path + " already exists. Do you want to overwrite it?")) {
    prompt(promptCaption::Warning, "Save markers to a file canceled", PromptIcon::Warning);
    return false;
  }
  std::string error;
  if (!(tsa ? saveTSAMarkers(path, error) : saveSAMarkers(path, error))) {
    prompt(promptCaption::Error, "Markers not saved: " + error, PromptIcon::Error);
    return false;
  }
  (tsa ? m_.tables.markersModifiedTSA : m_.tables.markersModifiedSA) = false;
  return true;
}

bool MarkerFiles::confirmImport(bool tsa) {
  const bool modified = tsa ? m_.tables.markersModifiedTSA : m_.tables.markersModifiedSA;
  const bool rows = !(tsa ? m_.tables.markerTableTSA : m_.tables.markerTableSA)->isEmpty();
  // An empty table is replaced without a question even when it is marked modified, as there are no
  // rows to lose.
  if (!modified || !rows) return true;
  return yes(kLoadCaption, "Records modified. Are you sure to load new markers definition and overwrite the existing ones?");
}

bool MarkerFiles::importMarkersFrom(bool tsa, const std::string& path) {
  if (path.empty()) return false;
  std::string error;
  if (!(tsa ? loadTSAMarkers(path, error) : loadSAMarkers(path, error))) {
    prompt(promptCaption::Error, "Markers not loaded, the table is unchanged: " + error, PromptIcon::Error);
    return false;
  }
  return true;
}

void MarkerFiles::deleteAllSAMarkers() {
  if (!yes(kDeleteCaption, kAskDelete)) return;
  RecordTable& t = *m_.tables.markerTableSA;
  if (modes_.isSARunning()) {
    if (MarkerScreen* s = m_.screen()) s->hideMarkerCursors(-1);
    m_.clearAllMarkerGroups();
  }
  if (t.busy()) t.cancel();
  t.emptyTable();
  m_.tables.markersModifiedSA = false;
  // Comes after emptyTable(), so that the buttons are set from the emptied table.
  syncPeakFinder(false);
}

void MarkerFiles::deleteAllTSAMarkers() {
  if (!yes(kDeleteCaption, kAskDelete)) return;
  RecordTable& t = *m_.tables.markerTableTSA;
  if (modes_.isTSARunning()) m_.clearAllMarkerGroups();
  if (t.busy()) t.cancel();
  t.emptyTable();
  m_.tables.markersModifiedTSA = false;
  syncPeakFinder(true);
}
