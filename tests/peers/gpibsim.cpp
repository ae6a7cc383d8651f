/*
 * Simulates a GPIB controller reached over a serial line, with instruments on its bus. The peer's
 * handler cuts the input into lines: those starting with "++" steer the controller, all others go
 * to the instrument at the current address. An instrument's answer waits in the instrument until
 * "++read" fetches it, and status bytes are polled separately. The handler and the accessors share
 * one mutex.
 */
#include "peers/gpibsim.h"

#include <cstdlib>

namespace mvtest {

// A line without an entry in answers leaves an earlier unread answer in place; one with an entry
// replaces it.
void GpibInstrument::command(const std::string& line) {
  commands.push_back(line);
  auto a = answers.find(line);
  if (a != answers.end()) pending_ = a->second;
}

// Hands out each answer once; a second read gives nothing, and the controller then stays silent.
std::optional<std::string> GpibInstrument::read() {
  std::optional<std::string> r = pending_;
  pending_.reset();
  return r;
}

// "O1" and "O3" switch the output on, any other two-character O command off. Such a command
// restarts the lock wait even when obeysOutput is false, as does a line starting with "@".
void HP8671BSim::command(const std::string& line) {
  GpibInstrument::command(line);
  if (line.size() == 2 && line[0] == 'O') {
    if (obeysOutput) outputOn = line[1] == '1' || line[1] == '3';
    lockPending_ = lockPolls;
  } else if (!line.empty() && line[0] == '@') {
    lockPending_ = lockPolls;
  }
}

// The count drops after it is tested: with lockPolls at 2, two polls show 0x08 and the third is
// the first without it, unless neverLocks is set.
std::optional<int> HP8671BSim::statusByte() {
  int s = 0;
  if (!outputOn) s |= 0x10;
  if (neverLocks || lockPending_ > 0) s |= 0x08;
  if (lockPending_ > 0) --lockPending_;
  if (ovenCold) s |= 0x80;
  return s;
}

// Scripted values are used up one per poll; after the last, status is returned again.
std::optional<int> Marconi2019ASim::statusByte() {
  if (script.empty()) return status;
  const int s = script.front();
  script.pop_front();
  return s;
}

std::optional<int> HP3325BSim::statusByte() {
  int s = status | errorBits;
  if (alwaysBusy || busyPolls > 0) s |= 0x80;
  if (busyPolls > 0) --busyPolls;
  return s;
}

// The pending answer is not consumed while silent, so it can still be read once silentReading is
// cleared.
std::optional<std::string> HP3708ASim::read() {
  if (silentReading) return std::nullopt;
  return GpibInstrument::read();
}

namespace {

// The number after a controller command ("++addr 19"), or fallback.
int argument(const std::string& line, size_t at, int fallback) {
  // at is the index after the blank: "++addr 19" with 7 gives 19, a bare "++addr" gives the
  // fallback.
  if (line.size() <= at) return fallback;
  return std::atoi(line.c_str() + at);
}

}  // namespace

GpibControllerSim::GpibControllerSim()
    : mtx_(std::make_shared<std::mutex>()), st_(std::make_shared<GpibControllerSimState>()) {
  auto mtx = mtx_;
  auto st = st_;
  peer_ = std::make_unique<InstrumentPeer>(
      [mtx, st](const std::string& pending, std::vector<InstrumentPeer::Reply>& replies) -> size_t {
        // Either character ends a line, so with CR LF the LF is left over and dropped as an empty
        // line on the next call.
        const size_t end = pending.find_first_of("\r\n");
        if (end == std::string::npos) return 0;
        const std::string line = pending.substr(0, end);
        std::lock_guard<std::mutex> l(*mtx);
        if (end == 0) return 1;  // a stray line end
        st->lines.push_back(line);
        auto reply = [&](const std::string& text, int delayMs) {
          const std::string bytes = text + st->lineEnd + st->extraAfterReply;
          if (st->trickleMs <= 0) {
            replies.push_back({bytes, delayMs});
            return;
          }
          // Each byte becomes its own reply. With a delay of 100 and trickleMs 5 the first gets
          // 105 and the others 5 each.
          for (size_t i = 0; i < bytes.size(); ++i)
            replies.push_back({bytes.substr(i, 1), i == 0 ? delayMs + st->trickleMs : st->trickleMs});
        };
        auto at = [&](int address) -> GpibInstrument* {
          auto it = st->bus.find(address);
          return it == st->bus.end() ? nullptr : it->second.get();
        };
        if (line.rfind("++", 0) != 0) {
          if (GpibInstrument* i = at(st->address)) i->command(line);
        } else if (line == "++ver") {
          if (st->answersVersion) reply(st->versionReply, 0);
        } else if (line.rfind("++addr", 0) == 0) {
          st->address = argument(line, 7, st->address);
        } else if (line.rfind("++spoll", 0) == 0) {
          // An address given here applies to this poll only; st->address stays as it was.
          if (GpibInstrument* i = at(argument(line, 8, st->address)))
            if (auto s = i->statusByte()) reply(std::to_string(*s), 0);
        } else if (line == "++read") {
          if (GpibInstrument* i = at(st->address))
            if (auto r = i->read()) reply(*r, i->readDelayMs);
        } else if (line == "++clr") {
          if (GpibInstrument* i = at(st->address)) i->clear();
        }
        // Unknown "++" commands also end here: recorded in lines, but without reply or effect.
        return end + 1;
      });
}

std::vector<std::string> GpibControllerSim::lines() const {
  std::lock_guard<std::mutex> l(*mtx_);
  return st_->lines;
}

std::vector<std::string> GpibControllerSim::controllerCommands() const {
  std::vector<std::string> out;
  // lines() locks and returns a copy. Taking the mutex here as well would deadlock.
  for (const std::string& line : lines())
    if (line.rfind("++", 0) == 0) out.push_back(line);
  return out;
}

std::vector<std::string> GpibControllerSim::instrumentCommands(int address) const {
  std::lock_guard<std::mutex> l(*mtx_);
  auto it = st_->bus.find(address);
  return it == st_->bus.end() ? std::vector<std::string>{} : it->second->commands;
}

}  // namespace mvtest
