#pragma once
// The scope's title and axes as the panels beside it use them: redrawn
// after a change of theirs, and read for the grid and the zoom read-outs.
// Whoever owns the scope's title and axes implements it; only window
// parts call it, so it lives with them.
#include <cstdint>
#include <string>
#include <utility>

#include "display/scopechannels.h"

class ScopeCaptions {
 public:
  virtual ~ScopeCaptions() = default;
  virtual void updateScopeTitle() = 0;
  virtual void updateXAxisLabel() = 0;
  virtual void updateXAxis2Label() = 0;
  virtual void updateYAxisLabels() = 0;
  // arm: the Y range follows the next sweeps after a start or a new gain mode.
  virtual void autoZoomYAfterStart(bool arm) = 0;
  virtual void applyXTicks() = 0;
  // The X axis, title, hold and zoom laid out again for the running SA.
  virtual void refreshSADisplays() = 0;
  // The frequency range the X grid divides.
  virtual std::pair<double, double> getXGridRange() = 0;
  virtual std::string currentMeasureUnitText() = 0;
  virtual bool loadedScanShown() const = 0;
  // Hz per X-axis unit.
  virtual int64_t xAxisUnitScale() const = 0;
  virtual const scopechannels::ScopePalette& scopePalette() const = 0;
};
