#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Grid, refresh-time knobs, knob step captions and the size rules of the
// window around the main scope.
namespace scopegrid {

// How the grid and the X-axis numbers are drawn.
struct GridStyle {
  bool xAxisInBackground = false;  // the X axis and its numbers take the background colour
  bool vLinesVisible = true;
  bool hLinesVisible = true;
  bool vLinesDotted = true;
  bool hLinesDotted = true;
};
// While the SA runs and the grid fails the division test, the vertical lines
// go and the X numbers vanish into the background.
GridStyle gridStyle(bool saRunning, bool divisionTestPasses, bool VLinesON, bool HLinesON, bool VLinesDots,
                    bool HLinesDots);

// Refresh-time knob: one step up or down within 15 .. 1000 ms.
constexpr int kRefreshMinMs = 15;
constexpr int kRefreshMaxMs = 1000;
int refreshKnobStep(int valueMs, int direction, int step);
// Step of one knob move: 200 ms with the middle button held, else the
// knob acceleration.
inline int refreshKnobStepSize(bool middleButton, int knobAccel) { return middleButton ? 200 : knobAccel; }
// "%dms", or "%dms\n(%.0f)" with the measured interval.
std::string refreshTimeLabel(int settingMs, std::optional<double> measuredMs);

// Step of the SA frequency knob for a span (Hz).
int64_t freqKnobStepForSpan(int64_t SpanSA);
// Caption of a knob step: "100MHz", "10kHz", ... in the device's units;
// nullopt for a step that leaves the caption as it is.
std::optional<std::string> knobStepCaption(int64_t step, int deviceCategory);

// Window size rules.
struct ResizeInputs {
  int newWidth = 0, newHeight = 0;
  int minWindowHeight = 682;
  int SAXScaleMode = 1;
  int visiblePanelsHeight = 0;  // PTools, PTools2, StatusDisplay, PanelTop, PanelNF, PToolbar, SLWaterfall1
  bool MainMenuEnabled = false;
  int ScopeSafeHeight = 200;
};
bool formCanResize(const ResizeInputs& in);
// Y-axis title font size ("Arial") by the new window height.
int yAxisTitleFontSize(int newHeight);
// Scope title fonts ("Courier New") by the scope width.
int scopeTitleFontSize(int scopeWidth);

// Layout of the unit box beside the tool panel.
struct UnitBoxLayout {
  int GBCopyUnitWidth, LUnitTSALeft, CBTSAUnitWidth, GBPanelLeft;
};
UnitBoxLayout unitBoxLayout(int PToolsMainWidth, std::optional<int> visibleGBPanelWidth, int LUnitTSAWidth,
                            int GBCopyUnitLeft);

// A click on a grid-division menu item (mode 0 auto, 1 ten divisions):
// the check mark flips; only a newly checked item changes the mode.
struct GridMenuClick {
  bool checked;
  std::optional<int> SAXScaleMode;
};
GridMenuClick gridDivisionMenuClick(bool itemChecked, int itemMode);

// Trace Y offset: one Y division, 0.1 when the scope could not give it.
inline double yOffsetStep(std::optional<double> yStep) { return yStep ? *yStep : 0.1; }

}  // namespace scopegrid
