#pragma once
// A simulated NWT-family scalar analyzer on the instrument harness: it
// frames the 0x8F commands byte for byte, answers the version request,
// keeps the VFO frequency of each frequency command, and answers measure
// and sweep commands with readings of the level its input sees at that
// frequency. What it answers is set in its state before (or, under its
// mutex, while) the program talks to it.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "peers/instrumentpeer.h"

namespace mvtest {

struct NWTSimState {
  int version = 110;        // answer to 'v'; -1 answers nothing
  std::string afterVersion;  // stray bytes sent right after the version byte
  int channels = 2;
  // Level at the detector for a VFO frequency, dBm, and its conversion
  // into counts (the unit's own scale).
  std::function<double(int64_t hz)> levelDbm = [](int64_t) { return -30.0; };
  double read2dB = 0.132, refGain = -132.7;
  // Raw replies to the next measure commands, used before computed ones.
  std::deque<std::string> measureReplies;
  bool zeroPadAfterSweep = false;  // the two 0x00 after 'x' belong to it

  struct Command {
    char letter;
    std::string digits;
    bool zeroPadded = false;  // a sweep followed by its two 0x00
  };
  std::vector<Command> commands;
  int strayBytes = 0;  // bytes that start no command
  int64_t vfoHz = 0;
};

class NWTSim {
 public:
  NWTSim();
  NWTSimState& state() { return *st_; }
  std::mutex& mutex() { return *mtx_; }
  InstrumentPeer& peer() { return *peer_; }
  const std::string& slavePath() const { return peer_->slavePath(); }
  std::vector<NWTSimState::Command> commands() const;
  // The commands of one letter, in order.
  std::vector<NWTSimState::Command> commands(char letter) const;
  // Waits up to ms until the unit has taken n commands in all (a command
  // without a reply may still be on its way when the program goes on).
  bool waitCommands(size_t n, int ms = 5000) const;

  // The reading bytes of a level: counts low byte first, per channel.
  static std::string reading(const NWTSimState& st, double dBm);

 private:
  std::shared_ptr<NWTSimState> st_;
  std::shared_ptr<std::mutex> mtx_;
  std::unique_ptr<InstrumentPeer> peer_;
};

}  // namespace mvtest
