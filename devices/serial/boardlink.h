#pragma once
// A serial link that speaks the board protocol (boardprotocol.h): the
// connection handshake, the identification, probe and type requests, and the
// three shapes of exchange (reply, acknowledge, reply dropped). Requests
// return 0 or a status: -1 port closed, -3 time-out, -4 wrong reply,
// -7 wrong identification.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/serial/boardprotocol.h"
#include "devices/serial/seriallink.h"

class BoardLink : public SerialLink {
 public:
  using SerialLink::SerialLink;

  // The alive check after opening: the probe, else the ready byte 0xFF within
  // waitRespOKConnectionTimeout (-2 when missing); with secondReadyMs > 0 a
  // second ready byte must follow within that many ms (-3 when missing). A
  // probe answer that comes after the probe's time-out, in place of the
  // ready byte, counts as the probe's.
  int aliveCheck(int secondReadyMs = 0);
  // Probe 0xA3 within 50 ms: 0 for 0x20 0x40, -4 for another reply.
  int checkRBPICO();
  // Identification 0x92: "KDX" and the version byte, kept as the link's
  // firmware version. -7 when the three characters differ.
  int getDeviceVer(uint8_t& version, int timeoutMs);
  // Type 0x94: the byte the board answers (0..255), or a negative status.
  int getDeviceType(int timeoutMs);
  // Writes the command byte and, from firmware 50, the suffix.
  int sendCommand(uint8_t command);

  // The command with the suffix due at this link's firmware version.
  board::Bytes command(uint8_t cmd) const { return board::command(cmd, firmwareVersion); }
  // Flush, write, wait for replyLength bytes, read them.
  int request(const board::Bytes& bytes, uint8_t* reply, int replyLength, int timeoutMs);
  // Write, then wait for the acknowledge: 0, -1 port closed, -3 none (or another byte).
  int sendWithAck(const board::Bytes& bytes, int timeoutMs);
  // Write, then drop the one byte the board may answer.
  int sendDiscardingReply(const board::Bytes& bytes);
  // A 32-bit value reply (register read, temperature) within 100 ms; -4 for another header.
  int readValue32(const board::Bytes& bytes, uint32_t& value);
  static constexpr int kValueReplyTimeoutMs = 100;

  // What a board class adds to the listing: the type check that turns a
  // probed port into its entry ("" when the board is of another class), and
  // the step after every probe, also when the version request failed (the
  // synthesizer powers its board down there).
  struct ClassListing {
    virtual ~ClassListing() = default;
    virtual std::string classEntry(int com, uint8_t version) = 0;
    virtual void afterProbe() {}
  };
  // The listing of a board class (listPorts): a port whose board passes the
  // alive check is logged as probed and asked for its version; on success
  // the class's type check gives the entry.
  int listBoards(const ComLister& lister, ClassListing& boardClass, std::vector<std::string>& entries);
  // "COM<n> version:<v>", the text the settings dialog stores as the description.
  static std::string listEntry(int com, unsigned version);
  static constexpr int kProbeTimeoutMs = 50;
};
