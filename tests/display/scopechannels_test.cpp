/*
 * Checks how settings become scope traces and when saved traces may be shown. makePalette turns
 * the stored colours, or the fixed light scheme, into one palette. saChannels, tsaChannels and
 * releasedHoldColours then pick from that palette by channel number, so the tests compare against
 * palette fields rather than literal colours. The TSA channels come in groups of three per slot,
 * with the memory trace third. The last two tests rely on that layout: a copy needs allocated
 * memory, a running TSA and a completed sweep, in that order, before the buttons can show
 * anything.
 */
#include <gtest/gtest.h>

#include <set>

#include "display/scopechannels.h"

using namespace scopechannels;

TEST(ScopeChannels, LightSchemeIsFixed) {
  ScopeColourSettings s;
  s.ScopeclWhite = true;
  s.clChSA = 0x123456;  // stored dark colours do not matter
  const ScopePalette p = makePalette(s);
  EXPECT_EQ(p.background, 0xFFFFFFu);
  EXPECT_EQ(p.title, 0x000000u);
  EXPECT_EQ(p.chSA, 0x000000u);
  EXPECT_EQ(p.chMaxHoldSA, 0x0000FFu);
  EXPECT_EQ(p.chMinHoldSA, 0x008000u);
  EXPECT_EQ(p.chOldTSA, 0x0000FFu);
  EXPECT_EQ(p.ch3rdCopyTSA, 0x0000FFu);
  EXPECT_EQ(p.ch3rdMarkerTSA, 0x000000u);
  EXPECT_EQ(p.axis, 0x000000u);
}

TEST(ScopeChannels, DarkSchemeTakesEveryStoredKey) {
  ScopeColourSettings defaults;
  const ScopePalette d = makePalette(defaults);
  EXPECT_EQ(d.background, 0x000000u);
  EXPECT_EQ(d.title, 0xFFFF00u);
  EXPECT_EQ(d.markerText, 0xFFFFFFu);
  EXPECT_EQ(d.axis, 0xFFFFFFu);
  EXPECT_EQ(d.chSA, 0xFFFF00u);
  EXPECT_EQ(d.ch2ndActTSA, 0x8000000Du);  // the system highlight colour, not an RGB value
  EXPECT_EQ(d.ch2ndOldTSA, 0xF0CAA6u);
  EXPECT_EQ(d.ch3rdActTSA, 0x800080u);

  // Give every key its own colour and find each in its own palette field.
  ScopeColourSettings s;
  // Numbering from 1 gives the 17 keys the values 1 to 17, so a key wired to the wrong palette
  // field shows up as a wrong number. Equal default colours would hide such a swap.
  uint32_t v = 1;
  for (const ColourKey& k : colourKeys()) s.*(k.field) = v++;
  const ScopePalette p = makePalette(s);
  // This list must stay in the order of colourKeys(), because entry i is expected to hold i + 1. A
  // new key needs an entry at the same position here and a higher count below.
  const uint32_t fields[] = {p.chSA,          p.chMaxHoldSA,    p.chMinHoldSA,   p.chActTSA,      p.chOldTSA,
                             p.markerSA,      p.markerTSA,      p.chCopyTSA,     p.peakMarkerSA,  p.ch2ndActTSA,
                             p.ch2ndOldTSA,   p.ch2ndMarkerTSA, p.ch2ndCopyTSA,  p.ch3rdActTSA,   p.ch3rdOldTSA,
                             p.ch3rdMarkerTSA, p.ch3rdCopyTSA};
  for (uint32_t i = 0; i < 17; ++i) EXPECT_EQ(fields[i], i + 1) << colourKeys()[i].key;
  // A set drops duplicates, so a size of 17 proves that no two keys share a name and overwrite
  // each other's stored colour.
  std::set<std::string> names;
  for (const ColourKey& k : colourKeys()) names.insert(k.key);
  EXPECT_EQ(names.size(), 17u);
  EXPECT_TRUE(names.count("clCh2ndActTSA"));
}

TEST(ScopeChannels, SchemeExtras) {
  const SchemeExtras l = schemeExtras(true), d = schemeExtras(false);
  EXPECT_EQ(l.grid, 0xC0DCC0u);
  EXPECT_EQ(l.selection, 0xC0C0C0u);
  EXPECT_EQ(d.glyph, 0x00FFFFu);
  EXPECT_EQ(d.grid, 0x008000u);
  EXPECT_EQ(d.selection, 0x808080u);
}

