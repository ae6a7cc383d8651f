#pragma once
// The scope's title and axis captions as the panels beside it redraw them
// after a change of theirs. Whoever owns the scope's captions implements it.
class ScopeCaptions {
 public:
  virtual ~ScopeCaptions() = default;
  virtual void updateScopeTitle() = 0;
  virtual void updateXAxisLabel() = 0;
  virtual void updateYAxisLabels() = 0;
  // arm: the Y range follows the next sweeps after a start or a new gain mode.
  virtual void autoZoomYAfterStart(bool arm) = 0;
};
