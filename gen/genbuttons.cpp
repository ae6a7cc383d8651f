/*
 * Carries out the generator panel's harmonic, output and save commands; a chosen harmonic is
 * stored even while the generator is off, but the output changes only while it runs.
 */
#include "gen/genbuttons.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "devices/coreports.h"
#include "devices/sdrdevice.h"
#include "engine/txcontrol.h"

GENHarmonicChoice selectGENHarmonic(MainSettings& s, RunningModes& modes, TXGenerator& gen, sdrdevice* tx, int wanted) {
  GENHarmonicChoice c;
  if (!tx) return c;
  const int h = gen.chooseGENHarmonic(wanted, tx->fGEN);
  c.unreachable = h == -1;
  c.harmonic = c.unreachable ? 1 : h;
  s.gen().hFactorGEN = c.harmonic;
  if (!modes.isGENOn()) return c;
  // Both calls read hFactorGEN, so it has to be stored before them. The level is set ahead of the
  // LO, and a failure there skips the retuning.
  if (s.tsa().fTXCalib && modes.checkErrFunc(307, gen.setTXAttForGEN(tx->fGEN, tx->TXAttGEN)) != 0) return c;
  modes.checkErrFunc(308, gen.setGENfLOTX());
  return c;
}

int wantedGENHarmonic(bool third, bool fifth, bool seventh, bool ninth) {
  return third ? 3 : fifth ? 5 : seventh ? 7 : ninth ? 9 : 1;
}

bool switchGENTXOutput(RunningModes& modes, TXGenerator& gen, bool on) {
  if (!modes.isGENOn() || gen.setGENTXOutput(on ? 1 : 0) != 0) return !on;
  return on;
}

int saveGeneratorState(RunningModes& modes, sdrdevice* tx) {
  return tx ? tx->saveGENState(modes.isGENOn() ? 1 : 0) : -1;
}
