#include "gen/receiver.h"

#include "app/mainsettings.h"
#include "devices/activedevices.h"
#include "devices/devicecategory.h"
#include "devices/powercontrol.h"
#include "devices/sdrdevice.h"
#include "gen/demodplan.h"
#include "platform/audio/audioout.h"

Receiver::Receiver(MainSettings& s, const ActiveDevices& devices, std::unique_ptr<AudioOutput> audio)
    : radio(ximoradioConfig(s), std::move(audio)), s_(s), devices_(devices) {}

void Receiver::attach(PowerControl& power) {
  power.demodulator = &radio;
  connection_ = &power;
}

bool Receiver::isDemodActive() const {
  return s_.DMDType != kDemodNone && devices_.rxDevice && devices_.rxDevice->getDeviceCategory() == kCategorySDR;
}

int Receiver::demodType() const { return s_.DMDType; }

bool Receiver::saProcRunning() const { return connection_ && connection_->saProcRunning(); }

BandMarkerPeers::DemodReading Receiver::tuneDemodFromMarker(int64_t span, int64_t frequency) {
  BandMarkerPeers::DemodReading r;
  int w = int(span);
  radio.retune(frequency, w);
  r.bandwidth = w;
  r.bandwidthChanged = w != span;
  switch (s_.DMDType) {
    case kDemodAM: s_.DMDIFBwStartAM = w; break;
    case kDemodNFM: s_.DMDIFBwStartNFM = w; break;
    case kDemodFM:
    case kDemodFM50:
    case kDemodFM75: s_.DMDIFBwStartWFM = w; break;
    case kDemodLSB:
    case kDemodUSB: s_.DMDIFBwStartSSB = w; break;
    default: break;
  }
  return r;
}
