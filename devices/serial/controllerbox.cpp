/*
 * Runs exchanges with the controller box over a port that belongs to someone else, and pulses that
 * port's RTS line for sync-out. Requests lock exchange_, check that the port is open, then get a
 * BoardLink from link(), which supplies the firmware-dependent encoding and the timing. OpenComSer
 * builds a fresh link and, for a box function, makes the handshake that learns the firmware
 * version later commands depend on. Sweep steps can go through a measuring board's port instead
 * when the box port is closed. The sync-out pulse works on the line alone, with a tick counter
 * that delays the first point.
 */
#include "devices/serial/controllerbox.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "base/tempo.h"
#include "devices/sdrdevice.h"
#include "platform/serialport.h"

namespace {

void logMain(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

}  // namespace

ControllerBox::ControllerBox(const MainSettings& settings, std::unique_ptr<SerialPort>& slot)
    : s_(settings), slot_(&slot) {}

ControllerBox::ControllerBox(const MainSettings& settings, SerialPort& port) : s_(settings), fixed_(&port) {}

ControllerBox::~ControllerBox() = default;

// Looks through the slot on each call, so a replaced port is noticed at once; the result may be
// null while the slot is empty.
SerialPort* ControllerBox::port() const { return slot_ ? slot_->get() : fixed_; }

BoardLink& ControllerBox::link() {
  SerialPort* p = port();
  // The link is tied to one port address. Replacing the port drops the old link together with the
  // firmware version and timing it had learned.
  if (!link_ || linkPort_ != p) {
    // The window owns the port; the link only talks through it.
    link_ = std::make_unique<BoardLink>("", logMain, std::shared_ptr<SerialPort>(std::shared_ptr<SerialPort>(), p));
    linkPort_ = p;
    // A port handed over with a baud rate already set keeps it; otherwise the configured box rate
    // applies.
    link_->settings.COMSPEED = p && p->baud() > 0 ? p->baud() : s_.io().ComBaudRateRURUZIZOVIR;
    link_->settings.timeoutCPUSlow = s_.io().timeoutCPUSlow;
    link_->settings.nCPUCycleCSpeed = s_.io().nCPUCycleCSpeed;
    link_->settings.extraFlushChar = s_.io().extraFlushChar;
    link_->settings.waitRespOKTimeout = s_.io().waitRespOKTimeout;
    link_->settings.waitRespOKConnectionTimeout = s_.io().waitRespOKConnectionTimeout;
  }
  return *link_;
}

void ControllerBox::log(const std::string& text, const std::string& detail, int level) const {
  logMain(text, detail, level);
}

// Only the value 1 selects the box here. portNeeded() also accepts other values, so a port can be
// needed without any box handshake.
bool ControllerBox::boxFunctionEnabled() const {
  return s_.gen().modeSweepOut == 1 || s_.io().TriggerINDevice == 1 || s_.tsa().VNASWInterface == 1 ||
         s_.tsa().NFNSInterface == 1;
}

bool ControllerBox::portNeeded() const {
  return s_.io().modeSyncOut != 0 || s_.gen().modeSweepOut != 0 || s_.io().TriggerINDevice != 0 ||
         s_.tsa().VNASWInterface == 1 || s_.tsa().NFNSInterface == 1 || s_.tsa().NFNSInterface == 2;
}

// Takes no lock, because the request methods call it while they already hold the non-recursive
// exchange_.
bool ControllerBox::isOpen() const {
  SerialPort* p = port();
  return p && p->isOpen();
}

// ------------------------------------------------------------------ opening

int ControllerBox::OpenComSer() {
  log("OpenComSer", "", 10);
  std::lock_guard<std::mutex> lk(exchange_);
  SerialPort* p = port();
  if (!p) return -1;
  const bool boxFunction = boxFunctionEnabled();
  p->close();
  // The port's address has not changed, so without this reset link() would return the old link
  // with the settings copied at an earlier opening.
  link_.reset();
  BoardLink& box = link();
  // Replaces the rate link() has just chosen, which may be the port's previous one.
  box.settings.COMSPEED = boxFunction ? s_.io().ComBaudRateRURUZIZOVIR : s_.io().ComBaudRateSYNCOUT;
  // The port keeps no trace log, and the open sets firmware 0 and measures
  // the polling speed.
  if (box.openSequence(s_.io().ComNumber, false) != 0) return -1;
  // A start delay left half counted must not swallow the first pulse after reopening.
  syncStartCount_ = 0;
  // A plain adapter has nothing to answer, so an open port is already success.
  if (!boxFunction) return 0;
  // A box that does not answer the probe announces itself with two ready bytes.
  const int r = box.aliveCheck(kSecondReadyMs);
  if (r != 0) return r;
  uint8_t version = 0;
  return box.getDeviceVer(version, s_.io().waitRespOKTimeout) == 0 ? 0 : -4;
}

// Only the port is closed. The link object stays, so its firmware version can still be read until
// the next opening or a change of port.
bool ControllerBox::CloseComSer() {
  log("CloseComSer", "", 10);
  std::lock_guard<std::mutex> lk(exchange_);
  SerialPort* p = port();
  const bool wasOpen = p && p->isOpen();
  if (p) p->close();
  return wasOpen;
}

// ------------------------------------------------------------------ requests

int ControllerBox::checkRBPICO() {
  std::lock_guard<std::mutex> lk(exchange_);
  if (!isOpen()) return -1;
  return link().checkRBPICO();
}

int ControllerBox::getDeviceVer() {
  std::lock_guard<std::mutex> lk(exchange_);
  if (!isOpen()) return -1;
  uint8_t version = 0;
  return link().getDeviceVer(version, s_.io().waitRespOKTimeout);
}

// A closed port has nothing to flush and counts as success, unlike the other requests.
int ControllerBox::flushInBuffer() {
  std::lock_guard<std::mutex> lk(exchange_);
  if (!isOpen()) return 0;
  return link().flushInBuffer();
}

int ControllerBox::readVELTAAck(int ms) {
  std::lock_guard<std::mutex> lk(exchange_);
  if (!isOpen()) return -1;
  return link().waitAck(ms);
}

int ControllerBox::sendVELTACmd(uint8_t command) {
  std::lock_guard<std::mutex> lk(exchange_);
  if (!isOpen()) return -1;
  return link().sendCommand(command);
}

void ControllerBox::checkCPUSpeed() {
  std::lock_guard<std::mutex> lk(exchange_);
  link().checkCPUSpeed();
}

// Reads one voltage input as a raw count: hi 3 and lo 20 give 3 * 128 + 20 = 404. The caller's
// value is written only after all three bytes have arrived, so a failure leaves it as it was.
int ControllerBox::readVELTAADC(int channel, double& value) {
  std::lock_guard<std::mutex> lk(exchange_);
  if (!isOpen() || !boxFunctionEnabled()) return -1;
  BoardLink& box = link();
  // Old bytes would otherwise count towards the three awaited below and be taken for the header.
  box.flushInBuffer();
  board::Bytes b = box.command(board::kReadVoltage);
  b.push_back(static_cast<uint8_t>(channel));
  if (box.write(b) != 0) return -1;
  if (box.waitForBytes(board::kVoltageReplyLength, kAdcTimeoutMs) != 0) return -3;
  // waitForBytes let one character time pass; each byte after the header
  // gets its own, and a byte that went missing meanwhile fails the read.
  uint8_t header = 0;
  if (box.read(&header, 1) != 0 || header != board::kDataHeader) return -4;
  uint8_t hi = 0, lo = 0;
  box.waitCharTime();
  if (box.port().bytesWaiting() <= 0 || box.read(&hi, 1) != 0) return -5;
  box.waitCharTime();
  if (box.port().bytesWaiting() <= 0 || box.read(&lo, 1) != 0) return -6;
  value = hi * 128.0 + lo;
  return 0;
}

int ControllerBox::pulseRFSwitch(int length) {
  std::lock_guard<std::mutex> lk(exchange_);
  if (!isOpen()) return -1;
  log("RFSwitch pulse", std::to_string(length), 10);
  BoardLink& box = link();
  board::Bytes b = box.command(board::kRFPulse);
  // A length of 300 goes out as 0x2C 0x01, whatever the firmware.
  board::appendLowHigh(b, length);
  box.sendDiscardingReply(b);
  return 0;
}

// ------------------------------------------------------------------ others' commands

int ControllerBox::sendDiscarding(const board::Bytes& bytes) {
  if (!isOpen()) return -1;
  link().sendDiscardingReply(bytes);
  return 0;
}

// Arming on the external input at threshold 300 sends 0x88 0xA4 0x01 0x2C 0x01 from firmware 50.
// Turning the trigger off sends no parameters.
int ControllerBox::sendTriggerState(bool disarm, bool external, int threshold) {
  std::lock_guard<std::mutex> lk(exchange_);
  if (!isOpen()) return -1;
  board::Bytes b = link().command(disarm ? board::kTriggerOff : board::kTriggerArm);
  if (!disarm) {
    b.push_back(external ? 1 : 0);
    board::appendTwoByte(b, threshold, link().firmwareVersion);
  }
  return sendDiscarding(b);
}

int ControllerBox::setVNASW(bool transmission) {
  std::lock_guard<std::mutex> lk(exchange_);
  if (!isOpen()) return -1;
  log(transmission ? "set VNA SW to Transmission" : "set VNA SW to Reflection", "", 10);
  return sendDiscarding(link().command(transmission ? board::kBridgeTransmission : board::kBridgeReflection));
}

int ControllerBox::setNoiseSource(bool on) {
  std::lock_guard<std::mutex> lk(exchange_);
  if (!isOpen()) return -1;
  log(on ? "set Noise Source to power on" : "set Noise Source to power off", "", 10);
  BoardLink& box = link();
  // An answer left over from an earlier command must not pass for this one's.
  box.port().flush();
  // A failed write and a missing acknowledge give the same status.
  if (box.sendCommand(on ? board::kNoiseOn : board::kNoiseOff) != 0) return -2;
  return box.waitAck(kNoiseAckMs) == 0 ? 0 : -2;
}

int ControllerBox::setRTS(bool high) {
  std::lock_guard<std::mutex> lk(exchange_);
  if (!isOpen()) return -1;
  return port()->setRTS(high) == serialOk ? 0 : -1;
}

// Reads line states only and takes no byte from the input, so it does not wait for a running
// exchange.
int ControllerBox::modemLines(ModemLines& lines) {
  SerialPort* p = port();
  if (!p || !p->isOpen()) return -1;
  return p->modemLines(lines);
}

int ControllerBox::readTriggerEvent(bool& fired, int drainLimit) {
  fired = false;
  std::lock_guard<std::mutex> lk(exchange_);
  if (!isOpen()) return -1;
  BoardLink& box = link();
  SerialPort& p = box.port();
  // This count is taken before the read and becomes the return value, so it includes the event
  // byte itself.
  const int waiting = p.bytesWaiting();
  if (waiting <= 0) return waiting < 0 ? -1 : 0;
  box.waitCharTime();
  uint8_t b = 0;
  const bool got = p.read(&b, 1, 0) == 1;
  if (waiting > 1) {
    if (drainLimit < 0) {
      p.flush();
    } else {
      // The bound keeps a box that goes on sending from holding the lock for ever. With 3 pending
      // and drainLimit 2, at most 5 more bytes are dropped after the first.
      for (int i = 0; i < waiting + drainLimit && p.bytesWaiting() > 0; ++i) {
        box.waitCharTime();
        uint8_t skip = 0;
        p.read(&skip, 1, 0);
      }
    }
  }
  // Only the first byte decides; events among the dropped bytes are not reported.
  fired = got && (b == board::kTriggerEvent || b == board::kTriggerEventAlt);
  return waiting;
}

int ControllerBox::sendSweepStep(int value, sdrdevice* const* boards, int count) {
  log("SweepOut", std::to_string(value), 20);
  std::lock_guard<std::mutex> lk(exchange_);
  if (isOpen()) {
    board::Bytes b = link().command(board::kRamp);
    board::appendTwoByte(b, value, link().firmwareVersion);
    return sendDiscarding(b);
  }
  // No box: a board that has a port of its own carries the ramp.
  for (int i = 0; i < count; ++i) {
    // Boards that are absent or lend no port are passed over. The first one that lends a port
    // settles the result, even when that port is closed.
    if (!boards[i]) continue;
    uint8_t fw = 0;
    int32_t waitUs = 0;
    SerialPort* p = boards[i]->getComPort(fw, waitUs);
    if (!p) continue;
    if (!p->isOpen()) return -1;
    // Encoded for the lending board's firmware, which may differ from the box's.
    board::Bytes b = board::command(board::kRamp, fw);
    board::appendTwoByte(b, value, fw);
    if (p->write(b.data(), b.size(), 100) != static_cast<int>(b.size())) return -1;
    // Gives a possible answer time to arrive, so that it can be dropped here and not be left for
    // the board's next request.
    if (waitUs > 0) tempo().waitMicroseconds(waitUs);
    if (p->bytesWaiting() > 0) {
      uint8_t reply = 0;
      p->read(&reply, 1, 0);
    }
    return 0;
  }
  return -1;
}

// ------------------------------------------------------------------ sync-out

void ControllerBox::SyncOut() {
  SerialPort* p = port();
  if (!p || !p->isOpen()) return;
  log("SyncOut", "", 10);
  // Lines only: no byte goes out, so the exchange lock is not taken for the
  // length of the pulse.
  p->setRTS(false);
  tempo::sleepMs(s_.io().SleepSync);
  p->setRTS(true);
  tempo::sleepMs(s_.io().SleepSync);
  p->setRTS(false);
}

// Called again for point 0 until it returns true. With a 100 ms delay and 15 ms ticks, ticks is 6:
// the first call pulses and returns false, and the sixth returns true. A delay shorter than two
// ticks lets the first call through right after the pulse.
bool ControllerBox::syncOutStart(int pointIndex, int tickMs) {
  if ((s_.io().modeSyncOut != 1 && s_.io().modeSyncOut != 3) || pointIndex != 0) return true;
  if (syncStartCount_ == 0) SyncOut();
  ++syncStartCount_;
  const int ticks = tickMs > 0 ? s_.io().delayAfterSyncStart / tickMs : 0;
  if (syncStartCount_ < ticks) return false;
  // Cleared so that the next sweep's first point pulses again.
  syncStartCount_ = 0;
  return true;
}

// Mode 1 pulses at the start only, 2 at the end only, 3 at both.
void ControllerBox::syncOutEnd() {
  if (s_.io().modeSyncOut == 2 || s_.io().modeSyncOut == 3) SyncOut();
}

// ------------------------------------------------------------------ state

uint8_t ControllerBox::firmwareVersion() {
  std::lock_guard<std::mutex> lk(exchange_);
  return link().firmwareVersion;
}

// The version is stored in the link, so it must be set after the port is in place; a later port
// change or OpenComSer discards it.
void ControllerBox::setFirmwareVersion(uint8_t version) {
  std::lock_guard<std::mutex> lk(exchange_);
  link().firmwareVersion = version;
}

bool ControllerBox::fCPUSlow() {
  std::lock_guard<std::mutex> lk(exchange_);
  return link().fCPUSlow;
}

int ControllerBox::charTimeUs() {
  std::lock_guard<std::mutex> lk(exchange_);
  return link().charTimeUs();
}
