/*
 * Talks to a board in command and reply exchanges over an open serial port. request empties the
 * input, writes and waits for a reply of fixed length; the probe, version, type and value queries
 * build on it. sendWithAck waits for an acknowledge and leaves emptying the input to its caller. A
 * result of 0 means success in these exchanges, except in getDeviceType, which returns the type
 * byte itself. listBoards applies the alive check and then the version query to a port.
 */
#include "devices/serial/boardlink.h"

#include <algorithm>

int BoardLink::aliveCheck(int secondReadyMs) {
  // One kind of board answers the probe; the others announce themselves
  // with the ready byte once the port is open.
  if (checkRBPICO() == 0) return 0;
  // The probe waits 50 ms so that a port without a board costs little. A
  // board that answers it later (a slow adapter, a loaded host) has its
  // answer arrive here instead of a ready byte: it is taken as the probe's.
  const int waitMs = settings.waitRespOKConnectionTimeout;
  auto nextByte = [&](uint8_t& b) { return waitForBytes(1, waitMs) == 0 && read(&b, 1) == 0; };
  uint8_t first = 0;
  if (!nextByte(first)) return -2;
  if (first == board::kProbeReply[0]) {
    uint8_t second = 0;
    return nextByte(second) && second == board::kProbeReply[1] ? 0 : -2;
  }
  if (first != 0xFF) return -2;
  // A caller that passes 0 or less is content with one ready byte; otherwise a second acknowledge
  // must follow within that time.
  if (secondReadyMs > 0 && waitAck(secondReadyMs) != 0) return -3;
  return 0;
}

int BoardLink::request(const board::Bytes& bytes, uint8_t* reply, int replyLength, int timeoutMs) {
  if (!isOpen()) return -1;
  flushInBuffer();
  if (write(bytes) != 0) return -1;
  // The wait is for the whole reply, so a short one counts as a time-out, as does a failing read.
  if (waitForBytes(replyLength, timeoutMs) != 0) return kTimeout;
  return read(reply, replyLength) == 0 ? 0 : kTimeout;
}

int BoardLink::checkRBPICO() {
  log("checkRBPICO()", "", 20);
  uint8_t r[2] = {};
  const int st = request(command(board::kProbe), r, 2, kProbeTimeoutMs);
  if (st != 0) return st;
  return std::equal(r, r + 2, board::kProbeReply) ? 0 : -4;
}

int BoardLink::getDeviceVer(uint8_t& version, int timeoutMs) {
  log("getDeviceVer()", "", 20);
  uint8_t r[board::kVersionReplyLength] = {};
  const int st = request(command(board::kVersion), r, board::kVersionReplyLength, timeoutMs);
  if (st != 0) return st;
  if (!std::equal(r, r + 3, board::kIdentification, [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }))
    return -7;
  // The version is stored only after the identification matched, so a foreign reply leaves the
  // earlier one in force.
  version = firmwareVersion = r[3];
  return 0;
}

int BoardLink::getDeviceType(int timeoutMs) {
  uint8_t r = 0;
  const int st = request(command(board::kType), &r, 1, timeoutMs);
  // A type is 0 to 255 and errors are negative, so one return value carries both.
  return st != 0 ? st : r;
}

int BoardLink::sendCommand(uint8_t cmd) { return write(command(cmd)); }

int BoardLink::sendWithAck(const board::Bytes& bytes, int timeoutMs) {
  if (!isOpen()) return -1;
  if (write(bytes) != 0) return -1;
  return waitAck(timeoutMs) == 0 ? 0 : kTimeout;
}

int BoardLink::sendDiscardingReply(const board::Bytes& bytes) {
  if (!isOpen()) return -1;
  const int st = write(bytes);
  discardReply();
  return st;
}

int BoardLink::readValue32(const board::Bytes& bytes, uint32_t& value) {
  uint8_t r[board::kValueReplyLength] = {};
  const int st = request(bytes, r, board::kValueReplyLength, kValueReplyTimeoutMs);
  if (st != 0) return st;
  return board::decodeValue32(r, value) ? 0 : -4;
}

std::string BoardLink::listEntry(int com, unsigned version) {
  return "COM" + std::to_string(com) + " version:" + std::to_string(version);
}

int BoardLink::listBoards(const ComLister& lister, ClassListing& boardClass, std::vector<std::string>& entries) {
  return listPorts(
      lister,
      [&](int com) -> std::optional<std::string> {
        // No value means that no board answered on this port; an empty string means one did but
        // gave no entry.
        if (aliveCheck() != 0) return std::nullopt;
        log("listDevices Probe dev", std::to_string(com), 20);
        uint8_t version = 0;
        std::string entry;
        const int r = getDeviceVer(version, settings.timeoutCharSer);
        if (r != 0) log("getDeviceVer() returns", std::to_string(r), 20);
        else entry = boardClass.classEntry(com, version);
        // This runs after a failed version query too, since the board has already passed the alive
        // check.
        boardClass.afterProbe();
        return entry;
      },
      entries);
}
