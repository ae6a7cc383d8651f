/*
 * Converts the sensor's text replies into numbers and keeps the pace of its readings. Fields are
 * parsed into a local array and copied out only once the last one has passed, so a failed reply
 * changes nothing. The table in channelSlots moves values from reply order to wavelength order and
 * must stay a permutation of 0..17. ReadingPace works apart from the parsing and expects times
 * that never run backwards.
 */
#include "devices/sensor/spectromreply.h"

#include <charconv>
#include <cmath>

#include "base/parseargument.h"

namespace spectrom {

namespace {

constexpr int kMaxFields = 20;
constexpr int kFieldLength = 256;

constexpr int64_t nm(int64_t n) { return n * 1'000'000; }

// A decimal integer, blanks around it allowed.
bool parseCount(const char* text, double& out) {
  const char* b = text;
  while (*b == ' ') ++b;
  const char* e = b;
  while (*e) ++e;
  while (e > b && e[-1] == ' ') --e;
  if (b == e) return false;
  long long v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e) return false;
  out = static_cast<double>(v);
  return true;
}

}  // namespace

const std::array<int64_t, kChannels>& slotWavelengths() {
  static const std::array<int64_t, kChannels> w = [] {
    std::array<int64_t, kChannels> a{nm(940), nm(900), nm(860), nm(810), nm(760), nm(730), nm(705), nm(680), nm(645)};
    // Slots 9 to 17 fall in 25 nm steps: 610 nm at slot 9, 410 nm at slot 17.
    for (int s = 9; s < kChannels; ++s) a[static_cast<size_t>(s)] = nm(610 - 25 * (s - 9));
    return a;
  }();
  return w;
}

const std::array<int16_t, kChannels>& channelSlots() {
  static const std::array<int16_t, kChannels> slots{9, 7, 5, 4, 3, 2, 11, 10, 8, 6, 1, 0, 17, 16, 15, 14, 13, 12};
  return slots;
}

int parseSpectrumReply(const std::string& reply, int mode, const Spectrum& customFactors, Spectrum& out) {
  std::string text = reply;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  FieldBuffers<kMaxFields, kFieldLength> fields;
  parseargument splitter;
  if (splitter.splitFields(text.c_str(), fields.fields(), kMaxFields, kFieldLength, ',', 1) != kChannels)
    return kWrongFieldCount;
  Spectrum values{};
  for (int k = 0; k < kChannels; ++k) {
    // Reply position 0 lands in slot 9 (610 nm); the custom factor is looked up by that slot, not
    // by k.
    const auto slot = static_cast<size_t>(channelSlots()[static_cast<size_t>(k)]);
    double v = 0.0;
    // Calibrated values are decimals, read alike whatever the locale's separator.
    const bool ok = mode == kCalibDevice ? textToDouble(fields[k], v) : parseCount(fields[k], v);
    if (!ok) return kBadField;
    values[slot] = mode == kCalibCustom ? v * customFactors[slot] : v;
  }
  out = values;
  return 0;
}

bool parseTemperatures(const std::string& reply, std::array<double, 3>& out) {
  FieldBuffers<kMaxFields, kFieldLength> fields;
  parseargument splitter;
  if (splitter.splitFields(reply.c_str(), fields.fields(), kMaxFields, kFieldLength, ',', 1) != 3) return false;
  std::array<double, 3> t{};
  for (int i = 0; i < 3; ++i)
    if (!textToDouble(fields[i], t[static_cast<size_t>(i)])) return false;
  out = t;
  return true;
}

int integrationSteps(double ms) {
  constexpr double kStepMs = 2.8;
  const double steps = std::floor(ms / kStepMs + 1e-9);
  if (!(steps >= 1.0)) return 1;  // also a time that is not a number
  // The cap is applied before the cast, so a huge or infinite time gives 255 instead of an
  // out-of-range conversion; 100 ms gives 35.
  return steps > 255.0 ? 255 : static_cast<int>(steps);
}

void ReadingPace::reset(uint64_t nowMs) {
  periodMs_ = -1.0;
  count_ = 0;
  lastInterval_ = 0.0;
  periodStart_ = lastReading_ = nowMs;
}

void ReadingPace::count(uint64_t nowMs) {
  lastInterval_ = static_cast<double>(nowMs - lastReading_);
  lastReading_ = nowMs;
  ++count_;
}

double ReadingPace::refresh(uint64_t nowMs) {
  // Up to 10 readings, the count and its start carry over to the next round, so slow readings
  // still build an average: 4 a second make 12 readings over 3000 ms in the third round, hence 250
  // ms.
  if (count_ > 10) {
    periodMs_ = static_cast<double>(nowMs - periodStart_) / count_;
    count_ = 0;
    periodStart_ = nowMs;
  } else {
    periodMs_ = lastInterval_;
  }
  return periodMs_;
}

}  // namespace spectrom
