/*
 * Puts the requested modes back in the order SA, TSA, sweeper, generator, passing them through one
 * lambda that tests, switches, runs and undoes.
 */
#include "engine/moderesume.h"

#include <string>

#include "base/levellog.h"
#include "engine/modecontrol.h"

int resumeModes(ModeControl& m, const StoppedModes& which) {
  int result = -1;
  auto start = [&](bool wanted, bool capable, ModeSwitch sw, const char* name, int (ModeControl::*run)()) {
    // A mode passed over leaves result as the previous start set it.
    if (!wanted || !capable) return;
    m.state.modes.set(sw, true);
    result = (m.*run)();
    if (result != 0) {
      mainLevelLog().traceLog(std::string(name) + " return ", std::to_string(result), -1);
      m.state.modes.set(sw, false);
    }
  };
  start(which.sa, m.sa.isSACapableRXDevice(), ModeSwitch::SA, "sa_start", &ModeControl::sa_start);
  start(which.tsa, m.tsa.isTSACapable(), ModeSwitch::TSA, "tsa_start", &ModeControl::tsa_start);
  start(which.sweeper, m.tsa.isTSACapable(), ModeSwitch::Sweeper, "sweeper_start", &ModeControl::sweeper_start);
  start(which.gen, m.gen.isGENCapable(), ModeSwitch::GEN, "gen_start", &ModeControl::gen_start);
  return result;
}
