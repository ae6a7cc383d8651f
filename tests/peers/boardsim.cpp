/*
 * Plays the board's side of the serial protocol for the tests. A handler given to the peer frames
 * one command from the pending bytes, records it in the shared state and queues what the board
 * would answer. Settings land in the same register map that register reads answer from, so a
 * written value can be read back. Handler and commands() take one mutex; a test that changes the
 * state during traffic needs it too.
 */
#include "peers/boardsim.h"

#include "devices/serial/boardprotocol.h"

namespace mvtest {

namespace {

// 25000 (0x000061A8) under header 0x87 goes out as 87 00 00 A8 61: the high half first, but the
// low byte first within each half.
std::string value32(uint8_t header, uint32_t v) {
  // 0x87 b1 b2 b3 b4 with v = b2:b1:b4:b3.
  std::string r(1, static_cast<char>(header));
  r += static_cast<char>((v >> 16) & 0xFF);
  r += static_cast<char>((v >> 24) & 0xFF);
  r += static_cast<char>(v & 0xFF);
  r += static_cast<char>((v >> 8) & 0xFF);
  return r;
}

// The same byte order as value32, with seven bits to a byte when eightBit is false. Then 06 00 20
// 0D gives (6 << 14) + (13 << 7) + 32 = 100000. The caller must pass at least four bytes.
uint32_t fourByte(const std::string& p, bool eightBit) {
  auto b = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(p[static_cast<size_t>(i)])); };
  if (eightBit) return (b(1) << 24) | (b(0) << 16) | (b(3) << 8) | b(2);
  return (b(1) << 21) | (b(0) << 14) | (b(3) << 7) | b(2);
}

}  // namespace

int BoardSim::paramLength(uint8_t c) {
  switch (c) {
    case board::kRamp: case board::kAttenuation: case board::kRefCorrection: case board::kRegisterRead:
    case board::kRFPulse:
      return 2;
    case board::kTriggerArm:
      return 3;
    case board::kReadVoltage: case board::kOutput:
      return 1;
    case board::kFreqKHz: case board::kRefFrequency:
      return 4;
    case board::kFreqHz: case board::kRegisterWrite:
      return 6;
    case board::kTriggerOff: case board::kVersion: case board::kType: case board::kBridgeReflection:
    case board::kBridgeTransmission: case board::kNoiseOn: case board::kNoiseOff: case board::kPowerDown:
    case board::kPowerUp: case board::kProbe: case board::kTemperature:
      return 0;
    default:
      return -1;
  }
}

BoardSim::BoardSim() : st_(std::make_shared<BoardSimState>()), mtx_(std::make_shared<std::mutex>()) {
  auto st = st_;
  auto mtx = mtx_;
  // The handler holds its own shared pointers instead of this. It returns how many bytes it used
  // up; 0 leaves an incomplete command pending.
  peer_ = std::make_unique<InstrumentPeer>([st, mtx](const std::string& pending,
                                                     std::vector<InstrumentPeer::Reply>& replies) -> size_t {
    if (pending.empty()) return 0;
    const auto code = static_cast<uint8_t>(pending[0]);
    const int n = paramLength(code);
    if (n < 0) return 1;  // not a command: the firmware skips it
    std::lock_guard<std::mutex> l(*mtx);
    // The suffix is optional: before the identification the program sends
    // none. A suffix that arrives apart from its command is no command and
    // is skipped on its own.
    size_t at = 1;
    bool suffix = false;
    if (st->firmware >= board::kSuffixFirmware && pending.size() >= 2 &&
        static_cast<uint8_t>(pending[1]) == board::kSuffix) {
      suffix = true;
      at = 2;
    }
    // Nothing is recorded or changed until all parameters are there: kFreqHz with its suffix needs
    // 1 + 1 + 6 = 8 bytes.
    if (pending.size() < at + static_cast<size_t>(n)) return 0;
    const std::string p = pending.substr(at, static_cast<size_t>(n));
    // Recorded before the silent check, so a test can still see what was sent to a mute board.
    st->commands.push_back({code, suffix, p});
    const size_t used = at + static_cast<size_t>(n);
    if (st->silent) return used;

    const bool eightBit = st->firmware >= board::kSuffixFirmware;
    const std::string ack(1, '\xFF');
    auto u8 = [&](int i) { return static_cast<uint8_t>(p[static_cast<size_t>(i)]); };
    // The ready bytes take the place of the first command's own answer, and that command has no
    // other effect: a register write here stores nothing.
    if (!st->answersProbe && !st->readySent) {
      st->readySent = true;
      replies.push_back({std::string(static_cast<size_t>(st->readyBytes), '\xFF'), st->readyDelayMs});
      return used;
    }
    switch (code) {
      case board::kProbe:
        if (st->answersProbe) replies.push_back({"\x20\x40", st->probeDelayMs});
        break;
      case board::kVersion:
        replies.push_back({st->identification + static_cast<char>(st->firmware)});
        break;
      case board::kType:
        replies.push_back({std::string(1, static_cast<char>(st->typeByte))});
        break;
      case board::kReadVoltage: {
        // voltageOf runs with the mutex held, so it must not lock it again. Without it, a channel
        // that was never set reads 0.
        const int v = st->voltageOf ? st->voltageOf(u8(0), *st) : st->voltages[u8(0)];
        // The count travels as two seven-bit halves, high first: 1000 becomes 7 and 104. Counts up
        // to 16383 fit.
        replies.push_back({std::string{static_cast<char>(st->dataHeader), static_cast<char>((v / 128) & 0x7F),
                                       static_cast<char>(v % 128)}});
        break;
      }
      case board::kRegisterRead:
        replies.push_back({value32(st->dataHeader, st->registers[u8(0) | (u8(1) << 8)])});
        break;
      case board::kRegisterWrite:
        // Register values use eight-bit packing whatever the firmware; only the frequency commands
        // depend on it.
        st->registers[u8(0) | (u8(1) << 8)] = fourByte(p.substr(2), true);
        if (st->acknowledges) replies.push_back({ack});
        break;
      case board::kTemperature:
        replies.push_back({value32(st->dataHeader, st->temperatureMilliC)});
        break;
      case board::kFreqKHz: case board::kFreqHz: {
        // Both commands begin with the four kHz bytes; kFreqHz adds two more. Storing them as
        // registers lets voltageOf follow the tuning.
        const uint32_t khz = fourByte(p, eightBit);
        st->registers[board::kRegFrequencyKHz] = khz;
        if (code == board::kFreqHz)
          st->registers[board::kRegFrequencyHz] = eightBit ? u8(4) | (u8(5) << 8) : u8(4) | (u8(5) << 7);
        if (st->acknowledges) replies.push_back({ack});
        break;
      }
      case board::kAttenuation: case board::kOutput: case board::kRefCorrection: case board::kRefFrequency:
      case board::kPowerDown: case board::kPowerUp: case board::kNoiseOn: case board::kNoiseOff:
        if (st->acknowledges) replies.push_back({ack});
        break;
      default:  // commands whose answer nobody waits for
        break;
    }
    return used;
  });
}

std::vector<BoardSimState::Command> BoardSim::commands() const {
  std::lock_guard<std::mutex> l(*mtx_);
  return st_->commands;
}

}  // namespace mvtest
