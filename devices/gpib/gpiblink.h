#pragma once
// The link to a GPIB instrument through a serial GPIB controller: the
// controller takes its own commands, which begin with "++", and passes
// every other line to the instrument at the current bus address. Each
// command is one line ended by CR; a reply is one line ended by LF, which
// the controller fetches from the instrument on "++read".
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/serial/seriallink.h"

class cfg;

// The keys of the link besides those of the serial discipline.
struct GPIBLinkTimings {
  int msSleepAfterConnection = 2000;  // controllers that reset when the port opens
  int flushAllnCycle = 100;           // flush cycles before a command
  int flushAllSleepCycle = 20;        // ms after each flush cycle
};

class GPIBLink {
 public:
  static constexpr int kReplyCapacity = 2048;
  // However slowly an instrument sends, one reply ends within this time.
  static constexpr int kReplyDeadlineMs = 10'000;

  GPIBLink(std::string modelName, SerialLink::LogFn log, std::shared_ptr<SerialPort> port);

  SerialLink& serial() { return serial_; }
  bool isOpen() const { return serial_.isOpen(); }
  GPIBLinkTimings timings;
  int replyDeadlineMs = kReplyDeadlineMs;

  // Reads the link's keys from section of the store as it stands, with the
  // controller's defaults (115200 baud, 1500 ms per character).
  void readKeys(cfg& store, const std::string& section, const std::string& settingsFolder);

  // Drains pending input in up to flushAllnCycle cycles; -1 when input is
  // still pending after them.
  int flushInBuffer();
  // Writes command + CR. With capacity 0 nothing is read; otherwise the
  // reply line (CR and LF removed) goes to *reply, and an instrument
  // command (not "++...") is followed by "++read". 0, or -1 port closed,
  // -2 input still pending, -4 no character in time (or the reply deadline
  // passed, or abort() was called), -7 capacity characters without an LF.
  int sendCMD(const std::string& command, std::string* reply, int capacity);
  int send(const std::string& command) { return sendCMD(command, nullptr, 0); }
  int query(const std::string& command, std::string& reply) { return sendCMD(command, &reply, kReplyCapacity); }

  // "++ver": 0 with the controller's version, -1 not open, -5 no reply, -2
  // an empty reply, -4 not a controller's identification.
  int getDeviceVer(std::string& version);
  // The version from an identification line: the word after a word with
  // "VER" that follows a word with "CONTROLLER", which follows one with
  // "GPIB" (case-insensitive, words split at every blank). 0, -2 no word,
  // -4 no version.
  static int versionOfReply(const std::string& reply, std::string& version);

  // "COMPort=5, Address=19, 6.107": the COM number and the bus address
  // named by the fields (the last of each wins; -1 for a value that is not
  // a whole number, or missing). False when the text has no field.
  static bool parseGPIBConnectionString(const std::string& text, int& com, int& address);

  // Makes a reply wait that is in progress, and every later one, give up
  // (-4) until clearAbort(): a reading task ends quickly when the device
  // disconnects.
  void abort() { abort_ = true; }
  void clearAbort() { abort_ = false; }

 private:
  SerialLink serial_;
  std::atomic<bool> abort_{false};
};
