/*
 * Turns a click into at most one action by a fixed order of tests: loaded channels first, then the
 * running SA, then the running TSA. The clicked share of the X axis is mapped linearly onto the
 * sweep's or scan's frequency range. A pending marker click leaves the action at None. A request
 * can carry a frequency without an action, so the action alone tells whether something is to be
 * done.
 */
#include "display/traceclick.h"

namespace traceclick {

namespace {
constexpr int kFirstLoadedChannel = 9;

// An axis without span gives 0, the start of the range, instead of a division by zero.
double share(const Inputs& in) { return in.xSpan != 0 ? in.x / in.xSpan : 0.0; }

bool inRange(int i, int count) { return i >= 0 && i <= count - 1; }
}  // namespace

int64_t saClickFrequency(const Inputs& in) {
  return static_cast<int64_t>(static_cast<double>(in.fStartSA) +
                              static_cast<double>(in.fStopSA - in.fStartSA) * share(in));
}

int64_t tsaClickFrequency(const Inputs& in) {
  double lo = 0, hi = 0;
  if (in.FTXRXOffset == 3 || in.FTXRXOffset == 4) {
    lo = static_cast<double>(in.startFreqTSA + in.fRXOffset) * in.hFactor;
    hi = static_cast<double>(in.stopFreqTSA + in.fRXOffset) * in.hFactor;
  } else {
    // Equals start * multiplier + offset: 100 MHz, multiplier 2 and offset 1 MHz give 201 MHz. The
    // branch above multiplies the offset as well.
    lo = static_cast<double>(in.startFreqTSA + in.fRXOffset) +
         static_cast<double>(in.startFreqTSA) * (in.fRXMultOffset - 1);
    hi = static_cast<double>(in.stopFreqTSA + in.fRXOffset) +
         static_cast<double>(in.stopFreqTSA) * (in.fRXMultOffset - 1);
  }
  return static_cast<int64_t>(lo + (hi - lo) * share(in));
}

Request decide(const Inputs& in) {
  Request r;
  if (!in.markerClickPending && in.channel >= kFirstLoadedChannel) {
    r.action = Action::ChannelMenu;
    r.channel = in.channel;
    return r;
  }
  if (in.saRunning) {
    if (in.markerClickPending) return r;
    r.channel = in.channel;
    if (in.zeroSpan) {
      r.action = Action::TimeMarker;
      r.timeNs = in.frameTimeSA * 1e9 * in.saPointCount * share(in);
      return r;
    }
    r.frequency = saClickFrequency(in);
    if (in.demodActive) {
      r.action = Action::TuneDemod;
      return r;
    }
    // With no points the count is 0 and inRange fails even for index 0.
    if (in.saPointsExist && inRange(in.begin, in.saPointCount) && inRange(in.end, in.saPointCount) &&
        !(in.bandMarkerAt && in.bandMarkerAt(in.channel, r.frequency)))
      r.action = Action::SAMarker;
    return r;
  }
  if (in.tsaRunning && !in.markerClickPending) {
    r.frequency = tsaClickFrequency(in);
    if (!in.tsaScanCompleted || !inRange(in.begin, in.tsaPointCount) || !inRange(in.end, in.tsaPointCount)) return r;
    switch (in.channel) {
      case 0:
      case 3:
      case 6:
        r.action = Action::TSAMarker;
        r.channel = in.channel;
        break;
      case 1:
      case 4:
      case 7: {
        const int first = in.channel - 1;
        // Both values are taken at the same sample, and a missing one gives no marker. With -20.03
        // on channel 1 and -20.00 on channel 0 the marker goes to channel 0.
        const auto v = in.valueAt ? in.valueAt(in.channel, in.end) : std::nullopt;
        const auto v0 = in.valueAt ? in.valueAt(first, in.end) : std::nullopt;
        // The live trace lies on the first channel's: the click means that trace.
        if (v && v0 && *v >= *v0 - 0.05 && *v <= *v0 + 0.05) {
          r.action = Action::TSAMarker;
          r.channel = first;
        }
        break;
      }
      default: break;
    }
  }
  return r;
}

}  // namespace traceclick
