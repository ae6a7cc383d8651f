#pragma once
// Marker values written to comma-separated log files after the sweeps: one
// file for the SA markers, one for the TSA markers and one for the group
// totals of the field-strength markers. Each marker decides by its own
// columns whether and how often it is logged (Log, LogFreqSec, lastlogtime).
//
// Log lines always use "." for decimals, whatever the locale, since "," is
// the field separator. A file that cannot be opened is reported once per
// path; its lines are retried on the next pass (the marker stays due).
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "base/events.h"
#include "base/tempo.h"
#include "base/trace.h"

struct MainSettings;
class MarkerTables;
class ModeControl;
class avgcalc;
struct MarkerEvents;
enum class MarkerPass;

// The GPS reading's state as the SA log lines use it.
struct GpsFix {
  bool valid = false;  // a valid fix was read within the last 60 s
  double latitude = 0, longitude = 0, altitude = 0;
};

class MarkerLog {
 public:
  MarkerLog(MainSettings& settings, MarkerTables& tables, ModeControl& modes);

  // The GPS receiver's state (unset: never a fix).
  std::function<GpsFix()> gps;
  // The band markers' group averagers: average, instant, peak.
  std::array<avgcalc*, 3> groups{};
  std::function<void(const std::string&, const std::string&, int)> log;

  // Follows the marker evaluation (markersEvaluated after each pass).
  void follow(MarkerEvents& events);
  // After an SA pass, with SA logging on: the marker lines once a second and
  // the group totals at their period; after a TSA pass, with TSA logging on,
  // the TSA lines once a second (the two share the second).
  void markersEvaluated(MarkerPass pass);

  // One pass over the SA markers, the TSA markers, the group totals.
  void logSAMarkerValues();
  void logTSAMarkerValues();
  void logSAMarkersCompGroup();

  // A log file named by a remote client: only a plain file name (letters,
  // digits, ".", "-", "_"; not starting with ".") is taken, inside the data
  // folder. The full path, or nullopt when refused.
  static std::optional<std::string> remoteLogPath(const std::string& name, const std::string& dataFolder);

  // The time stamp of the lines: local "yyyy-mm-dd hh:nn:ss".
  std::string timeStamp();

 private:
  bool append(const std::string& line, const std::string& path);
  std::string gpsSuffix() const;

  MainSettings& s_;
  MarkerTables& tables_;
  ModeControl& modes_;
  tempo clock_;
  trace out_;
  std::set<std::string> reported_;
  uint64_t markerLogDeadline_ = 0, groupLogDeadline_ = 0, groupLogGate_ = 0;
  Subscription evaluated_;
};
