#pragma once
// The instrument's run state and the switches the engine reads, as core
// values with one owner (mode control). The buttons of the mode strip, the SA
// panel, the marker bar, the filter and trigger group and the TSA panel show
// them: a click asks for the value, the value announces its change and every
// button bound to it follows. A remote command or a console line sets them
// the same way, with no window.
#include "base/switches.h"

// Which modes are switched on (the start buttons and their compact twins).
enum class ModeSwitch { SA, TSA, GEN, Sweeper, FullBand, ZeroSpan, NFStart, Count };

// The SA's switches: holds, windowing, filters, triggers, the scope's hold,
// the fast cycle, zero span's auto-clear and the cursors.
enum class SAOption {
  MaxHold, MinHold, RectWindowing, RemoveLOImg, ELOF, BoostST,
  TriggerVideo, TriggerLine, TriggerExt, Hold, ZSTClear, Cursors,
  Count
};

// The tracking analyser's switches: the armed calibrations, the sweep's
// pause, single step and triggers, the trigger held down until the sweep it
// let go ends (a press cannot raise it), and the carrier held off.
enum class TSAOption {
  Calib, CalibM40, CalibAvg, THRUCalib, Pause, Step, ManualTrigger, Trigger, TriggerHeld, TXOff,
  Count
};

// The generator's switches: its level knob sets the centre only.
enum class GenOption { OnlyCenterLevel, Count };

struct ModeState {
  Switches<ModeSwitch> modes;
  Switches<SAOption> sa;
  Switches<TSAOption> tsa;
  Switches<GenOption> gen;

  // One of the SA's triggers is armed.
  bool saTriggerArmed() const {
    return sa.any({SAOption::TriggerVideo, SAOption::TriggerLine, SAOption::TriggerExt});
  }
  // A filter that needs the unthreaded chain is on.
  bool saImageFilterOn() const { return sa.any({SAOption::RemoveLOImg, SAOption::ELOF}); }
};
