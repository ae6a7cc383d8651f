#pragma once
// The generator's TX set-up in force: the engine's CW-capable set-up
// (BasicGenerator) with the generator's own buffers (every modulation type,
// NPR noise), the sample rate each modulation needs, and its harmonic
// output: above the device's range the TX mixer's odd harmonic carries the
// output, and the LO sits at the output's fraction. The composition root
// attaches it to the TX engine.
#include <cstdint>
#include <string>

#include "base/events.h"
#include "engine/basicgenerator.h"
#include "gen/txbufferbuilder.h"

class ModeControl;
struct HousekeepingTick;

// The modulation-frequency field shows a new value (kHz of the NPR noise
// rate the set-up chose).
struct ModToneShown {
  double value = 0;
};

class Generator : public BasicGenerator {
 public:
  Generator(MainSettings& s, ModeControl& modes, TXControl& tx, const ActiveDevices& devices);

  int prepareTXForMode() override;
  int buildTXBuffer(int type) override;
  // Builds finish before they return, so nothing is pending at carrier-off.
  bool waitNPRReady() override { return true; }
  int chooseGENHarmonic(int wanted, int64_t f) override;
  int setGENfLOTX() override;
  int setTXAttForGEN(int64_t f, double level) override;
  int setSweepfLOTX() override;

  // The LO for output f on harmonic h with the tone at off (signed).
  static int64_t calcHarmonicfLO(int h, int64_t off, int64_t f);
  // The LO setGENfLOTX will set, the side taken from the frequency.
  int64_t predictGENfLOTX();

  // A change of the modulation takes effect once it has rested delayMs:
  // the housekeeping's tick (follow()) then re-applies it.
  void scheduleModulationReapply(uint64_t nowMs, uint64_t delayMs) { reapplyDueMs_ = nowMs + delayMs; }
  void follow(Event<HousekeepingTick>& tick);
  // Carrier off, LO, carrier on for a running generator (operation 309).
  int reapplyModulation();

  // The external-modulation panel's operations: its settings were applied
  // (the running generator or sweeper restarts on them), and its DC offset
  // changed while the stream runs.
  void applyExtModPanel();
  void setExtModDCOffsetLive();

  TXBufferBuilder buffers;
  Event<ModToneShown> modToneShown;

 protected:
  int setTXRate(int64_t rate) override;

 private:
  int harmonic() const;
  int prepareTXForGEN();
  int prepareTXForSweeper();
  // A modulated tone below GENModToneThLowHz.
  bool slowModulation() const;
  // The slow modulation's set-up at the lowest DDS rate (the analyser
  // stopped first when it shares the rate).
  int toLowestDDSRate(int64_t current, int (Generator::*setup)(int64_t));
  // The TX device shares its rate with the running analyser.
  bool sharesRateWithSA();
  // The noise rate: at least the lowest DDS (else device) rate, at most
  // 20 MS/s and the device's highest.
  int64_t nprRate(int64_t wanted);
  // Under the sharing rule the analyser stops when its rate is not the
  // noise's: 0, or -1 when the rate cannot be read or the analyser not stopped.
  int stopSAForRate(int64_t rate, int64_t unit);

  ModeControl& mc_;
  DeviceRole rxDevice_;
  int64_t nprRate_ = 0;
  uint64_t reapplyDueMs_ = 0;
  Subscription tickSub_;
};
