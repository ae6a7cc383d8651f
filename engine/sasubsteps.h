#pragma once
// A subsystem that works in the SA step's sub-steps (the stepwise marker
// evaluation): it takes a sub-step by answering true, and the step then
// reads nothing in it.
class SASubStepWork {
 public:
  virtual ~SASubStepWork() = default;
  virtual bool takeSubStep() = 0;
};
