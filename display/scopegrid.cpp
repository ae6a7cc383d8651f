/*
 * Works out grid visibility, knob steps, captions, resize limits and box positions from plain
 * values, leaving it to the caller to apply them. The functions keep no state between calls. Every
 * step that freqKnobStepForSpan returns has a caption in knobStepCaption.
 */
#include "display/scopegrid.h"

#include "base/numformat.h"
#include "display/unittexts.h"

namespace scopegrid {

GridStyle gridStyle(bool saRunning, bool divisionOk, bool VLinesON, bool HLinesON, bool VLinesDots,
                    bool HLinesDots) {
  GridStyle g;
  // Only a running SA without a usable division hides the vertical lines and the x axis; the
  // horizontal lines follow their own switch in either case.
  const bool hide = saRunning && !divisionOk;
  g.xAxisInBackground = hide;
  g.vLinesVisible = !hide && VLinesON;
  g.hLinesVisible = HLinesON;
  g.vLinesDotted = VLinesDots;
  g.hLinesDotted = HLinesDots;
  return g;
}

// Only the sign of direction counts. A turn is clamped to the limits, while direction 0 returns
// the value unchanged and unclamped.
int refreshKnobStep(int valueMs, int direction, int step) {
  if (direction > 0) {
    const int v = valueMs + step;
    return v > kRefreshMaxMs ? kRefreshMaxMs : v;
  }
  if (direction < 0) {
    const int v = valueMs - step;
    return v < kRefreshMinMs ? kRefreshMinMs : v;
  }
  return valueMs;
}

std::string refreshTimeLabel(int settingMs, std::optional<double> measuredMs) {
  if (measuredMs) return numformat::printf("%dms\n(%.0f)", settingMs, *measuredMs);
  return numformat::printf("%dms", settingMs);
}

int64_t freqKnobStepForSpan(int64_t SpanSA) {
  // The step is the largest power of ten not above a hundredth of the span, held between 1000 and
  // 1000000000. A span of 150000000 gives q = 1500000 and so a step of 1000000.
  const int64_t q = SpanSA / 100;
  if (q <= 9999) return 1000;
  if (q <= 99999) return 10000;
  if (q <= 999999) return 100000;
  if (q <= 9999999) return 1000000;
  if (q <= 99999999) return 10000000;
  if (q <= 999999999) return 100000000;
  return 1000000000;
}

std::optional<std::string> knobStepCaption(int64_t step, int cat) {
  using unittexts::freqUnitText;
  switch (step) {
    case 1000000000: return freqUnitText(cat, 1000000000);
    case 100000000: return "100" + freqUnitText(cat, 1000000);
    case 10000000: return "10" + freqUnitText(cat, 1000000);
    case 1000000: return freqUnitText(cat, 1000000);
    case 100000: return "100" + freqUnitText(cat, 1000);
    case 10000: return "10" + freqUnitText(cat, 1000);
    case 1000: return freqUnitText(cat, 1000);
    case 1: return freqUnitText(cat, 1);
    // Any other step, 5000 for example, has no caption.
    default: return std::nullopt;
  }
}

// itemChecked is the state before the click, so clicking a checked item switches the division off
// and returns no mode.
GridMenuClick gridDivisionMenuClick(bool itemChecked, int itemMode) {
  const bool now = !itemChecked;
  if (now) return {true, itemMode};
  return {false, std::nullopt};
}

bool formCanResize(const ResizeInputs& in) {
  const int used = in.visiblePanelsHeight + (in.MainMenuEnabled ? 20 : 0);
  // Ten divisions need room for ten tick labels.
  const int minWidth = in.SAXScaleMode == 0 ? 711 : 1032;
  if (in.newHeight < in.minWindowHeight) return false;
  if (in.newWidth < minWidth) return false;
  // With panels of 250 and the menu on, used is 270; a new height of 700 leaves 430, which must be
  // at least ScopeSafeHeight.
  if (in.newHeight - used < in.ScopeSafeHeight) return false;
  return true;
}

int yAxisTitleFontSize(int newHeight) { return newHeight <= 882 ? 9 : 11; }

int scopeTitleFontSize(int scopeWidth) {
  if (scopeWidth >= 845) return 12;
  if (scopeWidth < 695) return 9;
  return 10;
}

UnitBoxLayout unitBoxLayout(int PToolsMainWidth, std::optional<int> visibleGBPanelWidth, int LUnitTSAWidth,
                            int GBCopyUnitLeft) {
  UnitBoxLayout l{};
  // A tools width of 1000 with a visible panel of 200 gives 405, a combo width of 303 and a panel
  // 411 right of GBCopyUnitLeft. Without a visible panel the group takes its width too.
  l.GBCopyUnitWidth = PToolsMainWidth - (visibleGBPanelWidth ? *visibleGBPanelWidth : 0) - 395;
  l.LUnitTSALeft = l.GBCopyUnitWidth - LUnitTSAWidth - 10;
  l.CBTSAUnitWidth = l.GBCopyUnitWidth - 102;
  l.GBPanelLeft = GBCopyUnitLeft + l.GBCopyUnitWidth + 6;
  return l;
}

}  // namespace scopegrid
