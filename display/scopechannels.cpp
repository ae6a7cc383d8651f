/*
 * Decides which names, colours and modes the nine fixed scope channels get, and returns them as
 * values for the caller to apply. makePalette turns the stored settings into a palette; saChannels
 * and tsaChannels start from clearedChannels and fill in what the mode shows, so an entry they
 * leave alone is hidden. In the tracking modes slot s owns channels 3s to 3s + 2, the last for its
 * memory trace, and memoryChannels relies on that layout.
 */
#include "display/scopechannels.h"

namespace scopechannels {

const std::array<ColourKey, 17>& colourKeys() {
  using S = ScopeColourSettings;
  // Pointers to members let one loop read or write every stored colour by its key. The array size
  // is fixed at 17, so a new stored colour needs a new row here and a larger size in both
  // declarations.
  static const std::array<ColourKey, 17> keys = {{
      {"clChSA", &S::clChSA},
      {"clChMaxHoldSA", &S::clChMaxHoldSA},
      {"clChMinHoldSA", &S::clChMinHoldSA},
      {"clChActTSA", &S::clChActTSA},
      {"clChOldTSA", &S::clChOldTSA},
      {"clMarkerSA", &S::clMarkerSA},
      {"clMarkerTSA", &S::clMarkerTSA},
      {"clChCopyTSA", &S::clChCopyTSA},
      {"clPeakMarkerSA", &S::clPeakMarkerSA},
      {"clCh2ndActTSA", &S::clCh2ndActTSA},
      {"clCh2ndOldTSA", &S::clCh2ndOldTSA},
      {"clCh2ndMarkerTSA", &S::clCh2ndMarkerTSA},
      {"clCh2ndCopyTSA", &S::clCh2ndCopyTSA},
      {"clCh3rdActTSA", &S::clCh3rdActTSA},
      {"clCh3rdOldTSA", &S::clCh3rdOldTSA},
      {"clCh3rdMarkerTSA", &S::clCh3rdMarkerTSA},
      {"clCh3rdCopyTSA", &S::clCh3rdCopyTSA},
  }};
  return keys;
}

// Both initialisers are positional and must follow the field order of ScopePalette, where
// chMinHoldSA comes after peakMarkerSA and not beside chMaxHoldSA. The white scheme ignores the
// stored colours; its r is red, since red is the low byte.
ScopePalette makePalette(const ScopeColourSettings& s) {
  if (s.ScopeclWhite) {
    const uint32_t k = 0x000000, r = 0x0000FF;
    return ScopePalette{0xFFFFFF, k, k, k, r, k, r, k, k, r, k, 0x008000, k, r, k, r, k, r, k, r, k};
  }
  return ScopePalette{0x000000,         0xFFFF00,          0xFFFFFF,         s.clChSA,          s.clChMaxHoldSA,
                      s.clChActTSA,     s.clChOldTSA,      s.clMarkerSA,     s.clMarkerTSA,     s.clChCopyTSA,
                      s.clPeakMarkerSA, s.clChMinHoldSA,   s.clCh2ndActTSA,  s.clCh2ndOldTSA,   s.clCh2ndMarkerTSA,
                      s.clCh2ndCopyTSA, s.clCh3rdActTSA,   s.clCh3rdOldTSA,  s.clCh3rdMarkerTSA, s.clCh3rdCopyTSA,
                      0xFFFFFF};
}

SchemeExtras schemeExtras(bool light) {
  if (light) return {0x000000, 0xC0DCC0, 0x000000, 0x000000, 0x000000, 0xC0DCC0, 0xC0C0C0};
  return {0x00FFFF, 0x008000, 0xFFFFFF, 0x00FFFF, 0xFFFFFF, 0x008000, 0x808080};
}

ChannelLook hiddenChannel(const ScopePalette& p) { return ChannelLook{"", p.background, ChannelMode::Line}; }

std::array<ChannelLook, kFixedChannels> clearedChannels(const ScopePalette& p) {
  std::array<ChannelLook, kFixedChannels> a;
  a.fill(hiddenChannel(p));
  return a;
}

std::array<ChannelLook, kFixedChannels> saChannels(const ScopePalette& p, bool spectrometerBars) {
  auto a = clearedChannels(p);
  a[0] = {"Spectrum", p.chSA, spectrometerBars ? ChannelMode::Bar : ChannelMode::Line};
  a[1] = {"MaxHold", p.chMaxHoldSA, ChannelMode::Line};
  a[2] = {"MinHold", p.chMinHoldSA, ChannelMode::Line};
  return a;
}

namespace {
struct SlotColours {
  uint32_t act, old, copy;
};
// Any slot other than 0 and 1 gets the third set of colours.
SlotColours slotColours(const ScopePalette& p, int slot) {
  if (slot == 0) return {p.chActTSA, p.chOldTSA, p.chCopyTSA};
  if (slot == 1) return {p.ch2ndActTSA, p.ch2ndOldTSA, p.ch2ndCopyTSA};
  return {p.ch3rdActTSA, p.ch3rdOldTSA, p.ch3rdCopyTSA};
}
}  // namespace

// With slot 1 shown, base is 3: after a completed sweep channel 3 is "Completed", 4 is "Live" and
// 5 is "Mem" if its memory is shown. Before that, channel 3 is "Live" and 4 stays hidden.
std::array<ChannelLook, kFixedChannels> tsaChannels(const ScopePalette& p, const TSAChannelInputs& in) {
  auto a = clearedChannels(p);
  for (int s = 0; s < 3; ++s) {
    const auto k = static_cast<size_t>(s);
    if (!in.slotShown[k]) continue;
    const SlotColours c = slotColours(p, s);
    const std::string& n = in.slotNames[k];
    const size_t base = k * 3;
    if (in.completed) {
      a[base] = {"Completed " + n, c.old, ChannelMode::Line};
      a[base + 1] = {"Live " + n, c.act, ChannelMode::Line};
    } else {
      a[base] = {"Live " + n, c.act, ChannelMode::Line};
    }
    if (in.memoryShown[k]) a[base + 2] = {"Mem " + n, c.copy, ChannelMode::Line};
  }
  return a;
}

// The entries are 64 bits wide so that -1 cannot collide with a colour, as system colours use the
// top bit of the 32. Memory channels (base + 2) stay at -1, and a running TSA takes precedence
// over SA.
std::array<int64_t, kFixedChannels> releasedHoldColours(const ScopePalette& p, bool saRunning, bool tsaRunning,
                                                        bool completed, bool secondTrace, bool thirdTrace) {
  std::array<int64_t, kFixedChannels> a;
  a.fill(-1);
  if (tsaRunning) {
    const bool shown[3] = {true, secondTrace, thirdTrace};
    for (int s = 0; s < 3; ++s) {
      if (!shown[s]) continue;
      const SlotColours c = slotColours(p, s);
      const size_t base = static_cast<size_t>(s) * 3;
      // Channel base carries the sweep in progress until one completes,
      // then it holds the completed sweep and base + 1 the live one.
      a[base] = completed ? c.old : c.act;
      a[base + 1] = completed ? c.act : c.old;
    }
  } else if (saRunning) {
    a[0] = p.chSA;
    a[1] = p.chMaxHoldSA;
    a[2] = p.chMinHoldSA;
  }
  return a;
}

// Releasing the button lists the channels to hide whether or not a TSA runs; pressing it leaves
// the list empty.
PasteClearAction pasteClearClick(bool down, bool tsaRunning, uint8_t memTraceValid, int tsaSubMode) {
  PasteClearAction a;
  if (!down) {
    a.hide = memoryChannels(tsaSubMode);
    return a;
  }
  // Without a running TSA or a copied scan the button stays down and
  // nothing is shown.
  a.showMemory = tsaRunning && memTraceValid == 1;
  return a;
}

MemoryRefresh refreshScanMemoryTraces(uint8_t memTraceValid, bool memoryAllocated, int tsaSubMode) {
  MemoryRefresh r;
  // The valid flag alone is not enough, the memory must still be allocated. In this branch hide
  // stays empty, so memory traces already on show are left alone.
  if (memTraceValid == 1 && memoryAllocated) {
    r.enableButton = true;
    return r;
  }
  r.releaseAndDisable = true;
  r.hide = memoryChannels(tsaSubMode);
  return r;
}

// These are the base + 2 channels of tsaChannels, and the two must change together. Every sub-mode
// but 0 lists all three.
std::vector<int> memoryChannels(int tsaSubMode) {
  if (tsaSubMode == 0) return {2};
  return {2, 5, 8};
}

}  // namespace scopechannels
