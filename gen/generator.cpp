/*
 * Drives the transmitter as a signal generator and as a sweeper. The prepare methods choose the
 * sample rate that the modulation needs and pass it to the setup of the mode; setGENfLOTX and
 * setSweepfLOTX place the LO from the output frequency, the harmonic and the carrier offset. A
 * timer moves the sweep from point to point, and a housekeeping tick applies changed modulation by
 * switching the output off, retuning and switching it on again. Harmonic and modulation type are
 * read from the settings at each call, so they must be stored first. The follow methods connect
 * the tick and the slot of the file streaming thread.
 */
#include "gen/generator.h"

#include <algorithm>
#include <filesystem>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "devices/devicecategory.h"
#include "devices/extmodthreadbase.h"
#include "base/levellog.h"
#include "engine/housekeeping.h"
#include "devices/serial/controllerbox.h"
#include "engine/scanmethod.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"

using namespace txsynth;

namespace {
// Ceiling for the noise rate, in samples per second, applied together with the device's own
// maximum.
constexpr int64_t kNPRRateCap = 20'000'000;
bool isHarmonicMethod(int m) { return m == 3 || m == 4; }
}  // namespace

Generator::Generator(MainSettings& s, ModeControl& modes, TXControl& tx, const ActiveDevices& devices)
    : BasicGenerator(s, modes, tx, devices),
      buffers(s, txRole(devices)),
      mod(s, modes, tx, buffers, devices, modes.knobAccel, *this),
      mc_(modes),
      rxDevice_(rxRole(devices)) {
  // A device that cannot report its TX rate runs at the rate it was given last.
  buffers.txRate = [this](int64_t& rate) {
    rate = txRate();
    return rate > 0 ? 0 : -1;
  };
}

int Generator::harmonic() const { return s_.gen().hFactorGEN > 0 ? s_.gen().hFactorGEN : 1; }

// ---------------------------------------------------------------- sample rate

bool Generator::sharesRateWithSA() {
  sdrdevice* rx = rxDevice_;
  sdrdevice* tx = txDevice;
  // True only when one device does both jobs, the analyser is running and the device has a single
  // rate for both directions; then a rate change for the transmitter would also change the
  // analyser's.
  return tx && rx == tx && modes_.isSARunning() && tx->isSharedSamplingRate();
}

int Generator::setTXRate(int64_t rate) {
  sdrdevice& d = *txDevice;
  // A device outside the SDR category gets no rate here, which counts as success and leaves
  // txRateSet alone.
  if (d.getDeviceCategory() != kCategorySDR) return 0;
  const bool shared = sharesRateWithSA();
  // On a shared clock the analyser's rate replaces the requested one, and txRateSet records the
  // rate really given.
  const int64_t r = shared ? mc_.layout().SampleSA : rate;
  const int e = d.set_sampling_frequency(r, shared ? 3 : 1);
  if (e == 0) tx_.txRateSet = r;
  return e;
}

int64_t Generator::nprRate(int64_t wanted) {
  sdrdevice& d = *txDevice;
  int64_t lo = 0, hi = 0;
  const int64_t floor = d.getDDSfSamplingRange(lo, hi) ? lo : d.minSamplingRate;
  // The ceilings are applied after the floor and win over it. With a floor of 2 MHz, a wanted 500
  // kHz becomes 2 MHz; a wanted 30 MHz becomes 20 MHz even if the device could go higher.
  return std::min({std::max(wanted, floor), kNPRRateCap, d.maxSamplingRate});
}

int Generator::stopSAForRate(int64_t rate, int64_t unit) {
  if (!sharesRateWithSA()) return 0;
  int64_t rx = 0;
  if (txDevice->get_sampling_frequency(rx, false) != 0) return -1;
  // The unit sets how finely the rates are compared. With 1000, the rates 2,000,400 and 2,000,000
  // both give 2000 and the analyser keeps running; with 1, any difference stops it.
  if (rate / unit != rx / unit && modes_.sa_stop() != 0) return -1;
  return 0;
}

bool Generator::slowModulation() const {
  return isModulatedTone(s_.gen().typeomod) && s_.gen().dGENModToneHz < s_.gen().GENModToneThLowHz;
}

// Without a DDS range, or already at its lowest rate, nothing changes.
int Generator::toLowestDDSRate(int64_t current, int (Generator::*setup)(int64_t)) {
  int64_t lo = 0, hi = 0;
  if (!txDevice->getDDSfSamplingRange(lo, hi) || current <= lo) return 0;
  // The analyser has to stop before the setup changes the rate that it shares.
  if (sharesRateWithSA() && modes_.sa_stop() != 0) return -1;
  return (this->*setup)(lo);
}

