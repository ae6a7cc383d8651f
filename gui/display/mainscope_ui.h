#pragma once
#include <array>
#include <functional>

#include "display/scopechannels.h"
#include "display/scopegrid.h"
#include "display/scopetexts.h"
#include "gui/widgets/scope.h"

// The main window's scope as its form sets it up, and the operations of the
// window that colour, name and shift its channels. They work on the scope
// and explicit inputs, so the window only passes its fields.
namespace mainscope {

// Nine line channels "Channel0".."Channel8" (three per trace slot, slots 2
// and 3 on the two extra Y axes, hidden at start), five vertical cursors
// (1 red and 2 lime draggable), four cursor links, two labels; the scope's
// own mouse, wheel and keyboard zoom off.
void setupMainScope(Scope& s);

// Colours every element of the scope from the scheme; channels 0 to 8 take
// the background (hidden) until the running mode colours them again.
void applyColourScheme(Scope& s, const scopechannels::ScopePalette& p, const scopechannels::SchemeExtras& x);

// Names, colours and modes of channels 0 to 8.
void applyChannelLooks(Scope& s, const std::array<scopechannels::ChannelLook, scopechannels::kFixedChannels>& looks);
// Hide one channel: empty name, background colour, data cleared.
void hideChannel(Scope& s, int channel, const scopechannels::ScopePalette& p);

// Grid lines and the visibility of the X numbers.
void applyGridStyle(Scope& s, const scopegrid::GridStyle& g, const scopechannels::ScopePalette& p);

// The SA X axis: data range, end ticks, number format and base caption
// (red when the sweep leaves the device range).
void applySAXAxis(Scope& s, const scopetexts::SAXAxisSetup& a, const scopechannels::ScopePalette& p);
// Ten divisions across the grid range, starting at its minimum.
void applyXTicks(Scope& s, bool tenDivisions, double gridMin, double gridMax);

// Loaded scan files: channel key of each of the four slots (-1 free).
using LoadedKeys = std::array<int, 4>;
using LoadedOffsets = std::array<double, 4>;
int findLoadedScanSlot(const LoadedKeys& keys, int channelKey);
// Shift a channel by delta; a loaded file's slot remembers the offset.
void addTraceYOffset(Scope& s, int channel, double delta, const LoadedKeys& keys, LoadedOffsets& offsets);
// Take a loaded file's offset back; other channels are left alone.
void clearTraceYOffset(Scope& s, int channel, const LoadedKeys& keys, LoadedOffsets& offsets);

// Loaded-file channels (9 and above): clear the data of one, keeping its
// name and colour; release is called with the channel key so the file's
// entry is freed. Indices below 9 are ignored.
void clearLoadedScanChannel(Scope& s, int index, const std::function<void(int key)>& release);
// Delete every channel beyond the ninth, releasing each one's entry.
void removeExtraScopeChannels(Scope& s, const std::function<void(int key)>& release);

}  // namespace mainscope
