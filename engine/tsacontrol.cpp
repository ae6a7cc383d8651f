#include "engine/tsacontrol.h"

#include <string>

#include "engine/modecontrol.h"

int TSAControl::start() {
  if (m_.isTSARunning()) return kDone;
  if (!m_.isTSACapable()) return kRefused;
  m_.host_.setButtonDown(ModeButton::SBTSA, true);
  m_.host_.setButtonDown(ModeButton::SBTSA_P, true);
  const int r = m_.tsa_start();
  if (r != 0) {
    m_.host_.setButtonDown(ModeButton::SBTSA, false);
    m_.host_.setButtonDown(ModeButton::SBTSA_P, false);
    m_.log("tsa_start return ", std::to_string(r), -1);
  }
  return r;
}

int TSAControl::stop() { return m_.isTSARunning() ? m_.tsa_stop(false) : kDone; }
