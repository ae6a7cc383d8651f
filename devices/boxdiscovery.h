#pragma once
// Finding the controller box's serial port by probing: the configured port
// first, then every other port the system lists. A port is opened with DTR
// low, DTR is raised a millisecond later, and the box answers with two 0xFF
// bytes (or a VURI variant answers its identification query). The probe is
// stepped by the connection state machine and never waits on the caller's
// thread: short waits are kept as deadlines checked on the next step.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/listserialcom.h"
#include "platform/serialport.h"

class BoxDiscovery {
 public:
  // Connection-state numbers the steps lead to.
  static constexpr int probeState = 9;
  static constexpr int doneState = 10;
  static constexpr int replyState = 11;

  // State 3: builds the list from the configured port and the system's
  // ports. True when the lister reported ports (probing follows).
  bool start(int configuredCom, listserialCOM& lister);

  // State 9: opens the next port (or finishes). Returns the next state.
  int probe(SerialPort& port, int baud, int replyTimeoutMs);
  // State 11: reads the box's answer. Returns the next state.
  int reply(SerialPort& port, bool fCPUSlow);

  // The box's VURI identification check on the open port (0 = answered).
  std::function<int(SerialPort&)> checkRBPICO;

  std::vector<std::string> comProbeList;
  int comProbeIndex = 0;
  uint64_t comProbeDeadline = 0;
  int comProbeAcks = 0;
  int boxCharTimeUs = 0;
  // The port the box answered on (0 while not found).
  int foundCom = 0;

 private:
  void nextPort(SerialPort& port);
  bool dtrPending_ = false;
  int64_t dtrDeadlineUs_ = 0;
  int64_t readDeadlineUs_ = 0;  // a waiting byte is read once a character time passed
  int replyTimeoutMs_ = 0;
  int probing_ = 0;
};
