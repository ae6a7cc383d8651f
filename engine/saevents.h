#pragma once
// What the SA engine announces to whoever follows it: a finished sweep, a
// mode started or stopped, a new sweep layout. Subsystems that work on sweeps (markers,
// waterfall, persistence, exports, cumulative folding, remote pushes)
// subscribe here instead of widening the window's interfaces. Mode control
// owns the events; all of them are emitted on the window thread.
#include <cstdint>
#include <span>

#include "base/events.h"
#include "engine/salayout.h"
#include "dsp/scanpoint.h"

// The reader that produced a sweep.
enum class SweepReader { SDR, SweepAnalyser, Spectrometer, Threaded };

struct SweepResult {
  SweepReader reader = SweepReader::SDR;
  // Every point of the sweep: level, holds, folding sums.
  std::span<const ScanPoint> trace;
  // The layout the sweep was made with (mode control's, valid while the
  // handler runs).
  const SALayout* layout = nullptr;
  // Shown: neither held nor waiting for a trigger, and the video filter's
  // cycle complete. Only a shown sweep feeds the waterfall and remote pushes.
  bool displayed = false;
  // The scope was redrawn with it (the refresh interval had passed): the
  // markers, the sweep-end exports and the marker pushes follow these.
  bool scopeUpdated = false;
  // Milliseconds since the previous finished sweep, and the tick count at
  // the end of this one.
  double sweepIntervalMs = 0;
  uint64_t finishedMs = 0;
};

enum class EngineMode { SA, TSA, Sweeper, GEN };

struct ModeRunChange {
  EngineMode mode = EngineMode::SA;
  bool running = false;
};

// A tracking sweep (TSA, TSA 2 CH or VNA) ended and its points were drawn.
struct TSASweepEnd {
  bool vna = false;
  bool firstSweep = false;  // the first complete sweep since the start
  bool held = false;        // the scope's Hold is down (no marker evaluation)
};

// The SA left its special modes while a noise-figure measurement ran: the
// measurement ends with it.
struct NFMeasurementEnd {};

struct SAEvents {
  Event<SweepResult> sweepFinished;
  // A mode started (running) or stopped; a stop of a mode that did not run
  // is not announced.
  Event<ModeRunChange> modeRun;
  // A new sweep layout was put in force (span, rate, FFT size or centre).
  Event<SALayout> layoutChanged;
  Event<TSASweepEnd> tsaSweepFinished;
  // The SA's LO sits this far (Hz) from the tuned frequency (0 normally);
  // the demodulator shifts by it.
  Event<int64_t> loOffsetChanged;
  Event<NFMeasurementEnd> nfMeasurementEnded;
};
