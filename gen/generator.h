#pragma once
// The generator's TX set-up in force: the engine's CW-capable set-up
// (BasicGenerator) with the generator's own buffers (every modulation type,
// NPR noise), the sample rate each modulation needs, and its harmonic
// output: above the device's range the TX mixer's odd harmonic carries the
// output, and the LO sits at the output's fraction. The composition root
// attaches it to the TX engine.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/events.h"
#include "engine/basicgenerator.h"
#include "gen/modcontrol.h"
#include "gen/txbufferbuilder.h"

class ModeControl;
class Housekeeping;
class extmodthreadbase;
struct HousekeepingTick;

// The modulation-frequency field shows a new value (kHz of the NPR noise
// rate the set-up chose).
struct ModToneShown {
  double value = 0;
};

class Generator : public BasicGenerator, private ModulationReapply {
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

  // ---- Sweeper ----
  // One tick of the sweeper's 10 ms timer (TimerSweeper): waits for the
  // trigger, the pause's single step and the sync-out, then sends the ramp
  // of the point reached and steps to the next; a sweep's end goes back to
  // the start.
  int sweeperStep() override {
    TimerSweeperTimer();
    return 0;
  }
  void TimerSweeperTimer();
  // One point: 0 stepped, 1 the sweep is complete, -1 no TX device, -2 the
  // level or -3 the LO was not taken.
  int SweeperElab();
  // The trigger pressed and held (no all-up); with carrier the carrier on.
  void latchTrigger(bool carrier) override;
  // Power control's box: its sync-out paces the sweeper's points.
  static constexpr int kSweeperTickMs = 10;

  // ---- External file modulation ----
  // The file stream of type 5 at carrier-on: 0 started, -1 a stream thread
  // is still held, -2 no connected TX device, -3 sample-rate index out of
  // range, -4 rate refused, -5 no file, -6 the LO not parked, -7 the LO not
  // set, -8 no thread, -9 the device's stream did not start, -10 bandwidth
  // refused, -11 a file format that is none of the three, -12 a file too
  // short for one sample (both logged, nothing on the device changed).
  int startExtModulation() override;
  // At carrier-off: 0 stopped (or none), 1 the thread did not finish within
  // 5 s. The thread object stays until the housekeeping sees it finished.
  int stopExtModThread() override;
  // The panel's settings were applied: a running generator (sweeper) stops
  // and starts again once its old stream has ended.
  void applyExtModPanel();
  // The panel's DC offset for the stream that runs now.
  void setExtModDCOffsetLive();
  // The thread's completion, on the window thread.
  static void onExtModThreadTerminate(extmodthreadbase& t);
  // The panel's sample-rate list, in Hz.
  static constexpr std::array<int64_t, 25> kExtModRates = {
      250'000,   384'000,   500'000,   600'000,   750'000,   768'000,   960'000,    1'000'000,  1'250'000,
      1'500'000, 1'536'000, 1'750'000, 2'000'000, 2'208'000, 2'400'000, 2'500'000,  3'000'000,  3'072'000,
      4'000'000, 6'000'000, 6'144'000, 8'000'000, 10'000'000, 12'288'000, 20'000'000};
  // The stream thread and the restart mark (0 none, 1 the generator, 2 the
  // sweeper) are the housekeeping's once it is followed, else our own.
  std::shared_ptr<extmodthreadbase>& extModThread() { return *extModThread_; }
  int& extModRestartMode() { return *extModRestartMode_; }

  // A change of the modulation takes effect once it has rested delayMs:
  // the housekeeping's tick (follow()) then re-applies it.
  void scheduleModulationReapply(uint64_t nowMs, uint64_t delayMs) { mod.deferReapplyAt(nowMs + delayMs); }
  void follow(Event<HousekeepingTick>& tick);
  // The tick, the stream thread and the restart mark of the housekeeping.
  void follow(Housekeeping& hk);
  // Carrier off, LO, carrier on for a running generator (operation 309) or
  // sweeper: 0, -1 when a step failed (the carrier stays off when it would
  // not come on).
  int reapplyModulation() override;

  TXBufferBuilder buffers;
  // The modulation's commands (type, frequency, amount, tones).
  ModControl mod;
  Event<ModToneShown> modToneShown;

 protected:
  int setTXRate(int64_t rate) override;

 private:
  int harmonic() const;
  // 0, or -11/-12 of startExtModulation.
  int checkExtModFile();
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
  Subscription tickSub_;
  std::shared_ptr<extmodthreadbase> ownExtModThread_;
  int ownExtModRestartMode_ = 0;
  std::shared_ptr<extmodthreadbase>* extModThread_ = &ownExtModThread_;
  int* extModRestartMode_ = &ownExtModRestartMode_;
};
