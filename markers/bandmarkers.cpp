/*
 * Turns one marker row and the present sweep into stored results, texts and drawn cursors.
 * evalSABandMarker checks the row and the band, computeMode fills an Outcome for the chosen mode,
 * bandMarkerTexts turns that into a label or three lines, and the screen and group objects show
 * them. Averages, counts and peaks live in the marker's row between sweeps, so the code reads
 * them, advances them and stores them back at each evaluation. One pair of band-edge cursors is
 * shared by the markers, and the recorded owner decides who may hide it. After each SA pass the
 * group totals and the highest peak hold become the labels at the top of the scope.
 */
#include "markers/bandmarkers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_tsa.h"
#include "base/avgcalc.h"
#include "base/levellog.h"
#include "base/tempo.h"
#include "devices/coreports.h"
#include "dsp/scanpoint.h"
#include "markers/fieldtables.h"
#include "engine/saevents.h"
#include "markers/markers.h"
#include "markers/markertables.h"

namespace {

void log(const std::string& text, int level) { mainLevelLog().traceLog(text, "", level); }

// The point nearest to f; midway between two points the higher one.
int nearestPoint(std::span<const ScanPoint> points, int64_t f) {
  // Stays -1 for an empty sweep; evalSABandMarker tests for that. For points at 100 and 200 and f
  // = 150 both distances are 50, and the <= below lets the later index, 1, replace 0.
  int best = -1;
  uint64_t bestDistance = UINT64_MAX;
  for (size_t i = 0; i < points.size(); ++i) {
    const int64_t g = points[i].frequency;
    // Subtracting as unsigned, larger minus smaller, keeps the distance right even where the
    // signed difference would overflow.
    const uint64_t d = g > f ? uint64_t(g) - uint64_t(f) : uint64_t(f) - uint64_t(g);
    if (d <= bestDistance) {
      best = int(i);
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

struct BandMarkers::Outcome {
  std::string unit;
  double I = 0, P = 0, PH = 0, A = 0, A2 = 0;
  // When false, the row keeps its stored averages and its update time, while the texts are still
  // drawn.
  bool write = true;   // false: the noise-figure measurement is still running
  int groupCell = -1;  // the mode whose group totals this marker adds to
  std::array<double, 5> demod{};
};

BandMarkers::BandMarkers(MainSettings& settings, MarkerTables& tables, const FieldStrengthTables& fieldTables)
    : s_(settings), tables_(tables), fieldTables_(fieldTables) {}

void BandMarkers::follow(MarkerEvents& markers, SAEvents& engine) {
  subs_ += markers.evaluated.subscribe([this](const MarkersEvaluated& e) {
    if (e.pass == MarkerPass::SA) showIrradianceGroupLabels();
  });
  subs_ += engine.modeRun.subscribe([this](const ModeRunChange& c) {
    // Starts, and changes of other engine modes, leave the screen alone.
    if ((c.mode != EngineMode::SA && c.mode != EngineMode::TSA) || c.running) return;
    // Marker -1 skips the owner check, so the cursors go whichever marker holds them.
    hideMarkerCursors(0, -1);
    hideBandMarkerLabels();
  });
}

void BandMarkers::clearGroups() {
  for (avgcalc* a : {groupAverages, groupInstants, groupPeaks})
    if (a) a->clearValues();
}

// Marks a marker as having no reading: its drawn marker is hidden and V goes into both average
// columns and the instant value. The peak, the peak hold and the running sums and counts are not
// touched.
void BandMarkers::writeInvalid(int channel, int markerID, double V, bool hideCursors) {
  if (groups) groups->showGroup(channel, markerID, false);
  tables_.setSAMarkerValue(channel, markerID, V, 1);
  tables_.setSAMarkerValue(channel, markerID, V, 2);
  tables_.setSAMarkerIValue(channel, markerID, V);
  if (hideCursors) hideMarkerCursors(channel, markerID);
}

void BandMarkers::evalSABandMarker(int channel, int markerID) {
  const int64_t span = tables_.getSAMarkerSpan(channel, markerID);
  int64_t req = tables_.getSAMarkerReqFrequency(channel, markerID);
  // Without a positive span and frequency there is no band, and the row is left exactly as it is.
  if (span <= 0 || req <= 0) return;
  // A missing or unreadable IF counts as 0, so the band then sits on the requested frequency
  // itself.
  int64_t IF = 0;
  if (auto v = tables_.saField(channel, markerID, safld::IF))
    if (auto i = fieldAsInt64(*v)) IF = *i;
  const int mode = tables_.getSAMarkerCalcMode(channel, markerID);

  if (mode < kCalcCP || mode > kCalcDemod) {
    writeInvalid(channel, markerID, s_.io().outOfScaledB, false);
    return;
  }
  // Noise figure and demodulation drive a measurement of their own in the peers, so they run for
  // the current marker alone.
  if (mode == kCalcNF || mode == kCalcDemod) {
    if (!tables_.isCurrentSAMarker(channel, markerID)) return;
    if (mode == kCalcDemod) {
      const uint64_t now = tempo::tickCountMs();
      // One deadline serves all markers. An evaluation that comes too early returns before
      // anything is written, so the previous results stay; a negative interval setting counts as 0
      // and lets every sweep through.
      if (now < demodDeadline_) return;
      demodDeadline_ = now + uint64_t(std::max(0, s_.gen().markercalcmodeDemodUpdate));
    }
  }
  // With irradiance switched off the drawn marker is hidden, but the row's values stay, unlike in
  // writeInvalid.
  if ((mode == kCalcIrradiance || mode == kCalcIrradianceMaxHold) && !s_.io().irradianceActive) {
    if (groups) groups->showGroup(channel, markerID, false);
    return;
  }
  // The placeholder must match the unit of the mode: milliwatts for the irradiance and power
  // modes, decibels for the others. The range test relies on those modes having neighbouring
  // numbers.
  const double V = (mode >= kCalcIrradiance && mode <= kCalcPower) ? s_.io().outOfScalemW : s_.io().outOfScaledB;
  const BandSweep sweep = sweepSource ? sweepSource() : BandSweep{};
  const auto& pts = sweep.points;
  if (pts.empty()) {
    writeInvalid(channel, markerID, V, true);
    return;
  }
  // Taking the ends as the limits needs the points in ascending frequency.
  const int64_t lowest = pts.front().frequency, highest = pts.back().frequency;
  const bool demodActive = peers && peers->isDemodActive();
  // With a sweep starting at 100 MHz, a span of 200 kHz and a request of 99 MHz, the request
  // becomes 100.1 MHz, so that the band's lower edge falls on the first point. The new value is
  // stored in the row because computeMode reads the frequency from there again.
  if (mode == kCalcDemod && demodActive) {
    // The demodulator stays on the sweep: pull the band inside it.
    if (req < lowest) req = lowest + span / 2;
    else if (req > highest) req = highest - span / 2;
    tables_.setSAMarkerReqFrequency(channel, markerID, double(req));
  } else if (req + IF < lowest || req + IF > highest) {
    // The centre has left the sweep, so cursors owned by this marker would point at nothing and
    // are hidden too.
    writeInvalid(channel, markerID, V, true);
    return;
  }
  int first = -1, last = -1;
  const int64_t centre = req + IF;
  const bool inBand = findBandPoints(pts, centre, span / 2, first, last);
  // The index where the drawn marker is placed; the measurement itself runs over first to last.
  const int p = nearestPoint(pts, centre);
  if (!inBand || p < 0) {
    writeInvalid(channel, markerID, V, false);
    return;
  }

  Outcome o;
  // False means there is no outcome to show this time, for example after the demodulator changed
  // the bandwidth; the row's averages and the screen then stay as they were.
  if (!computeMode(channel, markerID, mode, sweep, first, last, V, o)) return;

  // A negative row ID ends the work before results, texts and cursors are touched.
  if (tables_.getSAMarkerRowID(channel, markerID) < 0) return;
  // A failure while storing or drawing is logged and ends here, so it does not reach the caller.
  try {
    if (o.write) {
      tables_.setSAMarkerValue(channel, markerID, o.A, 1);
      tables_.setSAMarkerValue(channel, markerID, o.A2, 2);
      tables_.setSAMarkerUpdateTime(channel, markerID, double(clockSource().calendarSeconds()));
    }
    auto ftext = [this](int64_t f) { return texts ? texts->frequencyText(f) : std::to_string(f); };
    BandTextInputs in;
    in.mode = mode;
    in.labelMode = texts ? texts->labelMode() : 0;
    in.current = tables_.isCurrentSAMarker(channel, markerID);
    in.id = tables_.getSAMarkerRowID(channel, markerID);
    // The band edges in the texts are the frequencies of the sweep points really used, while Fc is
    // the requested frequency without the IF.
    in.F1 = ftext(pts[size_t(first)].frequency);
    in.F2 = ftext(pts[size_t(last)].frequency);
    in.Fc = ftext(req);
    in.U = texts ? texts->unitText() : "Hz";
    in.T = o.unit;
    in.Lb = tables_.getSAMarkerLabel(channel, markerID);
    in.I = o.I;
    in.P = o.P;
    in.PH = o.PH;
    in.A = o.A;
    in.A2 = o.A2;
    in.irradianceUnit = irradianceUnit;
    if (peers) {
      in.nfMode = peers->nfTextMode();
      in.nfStateText = peers->nfStateLine();
      in.demodType = peers->demodType();
    }
    in.span = span;
    // Called once per evaluation, since it advances the meter's integration; a second call would
    // count the same reading twice.
    if (mode == kCalcDemod) in.demodLine3 = demodLine3(channel, markerID, o);
    const BandTexts t = bandMarkerTexts(in);
    // Done before any lines are shown, and without effect if another marker owns the cursors.
    if (t.hideOwnedCursors) hideMarkerCursors(channel, markerID);
    if (t.kind == BandTexts::Kind::GroupLabel) {
      if (groups) groups->setGroupLabel(channel, markerID, t.groupLabel);
    } else if (t.kind == BandTexts::Kind::Lines) {
      // The label is emptied so that the same result does not stand both at the marker and in the
      // measurement lines.
      if (groups) groups->setGroupLabel(channel, markerID, "");
      showMeasurementCursors(channel, markerID, pts[size_t(first)].frequency, pts[size_t(last)].frequency, t.lines[0],
                             t.lines[1], t.lines[2]);
    }
    // The gain goes first, then the figure: A2 holds the gain and A the noise figure.
    if (mode == kCalcNF) showNFPanel(req, o.A2, o.A);
    if (groups) {
      // Brings back a marker that an earlier invalid sweep had hidden.
      groups->showGroup(channel, markerID, true);
      groups->placeMarker(channel, markerID, p);
    }
  } catch (const std::exception&) {
    log("error marker calcmode", 10);
  }
}

// Measures the band in the given mode and fills o. Returns true when o can be stored and shown,
// also for a failed reading, which then carries V and the unit N/A; returns false when there is
// nothing to show. It stores the instant value, the peaks and the running sums itself, but leaves
// the averages A and A2 to evalSABandMarker.
bool BandMarkers::computeMode(int channel, int markerID, int mode, const BandSweep& sweep, int first, int last,
                              double V, Outcome& o) {
  // Advances average 1 or 2 of the row by x. The last published average is the one
  // evalSABandMarker stored in an earlier sweep; if it can't be read, the default stays.
  auto average = [&](int set, double x, bool power) {
    MarkerAverage a;
    a.n = tables_.getSAMarkerNAvg(channel, markerID, set);
    a.count = tables_.getSAMarkerCAvg(channel, markerID, set);
    a.sum = tables_.getSAMarkerVAvg(channel, markerID, set);
    double v = 0;
    if (tables_.getSAMarkerValue(channel, markerID, set, v) == 0) a.published = v;
    const double r = power ? avgMarkerValuePower(a, x) : avgMarkerValue(a, x);
    // Below two there is no averaging to carry on, so count and sum are not stored.
    if (a.n >= 2) {
      tables_.setSAMarkerCAvg(channel, markerID, a.count, set);
      tables_.setSAMarkerVAvg(channel, markerID, a.sum, set);
    }
    return r;
  };
  // Instant, peak, peak hold and the first average of a new value z.
  auto publish = [&](double z, bool powerAverage) {
    tables_.setSAMarkerIValue(channel, markerID, z);
    MarkerPeak pk;
    pk.n = tables_.getSAMarkerNPeak(channel, markerID);
    pk.count = tables_.getSAMarkerCPeak(channel, markerID);
    double v = 0;
    // The getters return 0 on success; otherwise pk keeps its defaults and no half-read value
    // enters the peaks.
    if (tables_.getSAMarkerPeak(channel, markerID, v) == 0) pk.peak = v;
    if (tables_.getSAMarkerPeakH(channel, markerID, v) == 0) pk.peakHold = v;
    o.I = z;
    o.P = peakMarkerValue(pk, z);
    o.PH = peakHoldMarkerValue(pk, z);
    tables_.setSAMarkerPeak(channel, markerID, o.P);
    if (pk.n >= 2) tables_.setSAMarkerCPeak(channel, markerID, pk.count);
    tables_.setSAMarkerPeakH(channel, markerID, o.PH);
    o.A = average(1, z, powerAverage);
  };
  // No reading: the out-of-scale value everywhere, the instant value
  // included, so that nothing stale is read as this sweep's.
  auto invalid = [&] {
    // This unit also keeps bandtexts from converting the out-of-scale value to V/m. The stored
    // peaks are left alone, so a peak hold survives a bad sweep.
    o.unit = kUnitNA;
    o.I = o.P = o.PH = o.A = o.A2 = V;
    tables_.setSAMarkerIValue(channel, markerID, V);
  };

  switch (mode) {
    case kCalcCP:
    case kCalcPSD: {
      double z = 0;
      const int r = mode == kCalcCP ? calcBandChannelPower(sweep, first, last, z) : calcBandPSD(sweep, first, last, z);
      if (r != 0) {
        invalid();
        return true;
      }
      o.unit = mode == kCalcCP ? kUnitCP : kUnitPSD;
      // Channel power and density are in dBm and take the power average; the milliwatt modes below
      // take the plain one.
      publish(z, true);
      o.A2 = V;
      return true;
    }
    case kCalcIrradiance:
    case kCalcIrradianceMaxHold:
    case kCalcPower: {
      PowerDensitySettings pd;
      pd.outOfScaledB = s_.io().outOfScaledB;
      pd.XMLmwm2_input = s_.io().XMLmwm2_input;
      pd.XMLmwm2_of = s_.io().XMLmwm2_of;
      pd.mW_m2_offset = s_.io().mW_m2_offset;
      pd.uWm2Curve = &fieldTables_.uWm2Curve;
      double z = 0;
      const int r = calcBandPowerDensity(sweep, pd, first, last, mode, z);
      if (r != 0) {
        // A failure code is no reading: it must never reach the averages,
        // the peaks or the group totals.
        log("band marker " + std::to_string(markerID) + ": no power density, code " + std::to_string(r), 10);
        // Returning before publish is what keeps the code out of the row's statistics.
        invalid();
        return true;
      }
      o.unit = mode == kCalcPower ? kUnitPower : kUnitIrradiance;
      publish(z, false);
      o.A2 = V;
      o.groupCell = mode;
      // A cell per mode: several bands add up to one total exposure.
      if (groupInstants && mode < groupInstants->cellCount()) groupInstants->add(mode, o.I);
      if (groupPeaks && mode < groupPeaks->cellCount()) groupPeaks->add(mode, o.P);
      if (groupAverages && mode < groupAverages->cellCount()) groupAverages->add(mode, o.A);
      return true;
    }
    case kCalcNF: {
      const int bw = tables_.getSAMarkerBandWidth(channel, markerID);
      int64_t IF = 0;
      if (auto v = tables_.saField(channel, markerID, safld::IF))
        if (auto i = fieldAsInt64(*v)) IF = *i;
      // Without peers the default reading has status -1, which ends in the invalid branch.
      const BandMarkerPeers::NFReading nf =
          peers ? peers->nfMeasureMarker(first, last, bw, tables_.getSAMarkerSpan(channel, markerID), IF,
                                         tables_.getSAMarkerReqFrequency(channel, markerID))
                : BandMarkerPeers::NFReading{};
      if (nf.status == 0) {
        o.unit = kUnitNF;
        publish(nf.nf, true);
        o.A2 = average(2, nf.gain, true);
      } else if (nf.status == 1) {
        // Still measuring: the texts repeat the stored values, each falling back to V if it can't
        // be read. publish is skipped, so the same reading does not enter the averages again.
        o.unit = kUnitNF;
        o.write = false;
        double v = V;
        o.I = tables_.getSAMarkerIValue(channel, markerID, v) == 0 ? v : V;
        o.P = tables_.getSAMarkerPeak(channel, markerID, v) == 0 ? v : V;
        o.PH = tables_.getSAMarkerPeakH(channel, markerID, v) == 0 ? v : V;
        o.A = tables_.getSAMarkerValue(channel, markerID, 1, v) == 0 ? v : V;
        o.A2 = tables_.getSAMarkerValue(channel, markerID, 2, v) == 0 ? v : V;
      } else {
        invalid();
      }
      return true;
    }
    case kCalcDemod: {
      const int64_t span = tables_.getSAMarkerSpan(channel, markerID);
      // Read afresh, since evalSABandMarker may just have moved it into the sweep.
      const int64_t req = tables_.getSAMarkerReqFrequency(channel, markerID);
      const BandMarkerPeers::DemodReading d =
          peers ? peers->tuneDemodFromMarker(span, req) : BandMarkerPeers::DemodReading{};
      if (d.bandwidthChanged) {
        // The demodulator's bandwidth becomes the marker's span. This pass ends here, as first and
        // last still belong to the old width; the next evaluation finds the band anew.
        tables_.setMarkerSpanByID(channel, markerID, double(d.bandwidth));
        return false;
      }
      o.unit = kUnitDemod;
      o.demod = d.meter;
      // With metering off, I, P, PH, A and A2 stay 0, and those zeros are what the row's averages
      // receive.
      if (s_.gen().DMDMetering) {
        publish(d.meter[1], false);
        o.A2 = average(2, d.meter[2], false);
      }
      return true;
    }
  }
  return false;
}

std::string BandMarkers::demodLine3(int, int, const Outcome& o) {
  if (!peers || !peers->isDemodActive()) return "";
  // Tested before the metering setting, so the standby notice appears even with metering off.
  if (!peers->saProcRunning()) return "Radio on STANDBY!";
  if (!s_.gen().DMDMetering) return "";
  const int type = peers->demodType();
  const bool am = type == 1;
  // The meter shows Neg.Tune and Pos.Tune as the marker's averages.
  const DemodMeter::Values values{o.demod[0], o.A, o.A2, o.demod[3], o.demod[4]};
  const DemodMeter::Output m =
      meter_.step(values, s_.gen().DMDLBMeterMode, int64_t(tempo::tickCountMs()), s_.gen().DMDLBMeterITime, am);
  peers->showLedMeterITime();
  peers->showLedMeterValues(m.meter);
  // AM shows the running average of the percentage directly; the integrated values go to the LED
  // meter alone.
  if (am) return demodMeterText(type, 0, o.A, 0, 0, 0);
  return demodMeterText(type, m.shown[0], m.shown[1], m.shown[2], m.shown[3], m.shown[4]);
}

void BandMarkers::showNFPanel(int64_t reqFrequency, double gainAvg, double nfAvg) {
  if (!screen) return;
  const NFPanelShown shown = screen->nfPanel();
  if (!shown.visible) return;
  const uint64_t now = tempo::tickCountMs();
  // The deadline moves only when the visible panel is refreshed, so a panel that has just been
  // opened need not wait for updates it never showed.
  if (now < nfPanelDeadline_) return;
  nfPanelDeadline_ = now + uint64_t(std::max(0, s_.tsa().PanelNFUpdate));
  const double maxGain = peers ? peers->nfMaxDUTGain() : 0;
  const bool enr = peers && peers->nfTextMode() == NFTextMode::ENR;
  // The colour follows the unsmoothed gain, so it can change before the displayed number arrives
  // there.
  const NFFieldColour colour = nfFieldColour(gainAvg, maxGain, enr, peers && peers->rxHarmonicMode());
  // The panel's present value is the smoothing state: each refresh steps on from what is shown.
  const double gain = smoothNFField(shown.gain, gainAvg, s_.tsa().NFSmoothing, s_.tsa().NFSmoothingWindow);
  const double nf = smoothNFField(shown.figure, nfAvg, s_.tsa().NFSmoothing, s_.tsa().NFSmoothingWindow);
  // Whole megahertz by integer division: 1,420,405,000 Hz gives 1420.
  screen->showNFPanel(reqFrequency / 1'000'000, gain, nf, colour);
}

void BandMarkers::showMeasurementCursors(int channel, int markerID, int64_t firstHz, int64_t lastHz,
                                         const std::string& line1, const std::string& line2,
                                         const std::string& line3) {
  if (!screen) return;
  LinePadding pad;
  const BandScreenGeometry g = screen->geometry();
  // When the scope is zoomed to a band marker, the lines get no padding.
  if (zoomMarkerID == -1) {
    const int longest = int(std::max({line1.size(), line2.size(), line3.size()}));
    pad = measurementLinePadding(g.cursor2X, g.cursor3X, g.xMin, g.xMax, longest, false);
  }
  // From here on, hiding on behalf of any other marker leaves these cursors alone.
  cursorOwnerMarkerID = markerID;
  cursorOwnerChannel = channel;
  // The lines take the font (and so the spacing) of the window's size.
  screen->measurementLineFont(bandLabelFonts(g.windowHeight, s_.io().markersFontSize).lineFont);
  screen->showBandCursors(true, double(firstHz) * 1e-6, double(lastHz) * 1e-6);
  const std::string lead(size_t(pad.leading), ' '), trail(size_t(pad.trailing), ' ');
  int k = 1;
  for (const std::string* line : {&line1, &line2, &line3}) {
    // Empty lines are hidden and not padded, as blanks would make them count as text.
    if (line->empty()) screen->setMeasurementLine(k, "", false);
    else screen->setMeasurementLine(k, lead + *line + trail, measurementLinesShown);
    ++k;
  }
}

void BandMarkers::hideMarkerCursors(int channel, int markerID) {
  // If marker 3 owns the cursors, a call for marker 5 does nothing, so a marker that falls off the
  // sweep can't remove the cursors of the current one.
  if (markerID != -1 && !(markerID == cursorOwnerMarkerID && channel == cursorOwnerChannel)) return;
  cursorOwnerMarkerID = cursorOwnerChannel = -1;
  if (screen) screen->showBandCursors(false);
}

// Walks the clone of the marker table and so moves its record position. If false is returned,
// peakHold and label are unchanged.
bool BandMarkers::getMaxIrradiancePeakHold(double& peakHold, std::string& label) const {
  RecordTable& t = *tables_.markerTableSAClone;
  bool found = false;
  for (bool ok = t.first(); ok && !t.eof(); ok = t.next()) {
    const auto mode = fieldAsInt64(t.value(safld::CalcMode));
    if (!mode || (*mode != kCalcIrradiance && *mode != kCalcIrradianceMaxHold)) continue;
    const auto ph = fieldAsDouble(t.value(safld::PeakH));
    // Values of -1 or below are not readings. The caller's initial peakHold is ignored until a
    // first one is found, and a tie keeps the earlier row: 0.2, 0.5, 0.5 gives the label of the
    // second.
    if (!ph || *ph <= -1 || (found && *ph <= peakHold)) continue;
    peakHold = *ph;
    label = fieldAsText(t.value(safld::Label)).value_or("");
    found = true;
  }
  return found;
}

void BandMarkers::showIrradianceGroupLabels() {
  IrradianceGroupInputs in;
  in.averages = groupAverages;
  in.instants = groupInstants;
  in.peaks = groupPeaks;
  in.irradianceActive = s_.io().irradianceActive;
  in.irradianceUnit = irradianceUnit;
  double ph = 0;
  std::string label;
  // Without a valid peak hold the input stays unset, and the second label gets no text.
  if (getMaxIrradiancePeakHold(ph, label)) {
    in.topPeakHold = ph;
    in.topPeakHoldLabel = label;
  }
  if (auto t = irradianceGroupTexts(in)) showBandMarkerLabels(t->mode, t->text1, t->text2);
  else hideBandMarkerLabels();
}

void BandMarkers::showBandMarkerLabels(int mode, const std::string& text1, const std::string& text2) {
  // A mode outside the irradiance and power range leaves the labels as they are; it does not hide
  // them.
  if (mode < kCalcIrradiance || mode > kCalcPower || !screen) return;
  screen->showBandLabels(true, text1, text2);
  layoutBandMarkerLabels();
}

void BandMarkers::layoutBandMarkerLabels() {
  if (!screen || (modes && !modes->isSARunning())) return;
  const BandScreenGeometry g = screen->geometry();
  const BandLabelFonts f = bandLabelFonts(g.windowHeight, s_.io().markersFontSize);
  const BandLabelPlaces p = bandLabelPlaces(g.yTop, g.yBottom);
  screen->placeBandLabels(f.labelFont, p.label0Y, p.label1Y);
  screen->measurementLineFont(f.lineFont);
}

void BandMarkers::hideBandMarkerLabels() {
  if (screen) screen->showBandLabels(false);
}
