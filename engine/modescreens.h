#pragma once
// The steps of the modes' screens: what a start, a stop, a new span or centre
// and zero span change on the display. Mode control announces each step at
// the point of its sequence where the display must follow; the window draws
// them, a headless instrument has no subscriber. Emitted on the window thread
// (the modes' own), synchronously, so a subscriber's drawing is done when the
// sequence goes on.
#include <cstdint>
#include <string>

#include "base/events.h"
#include "engine/scanmethod.h"

// The X axis of a TSA scan: the point index 0 .. pointMax, labelled from
// the RX frequency of the first point to that of the last in display units.
struct TSAXAxis {
  int pointMax = 0;
  double firstTick = 0, lastTick = 0;
  int64_t unitFactor = 1;  // TSAfFact the axis was built with
  bool operator==(const TSAXAxis&) const = default;
};

enum class SAScreen {
  PrepareStart,   // external scope, run statistics, Y range, zoom
  SetupChannels,  // persistence flag, channel names, colours and modes
  ShowStart,      // title, markers, waterfall, DPX, trigger, page
  YAxisTitles,
  SaveZoom,       // a running SA's zoom, before its stop
  Stop,           // holds, channels, cursors, markers, waterfall, DPX, trigger
  FreeData,       // persistence matrix, scope channel data
  Title,
  // A new centre while the SA runs: holds, X axis, title, folding axis,
  // X zoom, waterfall and persistence display start over.
  CentreMoved,
};

// A new sweep layout while the SA runs (markers, axes, title, zoom,
// waterfall, DPX, RBW). sweepDevice leaves out the folding axis.
struct SpanRefresh {
  bool sweepDevice = false;
};

enum class TSAScreen {
  Start,         // external scope, Y range, titles, channels, calibration page, zoom
  Init,          // Y titles of the display format, memory traces and their buttons
  Stop,          // Smith chart, channels, hold, titles, markers, cursors
  StopAfterRun,  // the same after a run: the scan's zoom is remembered first
  SweeperOn,     // progress bar and swept-frequency read-out
  SweeperOff,
};

struct ZeroSpanScreen {
  enum Step {
    // on: the scope's zoom, titles and axes, the persistence and waterfall
    // labels, the marker units and markers, the waterfalls hidden on the way in.
    Display,
    // on: the span controls off and the time-base knob shown; off: back.
    Controls,
    Tab,
    TimeBase,  // text
    // on: the IF-decimation selector serves the chosen IF mode.
    Decimation,
    // The level window follows the live trace for a while: an IF mode's
    // points are single-sample levels, far below the fixed window that
    // suits FFT bins.
    FollowLevel,
  };
  Step step = Display;
  bool on = false;
  std::string text;
};

struct ModeScreens {
  Event<SAScreen> sa;
  Event<SpanRefresh> span;
  Event<TSAScreen> tsa;
  Event<TSAXAxis> tsaAxis;
  // The TX axis of a scan with an offset or multiplier (hidden without).
  Event<OffsetAxis> offsetAxis;
  Event<ZeroSpanScreen> zeroSpan;
};