// Slow modulations run at the lowest DDS rate, the noise at its own rate;
// everything else at the generator's rate.
int Generator::prepareTXForGEN() {
  const int64_t current = txDevice ? txRate() : 0;
  // This also covers a missing device, which the helpers called below dereference without a test.
  if (current <= 0) return -1;
  if (slowModulation()) return toLowestDDSRate(current, &Generator::setupTXForGEN);
  if (s_.gen().typeomod == kNPR) {
    const int64_t sampleSA = mc_.layout().SampleSA;
    // The noise-figure analyser's noise runs at the analyser's rate when
    // the field asks for it.
    const bool nfAtSARate = mc_.state.modes.on(ModeSwitch::NFStart) && modes_.isSARunning() &&
                            sampleSA / 1000 == static_cast<int64_t>(s_.gen().dGENModToneHz);
    // For the noise, dGENModToneHz holds the sample rate in kHz: 2000 means 2,000,000 samples per
    // second.
    int64_t rate = sharesRateWithSA() || nfAtSARate ? sampleSA : static_cast<int64_t>(s_.gen().dGENModToneHz * 1000);
    rate = nprRate(rate);
    if (stopSAForRate(rate, 1000) != 0) return -1;
    // The limited rate goes back to the field in whole kHz, so a wanted 500 that was raised to
    // 2,000,000 is stored and shown as 2000.
    s_.gen().dGENModToneHz = static_cast<double>(rate / 1000);
    modToneShown.emit({s_.gen().dGENModToneHz});
    // buildTXBuffer hands this value to the buffer plan, so it is set before the setup runs.
    nprRate_ = rate;
    return setupTXForGEN(rate);
  }
  return setupTXForGEN(s_.gen().fSamplingGEN);
}

int Generator::prepareTXForSweeper() {
  const int64_t current = txDevice ? txRate() : 0;
  if (current <= 0) return -1;
  if (slowModulation()) {
    // No slow modulation on a harmonic.
    if (isHarmonicMethod(s_.tsa().FTXRXOffset)) return -1;
    return toLowestDDSRate(current, &Generator::setupTXForSweeper);
  }
  if (s_.gen().typeomod == kNPR) {
    const int64_t rate = nprRate(static_cast<int64_t>(s_.gen().dGENModToneHz * 1000));
    if (stopSAForRate(rate, 1) != 0) return -1;
    // The field shows the rate; the value is taken from it when it is edited.
    modToneShown.emit({static_cast<double>(rate / 1000)});
    nprRate_ = rate;
    return setupTXForSweeper(rate);
  }
  // The running analyser owns the shared rate, so the transmitter is left as it is.
  if (sharesRateWithSA()) return 0;
  return setupTXForSweeper(tx_.getSampTSA());
}

int Generator::prepareTXForMode() {
  if (modes_.isGENOn()) return prepareTXForGEN();
  if (modes_.isSweeperRunning()) return prepareTXForSweeper();
  return 0;
}

int Generator::buildTXBuffer(int type) {
  TXBufferBuilder::Plan plan;
  plan.centreHz = tx_.cw.cwFreq;
  plan.side = tx_.cw.cwSideLSB;
  plan.subMode = tx_.tsaSubMode();
  plan.nprRate = nprRate_;
  return buffers.buildTXBuffer(type, plan);
}

// ---------------------------------------------------------------- harmonics and LO

int64_t Generator::calcHarmonicfLO(int h, int64_t off, int64_t f) {
  // The offset changes sign with the harmonic. With an offset of 300,000 and f at 2.4 GHz, the
  // third gives 800,000,000 + 100,000, and 3 x LO minus the offset is f again. At 3 GHz the fifth
  // gives 600,000,000 - 60,000, and there 5 x LO plus the offset is f.
  switch (h) {
    case 3:
    case 7:
      return static_cast<int64_t>(static_cast<double>(f) / h + static_cast<double>(off / h));
    case 5:
    case 9:
      return static_cast<int64_t>(static_cast<double>(f) / h - static_cast<double>(off / h));
    default:
      return f - off;
  }
}

