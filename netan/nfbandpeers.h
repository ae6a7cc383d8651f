#pragma once
// The band markers' neighbours with the noise-figure analyser's answers: the
// marker of compute mode "NF/G" measures through the analyser while it is
// on. The demodulator's questions go on to the peers given (the receiver's).
#include <memory>
#include <string>

#include "devices/activedevices.h"
#include "markers/bandmarkers.h"

struct MainSettings;
class NFAnalyser;

class NFBandPeers : public BandMarkerPeers {
 public:
  // demod: the peers that answer for the demodulator (none: its defaults).
  NFBandPeers(NFAnalyser& a, const MainSettings& s, DeviceRole rx, std::unique_ptr<BandMarkerPeers> demod);

  NFReading nfMeasureMarker(int first, int last, int bandWidth, int64_t span, int64_t IF,
                            int64_t reqFrequency) override;
  NFTextMode nfTextMode() override;
  std::string nfStateLine() override;
  double nfMaxDUTGain() override;
  bool rxHarmonicMode() override;

  DemodReading tuneDemodFromMarker(int64_t span, int64_t reqFrequency) override;
  bool isDemodActive() override;
  int demodType() override;
  bool saProcRunning() override;
  void showLedMeterValues(const std::array<double, 10>& values) override;
  void showLedMeterITime() override;

 private:
  NFAnalyser& a_;
  const MainSettings& s_;
  DeviceRole rx_;
  std::unique_ptr<BandMarkerPeers> demod_;
};
