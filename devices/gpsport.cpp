/*
 * Reads a u-blox GPS receiver over a serial port and publishes its readings. GpsPort opens the
 * port, has UbloxReceiver enable three navigation messages, and on each poll event lets the
 * readout query the receiver. The receiver assembles frames from the byte stream across polls, in
 * the order NAV-PVT, NAV-DOP, NAV-CLOCK, and reports a completed cycle after the third. The
 * getters decode the last stored copy of each frame. The open and close handlers are called from
 * the code here, and a reopen works by setting a flag that the close handler acts on.
 */
#include "devices/gpsport.h"

#include <algorithm>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "base/levellog.h"

namespace {

constexpr uint8_t kClassNav = 0x01, kNavClock = 0x22, kNavDop = 0x04, kNavPvt = 0x07;
constexpr uint8_t kSync1 = 0xB5, kSync2 = 0x62;
// Payload lengths: NAV-PVT of the older receivers and of the current ones.
constexpr size_t kPvtPayload = 84, kPvtPayloadLong = 92, kDopPayload = 18, kClockPayload = 20;
constexpr int kWriteTimeoutMs = 500;
// Bytes one poll takes from the port at most: a receiver flooding the line
// must not hold the window's thread.
constexpr size_t kPollBudget = 4096;

void logAt(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

// Little-endian fields of a stored frame; payload offset k sits at 4 + k.
uint32_t u32(const std::array<uint8_t, UbloxReceiver::kAreaBytes>& a, size_t k) {
  const size_t i = 4 + k;
  return uint32_t(a[i]) | uint32_t(a[i + 1]) << 8 | uint32_t(a[i + 2]) << 16 | uint32_t(a[i + 3]) << 24;
}
// The cast reads the four bytes as two's complement, which southern latitudes and western
// longitudes need: four bytes of 0xFF give -1.
int32_t i32(const std::array<uint8_t, UbloxReceiver::kAreaBytes>& a, size_t k) { return int32_t(u32(a, k)); }
int u16(const std::array<uint8_t, UbloxReceiver::kAreaBytes>& a, size_t k) {
  return int(a[4 + k]) | int(a[4 + k + 1]) << 8;
}

}  // namespace

std::string UbloxReceiver::cfgMsgFrame(uint8_t msgClass, uint8_t msgId, uint8_t rate) {
  // Sync chars, class CFG (0x06), id MSG (0x01), little-endian length 3, payload.
  std::string f = {'\xB5', '\x62', '\x06', '\x01', '\x03', '\x00', static_cast<char>(msgClass),
                   static_cast<char>(msgId), static_cast<char>(rate)};
  // 8-bit Fletcher checksum over class, id, length and payload.
  uint8_t a = 0, b = 0;
  // Starts at 2 because the sync pair is not part of the checksum. For class 0x01, id 0x07 and
  // rate 1 the sums end at 0x13 and 0x51.
  for (size_t i = 2; i < f.size(); ++i) {
    a = static_cast<uint8_t>(a + static_cast<uint8_t>(f[i]));
    b = static_cast<uint8_t>(b + a);
  }
  f += static_cast<char>(a);
  f += static_cast<char>(b);
  return f;
}

// Stops at the first write that fails. The receiver's acknowledgements are not awaited; readFrame
// passes over them later, as their class is not NAV.
int UbloxReceiver::configureMessages() {
  for (uint8_t id : {kNavClock, kNavDop, kNavPvt}) {
    const std::string f = cfgMsgFrame(kClassNav, id, 1);
    const int r = port_.write(f.data(), f.size(), kWriteTimeoutMs);
    if (r < 0) return r;
  }
  return 0;
}

// Restarts both the frame and the message cycle. The stored frame copies stay, so the getters go
// on returning the last values until new frames arrive.
void UbloxReceiver::reset() {
  count_ = 0;
  cycle_ = 0;
  // Bytes read before the port was opened again belong to no frame now.
  pending_.clear();
  pendingPos_ = 0;
}

bool UbloxReceiver::nextByte(uint8_t& b) {
  // Bytes left in the buffer are used up first, also those from an earlier poll; they do not count
  // against the budget, which covers reads from the port.
  if (pendingPos_ >= pending_.size()) {
    pending_.clear();
    pendingPos_ = 0;
    if (budget_ == 0 || !port_.isOpen()) return false;
    char buf[256];
    // A timeout of 0 makes this take what has already arrived, and the minimum keeps the last read
    // within the budget.
    const int n = port_.read(buf, std::min(sizeof buf, budget_), 0);
    if (n <= 0) return false;
    pending_.assign(buf, static_cast<size_t>(n));
    budget_ -= static_cast<size_t>(n);
  }
  b = static_cast<uint8_t>(pending_[pendingPos_++]);
  return true;
}

// Returns true once a complete frame of the wanted message has matched its checksum, and false
// when the bytes run out. The progress sits in count_, area_ and frameLen_, so a frame split over
// several polls is continued where it stopped. copy is written on success alone, so a damaged
// frame never replaces good data.
bool UbloxReceiver::readFrame(uint8_t msgId, size_t payload, size_t otherPayload, Area& copy) {
  uint8_t b = 0;
  while (nextByte(b)) {
    if (count_ < 2) {
      // Hunting for the sync pair; a wrong byte starts the hunt again.
      count_ = b == (count_ == 0 ? kSync1 : kSync2) ? count_ + 1 : 0;
      continue;
    }
    const size_t pos = count_ - 2;
    // The guard keeps the write inside the buffer whatever the position is.
    if (pos < area_.size()) area_[pos] = b;
    ++count_;
    const size_t k = pos + 1;  // bytes taken after the sync, this one included
    if (k == 2) {
      if (area_[0] != kClassNav || area_[1] != msgId) count_ = 0;  // not awaited: skipped
      continue;
    }
    if (k == 4) {
      // The length decides where the checksum sits; a length not known
      // for this message is never taken for it.
      const size_t len = size_t(area_[2]) + (size_t(area_[3]) << 8);
      // An otherPayload of 0 means that the message has a single valid length.
      if (len != payload && (otherPayload == 0 || len != otherPayload)) {
        count_ = 0;
        continue;
      }
      frameLen_ = 4 + len;
    }
    if (k < 4) continue;
    // For a 92-byte payload frameLen_ is 96: at k = 96 the payload is complete and the sums are
    // formed, 97 is the first checksum byte and 98 the second.
    if (k == frameLen_) {
      ckA_ = ckB_ = 0;
      for (size_t i = 0; i < frameLen_; ++i) {
        ckA_ = static_cast<uint8_t>(ckA_ + area_[i]);
        ckB_ = static_cast<uint8_t>(ckB_ + ckA_);
      }
    } else if (k == frameLen_ + 1) {
      if (b != ckA_) count_ = 0;
    } else if (k == frameLen_ + 2) {
      // Cleared before the comparison, so the hunt for the next sync pair starts again whether or
      // not the checksum matches.
      count_ = 0;
      if (b == ckB_) {
        copy = area_;
        return true;
      }
    }
  }
  return false;
}

// Takes at most one frame per call, so a full cycle needs at least three calls, and true comes
// with the clock frame. A message arriving out of turn is skipped, and its next occurrence is
// used.
bool UbloxReceiver::poll() {
  budget_ = kPollBudget;
  switch (cycle_) {
    case 0:
      if (readFrame(kNavPvt, kPvtPayload, kPvtPayloadLong, pvt_)) cycle_ = 1;
      return false;
    case 1:
      if (readFrame(kNavDop, kDopPayload, 0, dop_)) cycle_ = 2;
      return false;
    default:
      if (!readFrame(kNavClock, kClockPayload, 0, clock_)) return false;
      cycle_ = 0;
      return true;
  }
}

// Bit 0 of the flags byte at payload offset 21 is the receiver's own statement that the fix is
// valid.
bool UbloxReceiver::isFixOk() { return (pvt_[4 + 21] & 0x01) != 0; }

void UbloxReceiver::getPosition(double& latitude, double& longitude, double& amsl) {
  // Angles arrive in units of 1e-7 degree and the height above sea level in millimetres: 473977420
  // is 47.397742 degrees, 488000 is 488 m.
  longitude = i32(pvt_, 24) * 1e-7;
  latitude = i32(pvt_, 28) * 1e-7;
  amsl = i32(pvt_, 36) * 0.001;
}

int UbloxReceiver::getSatelliteCount() const { return pvt_[4 + 23]; }
int UbloxReceiver::getClockDrift() const { return i32(clock_, 8); }
// The raw value in hundredths: 150 stands for a time DOP of 1.50.
int UbloxReceiver::getTimeDop() const { return u16(dop_, 8); }

void UbloxReceiver::getUtcDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second) const {
  year = u16(pvt_, 4);
  month = pvt_[4 + 6];
  day = pvt_[4 + 7];
  hour = pvt_[4 + 8];
  minute = pvt_[4 + 9];
  second = pvt_[4 + 10];
}

