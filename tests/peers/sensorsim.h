#pragma once
// A simulated AS7265X sensor board on the instrument harness: it takes the
// AT command lines ("ATDATA\n\r"), answers each with its text and "OK\n" as
// the firmware does, after a chosen delay, and keeps every command in order.
// A test can put any raw answer in place of a command's own (a bad field, a
// missing blank, no answer at all) and change the answers while the
// program talks to it, under the simulator's mutex.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "peers/instrumentpeer.h"

namespace mvtest {

struct SensorSimState {
  std::string hardware = "0x4041 ";  // "ATVERHW" text before "OK"
  std::string software = "12";       // "ATVERSW"
  std::string temperatures = "25.5,26,27";
  // Values by reply position (the sensor's own channel order).
  std::vector<long> counts;
  std::vector<std::string> calibrated;  // "ATCDATA" fields
  int delayMs = 0;      // before every answer
  int dataDelayMs = 0;  // added before the answers of "ATDATA" and "ATCDATA"
  // Raw bytes sent instead of a command's own answer; "" answers nothing.
  std::map<std::string, std::string> replies;

  struct Command {
    std::string text;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Command> commands;

  SensorSimState();
};

class SensorSim {
 public:
  SensorSim();
  InstrumentPeer& peer() { return *peer_; }
  const std::string& slavePath() const { return peer_->slavePath(); }
  std::mutex& mutex() { return *mtx_; }
  template <class Change>
  void change(Change c) {
    std::lock_guard<std::mutex> l(*mtx_);
    c(*st_);
  }
  // The command texts taken so far, in order.
  std::vector<std::string> commands() const;
  std::vector<SensorSimState::Command> timedCommands() const;
  size_t count(const std::string& command) const;
  // Waits up to ms until the board took `command` at least n times in all.
  bool waitFor(const std::string& command, size_t n = 1, int ms = 10000) const;

  // The reply line of a data command: fields joined by ", ", a blank, "OK".
  static std::string dataLine(const std::vector<std::string>& fields);

 private:
  std::shared_ptr<SensorSimState> st_;
  std::shared_ptr<std::mutex> mtx_;
  std::unique_ptr<InstrumentPeer> peer_;
};

}  // namespace mvtest
