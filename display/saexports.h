#pragma once
// The SA exports as the user asks for them: an export from the menu is
// written at the end of the next sweep that refreshes the scope (a slow
// sweep also gets a partial copy at once), and the automatic exports write
// time-stamped files periodically, after triggered sweeps or when the
// marker monitor reaches its level.
//
// It follows the engine's finished sweeps and mode stops (engine/saevents.h);
// what it shows on the screen (the save dialog, the hold button, the
// screenshots) it asks through SAExportView. Window thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "base/events.h"
#include "base/tempo.h"
#include "display/saexport.h"
#include "platform/exportfile.h"
#include "devices/activedevices.h"

struct MainSettings;

class MarkerMonitor;
class ModeControl;
class SAStep;
class SweepRates;
class sdrdevice;

// The displays the automatic export takes screenshots of.
enum class SAScreenshot { Scope, Waterfall, DPX };

class SAExportView {
 public:
  virtual ~SAExportView() = default;
  // The Hold button SBHold is down.
  // The save dialog SaveDialog1: the chosen file, nothing when cancelled.
  virtual std::optional<std::string> chooseSaveFile() { return std::nullopt; }
  // A screenshot of the automatic export.
  virtual void saveScreenshot(SAScreenshot /*which*/) {}
};

struct SAExportLinks {
  MainSettings& settings;
  ModeControl& modes;
  SAStep& step;
  SweepRates& rates;
  DeviceRole rxDevice;
  SAExportView& view;
};

class SAExports {
 public:
  explicit SAExports(SAExportLinks links);
  SAExports(const SAExports&) = delete;
  SAExports& operator=(const SAExports&) = delete;

  // The three SA exports to a file: saexport::kWritten, kNoData, kNoDiskSpace
  // or kNotCreated.
  int exportSADataTable(const std::string& path);
  int exportSAMaxHoldTable(const std::string& path);
  int exportSAMinHold(const std::string& path);

  // What a refreshed sweep end writes: automatic and scheduled exports.
  void runSweepEndExports();
  void autoExportTick();
  // An auto-export step each time the marker monitor's level reaches its maximum.
  void follow(MarkerMonitor& monitor);
  void periodicAutoExportTick();
  void writeSAAutoExport();

  // Menu commands "Export Spectrum data", "Export Max Hold table" and
  // "Export Min Hold table".
  void ExportSpectrumdata1Click() { exportCommand(saexport::Kind::Data); }
  void SaveMaxHoldtable1Click() { exportCommand(saexport::Kind::MaxHold); }
  void ExportMinHoldtable1Click() { exportCommand(saexport::Kind::MinHold); }
  // "Export last completed TSA scan": the text of the last completed
  // tracking scan; a failed write shows an error with the file.
  void ExportTSAscan1Click();

  // Files written at the next sweep end (empty: none).
  std::string scheduledSADataExport, scheduledSAMinHoldExport, scheduledSAMaxHoldExport;
  // Deadlines of the two automatic-export clocks (monotonic).
  uint64_t autoExportDeadline = 0, autoExportRepeatDeadline = 0;
  // The disk query (tests give a nearly full disk) and the locale's
  // decimal separator (the frame sets it).
  exportfile::FreeSpaceQuery freeSpace = exportfile::statFreeSpace;
  char localeDecimal = '.';

 private:
  int exportKind(saexport::Kind kind, const std::string& path);
  void exportCommand(saexport::Kind kind);
  // The hold has data: a processed table whose first point is not the floor.
  bool holdHasData(saexport::Kind kind) const;

  MainSettings& s_;
  ModeControl& modes_;
  SAStep& step_;
  SweepRates& rates_;
  DeviceRole rx_;
  SAExportView& view_;
  tempo clock_;
  Subscriptions subs_;
};