GpsPort::GpsPort(MainSettings& s) : ApdComPortGPS(makeSerialPort()), s_(s) {}

int GpsPort::OpenGPSComSer() {
  logAt("OpenGPSComSer", "", 10);
  ApdComPortGPS->close();
  ApdComPortGPS->setPath("");
  ApdComPortGPS->setComNumber(s_.io().GPSComNumber);
  // USB receivers want the handshake; DTR and RTS stay raised either way.
  ApdComPortGPS->setHardwareFlow(s_.io().GPSFlowCtl);
  int r = ApdComPortGPS->setBaud(s_.io().ComBaudRateGPS);
  // A refused baud rate leaves the port closed, and its status is returned in place of that of
  // open().
  if (r == serialOk) r = ApdComPortGPS->open();
  logAt("OpenGPSComSer open request", "", 10);
  return r;
}

// 0 does not prove that the port is open: it is also returned when another model is set or no COM
// number is chosen.
int GpsPort::openGPSPort() {
  if (s_.io().GPSModel != 1) return 0;
  // Created once and kept across reopenings; it holds on to this port object, which therefore has
  // to outlive it.
  if (!receiver) receiver = std::make_unique<UbloxReceiver>(*ApdComPortGPS);
  if (s_.io().GPSComNumber == 0) return 0;
  if (const int r = OpenGPSComSer(); r != serialOk) {
    logAt("Unable to open GPS serial port", std::to_string(s_.io().GPSComNumber), 0);
    return r;
  }
  ApdComPortGPSPortOpen();
  return 0;
}