TEST(ScopeChannels, SAModeChannels) {
  const ScopePalette p = makePalette({});
  auto a = saChannels(p, false);
  EXPECT_EQ(a[0].name, "Spectrum");
  EXPECT_EQ(a[0].colour, p.chSA);
  EXPECT_EQ(a[0].mode, ChannelMode::Line);
  EXPECT_EQ(a[1].name, "MaxHold");
  EXPECT_EQ(a[1].colour, p.chMaxHoldSA);
  EXPECT_EQ(a[2].name, "MinHold");
  EXPECT_EQ(a[2].colour, p.chMinHoldSA);
  // Channels 3 to 8 have no SA trace. They are hidden and also painted in the background colour.
  for (int i = 3; i < 9; ++i) {
    EXPECT_FALSE(a[static_cast<size_t>(i)].visible());
    EXPECT_EQ(a[static_cast<size_t>(i)].colour, p.background);
  }
  EXPECT_EQ(saChannels(p, true)[0].mode, ChannelMode::Bar);
}

// Slot k owns channels 3k, 3k + 1 and 3k + 2. Before a sweep has completed, 3k is the live trace
// and 3k + 1 is hidden; afterwards 3k holds the completed sweep and 3k + 1 the live one. The
// memory trace stays at 3k + 2.
TEST(ScopeChannels, TSAChannelsBeforeAndAfterTheFirstSweep) {
  const ScopePalette p = makePalette({});
  TSAChannelInputs in;
  in.slotNames = {"S21 dB", "S11 deg", "VSWR"};
  in.slotShown = {true, true, false};  // third slot's quantity code is -1
  in.memoryShown = {true, false, false};
  auto a = tsaChannels(p, in);
  EXPECT_EQ(a[0].name, "Live S21 dB");
  EXPECT_EQ(a[0].colour, p.chActTSA);
  EXPECT_FALSE(a[1].visible());
  EXPECT_EQ(a[2].name, "Mem S21 dB");
  EXPECT_EQ(a[2].colour, p.chCopyTSA);
  EXPECT_EQ(a[3].name, "Live S11 deg");
  EXPECT_EQ(a[3].colour, p.ch2ndActTSA);
  // Channel 5 is 3 * 1 + 2, the memory trace of the second slot, whose memoryShown entry is false
  // although the slot itself is shown.
  EXPECT_FALSE(a[5].visible());
  for (int i = 6; i < 9; ++i) EXPECT_FALSE(a[static_cast<size_t>(i)].visible());

  in.completed = true;
  a = tsaChannels(p, in);
  EXPECT_EQ(a[0].name, "Completed S21 dB");
  // The live colour moves with the live trace to channel 1, so the trace being drawn keeps its
  // colour when the roles change.
  EXPECT_EQ(a[0].colour, p.chOldTSA);
  EXPECT_EQ(a[1].name, "Live S21 dB");
  EXPECT_EQ(a[1].colour, p.chActTSA);
  EXPECT_EQ(a[4].colour, p.ch2ndActTSA);
  EXPECT_EQ(a[3].colour, p.ch2ndOldTSA);
}

TEST(ScopeChannels, ColoursWhenTheHoldIsReleased) {
  const ScopePalette p = makePalette({});
  auto c = releasedHoldColours(p, false, true, false, true, false);
  EXPECT_EQ(c[0], p.chActTSA);
  EXPECT_EQ(c[1], p.chOldTSA);
  EXPECT_EQ(c[3], p.ch2ndActTSA);
  EXPECT_EQ(c[4], p.ch2ndOldTSA);
  // -1 stands for no colour: channel 6 belongs to the third slot, which is not in use here, and
  // channel 2 is a memory trace.
  EXPECT_EQ(c[6], -1);
  EXPECT_EQ(c[2], -1);
  // With the third and fifth flags now true, the old and live colours change places within each
  // pair and the third slot gets colours too.
  c = releasedHoldColours(p, false, true, true, true, true);
  EXPECT_EQ(c[0], p.chOldTSA);
  EXPECT_EQ(c[1], p.chActTSA);
  EXPECT_EQ(c[6], p.ch3rdOldTSA);
  EXPECT_EQ(c[7], p.ch3rdActTSA);
  c = releasedHoldColours(p, true, false, false, false, false);
  EXPECT_EQ(c[0], p.chSA);
  EXPECT_EQ(c[1], p.chMaxHoldSA);
  EXPECT_EQ(c[2], p.chMinHoldSA);
}

