/*
 * Connects the demodulating radio with the settings, the active devices and the power control, and
 * passes marker results to the metering window. A marker read retunes the radio, announces and
 * stores the resulting width, then collects the meter readings, which the band peers later forward
 * for display.
 */
#include "gen/receiver.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "devices/activedevices.h"
#include "devices/devicecategory.h"
#include "engine/powercontrol.h"
#include "devices/sdrdevice.h"
#include "gen/demodplan.h"
#include "gen/modmetering.h"
#include "platform/audio/audioout.h"

Receiver::Receiver(MainSettings& s, const ActiveDevices& devices, std::unique_ptr<AudioOutput> audio)
    : radio(ximoradioConfig(s), std::move(audio)), s_(s), devices_(devices) {}

// Links both directions; until this has run, saProcRunning() reports false.
void Receiver::attach(PowerControl& power) {
  power.demodulator = &radio;
  connection_ = &power;
}

bool Receiver::isDemodActive() const {
  return s_.gen().DMDType != kDemodNone && devices_.rxDevice && devices_.rxDevice->getDeviceCategory() == kCategorySDR;
}

int Receiver::demodType() const { return s_.gen().DMDType; }

bool Receiver::saProcRunning() const { return connection_ && connection_->saProcRunning(); }

BandMarkerPeers::DemodReading Receiver::tuneDemodFromMarker(int64_t span, int64_t frequency) {
  BandMarkerPeers::DemodReading r;
  int w = int(span);
  radio.retune(frequency, w);
  r.bandwidth = w;
  // Compared after the retune, so the caller learns when the width in use differs from the span
  // asked for. That same width is emitted and stored.
  r.bandwidthChanged = w != span;
  tuned.emit(DemodTuning{w, frequency});
  // The three FM types share one stored width, and so do LSB and USB.
  switch (s_.gen().DMDType) {
    case kDemodAM:
      s_.gen().DMDIFBwStartAM = w;
      break;
    case kDemodNFM:
      s_.gen().DMDIFBwStartNFM = w;
      break;
    case kDemodFM:
    case kDemodFM50:
    case kDemodFM75:
      s_.gen().DMDIFBwStartWFM = w;
      break;
    case kDemodLSB:
    case kDemodUSB:
      s_.gen().DMDIFBwStartSSB = w;
      break;
    default: break;
  }
  // The meters restart at every read: each evaluation gets the swings since
  // the previous one.
  if (s_.gen().DMDMetering && isDemodActive()) {
    if (s_.gen().DMDType == kDemodAM) {
      // AM fills slot 1 alone, while FM fills the five main values in the order the meter window
      // expects.
      r.meter[1] = radio.readAMMeter();
    } else if (isFMType(s_.gen().DMDType)) {
      const ModMeter::FMReading m = radio.readFMMeters();
      r.meter = {m.abs, m.negTune, m.posTune, m.negAC, m.posAC};
    }
  }
  return r;
}

void ReceiverBandPeers::showLedMeterValues(const std::array<double, 10>& values) {
  // Without a metering object the values are dropped.
  if (metering_) metering_->showValues(values);
}

void ReceiverBandPeers::showLedMeterITime() {
  if (metering_) metering_->showITime();
}
