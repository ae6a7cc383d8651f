/*
 * Makes the selected marker's value audible. Engine events end in updateMarkerMonitor, which reads
 * the current row of the SA table, then that of the TSA table unless the SA step ended the update,
 * and hands the value to the tone generator. The setters and knob steps write straight into the
 * settings and push the whole parameter set to the generator, so the settings hold the only copy
 * of limits and volume. The generator may be null, and it is tested before it is used.
 */
#include "markers/markermonitor.h"

#include <cmath>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "base/tempo.h"
#include "engine/modecontrol.h"
#include "engine/powermeter.h"
#include "markers/markertables.h"
#include "markers/sndmonitor.h"

namespace {

constexpr double kLevelLimit = 32768;
constexpr double kVolumeMax = 65535;

std::string printed(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

MarkerMonitor::MarkerMonitor(MainSettings& settings, MarkerTables& tables, ModeControl& modes, const ActiveDevices& devices)
    : s_(settings), tables_(tables), modes_(modes), rx_(rxRole(devices)) {}

void MarkerMonitor::stopTone() {
  if (tone) tone->stop();
}

void MarkerMonitor::setOn(bool on) {
  s_.gen().MKRMonitorON = on;
  if (!on) stopTone();
}

void MarkerMonitor::setReverse(bool on) {
  s_.gen().MMReverseON = on;
  applyMarkerMonitorParams();
}

void MarkerMonitor::setSteadyVolume(bool on) {
  s_.gen().MMVolFixed = on;
  applyMarkerMonitorParams();
}

void MarkerMonitor::setType(int index) { s_.gen().MKRMonitorType = index; }

void MarkerMonitor::applyMarkerMonitorParams() {
  if (!tone) return;
  tone->setParams(s_.gen().minMMonitor, s_.gen().maxMMonitor, s_.gen().minToneMMonitor, s_.gen().maxToneMMonitor,
                  s_.gen().volumeMMonitor, s_.gen().MMReverseON, s_.gen().MMVolFixed);
}

void MarkerMonitor::stepMin(int dir, int knobAccel) {
  // The step grows with the square of the acceleration: 1 gives 0.01, 10 gives 1.00.
  const double step = double(knobAccel) * knobAccel * 0.01;
  if (dir > 0) {
    const double v = s_.gen().minMMonitor + step;
    // A step that would leave the limits is dropped whole, not clamped: with max at -20.00, min at
    // -20.50 and a step of 1.00, min stays at -20.50. The strict comparison keeps min below max.
    if (v < s_.gen().maxMMonitor && v <= kLevelLimit) s_.gen().minMMonitor = v;
  } else if (dir < 0) {
    const double v = s_.gen().minMMonitor - step;
    if (v >= -kLevelLimit) s_.gen().minMMonitor = v;
  }
  applyMarkerMonitorParams();
}

void MarkerMonitor::stepMax(int dir, int knobAccel) {
  const double step = double(knobAccel) * knobAccel * 0.01;
  if (dir > 0) {
    const double v = s_.gen().maxMMonitor + step;
    if (v <= kLevelLimit) s_.gen().maxMMonitor = v;
  } else if (dir < 0) {
    const double v = s_.gen().maxMMonitor - step;
    if (v > s_.gen().minMMonitor && v >= -kLevelLimit) s_.gen().maxMMonitor = v;
  }
  applyMarkerMonitorParams();
}

void MarkerMonitor::stepVolume(int dir, int knobAccel) {
  // Linear, unlike the level steps: acceleration 1 moves the volume by 100, about 0.15 of the
  // shown scale.
  const double step = double(knobAccel) * 100;
  if (dir > 0) {
    const double v = s_.gen().volumeMMonitor + step;
    if (v <= kVolumeMax) s_.gen().volumeMMonitor = v;
  } else if (dir < 0) {
    const double v = s_.gen().volumeMMonitor - step;
    if (v >= 0) s_.gen().volumeMMonitor = v;
  }
  applyMarkerMonitorParams();
}

void MarkerMonitor::mKnobMinMMChange(int step, int& knobAccel) {
  // The counter runs before the step, so an acceleration raised by this turn already counts for
  // it.
  minAccel_.count(knobAccel);
  stepMin(step, knobAccel);
}

void MarkerMonitor::mKnobMaxMMChange(int step, int& knobAccel) {
  maxAccel_.count(knobAccel);
  stepMax(step, knobAccel);
}

void MarkerMonitor::mKnobVolumeMMChange(int step, int& knobAccel) {
  volumeAccel_.count(knobAccel);
  stepVolume(step, knobAccel);
}

std::string MarkerMonitor::minText() const { return printed("%.2f", s_.gen().minMMonitor); }
std::string MarkerMonitor::maxText() const { return printed("%.2f", s_.gen().maxMMonitor); }
// Shown on a scale of about 0 to 100: a volume of 32750 prints as 50, and 65535 as 100.
std::string MarkerMonitor::volumeText() const { return printed("%.0f", s_.gen().volumeMMonitor / 655); }

int MarkerMonitor::ageLimitSeconds(int minUpdateTimeSAScopeMs, double measuredRefreshMs) {
  int limit = 0;
  // The longer of the two periods decides, cut to whole seconds: 500 ms against a measured 2600 ms
  // gives 2 s. The result is raised to at least 1, so a fast sweep does not silence its own
  // marker.
  if (double(minUpdateTimeSAScopeMs) > measuredRefreshMs) {
    limit = minUpdateTimeSAScopeMs / 1000;
  } else {
    const double s = measuredRefreshMs * 0.001;
    // Converting a double beyond the int range is undefined, so large values take the largest int.
    // A NaN fails the comparison and ends there too.
    limit = s < 2147483647.0 ? int(s) : 2147483647;
  }
  return limit < 1 ? 1 : limit;
}

void MarkerMonitor::follow(SAEvents& events) {
  engineSubs_ += events.sweepFinished.subscribe([this](const SweepResult& r) {
    // A sweep that left the scope as it was changes neither the measured period nor the tone.
    if (!r.scopeUpdated) return;
    measuredSARefreshMs = r.sweepIntervalMs;
    updateMarkerMonitor();
  });
  engineSubs_ += events.tsaSweepFinished.subscribe([this](const TSASweepEnd& e) {
    if (!e.held) updateMarkerMonitor();
  });
  engineSubs_ += events.modeRun.subscribe([this](const ModeRunChange& c) {
    if (!c.running && tone) tone->stop();
  });
}

void MarkerMonitor::follow(Event<LogDetectorReading>& readings) {
  meterSub_ = readings.subscribe([this](const LogDetectorReading& r) {
    if (s_.gen().MKRMonitorON && tone) tone->setLevel(r.dBm);
  });
}

void MarkerMonitor::updateMarkerMonitor() {
  if (!s_.gen().MKRMonitorON || !rx_ || !tone) return;
  if (modes_.isSARunning() && !tables_.markerTableSA->isEmpty() && !updateSA()) return;
  if (modes_.isTSARunning() && !tables_.markerTableTSA->isEmpty()) updateTSA();
}

// False when the update ends here; a stale value goes on to the TSA.
bool MarkerMonitor::updateSA() {
  const RecordTable& row = *tables_.markerTableSA;
  const auto id = fieldAsInt64(row.value(safld::markerID));
  const auto channel = fieldAsInt64(row.value(safld::Channel));
  const auto updated = fieldAsInt64(row.value(safld::UpdateTime));
  if (!id || !channel || !updated) {
    stopTone();
    return false;
  }
  tempo clock;
  const int limit = ageLimitSeconds(s_.sa().minUpdateTimeSAScope, measuredSARefreshMs);
  // With a limit of 2 s, a value stamped at second 100 still sounds at 102 and is silenced at 103.
  if (int64_t(clock.nowSeconds()) - *updated > limit) {
    stopTone();
    return true;
  }
  double value = 0;
  if (tables_.getSAMarkerIValue(int(*channel), int(*id), value) != 0) return false;
  const int type = s_.gen().MKRMonitorType;
  if (type == 0) {
    tone->setLevel(value);
    // Emitted on every update at or above the maximum, not just on the first crossing, and for
    // type 0 alone.
    if (s_.io().fSAAutoExportMM && value >= s_.gen().maxMMonitor) maxReached.emit(MonitorMaxReached{value});
  } else if (type == 1 || type == 2) {
    const auto req = fieldAsInt64(row.value(safld::ReqFrequency));
    const auto lock = fieldAsInt64(row.value(safld::LockFrequency));
    const auto bw = fieldAsInt64(row.value(safld::BandWidth));
    // Types 1 and 2 also use the marker's position, so a missing frequency or bandwidth stops the
    // tone. A missing span just counts as 0.
    if (!req || !lock || !bw) {
      stopTone();
      return false;
    }
    const int64_t span = fieldAsInt64(row.value(safld::Span)).value_or(0);
    tone->setFromMarker(value, *req, *lock, span, int(*bw), type);
  }
  return true;
}

void MarkerMonitor::updateTSA() {
  const RecordTable& row = *tables_.markerTableTSA;
  const auto id = fieldAsInt64(row.value(tsafld::markerID));
  const auto channel = fieldAsInt64(row.value(tsafld::Channel));
  if (!id || !channel) {
    stopTone();
    return;
  }
  tone->setLevel(tables_.getTSAMarkerDBm(int(*channel), int(*id), 0, s_.io().outOfScaledB));
}
