/*
 * Switches the noise source through the interface NFNSInterface names, reading the setting at each
 * call, so a change takes effect at the next switch.
 */
#include "netan/noisesource.h"

#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "devices/coreports.h"
#include "devices/serial/controllerbox.h"
#include "devices/sdrdevice.h"
#include "engine/txcontrol.h"

namespace {
// The value typeomod must have before the generator counts as a noise source.
constexpr int kNoiseModulation = 8;
}  // namespace

int NoiseSource::setNoiseSourcePower(int on) {
  switch (s_.tsa().NFNSInterface) {
    case 1:
      return setNoiseSourceVELTA(on);
    case 2:
      return setNoiseSourceRTS(on);
    case 3:
      return setNoiseSourceGenerator(on);
    default:
      return -1;
  }
}

int NoiseSource::setNoiseSourceVELTA(int on) {
  if (!box) return -1;
  return box->setNoiseSource(on != 0);
}

int NoiseSource::setNoiseSourceRTS(int on) {
  if (!box) return -1;
  // The line is wired to the source's switch: low powers it.
  return box->setRTS(!on);
}

// The first unmet condition decides the code; -1 also covers a generator that is not wired.
int NoiseSource::setNoiseSourceGenerator(int on) {
  if (!txDevice_) return -1;
  if (!modes_.isGENOn()) return -2;
  if (s_.gen().typeomod != kNoiseModulation) return -3;
  if (!generator) return -1;
  return generator->setGENTXOutput(on ? 1 : 0);
}

// For the generator this looks at the device alone, so switching can still return -2 or -3.
bool NoiseSource::isNoiseSourceInterfaceReady() {
  switch (s_.tsa().NFNSInterface) {
    case 1:
    case 2:
      return box && box->isOpen();
    case 3:
      return txDevice_ && txDevice_->hasTXModulation();
    default:
      return false;
  }
}
