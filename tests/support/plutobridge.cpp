/*
 * Computes the board's RX words from the attributes last written to it. The constructor installs
 * fill as the RX source; fill takes the tones at RF from transmitted, passes each through the
 * bridge and the device under test, and sums them as rotating phasors into interleaved ADC words.
 * The board keeps a callback that captures this object, so the bridge has to outlive the last
 * refill. A sample index that runs on across refills keeps a steady tone continuous from one
 * buffer to the next.
 */
#include "support/plutobridge.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace mvtest {

namespace {

constexpr const char* kPhy = "ad9361-phy";
constexpr const char* kDDS = "cf-ad9361-dds-core-lpc";
constexpr const char* kRXDma = "cf-ad9361-lpc";

// Rounds before it checks the range: 2047.4 becomes 2047 and is not counted, while 2047.5 becomes
// 2048, is counted and is stored as 2047.
int16_t adcWord(double v, int64_t& clipped) {
  const double r = std::round(v);
  if (r > 2047 || r < -2048) ++clipped;
  return static_cast<int16_t>(std::clamp(r, -2048.0, 2047.0));
}

}  // namespace

PlutoBridge::PlutoBridge(FakeIio& board) : board_(board) {
  board_.rxSource = [this](std::vector<int16_t>& words) { fill(words); };
}

std::vector<PlutoBridge::Component> PlutoBridge::transmitted() const {
  auto num = [this](const char* dev, const std::string& ch, bool out, const char* attr, double fallback = 0) {
    return board_.channelNumber(dev, ch, out, attr, fallback);
  };
  // The DDS runs while a tone channel of TX1 is switched on.
  if (num(kDDS, "altvoltage0", true, "raw") == 0 && num(kDDS, "altvoltage2", true, "raw") == 0) return {};
  const double txGain = std::pow(10.0, num(kPhy, "voltage0", true, "hardwaregain") / 20.0);
  const int64_t txLO = static_cast<int64_t>(num(kPhy, "altvoltage1", true, "frequency"));
  // I tones (altvoltage0, 1) add s·sin(ωt + φ) to I, Q tones (2, 3) to Q:
  // sin x = (e^jx − e^−jx) / 2j puts each at +f and at −f.
  std::map<int64_t, std::complex<double>> tones;
  const std::complex<double> j(0, 1);
  for (int k = 0; k < 4; ++k) {
    const std::string ch = "altvoltage" + std::to_string(k);
    const double scale = num(kDDS, ch, true, "scale");
    const auto f = static_cast<int64_t>(num(kDDS, ch, true, "frequency"));
    const double phase = num(kDDS, ch, true, "phase") * 1e-3 * std::numbers::pi / 180.0;
    if (scale == 0) continue;
    const std::complex<double> rail = k < 2 ? 1.0 : j;
    tones[f] += rail * scale * std::polar(1.0, phase) / (2.0 * j);
    tones[-f] -= rail * scale * std::polar(1.0, -phase) / (2.0 * j);
  }
  std::vector<Component> out;
  // A cancelled image can keep a tiny rounding residue, which the threshold drops so that it does
  // not count as a component.
  for (const auto& [f, a] : tones)
    if (std::abs(a) > 1e-9) out.push_back({txLO + f, a * txGain});
  return out;
}

void PlutoBridge::fill(std::vector<int16_t>& words) {
  // The buffer holds the enabled channels of the RX DMA device in order.
  std::vector<int> lanes;  // 0, 1: RX1 I, Q; 2, 3: RX2 I, Q
  if (FakeIio::Device* rx = board_.findDeviceByName(kRXDma))
    for (const auto& c : rx->channels)
      if (c->enabled && !c->output && c->id.rfind("voltage", 0) == 0) lanes.push_back(std::stoi(c->id.substr(7)));
  std::fill(words.begin(), words.end(), 0);
  if (lanes.empty()) return;
  const size_t samples = words.size() / lanes.size();

  const std::vector<Component> tx = transmitted();
  if (!tx.empty()) ++toneRefills;
  auto num = [this](const char* dev, const char* ch, bool out, const char* attr, double fallback = 0) {
    return board_.channelNumber(dev, ch, out, attr, fallback);
  };
  const int64_t rxLO = static_cast<int64_t>(num(kPhy, "altvoltage0", true, "frequency"));
  const double chainRate = num(kPhy, "voltage0", false, "sampling_frequency", 0);
  const double dmaRate = num(kRXDma, "voltage0", false, "sampling_frequency", 0);
  // The slower of the two rates counts when both are set, otherwise the one that is set. With
  // neither the rate is 0, no parts are built and the words stay zero.
  const double rate = chainRate > 0 && dmaRate > 0 ? std::min(chainRate, dmaRate) : std::max(chainRate, dmaRate);
  const double rx1 = countsAt0dB * std::pow(10.0, num(kPhy, "voltage0", false, "hardwaregain") / 20.0);
  const double rx2 = countsAt0dB * std::pow(10.0, num(kPhy, "voltage1", false, "hardwaregain") / 20.0);

  struct Lane {
    std::complex<double> ref, meas;  // amplitude on RX2 and RX1
    double step;                     // radians a sample
  };
  std::vector<Lane> parts;
  if (rate > 0)
    for (const Component& c : tx) {
      const std::complex<double> m = bridge(c.rf).measured(dut(c.rf));
      parts.push_back({c.amplitude * rx2, c.amplitude * m * rx1,
                       2 * std::numbers::pi * static_cast<double>(c.rf - rxLO) / rate});
    }
  for (size_t n = 0; n < samples; ++n, ++sample_) {
    std::complex<double> ref, meas;
    for (const Lane& p : parts) {
      // Both ports turn by the same angle, so their ratio holds only the bridge's answer and the
      // two RX gains.
      const std::complex<double> turn = std::polar(1.0, std::fmod(p.step * static_cast<double>(sample_), 2 * std::numbers::pi));
      ref += p.ref * turn;
      meas += p.meas * turn;
    }
    for (size_t k = 0; k < lanes.size(); ++k) {
      const int lane = lanes[k];
      const std::complex<double> v = lane < 2 ? meas : ref;
      words[n * lanes.size() + k] = adcWord(lane % 2 == 0 ? v.real() : v.imag(), clipped);
    }
  }
}

}  // namespace mvtest