// The device reaches f itself (1); else the wanted harmonic when it brings
// f into range; else, without a TX converter, the first odd one that does.
int Generator::chooseGENHarmonic(int wanted, int64_t f) {
  if (!txDevice) return -1;
  sdrdevice& d = *txDevice;
  const int64_t limit = d.fmaxGEN;
  if (limit >= f) return 1;
  // The harmonic must bring f strictly below the limit. With a limit of 6 GHz and f at 10 GHz, a
  // wanted 1 fails, a wanted 5 is kept at 2 GHz, and the search below would find 3.
  if (wanted > 0 && f / wanted < limit) return wanted;
  if (!d.hasNoTXConverter()) return -1;
  for (int k : {3, 5, 7, 9})
    if (f / k < limit) return k;
  return -1;
}

int Generator::setGENfLOTX() {
  if (!txDevice) return -1;
  sdrdevice& d = *txDevice;
  int64_t off = 0;
  const int type = s_.gen().typeomod;
  if (type != kDC && type != kExtFile && d.hasTXModulation()) {
    // The side is chosen anew only at the fundamental; on a harmonic the present one is kept. Side
    // 0 gives a positive offset, which at the fundamental puts the LO below the output.
    if (harmonic() == 1 && tx_.cw.updateCWSideGEN(false, d.fGEN) != 0) return -1;
    off = tx_.cw.cwSideLSB == 0 ? tx_.cw.cwOffsetGEN : -int64_t{tx_.cw.cwOffsetGEN};
  }
  if (s_.gen().EXTGenerator) updateSweepOutGEN(harmonic(), off, d.fGEN);
  return d.setfLOTX(calcHarmonicfLO(harmonic(), off, d.fGEN));
}

// Estimates the LO without touching the device or the stored side. The offset goes below f while
// that stays at or above fminTX, else above it: with f at 70.1 MHz, an offset of 300 kHz and a
// minimum of 70 MHz, 69.8 is too low and the LO becomes 70.4 MHz.
int64_t Generator::predictGENfLOTX() {
  if (!txDevice) return 0;
  sdrdevice& d = *txDevice;
  int64_t off = 0;
  const int type = s_.gen().typeomod;
  if (type != kDC && type != kExtFile && d.hasTXModulation())
    off = d.fGEN - tx_.cw.cwOffsetGEN >= d.fminTX ? int64_t{tx_.cw.cwOffsetGEN} : -int64_t{tx_.cw.cwOffsetGEN};
  return calcHarmonicfLO(harmonic(), off, d.fGEN);
}

int Generator::setTXAttForGEN(int64_t f, double level) {
  if (!txDevice) return -1;
  // The level may be set before the LO moves, hence the predicted LO. The second frequency is f
  // divided by the harmonic, without offset: 800 MHz for 2.4 GHz on the third.
  return tx_.setTXAtt(txDevice->getTXDeviceFreq(predictGENfLOTX()), calcHarmonicfLO(harmonic(), 0, f), level);
}

// The sweep point f is the fundamental of the scan method's harmonic h: a
// device that reaches h x f itself takes it directly (when preferred),
// else its mixer's harmonic of an LO near f carries it.
int Generator::setSweepfLOTX() {
  if (!txDevice) return -1;
  sdrdevice& d = *txDevice;
  const int64_t f = tx_.scan.tsaFreq;
  const int h = s_.tsa().hFactor;
  const int64_t off = tx_.cw.cwOffsetSWE;
  const bool direct = s_.tsa().TSAFundamentalPreferred && (h == 3 || h == 5);
  const int type = s_.gen().typeomod;
  // +1 on the lower side, -1 on the upper.
  auto sideSign = [this] { return tx_.cw.cwSideLSB == 1 ? 1 : -1; };
  int64_t lo = f;
  if (type != kDC && type != kExtFile && d.hasTXModulation()) {
    // Here the device produces h x f itself, so the offset is applied whole and not divided by the
    // harmonic.
    if (direct && h * f - off <= d.fmaxTX) {
      if (tx_.cw.updateCWSideSWE(false, f) != 0) return -1;
      lo = h * f + sideSign() * off;
    } else if (h == 1) {
      if (tx_.cw.updateCWSideSWE(false, f) != 0) return -1;
      lo = f + sideSign() * off;
    } else if (h == 3) {
      // With an offset of 300,000 the LO lies 100,000 Hz above f, so 3 x LO minus the offset lands
      // on 3 x f. The fifth takes the opposite sign, 60,000 Hz below f, as in calcHarmonicfLO.
      lo = f + off / 3;
    } else if (h == 5) {
      lo = f - off / 5;
    }
  } else if (direct && h * f <= d.fmaxTX) {
    lo = h * f;
  }
  return d.setfLOTX(lo);
}

// ---------------------------------------------------------------- sweeper

