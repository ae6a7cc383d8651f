#include "engine/tsacontrol.h"

#include <string>

#include "engine/modecontrol.h"

int TSAControl::start() {
  if (m_.isTSARunning()) return kDone;
  if (!m_.isTSACapable()) return kRefused;
  m_.state.modes.set(ModeSwitch::TSA, true);
  const int r = m_.tsa_start();
  if (r != 0) {
    m_.state.modes.set(ModeSwitch::TSA, false);
    m_.log("tsa_start return ", std::to_string(r), -1);
  }
  return r;
}

int TSAControl::stop() { return m_.isTSARunning() ? m_.tsa_stop(false) : kDone; }
