#pragma once
// The receiver in the instrument: owns the demodulator and its audio output,
// hands the demodulator to the SA processor of every power-on, and answers
// what its neighbours ask of it — whether demodulation is active (the band
// markers, the trace click, the noise-figure analyser's refusal), the tuning
// of the demod marker, and the engine's centre correction.
#include <cstdint>
#include <memory>

#include "base/events.h"
#include "gen/ximoradio.h"
#include "markers/bandmarkers.h"

struct MainSettings;
struct ActiveDevices;
class ConnectionState;
class AudioOutput;
class PowerControl;
class ModMetering;

// The demod marker tuned the receiver: the frequency and the bandwidth as
// the receiver took it.
struct DemodTuning {
  int bandwidth = 0;
  int64_t frequency = 0;
};

class Receiver {
 public:
  Receiver(MainSettings& settings, const ActiveDevices& devices, std::unique_ptr<AudioOutput> audio);

  // The SA processor of every power-on feeds this receiver; power control's
  // connection answers whether that processor runs.
  void attach(PowerControl& power);

  // A demodulation type is selected and the RX device is an SDR.
  bool isDemodActive() const;
  int demodType() const;
  bool saProcRunning() const;
  // The demod marker's bandwidth and frequency to the demodulator; the
  // bandwidth as the demodulator clamped it is remembered for the type's
  // group and given back when it differs.
  BandMarkerPeers::DemodReading tuneDemodFromMarker(int64_t span, int64_t frequency);
  // The engine's correction of the SA centre when it tunes the RX device.
  void setCenterOffset(int64_t offset) { radio.setCenterOffset(offset); }

  ximoradio radio;
  Event<DemodTuning> tuned;

 private:
  MainSettings& s_;
  const ActiveDevices& devices_;
  ConnectionState* connection_ = nullptr;
};

// The band markers' neighbours with the receiver's answers (the noise-figure
// answers stay the defaults).
class ReceiverBandPeers : public BandMarkerPeers {
 public:
  // metering: where the meter values go (none: nowhere).
  explicit ReceiverBandPeers(Receiver& r, ModMetering* metering = nullptr) : r_(r), metering_(metering) {}
  DemodReading tuneDemodFromMarker(int64_t span, int64_t frequency) override {
    return r_.tuneDemodFromMarker(span, frequency);
  }
  bool isDemodActive() override { return r_.isDemodActive(); }
  int demodType() override { return r_.demodType(); }
  bool saProcRunning() override { return r_.saProcRunning(); }
  void showLedMeterValues(const std::array<double, 10>& values) override;
  void showLedMeterITime() override;

 private:
  Receiver& r_;
  ModMetering* metering_;
};
