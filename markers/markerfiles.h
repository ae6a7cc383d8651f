#pragma once
// The SA and TSA marker tables on disk: two semicolon-separated text formats
// (tags "SAMARKERS" and "TSAMARKERS", CR LF line ends) that keep only the
// definition of each marker, never its results.
//
// A file is untrusted: it is parsed whole into a list of rows first, and the
// table is replaced only when the whole file was good, so a broken file never
// leaves half a table behind (and so never arms the save at power-off).
// Writes go to a temporary file in the same folder, renamed over the target.
// Numbers are written with "." whatever the locale; "." and "," both read.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "markers/recordtable.h"

class Markers;
class ModeControl;

namespace markerfiles {

// One stored row: the field positions and values to set (the table's own).
struct Row {
  std::vector<std::pair<int, FieldValue>> values;
};

struct Parsed {
  bool ok = false;
  std::string error;  // why the file was refused (empty when ok)
  std::vector<Row> rows;
  // SA: the 1-based row the header asks to make current, 0 for none.
  int currentRow = 0;
  // Line numbers (1-based) of the rows skipped for having too few fields.
  std::vector<int> shortLines;
};

// The parsers work on the file's text; both accept CR LF, CR or LF ends.
Parsed parseSAMarkers(const std::string& text);
Parsed parseTSAMarkers(const std::string& text);

// The file texts of a table (header with dateTime "dd/mm/yyyy;hh:nn:ss").
// The cursor is left on the last row.
std::string formatSAMarkers(RecordTable& table, const std::string& dateTime);
std::string formatTSAMarkers(RecordTable& table, const std::string& dateTime);

// Fields split at ';' as the stored formats count them: ";;" and a leading
// ';' give empty fields, a trailing ';' opens none, an empty line has none;
// at most 32 fields of at most 255 characters.
std::vector<std::string> splitFields(const std::string& line);

// A label as the files can hold it: ';' becomes ',' and line breaks blanks.
std::string storableText(const std::string& text);
// A number with `decimals` fixed decimals and a point, whatever the locale.
std::string fixedText(double v, int decimals);
// A text the editors refuse in a label (it would shift the stored fields).
bool hasFieldBreak(const std::string& text);

// Files larger than this are refused unread.
inline constexpr uintmax_t kMaxFileBytes = 16u << 20;

}  // namespace markerfiles

// The marker tables' files: loading, saving, the power-off save and the
// editors' Export, Import and Delete all. Questions go through prompt().
class MarkerFiles {
 public:
  MarkerFiles(Markers& markers, ModeControl& modes);

  // Where the window logs; the text and a detail.
  std::function<void(const std::string&, const std::string&, int)> log;

  // Replace the table's rows by the file's, or leave the table as it was and
  // give the reason. True when loaded.
  bool loadSAMarkers(const std::string& path, std::string& error);
  bool loadTSAMarkers(const std::string& path, std::string& error);
  // Write the table over the file (temporary file and rename).
  bool saveSAMarkers(const std::string& path, std::string& error);
  bool saveTSAMarkers(const std::string& path, std::string& error);

  // A row of CalcMode 2 or 3 (the field-strength modes) exists.
  bool hasIrradianceMarkers() const;

  // Power-off: each table marked for saving is written to its file, and its
  // flags cleared (kept when the write failed, with a log line).
  void saveOnPowerOff(const std::string& saFile, const std::string& tsaFile);

  // ---- The editors' buttons (the window asks for the path) ----
  // False when nothing may happen now (a row is open in the editor).
  bool canExport(bool tsa) const;
  // After the file dialog: asks before overwriting, writes, and tells the
  // user about a failure. True when written.
  bool exportMarkersTo(bool tsa, const std::string& path);
  // Before the file dialog: asks when the table holds unsaved changes.
  bool confirmImport(bool tsa);
  // After the file dialog: loads, and tells the user why a file was refused.
  bool importMarkersFrom(bool tsa, const std::string& path);
  // Asks, then empties the table (drawn markers removed while the mode runs).
  void deleteAllSAMarkers();
  void deleteAllTSAMarkers();

  // The date-time of file headers ("dd/mm/yyyy;hh:nn:ss", local time).
  static std::string headerDateTime();

 private:
  bool replaceRows(bool tsa, const markerfiles::Parsed& p);
  bool readFile(const std::string& path, std::string& text, std::string& error) const;
  void syncPeakFinder(bool tsa);

  Markers& m_;
  ModeControl& modes_;
};
