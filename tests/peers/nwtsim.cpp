/*
 * Plays the analyzer as a framer for InstrumentPeer: each call looks at the front of the pending
 * bytes, waits for a whole command, records it and queues the reply computed from the shared
 * state. Frequency commands move vfoHz without a reply, and later measure commands use it. The
 * framer runs on the peer's thread and holds the mutex while it works; the command accessors lock
 * the same mutex.
 */
#include "peers/nwtsim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace mvtest {

namespace {

constexpr char kLead = static_cast<char>(0x8F);

// Digits that follow each command letter.
int digitCount(char letter) {
  switch (letter) {
    case 'v':
    case 'm': return 0;
    case 'f': return 9;
    case 'x': return 9 + 8 + 4;
    default: return -1;
  }
}

}  // namespace

// With the default scale, -30 dBm gives (-30 + 132.7) / 0.132, about 778 counts or 0x030A, sent as
// 0A 03 and repeated for the second channel. Levels off the scale clamp to 0 or 65535.
std::string NWTSim::reading(const NWTSimState& st, double dBm) {
  const long counts = std::lround((dBm - st.refGain) / st.read2dB);
  const auto c = static_cast<uint16_t>(std::clamp(counts, 0L, 65535L));
  std::string one{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return st.channels == 1 ? one : one + one;
}

NWTSim::NWTSim() : st_(std::make_shared<NWTSimState>()), mtx_(std::make_shared<std::mutex>()) {
  auto st = st_;
  auto mtx = mtx_;
  peer_ = std::make_unique<InstrumentPeer>(
      [st, mtx](const std::string& pending, std::vector<InstrumentPeer::Reply>& replies) -> size_t {
        if (pending.empty()) return 0;
        std::lock_guard<std::mutex> l(*mtx);
        if (pending[0] != kLead) {
          ++st->strayBytes;
          return 1;
        }
        if (pending.size() < 2) return 0;
        const char letter = pending[1];
        const int n = digitCount(letter);
        if (n < 0) {
          ++st->strayBytes;
          // Only the lead byte goes, so a second lead byte right behind it can still open a
          // command.
          return 1;
        }
        const bool pad = letter == 'x' && st->zeroPadAfterSweep;
        // A sweep is 2 + 21 = 23 bytes, or 25 with padding; the two padding bytes are taken
        // whatever their values.
        const size_t length = 2 + static_cast<size_t>(n) + (pad ? 2 : 0);
        if (pending.size() < length) return 0;
        NWTSimState::Command cmd{letter, pending.substr(2, static_cast<size_t>(n))};
        if (pad) cmd.zeroPadded = pending[length - 2] == '\0' && pending[length - 1] == '\0';
        st->commands.push_back(cmd);
        switch (letter) {
          case 'v':
            if (st->version >= 0) replies.push_back({std::string(1, static_cast<char>(st->version)) + st->afterVersion});
            break;
          case 'f':
            // Digits count tens of hertz: 014500000 becomes 145000000 Hz.
            st->vfoHz = std::stoll(cmd.digits) * 10;
            break;
          case 'm':
            if (!st->measureReplies.empty()) {
              replies.push_back({st->measureReplies.front()});
              st->measureReplies.pop_front();
            } else {
              replies.push_back({reading(*st, st->levelDbm(st->vfoHz))});
            }
            break;
          case 'x': {
            const int64_t start = std::stoll(cmd.digits.substr(0, 9)) * 10;
            const int64_t step = std::stoll(cmd.digits.substr(9, 8)) * 10;
            const int points = std::stoi(cmd.digits.substr(17, 4));
            std::string all;
            // levelDbm runs under the mutex here, so it must not lock it again.
            for (int i = 0; i < points; ++i) all += reading(*st, st->levelDbm(start + i * step));
            // The VFO stays at the last point: start 1000, step 10 and 3 points leave 1020; zero
            // points leave the start.
            st->vfoHz = start + static_cast<int64_t>(std::max(0, points - 1)) * step;
            replies.push_back({all});
            break;
          }
        }
        return length;
      });
}

std::vector<NWTSimState::Command> NWTSim::commands() const {
  std::lock_guard<std::mutex> l(*mtx_);
  return st_->commands;
}

bool NWTSim::waitCommands(size_t n, int ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> l(*mtx_);
      if (st_->commands.size() >= n) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<NWTSimState::Command> NWTSim::commands(char letter) const {
  std::vector<NWTSimState::Command> out;
  for (const auto& c : commands())
    if (c.letter == letter) out.push_back(c);
  return out;
}

}  // namespace mvtest
