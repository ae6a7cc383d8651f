#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tsapoint.h"

// The channel model of the main scope and its colour schemes. Colours are
// 0x00BBGGRR values; the top bit marks a system colour.
namespace scopechannels {

constexpr int kFixedChannels = 9;      // three per trace slot
constexpr int kMaxChannels = 13;       // plus up to four loaded scan files
constexpr int kFirstLoadedChannel = 9;

// The colours in force on the scope (declared order is part of the model).
struct ScopePalette {
  uint32_t background, title, markerText, chSA, chMaxHoldSA, chActTSA, chOldTSA, markerSA, markerTSA, chCopyTSA,
      peakMarkerSA, chMinHoldSA, ch2ndActTSA, ch2ndOldTSA, ch2ndMarkerTSA, ch2ndCopyTSA, ch3rdActTSA, ch3rdOldTSA,
      ch3rdMarkerTSA, ch3rdCopyTSA, axis;
};

// The stored dark-scheme colours (settings section "settings").
struct ScopeColourSettings {
  bool ScopeclWhite = false;
  uint32_t clChSA = 0xFFFF00, clChMaxHoldSA = 0x0000FF, clChMinHoldSA = 0x008000, clChActTSA = 0xFFFF00,
           clChOldTSA = 0xFFFFFF, clMarkerSA = 0x00FFFF, clMarkerTSA = 0x00FFFF, clChCopyTSA = 0x00FF00,
           clPeakMarkerSA = 0xFF00FF, clCh2ndActTSA = 0x8000000D, clCh2ndOldTSA = 0xF0CAA6,
           clCh2ndMarkerTSA = 0xF0CAA6, clCh2ndCopyTSA = 0x0000FF, clCh3rdActTSA = 0x800080,
           clCh3rdOldTSA = 0xFF00FF, clCh3rdMarkerTSA = 0xFF00FF, clCh3rdCopyTSA = 0x0000FF;
};
// Settings key and field of each stored colour, for the settings store.
struct ColourKey {
  const char* key;
  uint32_t ScopeColourSettings::*field;
};
const std::array<ColourKey, 17>& colourKeys();

ScopePalette makePalette(const ScopeColourSettings& s);

// Colours of the scheme that are not stored.
struct SchemeExtras {
  uint32_t glyph, hover, text, measureLine, trails, grid, selection;
};
SchemeExtras schemeExtras(bool light);

// One channel as the mode shows it: an empty name and the background colour
// hide it.
enum class ChannelMode { Line, Bar };
struct ChannelLook {
  std::string name;
  uint32_t colour = 0;
  ChannelMode mode = ChannelMode::Line;
  bool visible() const { return !name.empty(); }
};

// Hidden channel.
ChannelLook hiddenChannel(const ScopePalette& p);
// All nine channels hidden (window creation, mode stops, power-off).
std::array<ChannelLook, kFixedChannels> clearedChannels(const ScopePalette& p);

// SA mode: channel 0 live spectrum (bars for a spectrometer with rectangular
// windowing), 1 max hold, 2 min hold, the rest hidden.
std::array<ChannelLook, kFixedChannels> saChannels(const ScopePalette& p, bool spectrometerBars);

// Tracking analyzer modes. slotNames are the names of the three trace slots
// of the display format, slotShown false where its quantity code is -1.
struct TSAChannelInputs {
  std::array<std::string, 3> slotNames;
  std::array<bool, 3> slotShown{true, false, false};
  bool completed = false;        // a sweep has completed
  std::array<bool, 3> memoryShown{false, false, false};
};
std::array<ChannelLook, kFixedChannels> tsaChannels(const ScopePalette& p, const TSAChannelInputs& in);

// Colour of each slot channel when the scope's hold is released: the
// channel with the sweep in progress gets "Act", the completed one "Old".
// Entry -1 = unchanged.
std::array<int64_t, kFixedChannels> releasedHoldColours(const ScopePalette& p, bool saRunning, bool tsaRunning,
                                                        bool completed, bool secondTrace, bool thirdTrace);

// Copies the completed sweep (value of slot k at point i) into the scan's
// memory traces. Returns false, doing nothing, unless a TSA runs with a
// completed sweep and memory for every point.
template <class CompletedValue>
bool copyScanToMemory(TSAScan& scan, bool tsaRunning, CompletedValue&& value) {
  const int n = scan.tsaPointCount();
  if (n == 0 || !tsaRunning || scan.tsaScanCompleted != 1) return false;
  for (const auto& m : scan.memTraceData)
    if (static_cast<int>(m.size()) < n) return false;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) scan.memTraceData[static_cast<size_t>(k)][static_cast<size_t>(i)].value = value(k, i);
  scan.memTraceValid = 1;
  return true;
}

// The memory-trace button SBPasteClear.
struct PasteClearAction {
  std::vector<int> hide;      // channels to clear and hide (button released)
  bool showMemory = false;    // show the memory traces (button pressed)
};
PasteClearAction pasteClearClick(bool down, bool tsaRunning, uint8_t memTraceValid, int tsaSubMode);

// After a start, stop or copy: keep the button enabled while valid memory
// exists; otherwise release and disable it, invalidate and hide.
struct MemoryRefresh {
  bool enableButton = false;
  bool releaseAndDisable = false;
  std::vector<int> hide;
};
MemoryRefresh refreshScanMemoryTraces(uint8_t memTraceValid, bool memoryAllocated, int tsaSubMode);

// BCopy is enabled only with a completed scan of a running TSA mode and
// memory to copy into.
inline bool copyScanButtonEnabled(bool tsaPointsExist, bool memoryAllocated, bool tsaRunning, bool scanCompleted) {
  return tsaPointsExist && memoryAllocated && tsaRunning && scanCompleted;
}

// Channels that the memory-trace button clears: 2, and 5 and 8 outside
// sub-mode 0.
std::vector<int> memoryChannels(int tsaSubMode);

}  // namespace scopechannels
