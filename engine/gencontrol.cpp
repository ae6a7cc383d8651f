/*
 * Turns requests for the generator's frequency, level and on/off state into clamped values kept in
 * the TX device, and passes them to the generator while it runs. The setters write the device's
 * fields first and applyRunning then reads them back, so with the generator stopped the new values
 * are simply stored. Knob steps end in the same setters and get the same clamping. gen_init sets
 * the stored level before it sets up the transmitter.
 */
#include "engine/gencontrol.h"

#include <algorithm>
#include <cmath>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "devices/deviceadapt.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"

// A running generator levels (with TX calibration on) and, for a new
// frequency, retunes its LO.
int GenControl::applyRunning(bool frequency) {
  // Both callers have already returned kRefused for a null TX device, which this dereference
  // relies on.
  sdrdevice& d = *m_.txDevice;
  if (!m_.isGENOn()) return kDone;
  TXGenerator& g = m_.tx.gen();
  // A level change always sets the attenuation. It goes before the retune, so a failure here
  // leaves the LO untouched.
  if ((!frequency || m_.s_.tsa().fTXCalib) &&
      m_.checkErrFunc(frequency ? 301 : 303, g.setTXAttForGEN(d.fGEN, d.TXAttGEN)) != 0)
    return kApplyFailed;
  if (frequency && m_.checkErrFunc(302, g.setGENfLOTX()) != 0) return kApplyFailed;
  return kDone;
}

namespace {
// The harmonic chosen last is kept while it still reaches the frequency;
// the generator's LO follows hFactorGEN (1 when none reaches it).
int chooseHarmonic(TXGenerator& g, int& hFactorGEN, int64_t f) {
  const int h = g.chooseGENHarmonic(hFactorGEN, f);
  // The stored factor becomes 1 when nothing fits, while the raw -1 is returned, so harmonic() can
  // still report it.
  hFactorGEN = h == -1 ? 1 : h;
  return h;
}
}  // namespace

int GenControl::setFrequency(int64_t hz) {
  sdrdevice* d = m_.txDevice;
  if (!d) return kRefused;
  // The inner max keeps the upper bound from falling below the lower one, for which std::clamp is
  // undefined.
  d->fGEN = std::clamp(hz, d->fminGEN, std::max(d->fminGEN, m_.tx.getMaxTXFrequencyHarmonic()));
  // Must precede applyRunning, because the LO is set from the factor chosen here.
  harmonic_ = chooseHarmonic(m_.tx.gen(), m_.s_.gen().hFactorGEN, d->fGEN);
  const int r = applyRunning(true);
  m_.tx.updateGENTXLevelingIndicator();
  return r;
}

int GenControl::setLevel(double att) {
  sdrdevice* d = m_.txDevice;
  if (!d) return kRefused;
  // NaN compares false with both bounds and would pass through the clamp, hence the separate test.
  d->TXAttGEN = std::isnan(att) ? d->TXAttMin : std::clamp(att, d->TXAttMin, std::max(d->TXAttMin, d->TXAttMax));
  const int r = applyRunning(false);
  m_.tx.updateGENTXLevelingIndicator();
  return r;
}

int GenControl::stepFrequency(int dir, int64_t step) {
  sdrdevice* d = m_.txDevice;
  if (!d) return kRefused;
  // Any other direction chooses the harmonic anew for the present frequency without retuning.
  if (dir != 1 && dir != -1) {
    harmonic_ = chooseHarmonic(m_.tx.gen(), m_.s_.gen().hFactorGEN, d->fGEN);
    return kDone;
  }
  // With knobAccel 10, step 1000 and dir -1 the frequency drops by 10000 Hz before clamping.
  return setFrequency(d->fGEN + dir * static_cast<int64_t>(m_.knobAccel) * step);
}

int GenControl::stepLevel(int dir) {
  sdrdevice* d = m_.txDevice;
  if (!d) return kRefused;
  if (dir != 1 && dir != -1) return kDone;
  return setLevel(d->TXAttGEN + dir * d->TXAttStep);
}

int GenControl::on() {
  if (m_.isGENOn()) return kDone;
  if (!isGENCapable()) return kRefused;
  const int r = m_.gen_start();
  if (r != 0) {
    m_.log("gen_start return ", std::to_string(r), -1);
    // Releases the switch, so that it does not stay on for a generator that failed to start.
    m_.state.modes.set(ModeSwitch::GEN, false);
  }
  return r;
}

int GenControl::off() { return m_.isGENOn() ? m_.gen_stop() : kDone; }

int GenControl::gen_init() {
  m_.log("gen_init", "", 10);
  sdrdevice* rx = m_.rxDevice;
  sdrdevice* td = m_.txDevice;
  if (!rx || !td || !rx->isConnected() || !td->isConnected() || !td->canTX()) return -1;
  if (m_.tx.gen().setTXAttForGEN(td->fGEN, td->TXAttGEN) != 0) return -2;
  return m_.tx.gen().setupTXForGEN(m_.s_.gen().fSamplingGEN);
}

void GenControl::applySwitch() {
  if (m_.state.modes.on(ModeSwitch::GEN)) {
    if (int r = m_.gen_start(); r != 0) {
      m_.log("gen_start return ", std::to_string(r), -1);
      m_.state.modes.set(ModeSwitch::GEN, false);
    }
  } else {
    m_.gen_stop();
  }
}

// The leading :: is needed because the member hides the free function of the same name.
bool GenControl::isGENCapable() { return ::isGENCapable(m_.txDevice); }
