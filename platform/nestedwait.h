#pragma once
// Nested waits: a box, a modal dialog or another wait that runs the event
// loop in the middle of a sequence of the window (a power-on asking about a
// file). A close of the program asked during one must wait until the
// sequence has returned: the objects it works on must stay. prompt() holds
// one while a box is open; other waits hold one for their duration.
//
// Once the program is closing (a close asked during a nested wait), the
// boxes still to come are not shown: their text goes to stderr and their
// default answer comes back at once, so that the interrupted sequence runs
// to its end without a user who has left.

class NestedWait {
 public:
  NestedWait();
  ~NestedWait();
  NestedWait(const NestedWait&) = delete;
  NestedWait& operator=(const NestedWait&) = delete;
};

// The nested waits open now.
int nestedWaits();

void setPromptsDismissed(bool dismissed);
bool promptsDismissed();
