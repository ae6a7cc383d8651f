/*
 * Helpers without state of their own: two work on the points of the scan passed in, and the third
 * builds the title from its inputs alone.
 */
#include "netan/smithchart.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "engine/tsapoint.h"

namespace smith {

// The whole scan is walked even after a hit, because a second hit turns the answer into -1. Any
// set other than 0 means the live pixels.
int findScanPointAtXY(const TSAScan& scan, int set, int px, int py) {
  int found = -1;
  for (int i = 0; i < scan.tsaPointCount(); ++i) {
    const TSAPoint& p = scan.tsaPoints[static_cast<size_t>(i)];
    const bool hit = set == 0 ? p.smithXCompleted == px && p.smithYCompleted == py
                              : p.smithXLive == px && p.smithYLive == py;
    if (!hit) continue;
    // Two points on one pixel: the pixel names neither.
    if (found != -1) return -1;
    found = i;
  }
  return found;
}

void copyTSAExtPointsToHeld(TSAScan& scan) {
  for (TSAPoint& p : scan.tsaPoints) {
    p.reCompletedHeld = p.reCompleted;
    p.imCompletedHeld = p.imCompleted;
    p.reLiveHeld = p.reLive;
    p.imLiveHeld = p.imLive;
  }
}

std::string vnaChannelTitle(const ChannelTitleInputs& in) {
  const char* prefix = in.multdevices == 1 ? " Dual " : in.multdevices == 2 ? " Triple " : " ";
  std::string line;
  if (in.vnaRunning) {
    const double rxg = in.rxHasGain ? in.rxGain : 0.0;
    // A device without an attenuator setting adds 0, leaving the reference and the offset.
    const double txp = (in.txHasAtt ? in.txAtt : 0.0) + in.txOutputRef + in.txLevOffset;
    const int ch = in.smithChannel + 1;
    const bool harmonic = in.scanMethod == 3 || in.scanMethod == 4;
    // Any other factor leaves the line empty, so the title is just status and prefix.
    const char* unit = in.unitFactor == 1000 ? "kHz" : in.unitFactor == 1000000 ? "MHz" : nullptr;
    char buf[256];
    if (unit && harmonic) {
      const double f = static_cast<double>(in.unitFactor);
      // Harmonic ranges round up: 433200000 Hz times 3 is 1299.6 MHz and shows as 1300.
      const double a = std::ceil(static_cast<double>(in.sweepStart * in.hFactor) / f);
      const double b = std::ceil(static_cast<double>(in.sweepStop * in.hFactor) / f);
      std::snprintf(buf, sizeof buf, "CH%d %.0f%s/%.0f%s RXG:%.1fdB TXP:%.1fdBm Res:%d", ch, a, unit, b, unit, rxg,
                    txp, in.points);
      line = buf;
    } else if (unit) {
      // Integer division drops the fraction here, so 433900000 Hz shows as 433MHz.
      std::snprintf(buf, sizeof buf, "CH%d %" PRId64 "%s/%" PRId64 "%s RXG:%.1fdB TXP:%.1fdBm Res:%d", ch,
                    in.sweepStart / in.unitFactor, unit, in.sweepStop / in.unitFactor, unit, rxg, txp, in.points);
      line = buf;
    }
  }
  return in.calStatus + prefix + line;
}

}  // namespace smith
