#pragma once
// What a click on a trace of the main scope does: the scope reports the
// channel, the first and last sample under the click and the clicked X;
// this turns them into a marker request. Free of the window system.
#include <cstdint>
#include <functional>
#include <optional>

namespace traceclick {

enum class Action { None, ChannelMenu, TimeMarker, TuneDemod, SAMarker, TSAMarker };

struct Request {
  Action action = Action::None;
  int channel = -1;
  int64_t frequency = 0;  // Hz, for the SA and TSA markers and the demodulator
  double timeNs = 0;      // for the time marker
};

struct Inputs {
  int channel = -1;
  int begin = 0, end = 0;  // sample indices under the click
  double x = 0;            // clicked X in data units (points)
  double xSpan = 0;        // the X axis's data maximum minus minimum
  bool markerClickPending = false;

  bool saRunning = false;
  bool zeroSpan = false;
  bool demodActive = false;
  double frameTimeSA = 0;  // seconds per point in zero span
  int64_t fStartSA = 0, fStopSA = 0;
  int saPointCount = 0;
  bool saPointsExist = false;
  // A band marker of the channel covers f (then no user marker is added).
  std::function<bool(int channel, int64_t f)> bandMarkerAt;

  bool tsaRunning = false;
  bool tsaScanCompleted = false;
  int64_t startFreqTSA = 0, stopFreqTSA = 0;
  int tsaPointCount = 0;
  int64_t fRXOffset = 0;
  int hFactor = 1;
  double fRXMultOffset = 1;
  int FTXRXOffset = 0;
  // The value drawn on a channel at a sample index (nullopt when it has none).
  std::function<std::optional<double>(int channel, int index)> valueAt;
};

// The clicked frequency of the SA sweep and of the TSA scan (whole Hz).
int64_t saClickFrequency(const Inputs& in);
int64_t tsaClickFrequency(const Inputs& in);

Request decide(const Inputs& in);

}  // namespace traceclick
