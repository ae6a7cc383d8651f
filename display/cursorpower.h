#pragma once
// The two user cursors of the main scope and the channel power between
// them: the band they frame when switched on, the power and power spectral
// density of the points they enclose, the readout text, and whether the
// mouse lies between a pair of cursors. Free of the window system.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "dsp/scanpoint.h"

namespace cursorpower {

// The scan points the computations read: the first `count` of `points`, each
// point's held level while the hold button is down, else its level.
struct Trace {
  std::span<const ScanPoint> points;
  int count = 0;
  bool useHeld = false;
  double level(size_t i) const { return useHeld ? points[i].held : points[i].level; }
  size_t size() const;
};

struct Band {
  int64_t lower = 0, upper = 0;  // Hz
};
// The widest stretch of points above any of the half-way thresholds between
// the trace minimum and its peak, tried in steps of 1 dB. nullopt for a trace
// without data (every level at outOfScaledB) or when no stretch both rises
// above and falls below a threshold.
std::optional<Band> findSignalBandEdges(const Trace& t, double outOfScaledB);

struct Power {
  double cp = 0;   // dBm
  double psd = 0;  // dBm/Hz
};
// Power of the points from cursor 1 to cursor 2 (MHz, both inclusive):
// CP = 10 log10(S / enbw) with S the sum of the points' powers in mW, PSD the
// same per Hz of the cursors' distance. nullopt when cursor 2 is not right of
// cursor 1, no point lies between them, there is no RX device or the window's
// noise bandwidth is unknown (negative). A sum that cannot be brought to a
// logarithm is reported through `log` ("summw", "cSACamp", "fEndCP",
// "fStartCP" with their values) and gives nullopt.
std::optional<Power> calcCursorCPPSD(const Trace& t, double cursor1MHz, double cursor2MHz, double enbw, bool hasRxDevice,
                                     int saPointIndex, const std::function<void(const std::string&)>& log);

// The cursors' distance d (Hz, sign kept) in the largest unit below it:
// unitText(factor) gives the unit for 1, 1e3, 1e6 or 1e9.
std::string distanceText(double d, const std::function<std::string(int64_t factor)>& unitText);

// The readout of cursor link 1 while the CP/PSD button is down in the SA.
std::string noPowerText(const std::string& distance);
std::string powerText(const Power& p, const std::string& measureUnit, const std::string& distance,
                      const std::string& hzUnit);

// Cursors that left the visible X range [lo, hi] (tick units) come back:
// cursor 1 into the left and cursor 2 into the right part.
void keepCursorsInView(double& cursor1, double& cursor2, double lo, double hi);

// Whether mouseX lies between the cursors at a and b, widened by 5 % of the
// visible range on each side.
bool mouseBetween(double a, double b, double mouseX, double rangeMin, double rangeMax);

}  // namespace cursorpower
