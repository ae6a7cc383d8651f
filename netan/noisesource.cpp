#include "netan/noisesource.h"

#include <vector>

#include "app/mainsettings.h"
#include "base/levellog.h"
#include "base/tempo.h"
#include "devices/coreports.h"
#include "devices/sdrdevice.h"
#include "dsp/boxtrigger.h"
#include "engine/txcontrol.h"
#include "platform/serialport.h"

namespace {
constexpr int kBoxWriteTimeoutMs = 100;
constexpr int kNoiseModulation = 8;
}  // namespace

int NoiseSource::setNoiseSourcePower(int on) {
  switch (s_.NFNSInterface) {
    case 1:
      return setNoiseSourceVELTA(on);
    case 2:
      return setNoiseSourceRTS(on);
    case 3:
      return setNoiseSourceGenerator(on);
    default:
      return -1;
  }
}

bool NoiseSource::sendVELTACmd(uint8_t cmd) {
  if (!boxPort || !boxPort->isOpen()) return false;
  std::vector<uint8_t> bytes{cmd};
  if (boxFirmware && *boxFirmware >= boxtrigger::kTrailerFirmware) bytes.push_back(boxtrigger::kTrailer);
  return boxPort->write(bytes.data(), bytes.size(), kBoxWriteTimeoutMs) == int(bytes.size());
}

int NoiseSource::readVELTAAck(int ms) {
  if (!boxPort || !boxPort->isOpen()) return -1;
  const uint64_t deadline = tempo::tickCountMs() + uint64_t(ms > 0 ? ms : 0);
  for (;;) {
    // A byte read after the deadline is a late answer, whenever it came.
    unsigned char b = 0;
    const int n = boxPort->read(&b, 1, 0);
    if (tempo::tickCountMs() > deadline || n < 0) return -1;
    if (n == 1 && b == kAck) return 0;
    if (n == 0) tempo::sleepMs(1);
  }
}

int NoiseSource::setNoiseSourceVELTA(int on) {
  if (!boxPort || !boxPort->isOpen()) return -1;
  mainLevelLog().traceLog(on ? "set Noise Source to power on" : "set Noise Source to power off", "", 10);
  // An answer left over from an earlier command must not pass for this one's.
  boxPort->flush();
  if (!sendVELTACmd(on ? kCmdOn : kCmdOff)) return -2;
  return readVELTAAck(kAckTimeoutMs) == 0 ? 0 : -2;
}

int NoiseSource::setNoiseSourceRTS(int on) {
  if (!boxPort || !boxPort->isOpen()) return -1;
  // The line is wired to the source's switch: low powers it.
  return boxPort->setRTS(!on) == serialOk ? 0 : -1;
}

int NoiseSource::setNoiseSourceGenerator(int on) {
  if (!txDevice_) return -1;
  if (!modes_.isGENOn()) return -2;
  if (s_.typeomod != kNoiseModulation) return -3;
  if (!generator) return -1;
  return generator->setGENTXOutput(on ? 1 : 0);
}

bool NoiseSource::isNoiseSourceInterfaceReady() {
  switch (s_.NFNSInterface) {
    case 1:
    case 2:
      return boxPort && boxPort->isOpen();
    case 3:
      return txDevice_ && txDevice_->hasTXModulation();
    default:
      return false;
  }
}
