#include "devices/gpsport.h"

#include "base/levellog.h"

namespace {

constexpr uint8_t kClassNav = 0x01, kNavClock = 0x22, kNavDop = 0x04, kNavPvt = 0x07;
constexpr int kWriteTimeoutMs = 500;

void logAt(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

}  // namespace

std::string UbloxReceiver::cfgMsgFrame(uint8_t msgClass, uint8_t msgId, uint8_t rate) {
  // Sync chars, class CFG (0x06), id MSG (0x01), little-endian length 3, payload.
  std::string f = {'\xB5', '\x62', '\x06', '\x01', '\x03', '\x00', static_cast<char>(msgClass),
                   static_cast<char>(msgId), static_cast<char>(rate)};
  // 8-bit Fletcher checksum over class, id, length and payload.
  uint8_t a = 0, b = 0;
  for (size_t i = 2; i < f.size(); ++i) {
    a = static_cast<uint8_t>(a + static_cast<uint8_t>(f[i]));
    b = static_cast<uint8_t>(b + a);
  }
  f += static_cast<char>(a);
  f += static_cast<char>(b);
  return f;
}

int UbloxReceiver::configureMessages() {
  for (uint8_t id : {kNavClock, kNavDop, kNavPvt}) {
    const std::string f = cfgMsgFrame(kClassNav, id, 1);
    const int r = port_.write(f.data(), f.size(), kWriteTimeoutMs);
    if (r < 0) return r;
  }
  return 0;
}

bool UbloxReceiver::poll() {
  // The navigation messages are decoded by the position reading; until
  // then what arrived only waits in the frame buffer.
  char buf[256];
  const int n = port_.isOpen() ? port_.read(buf, sizeof buf, 0) : 0;
  if (n > 0 && frame_.size() < 4096) frame_.append(buf, static_cast<size_t>(n));
  return false;
}

void UbloxReceiver::getPosition(double& latitude, double& longitude, double& amsl) {
  latitude = longitude = amsl = 0.0;
}

GpsPort::GpsPort(MainSettings& s) : ApdComPortGPS(makeSerialPort()), s_(s) {}

int GpsPort::openGPSPort() {
  if (!receiver) receiver = std::make_unique<UbloxReceiver>(*ApdComPortGPS);
  if (s_.GPSComNumber == 0) return 0;
  ApdComPortGPS->close();
  ApdComPortGPS->setPath("");
  ApdComPortGPS->setComNumber(s_.GPSComNumber);
  int r = ApdComPortGPS->setBaud(s_.ComBaudRateGPS);
  if (r == serialOk) r = ApdComPortGPS->open();
  if (r != serialOk) {
    logAt("Unable to open GPS serial port", std::to_string(s_.GPSComNumber), 0);
    return r;
  }
  ApdComPortGPSPortOpen();
  return 0;
}

void GpsPort::CloseGPSComSer() {
  if (!ApdComPortGPS->isOpen()) return;
  ApdComPortGPS->close();
  ApdComPortGPSPortClose();
}

void GpsPort::reopenGPSPort() {
  if (!ApdComPortGPS->isOpen()) {
    openGPSPort();
    return;
  }
  gpsReopenPending = 1;
  CloseGPSComSer();
}

void GpsPort::ApdComPortGPSPortOpen() {
  logAt("GPSComSer opened", "", 10);
  if (s_.GPSModel != 1 || !receiver) return;
  receiver->reset();
  logAt("UbloxNeo EnableNAVMSG start", "", 20);
  receiver->configureMessages();
  logAt("UbloxNeo EnableNAVMSG end", "", 20);
}

void GpsPort::ApdComPortGPSPortClose() {
  logAt("GPSComSer closed", "", 10);
  if (gpsReopenPending != 1) return;
  gpsReopenPending = 0;
  openGPSPort();
}
