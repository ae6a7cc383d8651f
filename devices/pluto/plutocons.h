#pragma once
// A client of a Pluto's Linux console on its USB serial port: logs in and
// runs one shell command at a time (boot environment, hardware serial,
// reboot, LED). The port is opened and closed by its owner.
//
// Waits are counted in ticks of 55 ms (27 ticks, about 1.5 s, each) and
// match the awaited text without regard to case. Nothing here is logged:
// the login's credentials pass through, and callers log the result codes.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/serialport.h"

class plutocons {
 public:
  plutocons(SerialPort& port, const std::string& logPath);

  // 0 logged in, 1 no login prompt, 3 no password prompt, 4 no answer to
  // the password, 5 no shell prompt.
  int login(const std::string& user, const std::string& password, int promptWaitTicks);
  int loginDefault(const std::string& user, const std::string& password) { return login(user, password, 27); }
  // Ctrl-D: ends the shell.
  void logout();
  // Up to four attempts; true when any reply line came (the echo, the
  // output and the final prompt all land in `reply`).
  bool runCommand(const std::string& command, std::vector<std::string>& reply);
  bool readHwSerial(std::string& serial);
  // The boot environment that makes the board report transceiver `type`
  // (1 AD9363, 2 AD9364, 3 AD9361, 4 AD9361 with two chains) on board model
  // `model`; 0, or -1 to -4 for the command of that position that got no
  // answer (-1 too for a type there is no list for).
  int setTransceiverMode(int type, int model);
  int reboot();
  bool setLedInvert(int value);

  std::string prompt;        // the shell prompt after the last login
  std::string currentLine;   // characters since the last line end
  std::string logPath;
  std::vector<std::string> replyLines;
  int tickMs = 55;

 private:
  bool waitFor(const std::string& text, int ticks);
  void send(const std::string& bytes);
  void drain();
  void receive(char c);

  SerialPort& port_;
  std::deque<char> unread_;  // read from the port but not yet seen by a wait
};
