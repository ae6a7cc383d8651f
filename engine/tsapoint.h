#pragma once
// The tracking analyzer's scan: its range and current point, one record per
// scan point, and the memory traces of the three trace slots. The TX engine
// owns it (allocated by the TSA init, freed by its stop); the sweep step,
// the display, the markers, the scan files and the exports read it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One scan point. For trace slot k (0..2) channel 3k holds the completed
// sweep's value, 3k+1 the live one, 3k+2 the trace's third channel.
struct TSAPoint {
  int64_t frequency = 0;  // the measured (RX-side) frequency, Hz
  std::array<double, 9> level{};
  std::array<double, 9> held{};
  // Smith chart pixel position of the point (VNA only).
  int32_t smithXCompleted = 0, smithXLive = 0, smithYCompleted = 0, smithYLive = 0;
  // Corrected reflection or transmission coefficient (VNA).
  double reCompleted = 0, reLive = 0, imCompleted = 0, imLive = 0;
  double reCompletedHeld = 0, reLiveHeld = 0, imCompletedHeld = 0, imLiveHeld = 0;
};

// One point of a memory trace: 16 bytes, the value in the second half.
struct MemTracePoint {
  double reserved = 0;
  double value = 0;
};

// The export lines of the scan, one a point, line 0 the header. Until the
// first sweep completes its lines go to tsaScanLines directly; afterwards
// each sweep fills tsaScanLinesLive, whose text replaces tsaScanLines at the
// sweep end. They outlive a stop, so the last scan can still be exported.
struct ScanTextLists {
  std::vector<std::string> tsaScanLines, tsaScanLinesLive;
};

// Makes the header the first and only line of the list that receives the
// next lines: the live list once a sweep has completed, else the completed.
void buildScanTextHeader(ScanTextLists& lists, bool completed, const std::string& header);

struct TSAScan {
  int64_t startFreqTSA = 0;  // first fundamental frequency, Hz
  int64_t stopFreqTSA = 0;   // last fundamental frequency, Hz
  int64_t tsaFreq = 0;       // fundamental frequency of the current point
  int64_t fStep = 0;         // step between points, Hz (whole hertz, truncated)
  int tsaStepIndex = 0;      // 0 .. fNStep - 1
  int tsaScanSeconds = 0;    // duration of the last completed scan
  int syncOutTickCount = 0;
  int tsaScanCompleted = 0;  // 1 once a complete scan exists
  // Whole seconds of the tick clock when the trigger let the sweep go: the
  // sweep driver's arming and the user's trigger both stamp it, and the
  // sweep's timing message measures from it. The tick clock, not the
  // calendar, so that a clock set by the user never shows in a duration.
  int64_t tsaSweepStartSec = 0;
  // Empty while no TSA runs.
  std::vector<TSAPoint> tsaPoints;
  std::array<std::vector<MemTracePoint>, 3> memTraceData;
  uint8_t memTraceValid = 0;
  ScanTextLists text;

  int tsaPointCount() const { return static_cast<int>(tsaPoints.size()); }
  // A fresh table of n points and three empty memory traces of n points.
  void allocate(int n);
  // Points and memory traces freed.
  void release();
  // The sweep lets go now; whole seconds since it did.
  void markSweepStart();
  int secondsSinceSweepStart() const;
};
