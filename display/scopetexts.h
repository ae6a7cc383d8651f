#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/numformat.h"

// Texts of the scope's axes: division widths, visible span and range, the
// axis titles, and the numbers behind them. Everything is a function of
// explicit inputs so the window only gathers its fields and applies results.
namespace scopetexts {

// Which unit row applies: the RX device category (unittexts::kNoDevice when
// none) and whether the SA runs in zero span.
struct UnitContext {
  int deviceCategory = -1;
  bool zeroSpan = false;
};

// The division test of the frequency grid: one tenth of the range must exceed
// a millionth of its upper edge (range in MHz).
bool divisionTestPasses(double gridMin, double gridMax);

// X data maximum of the SA axis: FFT size / ratio / span-division ratio x
// chunks - 1, at least 1.
double xAxisDataMaxSA(int sRxBufferSA, double ratioSA, double SASDivRett, int nspan);

// Right end tick of the zero-span axis in ms.
double zeroSpanRightTickMs(double frameTimeSeconds, int saPointCount);

// Base text of the SA X title: "Time (ms)" in zero span, the unit alone
// within the device range widened by half the usable bandwidth, else
// "(MHz) Out of range!" (shown in red).
struct XAxisBase {
  std::string text;
  bool outOfRange = false;
};
XAxisBase saXAxisBase(const UnitContext& u, int64_t SampleSA, double ratioSA, double SASDivRett, int64_t fSAMin,
                      int64_t fSAMax, int64_t fStartSA, int64_t fStopSA);

// Everything the SA X axis is set to.
struct SAXAxisInputs {
  UnitContext units;
  int saPointCount = 0;
  double frameTimeSeconds = 0;  // zero span
  int sRxBufferSA = 0;
  double ratioSA = 1, SASDivRett = 1;
  int nspan = 1;
  int64_t fStartSA = 0, fStopSA = 0, fSAMin = 0, fSAMax = 0, SampleSA = 0;
  int SAXScaleMode = 1;
  int XAxisScalePrec = 3;
};
struct SAXAxisSetup {
  double dataMax = 1, leftTick = 0, rightTick = 1;
  bool fixedPrecision = false;  // ten divisions: fixed decimals and custom ticks
  int precision = 3;
  XAxisBase base;
};
SAXAxisSetup saXAxisSetup(const SAXAxisInputs& in);

// Range the frequency grid divides, in MHz (ms in zero span).
std::pair<double, double> xGridRange(bool zeroSpan, double zoomMin, double zoomMax, double leftTick, double rightTick,
                                     int64_t fStartSA);

// X tick font size: with fixed precision fitted to the width, else 8.
int fitXAxisFontSize(int scopeWidth, double rightTick, std::optional<int> fixedPrecision);

// Visible SA span in Hz from the visible data range.
double visibleSpanHz(double curMin, double curMax, int64_t SpanSA, double xDataMax);
std::string visibleSpanText(double spanHz, const UnitContext& u,
                            const numformat::Separators& seps = numformat::screenSeparators());

// One X division: "no div" while the SA runs and the grid fails the division
// test; "" when the scope could not give a step (stepValue nullopt); else the
// width of v = step proportion x xAxisScale (ns in zero span).
std::string xDivisionText(bool saRunning, double gridMin, double gridMax, std::optional<double> stepValue,
                          const UnitContext& u, const numformat::Separators& seps = numformat::screenSeparators());

// Value and unit of one X division for the zoom readout (without "/div").
std::pair<std::string, std::string> xDivisionParts(double v, const UnitContext& u,
                                                   const numformat::Separators& seps = numformat::screenSeparators());

// One X division in Hz (ns in zero span); -1 when the scope gave no step.
double xAxisDivisionValue(std::optional<double> stepProportion, int64_t xAxisScale);

// "%.4g %s/div"; "" when there is no step or no unit (nothing shown).
std::string yDivisionText(std::optional<double> step, const std::optional<std::string>& unit);

// Edges of the visible X range in tick units.
std::pair<double, double> visibleXRange(double curMin, double curMax, double leftTick, double rightTick,
                                        double xDataMax);
std::string visibleRangeText(double left, double right, const std::string& unit,
                             const numformat::Separators& seps = numformat::screenSeparators());

// 2, 4 or 8 bytes per sample by the device's sample full scale.
int bytesPerSample(bool hasDevice, int sampleFullScale);

// Share of the samples used per cycle in percent, at most 100.
double sampleUsePercent(int64_t samplesPerCycle, double cyclePeriodMs, int64_t SampleSA, int bytesPerSample);

// Inputs of the X-axis title.
struct XLabelInputs {
  bool saRunning = false;
  bool tsaRunning = false;
  bool scanShown = false;
  bool hasDevice = false;
  int deviceCategory = 0;
  bool zeroSpan = false;
  bool triggerLineOrExt = false;
  int nspan = 1;
  double cyclePeriodMs = 0;
  double cycleTimeMs = 0;
  double sampleUse = 0;  // percent, already limited
  int overruns = 0;
  std::string base;
  std::string visibleSpan;
  std::string division;
  std::string visibleRange;
};
// The title before the blank fill.
std::string xAxisLabel(const XLabelInputs& in);

// Blank fill of the SA title: it never shrinks by one or two characters
// from one sweep to the next. width is the remembered longest length.
std::string padXAxisLabel(const std::string& label, int& width);

// Secondary X title; Y titles (main, extra 0, extra 1).
std::string xAxis2Label(bool tsaRunningOrScanShown, const std::string& base, const std::string& range2);
std::array<std::string, 3> yAxisLabels(bool active, const std::array<std::string, 3>& bases,
                                       const std::string& yDivision, const std::string& extra0,
                                       const std::string& extra1);

// Label of a tick on the stand-alone waterfall's time axis: the first field
// of the stored line stamp, "?" outside the list, 14 blanks for a stamp that
// does not have three fields.
std::string extWaterfallTimeLabel(const std::vector<std::string>& lineStamps, int sampleCount, double value);

}  // namespace scopetexts