void Generator::latchTrigger(bool carrier) {
  mc_.state.tsa.set(TSAOption::TriggerHeld, true);
  mc_.state.tsa.set(TSAOption::Trigger, true);
  if (carrier) genTXOn();
}

// Moves to the next point: 0 when it is set, 1 past the last point, negative on failure. The index
// is advanced before the test, so with 5 steps four calls reach the points 1 to 4, and the fifth
// returns 1 with the frequency unchanged.
int Generator::SweeperElab() {
  if (!txDevice || !txDevice->isConnected()) return -1;
  TSAScan& sc = tx_.scan;
  ++sc.tsaStepIndex;
  tx_.view().showSweepProgress(sc.tsaStepIndex, s_.tsa().fNStep - 1);
  if (sc.tsaStepIndex >= s_.tsa().fNStep) return 1;
  sc.tsaFreq += sc.fStep;
  tx_.view().showSweepFreq();
  if (s_.tsa().fTXCalib && tx_.sweeperLevel && tx_.sweeperLevel->applyGENTXLevel() != 0) return -2;
  return setSweepfLOTX() != 0 ? -3 : 0;
}

void Generator::TimerSweeperTimer() {
  if (!modes_.isSweeperRunning()) return;
  Switches<TSAOption>& o = mc_.state.tsa;
  if (o.on(TSAOption::ManualTrigger) && !o.on(TSAOption::Trigger)) return;
  if (o.on(TSAOption::Pause)) {
    if (!o.on(TSAOption::Step)) return;
    o.set(TSAOption::Step, false);  // one point a press
  }
  TSAScan& sc = tx_.scan;
  // A refusal by the box ends the tick before anything moves, so the same point is tried again at
  // the next one.
  if (box && !box->syncOutStart(sc.tsaStepIndex, kSweeperTickMs)) return;
  // Reports the present point, so it must come before SweeperElab advances the index and the
  // frequency.
  updateSweepOut(s_.tsa().fNStep, sc.tsaStepIndex, sc.tsaFreq * s_.tsa().hFactor);
  const int r = SweeperElab();
  if (r < 0) {
    mainLevelLog().traceLog("SweeperElab return ", std::to_string(r), -1);
    modes_.sweeper_stop(true);
    return;
  }
  if (r == 0) return;
  if (box) box->syncOutEnd();
  // Index and frequency go back together, because SweeperElab only adds a step to the last
  // frequency.
  sc.tsaFreq = sc.startFreqTSA;
  sc.tsaStepIndex = 0;
  tx_.view().showSweepFreq();
  updateSweepOut(s_.tsa().fNStep, 0, sc.startFreqTSA * s_.tsa().hFactor);
  tx_.view().showSweepProgress(0, s_.tsa().fNStep - 1);
  if (o.on(TSAOption::ManualTrigger)) {
    // The next sweep waits for the trigger, with the carrier off.
    genTXOff();
    // With Trigger cleared, the test at the top of this method holds back the next pass until it
    // is set again.
    o.set(TSAOption::TriggerHeld, false);
    o.set(TSAOption::Trigger, false);
  } else {
    // The carrier stayed on through the rewind, so only the flags are set.
    latchTrigger(false);
  }
  // SweeperElab returned 1 before setting a level or an LO, so the first point of the new pass
  // gets both here.
  if ((s_.tsa().fTXCalib && tx_.sweeperLevel && tx_.sweeperLevel->applyGENTXLevel() != 0) || setSweepfLOTX() != 0)
    modes_.sweeper_stop(true);
}

// ---------------------------------------------------------------- external file modulation

int Generator::startExtModulation() {
  sdrdevice* d = txDevice;
  if (d && !d->hasExtModStream() && extModThread()) return -1;
  if (!d || !d->isConnected()) return -2;
  if (s_.gen().EXTFileMod_PathFileName.empty()) return -5;
  if (const int r = checkExtModFile(); r != 0) return r;
  const int index = s_.gen().EXTFileMod_samplerate;
  if (index < 0 || index >= static_cast<int>(kExtModRates.size())) return -3;
  const int64_t rate = kExtModRates[static_cast<size_t>(index)];
  // The LO waits at the lowest TX frequency while rate and bandwidth change; setGENfLOTX moves it
  // to the output frequency only once both are accepted.
  if (d->setfLOTX(d->fminTX) != 0) return -6;
  if (d->set_sampling_frequency(rate, 1) != 0) return -4;
  tx_.txRateSet = rate;
  if (d->set_rf_bandwidth(rate, true) != 0) return -10;
  if (setGENfLOTX() != 0) return -7;
  const std::string& file = s_.gen().EXTFileMod_PathFileName;
  const int32_t format = s_.gen().EXTFileMod_format, dc = s_.gen().EXTFileMod_DCoffsetMain;
  // A device with its own stream needs no thread, so the thread slot stays empty on this path.
  if (d->hasExtModStream()) return d->extModStart(file, format, s_.gen().EXTFileMod_loop, dc) != 0 ? -9 : 0;
  std::shared_ptr<extmodthreadbase> t = d->newextmodthread(file, format, s_.gen().EXTFileMod_loop, dc);
  if (!t) return -8;
  // The completion is posted to this (the window) thread, so a stream that
  // ends at once still finds its handler set here.
  t->OnTerminate = &Generator::onExtModThreadTerminate;
  extModThread() = std::move(t);
  return 0;
}

