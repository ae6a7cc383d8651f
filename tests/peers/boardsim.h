#pragma once
// A simulated companion board (log detector, synthesizer or controller box)
// on the instrument harness: it frames the board protocol byte for byte and
// answers as the firmware does. What it answers is set in its fields before
// the program talks to it; every command it took is kept in order.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "peers/instrumentpeer.h"

namespace mvtest {

struct BoardSimState {
  int firmware = 55;
  // true: answers the probe 0xA3. false: ignores it and sends readyBytes
  // times 0xFF readyDelayMs after the first command (the board finished
  // booting after the DTR reset).
  bool answersProbe = true;
  int readyBytes = 1;
  int readyDelayMs = 150;
  int probeDelayMs = 0;  // the probe's answer goes out this late
  std::string identification = "KDX";
  bool silent = false;        // answers nothing at all
  int typeByte = 1;           // answer to 0x94
  bool acknowledges = true;   // 0xFF after setting commands
  std::map<int, int> voltages;          // channel -> 0..16383
  // Set: the count of a voltage input comes from here instead (a detector
  // on the board's own output follows what the board was set to).
  std::function<int(int channel, const BoardSimState&)> voltageOf;
  std::map<int, uint32_t> registers;    // 0xA1 / 0xA2
  uint32_t temperatureMilliC = 25000;
  uint8_t dataHeader = 0x87;  // another value makes every data reply wrong

  struct Command {
    uint8_t code;
    bool suffix;
    std::string params;
  };
  std::vector<Command> commands;
  bool readySent = false;
};

class BoardSim {
 public:
  BoardSim();
  // Changes of the answers while the program talks go through state().
  BoardSimState& state() { return *st_; }
  std::mutex& mutex() { return *mtx_; }
  InstrumentPeer& peer() { return *peer_; }
  const std::string& slavePath() const { return peer_->slavePath(); }
  std::vector<BoardSimState::Command> commands() const;

  // Parameter bytes that follow a command (after its suffix); -1 for a byte
  // that is no command.
  static int paramLength(uint8_t command);

 private:
  std::shared_ptr<BoardSimState> st_;
  std::shared_ptr<std::mutex> mtx_;
  std::unique_ptr<InstrumentPeer> peer_;
};

}  // namespace mvtest
