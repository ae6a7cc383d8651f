#pragma once
// A simulated GPIB-USB controller on a pseudo-terminal with instruments on
// its bus. It answers the controller commands ("++ver", "++addr", "++spoll",
// "++read", "++clr" ...) itself and passes every other line to the
// instrument at the current address; "++read" returns what that instrument
// has to say. Every line it took is kept, so a test sees exactly what
// reached the controller and each instrument.
//
// Instrument state is touched by the peer's thread: a test changes or reads
// it under mutex().
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "peers/instrumentpeer.h"

namespace mvtest {

class GpibInstrument {
 public:
  virtual ~GpibInstrument() = default;
  // A line the controller passed on (without its CR).
  virtual void command(const std::string& line);
  // The answer to a serial poll ("++spoll"); nothing: the poll times out.
  virtual std::optional<int> statusByte() { return status; }
  // The answer to "++read" (line end added by the controller); nothing:
  // the instrument stays silent.
  virtual std::optional<std::string> read();
  virtual void clear() { ++clears; }

  std::vector<std::string> commands;
  int status = 0;
  int clears = 0;
  int readDelayMs = 0;  // the instrument takes this long to answer "++read"
  // Fixed answers: command -> what the next "++read" returns.
  std::map<std::string, std::string> answers;

 protected:
  std::optional<std::string> pending_;
};

// HP 8671B: bit 4 while the output is off, bit 3 for lockPolls polls after
// a frequency or output change, bit 7 while the oven is cold.
class HP8671BSim : public GpibInstrument {
 public:
  void command(const std::string& line) override;
  std::optional<int> statusByte() override;
  bool outputOn = false;
  bool obeysOutput = true;  // false: the output bit never follows
  bool ovenCold = false;
  int lockPolls = 0;
  bool neverLocks = false;

 private:
  int lockPending_ = 0;
};

// Marconi 2019A: status codes taken in turn from script, then `status`.
class Marconi2019ASim : public GpibInstrument {
 public:
  std::optional<int> statusByte() override;
  std::deque<int> script;
};

// HP 3325B: busy (bit 7) for busyPolls polls (or always), error bits, "ERR?".
class HP3325BSim : public GpibInstrument {
 public:
  std::optional<int> statusByte() override;
  int busyPolls = 0;
  bool alwaysBusy = false;
  int errorBits = 0;  // 0x01 error, 0x08 hardware failure
  HP3325BSim() { answers["ERR?"] = "ERR 012"; }
};

// HP 3708A: "IPW;TRG" triggers a reading that "++read" returns.
class HP3708ASim : public GpibInstrument {
 public:
  HP3708ASim() { answers["IPW;TRG"] = "IPW -12.34,0"; }
  std::optional<std::string> read() override;
  bool silentReading = false;
};

struct GpibControllerSimState {
  std::string versionReply = "Xyz GPIB-USB Controller version 6.107";
  bool answersVersion = true;
  std::string lineEnd = "\r\n";       // after every reply line
  std::string extraAfterReply;        // bytes that follow a reply line
  int trickleMs = 0;                  // >0: replies go out one byte at a time
  int address = 0;
  std::vector<std::string> lines;     // every line the controller took
  std::map<int, std::shared_ptr<GpibInstrument>> bus;
};

class GpibControllerSim {
 public:
  GpibControllerSim();
  const std::string& slavePath() const { return peer_->slavePath(); }
  std::mutex& mutex() { return *mtx_; }
  GpibControllerSimState& state() { return *st_; }
  InstrumentPeer& peer() { return *peer_; }

  template <class Instrument>
  std::shared_ptr<Instrument> attach(int address) {
    auto i = std::make_shared<Instrument>();
    std::lock_guard<std::mutex> l(*mtx_);
    st_->bus[address] = i;
    return i;
  }
  // Copies under the lock.
  std::vector<std::string> lines() const;
  std::vector<std::string> controllerCommands() const;  // the "++" lines
  std::vector<std::string> instrumentCommands(int address) const;
  // Everything the program wrote, byte for byte.
  std::string received() const { return peer_->received(); }

 private:
  std::shared_ptr<std::mutex> mtx_;
  std::shared_ptr<GpibControllerSimState> st_;
  std::unique_ptr<InstrumentPeer> peer_;
};

}  // namespace mvtest
