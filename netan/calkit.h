#pragma once
// The user's calibration kits: one row per kit (the open, short and load
// standards' models) in a record table; the current row is the kit in use,
// handed to the VNA processor whenever the selection or a row changes. The
// rows live in a CPVNA file of the data folder between runs (read at every
// power-on, written back at power-off when a row was posted), and the
// editor's Export, Import and Delete all work on other CPVNA files. The label
// of the kit in use is remembered in the settings.
//
// A file that cannot be read as a whole changes nothing: not the table, and
// above all not the user's file, which is never marked for rewriting by a
// failed load.
#include <functional>
#include <memory>
#include <string>

#include "base/events.h"
#include "markers/recordtable.h"
#include "netan/calkitfile.h"

class VNAProc;
struct MainSettings;

struct CalKitChanged {};

class CalKit {
 public:
  explicit CalKit(MainSettings& settings);
  ~CalKit();
  CalKit(const CalKit&) = delete;
  CalKit& operator=(const CalKit&) = delete;

  void attachProcessor(VNAProc* proc) { proc_ = proc; }
  // Where the kit logs: text, detail, level.
  std::function<void(const std::string&, const std::string&, int)> log;
  // The kit in use or the rows changed (a label shown elsewhere follows).
  Event<CalKitChanged> changed;
  // The label of the kit in use; empty without rows.
  std::string currentLabel() const;

  // The table and its second cursor (which walks without moving the kit in use).
  std::unique_ptr<RecordTable> CPVNATable, CPVNATableClone;
  // Rows were posted or deleted since the last load, export or delete-all.
  bool calKitModified = false;
  // A row was posted since the last save at power-off.
  bool calKitAutoSave = false;

  // The current row into the processor (nothing while a row is open or the
  // table is empty: the processor keeps its kit).
  void applyVNACalParams();
  // Writes the table (temporary file and rename). False with the reason.
  bool saveVNACalParams(const std::string& path, std::string& error);
  // Replaces the rows by the file's when the file is good as a whole; else
  // the table and both flags stay as they were. False with the reason.
  bool loadVNACalParams(const std::string& path, std::string& error);

  // Power-on: the default file's rows (a missing or refused file leaves the
  // table empty and nothing to save), then the remembered kit.
  void loadOnPowerOn();
  // Power-off: the remembered label, and the default file rewritten when a
  // row was posted.
  void saveOnPowerOff();
  void rememberVNACalKitLabel();
  void locateVNACalKitLabel();

  // ---- The editor's buttons (the window asks for the path) ----
  // False while a row is open in the editor.
  bool canExport() const;
  // After the save dialog: asks before overwriting, writes, reports a failure.
  bool exportVNACalParamsTo(const std::string& path);
  // Before the open dialog: asks when the table holds unsaved changes.
  bool confirmImport();
  // After the open dialog: loads, and tells the user why a file was refused.
  bool importVNACalParamsFrom(const std::string& path);
  // Asks, then empties the table.
  void deleteAllVNACalParams();

 private:
  void notify();

  MainSettings& s_;
  VNAProc* proc_ = nullptr;
};