TEST(ScopeChannels, MemoryTracesKeptAndCleared) {
  TSAScan scan;
  // The slot number is in the hundreds and the point index in the units, so 203 can only be slot
  // 2, point 3. A mixed-up slot or index would be visible.
  auto value = [](int k, int i) { return k * 100.0 + i; };
  auto memory = [&](int k) {
    std::vector<double> v;
    for (const MemTracePoint& p : scan.memTraceData[static_cast<size_t>(k)]) v.push_back(p.value);
    return v;
  };
  EXPECT_FALSE(copyScanToMemory(scan, true, value));  // nothing allocated
  scan.allocate(4);
  scan.tsaScanCompleted = 1;
  EXPECT_FALSE(copyScanToMemory(scan, false, value));  // no TSA running
  scan.tsaScanCompleted = 0;
  EXPECT_FALSE(copyScanToMemory(scan, true, value));  // no completed sweep
  EXPECT_EQ(scan.memTraceValid, 0);
  scan.tsaScanCompleted = 1;
  ASSERT_TRUE(copyScanToMemory(scan, true, value));
  EXPECT_EQ(scan.memTraceValid, 1);
  EXPECT_EQ(memory(0), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(memory(2), (std::vector<double>{200, 201, 202, 203}));  // all three slots copied
  // One slot is cut to 3 points while the others keep 4. The copy must refuse, since a fourth
  // point would land past the end of that slot.
  scan.memTraceData[1].resize(3);
  EXPECT_FALSE(copyScanToMemory(scan, true, value));  // more points than memory
  scan.allocate(4);                                   // a new start
  EXPECT_EQ(scan.memTraceValid, 0);

  // The channel numbers are the 3k + 2 positions used by tsaChannels, so the two must change
  // together.
  EXPECT_EQ(memoryChannels(0), std::vector<int>{2});
  EXPECT_EQ(memoryChannels(1), (std::vector<int>{2, 5, 8}));
  EXPECT_EQ(memoryChannels(2), (std::vector<int>{2, 5, 8}));
}

TEST(ScopeChannels, MemoryTraceButtons) {
  // released: channel 2 only in sub-mode 0, channels 5 and 8 too otherwise
  EXPECT_EQ(pasteClearClick(false, true, 1, 0).hide, std::vector<int>{2});
  EXPECT_EQ(pasteClearClick(false, true, 1, 2).hide, (std::vector<int>{2, 5, 8}));
  EXPECT_TRUE(pasteClearClick(true, true, 1, 0).showMemory);
  EXPECT_FALSE(pasteClearClick(true, false, 1, 0).showMemory);  // no TSA running
  EXPECT_FALSE(pasteClearClick(true, true, 0, 0).showMemory);   // nothing copied
  // A press with nothing copied neither shows nor hides a trace; hiding belongs to the release.
  EXPECT_TRUE(pasteClearClick(true, true, 0, 0).hide.empty());

  MemoryRefresh r = refreshScanMemoryTraces(1, true, 1);
  EXPECT_TRUE(r.enableButton);
  EXPECT_FALSE(r.releaseAndDisable);
  // The first argument is still 1, so a valid mark alone is not enough: without the memory the
  // button is released and the traces are hidden.
  r = refreshScanMemoryTraces(1, false, 1);  // memory gone
  EXPECT_TRUE(r.releaseAndDisable);
  EXPECT_EQ(r.hide, (std::vector<int>{2, 5, 8}));
  EXPECT_EQ(refreshScanMemoryTraces(0, true, 0).hide, std::vector<int>{2});

  EXPECT_TRUE(copyScanButtonEnabled(true, true, true, true));
  EXPECT_FALSE(copyScanButtonEnabled(true, true, true, false));
  EXPECT_FALSE(copyScanButtonEnabled(true, false, true, true));
}
