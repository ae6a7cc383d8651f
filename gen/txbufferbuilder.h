#pragma once
// Builds the generator's one repeating TX buffer for a modulation type and
// hands it to the TX device: up to three tones (minus, centre, plus) with
// their modulation, a DC level, or notched NPR noise. A buffer the device
// already holds is left alone; the carrier-off path destroys it first.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/events.h"
#include "devices/activedevices.h"
#include "gen/txsynth.h"

struct MainSettings;
class sdrdevice;

// A long build is under way (shown while more than 1,000,000 samples are
// computed) or over.
struct TXBufferWait {
  bool busy = false;
  std::string text;
};

// The three tone buttons (independent toggles; the centre starts pressed).
struct ToneButtons {
  bool minus = false, centre = true, plus = false;
  int pressed() const { return int(minus) + int(centre) + int(plus); }
};

class TXBufferBuilder {
 public:
  // log: where the traces go (the main log when empty).
  TXBufferBuilder(MainSettings& s, DeviceRole tx, txsynth::LogFn log = {});

  // What the TX set-up decided before a build: the centre tone (the CW tone
  // offset, Hz), its side (1 lower), the TSA sub-mode (0 TSA, 1 two-channel,
  // 2 VNA) and the noise sample rate of NPR mode.
  struct Plan {
    int centreHz = 0;
    int side = 0;
    int subMode = 0;
    int64_t nprRate = 0;
  };

  // 0 done (or the device holds a buffer already, or type 5), -1 failure.
  // A failure after the device's buffer was created destroys it again.
  int buildTXBuffer(int type, const Plan& plan);
  // Clamp the side-tone offsets into their limits: 0, -1 without a TX rate.
  int clampFMinusOffCGEN();
  int clampFPlusOffCGEN();

  ToneButtons buttons;
  // The tone writer (the tests put a failing one in its place).
  std::function<int(std::span<txsynth::IQ>, const txsynth::Tone&, bool)> writeTone;
  // Reads the TX sample rate: 0, or non-zero when it cannot (the device's
  // own answer unless replaced).
  std::function<int(int64_t&)> txRate;
  // Seeds of the two noise sources, a fresh one per build.
  std::function<uint32_t()> noiseSeed;
  // Announces a build of more than 1,000,000 tone samples and its end.
  Event<TXBufferWait> bufferWait;
  static constexpr const char* kWaitText = "Creating buffer, please wait...";
  // The last NPR block built (kept for the two-channel copy and the scope).
  const std::vector<txsynth::IQ>& nprBuffer() const { return npr_; }

 private:
  int build(int type, const Plan& plan, sdrdevice& d, int64_t fs, bool& created);
  int writeTones(int type, const Plan& plan, int fullScale, int64_t fs, std::span<txsynth::IQ> main);
  int clampOffset(int& offset);
  // The CW buffer length: the TX device's highest rate / highminOffCGEN.
  int cwBufferSize(const sdrdevice& d) const;

  MainSettings& s_;
  DeviceRole tx_;
  txsynth::LogFn log_;
  std::vector<txsynth::IQ> npr_;
};
