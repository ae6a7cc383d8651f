/*
 * Keeps the scan's point table and memory traces at one common length, times the sweep and
 * restarts the export text.
 */
#include "engine/tsapoint.h"

#include <cstddef>

#include "base/tempo.h"

namespace {
// Truncated before any subtraction, so a start at 1999 ms read at 2000 ms counts as 1 s.
int64_t tickSeconds() { return static_cast<int64_t>(tempo::tickCountMs() / 1000); }
}  // namespace

void TSAScan::allocate(int n) {
  // Cast to size_t, a negative count would turn huge.
  if (n < 0) n = 0;
  tsaPoints.assign(static_cast<size_t>(n), TSAPoint{});
  for (auto& m : memTraceData) m.assign(static_cast<size_t>(n), MemTracePoint{});
  memTraceValid = 0;
}

void TSAScan::release() {
  tsaPoints.clear();
  // clear() alone would keep the capacity.
  tsaPoints.shrink_to_fit();
  for (auto& m : memTraceData) {
    m.clear();
    m.shrink_to_fit();
  }
  memTraceValid = 0;
}

void TSAScan::markSweepStart() { tsaSweepStartSec = tickSeconds(); }

int TSAScan::secondsSinceSweepStart() const { return static_cast<int>(tickSeconds() - tsaSweepStartSec); }

// The list not chosen keeps its lines.
void buildScanTextHeader(ScanTextLists& lists, bool completed, const std::string& header) {
  (completed ? lists.tsaScanLinesLive : lists.tsaScanLines).assign(1, header);
}
