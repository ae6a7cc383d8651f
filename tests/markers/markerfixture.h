#pragma once
// The markers on a running SA: the SA step with its tone device, the
// catalogues, and the marker core wired to the engine's events as the
// window wires them.
#include <string>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "engine/displayformats.h"
#include "engine/sastepfixture.h"
#include "markers/markers.h"

namespace mvtest {

struct MarkerScreenLog : MarkerScreen {
  double division = 50'000;
  int popups = 0, redraws = 0;
  std::string smithLabel;
  bool ctrl = false;
  std::vector<std::pair<int, double>> clearedHolds;
  void clearHoldChannel(int channel, double value) override { clearedHolds.emplace_back(channel, value); }
  void markersChanged() override { ++redraws; }
  MarkerScreenState state() override { return {division, "dBm", false, ctrl}; }
  void popupMarkerMenu() override { ++popups; }
  void setSmithXAxisLabel(const std::string& s) override { smithLabel = s; }
};

struct MarkerRig {
  MarkerRig() {
    // Every sweep refreshes the scope, so every sweep evaluates the markers.
    r.s.sa().minUpdateTimeSAScope = 0;
    m.follow(r.modes.events);
    r.step.subStepWork = &m;
    m.attachScreen(&screen);
    m.attachUnit(&divisor, &unit);
    m.seps = {'.', ','};
  }
  // Replaces the sweep with synthetic points at start, start+step, ... (the
  // SA keeps running; nothing sweeps until the test asks).
  void setPoints(const std::vector<double>& levels, int64_t start, int64_t step) {
    r.modes.saPoints.assign(levels.size(), ScanPoint{});
    for (size_t k = 0; k < levels.size(); ++k) {
      ScanPoint& p = r.modes.saPoints[k];
      p.frequency = start + step * int64_t(k);
      p.level = levels[k];
      p.maxHold = levels[k] + 5;
      p.minHold = levels[k] - 5;
      p.held = levels[k] - 1;
    }
    r.modes.saPointCount = static_cast<int>(levels.size());
  }
  // The row of the table with this ReqFrequency through the twin.
  std::optional<FieldValue> field(double req, int f) {
    return m.tables.markerTableSAClone->lookup({{safld::ReqFrequency, req}}, f);
  }
  int idOf(double req) { return int(fieldAsInt64(*field(req, safld::markerID)).value_or(-1)); }
  const MarkerGroupLook* groupOf(int channel, int id) {
    const ChannelMarker* cm = m.mainScope.find(channel, id);
    return cm ? m.mainScope.group(cm->group) : nullptr;
  }

  StepRig r;
  DisplayFormats formats{r.s};
  Markers m{r.s, r.modes, r.devices, formats};
  MarkerScreenLog screen;
  int64_t divisor = 1;
  std::string unit = "Hz";
  Subscriptions subs;
};

}  // namespace mvtest
