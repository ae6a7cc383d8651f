/*
 * Plays the sensor board: a callback given to the instrument peer cuts one command at a time from
 * the pending bytes, logs it with its time and queues an answer with its delay. The callback holds
 * its own shared pointers to the scripted state and the mutex, so both last as long as it does.
 * The query methods copy the same log under the same mutex.
 */
#include "peers/sensorsim.h"

#include <thread>

namespace mvtest {

SensorSimState::SensorSimState() {
  for (int k = 0; k < 18; ++k) {
    // Counts run from 100 to 1800 and calibrated values from "1.25" to "18.25", so each position
    // has its own value and a mixed-up channel shows.
    counts.push_back(100 * (k + 1));
    calibrated.push_back(std::to_string(k + 1) + ".25");
  }
}

std::string SensorSim::dataLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? ", " : "") + fields[i];
  return line + " OK\n";
}

SensorSim::SensorSim() : st_(std::make_shared<SensorSimState>()), mtx_(std::make_shared<std::mutex>()) {
  auto st = st_;
  auto mtx = mtx_;
  peer_ = std::make_unique<InstrumentPeer>(
      [st, mtx](const std::string& pending, std::vector<InstrumentPeer::Reply>& replies) -> size_t {
        if (pending.empty()) return 0;
        // The CR after each command's LF ends nothing: it is dropped.
        if (pending[0] == '\r') return 1;
        const size_t end = pending.find('\n');
        // Without an LF the command is incomplete: nothing is taken, and it is looked at again
        // with more bytes.
        if (end == std::string::npos) return 0;
        const std::string command = pending.substr(0, end);
        // Held until the answer is queued, so a change() falls wholly before or after a command.
        std::lock_guard<std::mutex> l(*mtx);
        st->commands.push_back({command, std::chrono::steady_clock::now()});
        const bool data = command == "ATDATA" || command == "ATCDATA";
        const int delay = st->delayMs + (data ? st->dataDelayMs : 0);
        std::string answer;
        // A scripted reply wins over the built-in ones but keeps the delay, which depends on the
        // command alone.
        if (auto it = st->replies.find(command); it != st->replies.end()) {
          answer = it->second;
        } else if (command == "AT") {
          answer = "OK\n";
        } else if (command == "ATVERHW") {
          answer = st->hardware + "OK\n";
        } else if (command == "ATVERSW") {
          answer = st->software + "OK\n";
        } else if (command == "ATTEMP") {
          answer = st->temperatures + "OK\n";
        } else if (command == "ATDATA") {
          std::vector<std::string> f;
          for (long c : st->counts) f.push_back(std::to_string(c));
          answer = dataLine(f);
        } else if (command == "ATCDATA") {
          answer = dataLine(st->calibrated);
        } else {
          answer = "OK\n";  // settings commands
        }
        replies.push_back({answer, delay});
        return end + 1;
      });
}

std::vector<std::string> SensorSim::commands() const {
  std::vector<std::string> out;
  for (const auto& c : timedCommands()) out.push_back(c.text);
  return out;
}

std::vector<SensorSimState::Command> SensorSim::timedCommands() const {
  std::lock_guard<std::mutex> l(*mtx_);
  return st_->commands;
}

size_t SensorSim::count(const std::string& command) const {
  size_t n = 0;
  for (const auto& c : commands()) n += c == command;
  return n;
}

// count() locks and frees the mutex on each pass, so the board can log commands between polls; the
// caller must not hold mutex() itself.
bool SensorSim::waitFor(const std::string& command, size_t n, int ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (count(command) < n) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace mvtest
