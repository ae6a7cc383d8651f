#pragma once
// The marker tables' files: loading (a file replaces the table only when it
// was good as a whole), saving through a temporary file and rename, the save
// at power-off and the editors' Export, Import and Delete all.
#include <functional>
#include <string>

#include "markers/markerfileformat.h"
#include "markers/markerlinks.h"

class Markers;
class ModeControl;

// Questions to the user go through prompt().
class MarkerFiles : public MarkerTableReader {
 public:
  MarkerFiles(Markers& markers, ModeControl& modes);

  // Where the window logs; the text and a detail.
  std::function<void(const std::string&, const std::string&, int)> log;

  // Replace the table's rows by the file's, or leave the table as it was and
  // give the reason. True when loaded.
  bool loadSAMarkers(const std::string& path, std::string& error) override;
  bool loadTSAMarkers(const std::string& path, std::string& error) override;
  // Write the table over the file (temporary file and rename).
  bool saveSAMarkers(const std::string& path, std::string& error);
  bool saveTSAMarkers(const std::string& path, std::string& error);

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
  void syncPeakFinder(bool tsa);

  Markers& m_;
  ModeControl& modes_;
};
