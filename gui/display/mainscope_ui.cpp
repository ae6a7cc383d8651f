/*
 * Sets up the main scope and changes its looks, axes and trace data, keeping no state of its own:
 * everything lives in the Scope or in arrays the caller passes. setupMainScope comes first,
 * because it creates the channels, cursors and links that the colouring functions then fill in.
 * Channels below kFixedChannels are recoloured and hidden but stay in place, while those from
 * kFirstLoadedChannel on belong to loaded files and can be deleted. The key of such a channel
 * links it to its slot in the caller's key and offset arrays.
 */
#include "gui/display/mainscope_ui.h"

namespace mainscope {

using scopechannels::kFirstLoadedChannel;
using scopechannels::kFixedChannels;

void setupMainScope(Scope& s) {
  while (s.channelCount() > 0) s.deleteChannel(s.channelCount() - 1);
  for (int i = 0; i < kFixedChannels; ++i) {
    const int c = s.addChannel(QStringLiteral("Channel%1").arg(i));
    s.channel(c).mode = ScopeChannel::Mode::Line;
    // Integer division puts channels 0 to 2 on axis 0, 3 to 5 on axis 1 and 6 to 8 on axis 2.
    s.channel(c).yAxis = i / 3;
  }
  s.axis(ScopeAxisId::Y1).caption = QStringLiteral("Y Axis 1");
  s.axis(ScopeAxisId::Y1).visible = false;
  s.axis(ScopeAxisId::Y2).caption = QStringLiteral("Y Axis 2");
  s.axis(ScopeAxisId::Y2).visible = false;
  s.axis(ScopeAxisId::X2).visible = false;
  for (ScopeAxisId id : {ScopeAxisId::Y, ScopeAxisId::Y1, ScopeAxisId::Y2}) s.axis(id).minZoomRange = 0.001;
  for (ScopeAxisId id : {ScopeAxisId::X, ScopeAxisId::X2}) s.axis(id).minZoomRange = 1e-7;
  s.mouseZoom = s.wheelZoom = s.keyboardZoom = false;
  s.holdOnZoom = false;
  s.holdOnPan = true;

  s.cursors.assign(5, ScopeCursor{});
  for (int i = 0; i < 5; ++i) s.cursors[static_cast<size_t>(i)].name = QStringLiteral("Cursor%1").arg(i + 1);
  // Red sits in the low byte of these colours, so 0x0000FF is red and not blue; applySAXAxis
  // relies on the same order.
  s.cursors[0].colour = 0x0000FF;  // red
  s.cursors[1].colour = 0x00FF00;  // lime
  s.cursors[0].draggable = s.cursors[1].draggable = true;
  s.cursorLinks.assign(4, ScopeCursorLink{});
  s.cursorLinks[0].first = 0;
  s.cursorLinks[0].second = 1;
  // Link 0 joins the two draggable cursors. The other three all join the cursors at index 2 and 3,
  // named Cursor3 and Cursor4; the fifth cursor is in no link.
  for (size_t i = 1; i < 4; ++i) {
    s.cursorLinks[i].first = 2;
    s.cursorLinks[i].second = 3;
  }
  s.cursorLinks[1].selectionVisible = true;
  s.labels.assign(2, ScopeLabel{});
}

void applyColourScheme(Scope& s, const scopechannels::ScopePalette& p, const scopechannels::SchemeExtras& x) {
  s.background = p.background;
  s.titleColour = p.title;
  ScopeAxis& ax = s.axis(ScopeAxisId::X);
  ax.axisColour = ax.numberColour = p.axis;
  ax.captionColour = p.title;
  ScopeAxis& ay = s.axis(ScopeAxisId::Y);
  ay.axisColour = ay.numberColour = p.axis;
  ay.captionColour = p.chOldTSA;
  ScopeAxis& ax2 = s.axis(ScopeAxisId::X2);
  ax2.captionColour = p.title;
  // The extra X axis numbers follow the main axis, or they would vanish
  // into one of the two backgrounds.
  ax2.axisColour = ax2.numberColour = p.axis;
  s.toolbarButtonColour = p.background;
  s.toolbarGlyphColour = x.glyph;
  s.toolbarHoverColour = x.hover;
  for (ScopeAxis* a : {&ax, &ay}) {
    a->buttonColour = p.background;
    a->glyphColour = x.glyph;
    a->hoverColour = x.hover;
    a->zeroLineColour = p.axis;
    a->gridColour = x.grid;
  }
  for (ScopeCursorLink& k : s.cursorLinks) {
    k.textColour = x.text;
    k.lineColour = x.measureLine;
  }
  if (s.cursorLinks.size() > 1) s.cursorLinks[1].selectionColour = x.selection;
  // Cursors 1 and 2 keep their red and lime.
  for (size_t i = 2; i < s.cursors.size() && i < 5; ++i) s.cursors[i].colour = p.axis;
  for (size_t i = 0; i < s.labels.size() && i < 2; ++i) s.labels[i].colour = x.text;
  s.legendColour = x.text;

  // The extra axes are drawn wholly in the colour of their own trace, Y1 in ch2ndOldTSA and Y2 in
  // ch3rdOldTSA, whereas the main Y axis uses its trace colour for the caption alone.
  const uint32_t extraColour[2] = {p.ch2ndOldTSA, p.ch3rdOldTSA};
  int k = 0;
  for (ScopeAxisId id : {ScopeAxisId::Y1, ScopeAxisId::Y2}) {
    ScopeAxis& a = s.axis(id);
    a.zeroLineColour = p.axis;
    a.buttonColour = p.background;
    a.glyphColour = x.glyph;
    a.hoverColour = x.hover;
    a.gridColour = x.grid;
    a.axisColour = a.numberColour = a.captionColour = extraColour[k++];
  }
  // Stops at the fixed channels, so the traces of loaded files keep their colours through a change
  // of scheme.
  for (int i = 0; i < kFixedChannels && i < s.channelCount(); ++i) s.channel(i).colour = p.background;
  s.requestRepaint();
}

void applyChannelLooks(Scope& s, const std::array<scopechannels::ChannelLook, kFixedChannels>& looks) {
  for (int i = 0; i < kFixedChannels && i < s.channelCount(); ++i) {
    const auto& l = looks[static_cast<size_t>(i)];
    ScopeChannel& c = s.channel(i);
    c.name = QString::fromStdString(l.name);
    c.colour = l.colour;
    c.mode = l.mode == scopechannels::ChannelMode::Bar ? ScopeChannel::Mode::Bar : ScopeChannel::Mode::Line;
  }
  s.requestRepaint();
}

// The channel is emptied rather than deleted, since a deletion would shift the index of every
// channel after it. An index out of range is ignored.
void hideChannel(Scope& s, int channel, const scopechannels::ScopePalette& p) {
  if (channel < 0 || channel >= s.channelCount()) return;
  s.clearChannel(channel);
  s.channel(channel).name.clear();
  s.channel(channel).colour = p.background;
}

void applyGridStyle(Scope& s, const scopegrid::GridStyle& g, const scopechannels::ScopePalette& p) {
  ScopeAxis& x = s.axis(ScopeAxisId::X);
  // Drawing the axis and its numbers in the background colour hides them without touching the
  // axis's visible flag.
  x.axisColour = x.numberColour = g.xAxisInBackground ? p.background : p.axis;
  x.gridVisible = g.vLinesVisible;
  x.gridDotted = g.vLinesDotted;
  ScopeAxis& y = s.axis(ScopeAxisId::Y);
  y.gridVisible = g.hLinesVisible;
  y.gridDotted = g.hLinesDotted;
  s.requestRepaint();
}

void applySAXAxis(Scope& s, const scopetexts::SAXAxisSetup& a, const scopechannels::ScopePalette& p) {
  ScopeAxis& x = s.axis(ScopeAxisId::X);
  x.dataMin = 0;
  x.dataMax = a.dataMax;
  x.tickMin = a.leftTick;
  x.tickMax = a.rightTick;
  if (a.fixedPrecision) {
    x.format = ScopeAxis::NumberFormat::Fixed;
    x.precision = a.precision;
    // Custom ticks take their step and start from applyXTicks, not from here. The other branch
    // overwrites both values, so applyXTicks has to run after this function.
    x.majorTicks = x.startFrom = ScopeAxis::TickMode::Custom;
  } else {
    x.format = ScopeAxis::NumberFormat::Floating;
    x.precision = 3;
    x.majorTicks = x.startFrom = ScopeAxis::TickMode::Auto;
    x.majorStep = 10;
    x.startValue = 0;
  }
  x.caption = QString::fromStdString(a.base.text);
  x.captionColour = a.base.outOfRange ? 0x0000FF : p.title;
  s.requestRepaint();
}

void applyXTicks(Scope& s, bool tenDivisions, double gridMin, double gridMax) {
  if (!tenDivisions) return;
  ScopeAxis& x = s.axis(ScopeAxisId::X);
  // A grid from 100 to 200 gets a step of 10 starting at 100. Without ten divisions the earlier
  // step and start stay.
  x.majorStep = (gridMax - gridMin) * 0.1;
  x.startValue = gridMin;
  s.requestRepaint();
}

// Free slots hold -1, so they are skipped explicitly; otherwise a channelKey of -1 would match the
// first free one. A result of -1 means that no slot has the key.
int findLoadedScanSlot(const LoadedKeys& keys, int channelKey) {
  for (int i = 0; i < 4; ++i)
    if (keys[static_cast<size_t>(i)] != -1 && keys[static_cast<size_t>(i)] == channelKey) return i;
  return -1;
}

namespace {
void shift(Scope& s, int channel, double delta) {
  // This has to be a copy, because clearing the channel discards the data that is written back
  // below.
  std::vector<double> v = s.channel(channel).data;
  s.clearChannel(channel);
  for (double& y : v) y += delta;
  s.setChannelData(channel, v.data(), v.size());
}
}  // namespace

void addTraceYOffset(Scope& s, int channel, double delta, const LoadedKeys& keys, LoadedOffsets& offsets) {
  if (channel < 0 || channel >= s.channelCount()) return;
  shift(s, channel, delta);
  const int slot = findLoadedScanSlot(keys, s.channel(channel).key);
  // Offsets add up: shifts of 3 and then -1 leave 2 in the slot, and clearTraceYOffset later moves
  // the trace by -2. For a channel without a slot the shift is made but not recorded.
  if (slot >= 0) offsets[static_cast<size_t>(slot)] += delta;
}

void clearTraceYOffset(Scope& s, int channel, const LoadedKeys& keys, LoadedOffsets& offsets) {
  if (channel < 0 || channel >= s.channelCount()) return;
  const int slot = findLoadedScanSlot(keys, s.channel(channel).key);
  if (slot < 0) return;
  shift(s, channel, -offsets[static_cast<size_t>(slot)]);
  // Zeroed so that a second call does not shift the trace again.
  offsets[static_cast<size_t>(slot)] = 0;
}

void clearLoadedScanChannel(Scope& s, int index, const std::function<void(int key)>& release) {
  if (index < kFirstLoadedChannel || index >= s.channelCount()) return;
  if (release) release(s.channel(index).key);
  s.clearChannel(index);
}

void removeExtraScopeChannels(Scope& s, const std::function<void(int key)>& release) {
  // Counted once, before the deletions change channelCount. With nine channels or fewer the loop
  // does not run.
  const int extra = s.channelCount() - kFixedChannels;
  for (int i = 0; i < extra; ++i) {
    // Each deletion moves the next channel down to the same index, so the index stays fixed: with
    // 12 channels, index 9 is deleted three times. The key is read first, because it goes with the
    // channel.
    if (release) release(s.channel(kFirstLoadedChannel).key);
    s.deleteChannel(kFirstLoadedChannel);
  }
}

}  // namespace mainscope