void GpsPort::CloseGPSComSer() {
  logAt("CloseGPSComSer", "", 10);
  // Noted before closing, because the close handler must run only when a port was really open.
  const bool wasOpen = ApdComPortGPS->isOpen();
  ApdComPortGPS->close();
  logAt("CloseGPSComSer close request", "", 10);
  if (wasOpen) ApdComPortGPSPortClose();
}

// An open port is closed first, and the close handler then opens it with the current settings; a
// closed one is opened directly.
void GpsPort::reopenGPSPort() {
  if (!ApdComPortGPS->isOpen()) {
    openGPSPort();
    return;
  }
  // Has to be set before the close, since the handler that tests it runs inside CloseGPSComSer.
  gpsReopenPending = 1;
  CloseGPSComSer();
}

void GpsPort::ApdComPortGPSPortOpen() {
  logAt("GPSComSer opened", "", 10);
  if (s_.io().GPSModel != 1 || !receiver) return;
  // Done before the messages are enabled, so that a half-received frame from the previous session
  // is not continued with new bytes.
  receiver->reset();
  logAt("UbloxNeo EnableNAVMSG start", "", 20);
  receiver->configureMessages();
  logAt("UbloxNeo EnableNAVMSG end", "", 20);
}

void GpsPort::ApdComPortGPSPortClose() {
  logAt("GPSComSer closed", "", 10);
  if (gpsReopenPending != 1) return;
  // Cleared before opening, so that a later ordinary close does not open the port again.
  gpsReopenPending = 0;
  openGPSPort();
}

void GpsPort::follow(Event<GpsPollDue>& due) {
  // The handler captures this, so the object must stay at its address while subscribed.
  due_ = due.subscribe([this](const GpsPollDue&) { readGPS(); });
}

void GpsPort::readGPS() {
  if (s_.io().GPSModel != 1) return;
  // Copied at each poll, so a change of the setting takes effect with the next one.
  readout_.mockGPS = mockGPS;
  // The receiver may be null here, if openGPSPort has not created one yet or dropReader removed
  // it.
  readout_.readGPS(receiver.get(), ApdComPortGPS->isOpen());
}

void GpsPort::readoutDone(bool valid, const GpsData& data) {
  // Starts from the previous reading: when the new one is not valid, the satellite count, clock
  // drift, time DOP and date keep their last values, while valid and data are replaced.
  GpsReading r = last_;
  r.valid = valid;
  r.data = data;
  if (valid && receiver) {
    r.satellites = receiver->getSatelliteCount();
    r.clockDrift = receiver->getClockDrift();
    r.timeDop = receiver->getTimeDop();
    receiver->getUtcDateTime(r.year, r.month, r.day, r.hour, r.minute, r.second);
  }
  last_ = r;
  read.emit(last_);
}

// Discards the receiver and the readout's state and wires a fresh readout to readoutDone. The port
// itself is not closed; the next openGPSPort creates a new receiver.
void GpsPort::dropReader() {
  receiver.reset();
  readout_ = GpsReadout([this](bool valid, const GpsData& d) { readoutDone(valid, d); });
  last_ = GpsReading{};
}
