/*
 * Connects the band-marker evaluation to the noise-figure analyser and passes demodulator and
 * LED-meter calls on to a second peer object, which may be absent. Readings and text mode are
 * offered only while the analyser is active; without the second peer, its queries return neutral
 * defaults and its display calls do nothing.
 */
#include "netan/nfbandpeers.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "devices/sdrdevice.h"
#include "markers/bandtexts.h"
#include "netan/nfanalyser.h"

NFBandPeers::NFBandPeers(NFAnalyser& a, const MainSettings& s, DeviceRole rx, std::unique_ptr<BandMarkerPeers> demod)
    : a_(a), s_(s), rx_(rx), demod_(std::move(demod)) {}

BandMarkerPeers::NFReading NFBandPeers::nfMeasureMarker(int first, int last, int bandWidth, int64_t span, int64_t IF,
                                                        int64_t reqFrequency) {
  if (!a_.active) return {};
  const NFAnalyser::Result r = a_.nfMeasureMarker(first, last, bandWidth, span, IF, reqFrequency);
  // Result declares gain before nf, while this list puts nf first; keep the order when editing.
  return {r.status, r.nf, r.gain};
}

NFTextMode NFBandPeers::nfTextMode() {
  if (!a_.active) return NFTextMode::None;
  return a_.menu.enrMode ? NFTextMode::ENR : NFTextMode::NFA;
}

std::string NFBandPeers::nfStateLine() {
  // Uses nfPrevState because nfState reads kAccumulate during averaging. The index becomes
  // one-based, so -1 shows as 0.
  return nfStateText(a_.nfPrevState, a_.NFMaxDUTGain, a_.nfGainIndex + 1, s_.tsa().NFnNxsys);
}

double NFBandPeers::nfMaxDUTGain() { return a_.NFMaxDUTGain; }

bool NFBandPeers::rxHarmonicMode() { return rx_.get() && rx_->hasHarmonicMode(); }

BandMarkerPeers::DemodReading NFBandPeers::tuneDemodFromMarker(int64_t span, int64_t reqFrequency) {
  return demod_ ? demod_->tuneDemodFromMarker(span, reqFrequency) : DemodReading{};
}

bool NFBandPeers::isDemodActive() { return demod_ && demod_->isDemodActive(); }
int NFBandPeers::demodType() { return demod_ ? demod_->demodType() : 0; }
bool NFBandPeers::saProcRunning() { return demod_ && demod_->saProcRunning(); }

void NFBandPeers::showLedMeterValues(const std::array<double, 10>& values) {
  if (demod_) demod_->showLedMeterValues(values);
}

void NFBandPeers::showLedMeterITime() {
  if (demod_) demod_->showLedMeterITime();
}