// A format the stream cannot read, or a file too short for one I/Q sample,
// would stream nothing (or, looping, silence until stopped): refused before
// the device changes. A missing or empty file is the stream's to report.
int Generator::checkExtModFile() {
  const std::string& file = s_.gen().EXTFileMod_PathFileName;
  const int32_t format = s_.gen().EXTFileMod_format;
  // Bytes of one I/Q pair: two 8-bit or two 16-bit values. Zero marks a format outside these
  // three.
  const uintmax_t sampleBytes = format == extmodthreadbase::kPCM8 ? 2
                                : format == extmodthreadbase::kPCM16BigEndian ||
                                        format == extmodthreadbase::kPCM16LittleEndian
                                    ? 4
                                    : 0;
  if (sampleBytes == 0) {
    mainLevelLog().traceLog("External modulation: unknown file format ", std::to_string(format), -1);
    return -11;
  }
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  // A 3-byte file is refused as 16-bit data but passes as 8-bit data. When the size cannot be
  // read, ec is set and the file passes.
  if (!ec && size > 0 && size < sampleBytes) {
    mainLevelLog().traceLog("External modulation: no whole sample in ", file, -1);
    return -12;
  }
  return 0;
}

// Only marks the thread object as ended; the slot keeps holding it, and startExtModulation answers
// -1 while the slot is filled.
void Generator::onExtModThreadTerminate(extmodthreadbase& t) { t.terminated = true; }

int Generator::stopExtModThread() {
  if (!extModThread()) return 0;
  return extModThread()->stop();
}

void Generator::applyExtModPanel() {
  if (s_.gen().typeomod != kExtFile) return;
  if (modes_.isGENOn()) {
    // Noted before the stop, because afterwards the running mode can no longer be asked: 1 is the
    // generator, 2 the sweeper. With neither running, nothing is noted.
    extModRestartMode() = 1;
    modes_.gen_stop();
  } else if (modes_.isSweeperRunning()) {
    extModRestartMode() = 2;
    modes_.sweeper_stop(true);
  }
}

void Generator::setExtModDCOffsetLive() {
  sdrdevice* d = txDevice;
  if (!d) return;
  const int32_t dc = s_.gen().EXTFileMod_DCoffsetMain;
  if (d->hasExtModStream()) {
    if ((modes_.isGENOn() || modes_.isSweeperRunning()) && d->isExtModRunning() && s_.gen().typeomod == kExtFile)
      d->setExtModDCOffset(dc);
    return;
  }
  // The offset is posted to the streaming thread; without one, the stored value is read at the
  // next startExtModulation.
  if (extModThread()) extModThread()->postDCOffsetMain(dc);
}

// ---------------------------------------------------------------- deferred re-apply

void Generator::follow(Housekeeping& hk) {
  follow(hk.tick);
  // These point into hk, which must therefore outlive their use here.
  extModThread_ = &hk.extModThread;
  extModRestartMode_ = &hk.extModRestartMode;
}

void Generator::follow(Event<HousekeepingTick>& tick) {
  tickSub_ = tick.subscribe([this](const HousekeepingTick& t) {
    if (mod.takeDueReapply(t.nowMs)) reapplyModulation();
  });
}

int Generator::reapplyModulation() {
  const bool gen = modes_.isGENOn();
  if (!gen && !modes_.isSweeperRunning()) return 0;
  // The output is off while the LO moves. When the retuning fails, the method returns with it
  // still off.
  if (genTXOff() != 0) return -1;
  if (gen ? modes_.checkErrFunc(309, setGENfLOTX()) != 0 : setSweepfLOTX() != 0) return -1;
  return genTXOn() != 0 ? -1 : 0;
}

