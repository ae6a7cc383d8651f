/*
 * Turns connection text into a serial number, squeezes values into what the libraries accept,
 * paces the drivers against a library's streaming state, and words their listing and progress
 * lines. Text flows through a field splitter into parseSerial, and an empty result later makes the
 * announce functions speak of the default device. The "sn=0x" form that listingLine writes is one
 * the parser reads back. Nothing is remembered between calls, so the callers keep the ticks, rates
 * and serials these functions work on.
 */
#include "devices/airspy/airspycommon.h"

#include <charconv>
#include <limits>

#include "base/numformat.h"
#include "base/parseargument.h"
#include "base/tempo.h"
#include "settings/cfg.h"
#include "devices/sdrdevice.h"

namespace airspy {

namespace {

// std::from_chars takes no "0x", so the prefix is skipped by hand: "0x1F" gives 31. "1F" fails,
// because decimal parsing stops at the F and end is then short of last. Empty text, a bare "0x"
// and numbers beyond 64 bits give none as well.
std::optional<uint64_t> parseSerial(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    first += 2;
    base = 16;
  }
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v, base);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return v;
}

}  // namespace

std::optional<uint64_t> serialFromConnectionText(const std::string& text) {
  parseargument splitter;
  FieldBuffers<10, 256> fields;
  const int n = splitter.splitFields(text.c_str(), fields.fields(), 10, 256, ' ', 1);
  for (int i = 0; i < n; ++i) {
    const std::string field = fields[i];
    if (field.find("sn=") == std::string::npos) continue;
    FieldBuffers<10, 256> parts;
    // The first field holding "sn=" decides: if it is malformed the answer is none, and later
    // fields are not tried.
    if (splitter.splitFields(field.c_str(), parts.fields(), 10, 256, '=', 1) != 2) return std::nullopt;
    return parseSerial(parts[1]);
  }
  return std::nullopt;
}

std::string listingLine(uint64_t serial, const std::string& firmware) {
  return numformat::printf("sn=0x%llX fw=%s", static_cast<unsigned long long>(serial), firmware.c_str());
}

// Only an answer of exactly 1 counts as streaming, so an error code from the library reads as not
// streaming.
bool waitStreamingState(const std::function<int()>& streaming, bool want, int limitMs) {
  tempo t;
  const uint64_t deadline = t.deadlineMs(static_cast<uint32_t>(limitMs));
  while ((streaming() == 1) != want) {
    // The state is asked before the clock, so even a limit of 0 gets one poll.
    if (t.expiredMs(deadline)) return false;
    tempo::sleepMs(1);
  }
  return true;
}

void waitCloseGuard(uint64_t sinceTick, int guardMs) {
  const uint64_t elapsed = tempo::tickCountMs() - sinceTick;
  // With a guard of 2000 and 1500 ms gone, 500 ms are slept. A negative guard becomes 0 before the
  // cast, as it would otherwise turn into a huge unsigned number.
  if (elapsed > 0 && elapsed < static_cast<uint64_t>(guardMs > 0 ? guardMs : 0))
    tempo::sleepMs(static_cast<int64_t>(guardMs) - static_cast<int64_t>(elapsed));
}

std::optional<uint32_t> asLibraryHz(int64_t hz) {
  // The check must come before the cast, which would wrap 4294967296 to 0.
  if (hz < 0 || hz > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(hz);
}

void announceConnecting(sdrdevice& d, const std::string& model, std::optional<uint64_t> serial, bool overridden) {
  const auto sn = static_cast<unsigned long long>(serial.value_or(0));
  if (!serial)
    d.deviceLogShort(numformat::printf("Connecting to %s default device", model.c_str()));
  else if (overridden)
    d.deviceLogShort(numformat::printf("Connecting to %s sn=0x%llX (Connection string override)", model.c_str(), sn));
  else
    d.deviceLogShort(numformat::printf("Connecting to %s sn=0x%llX", model.c_str(), sn));
}

void reportOpenFailure(sdrdevice& d, const std::string& model, int result) {
  d.deviceLogShort(numformat::printf("Connection to %s failed (returns %d)", model.c_str(), result));
  d.deviceLogShort("No SDR devices present?");
  d.deviceLogShort("Try to select another device with settings utility");
}

void announceConnected(sdrdevice& d, const std::string& model, std::optional<uint64_t> serial) {
  d.deviceLogShort(serial ? numformat::printf("Successfull connection to %s sn=0x%llX", model.c_str(),
                                              static_cast<unsigned long long>(*serial))
                          : numformat::printf("Successfull connection to %s default device", model.c_str()));
}

int64_t chooseRate(const std::vector<uint32_t>& rates, int64_t request) {
  // Walking backwards visits the lowest rate first, so the first match is the closest one from
  // above. With 6000000 and 3000000 listed, a request for 1500000 gives 3000000, while 7000000
  // comes back unchanged.
  for (auto it = rates.rbegin(); it != rates.rend(); ++it)
    if (*it >= request) return *it;
  return request;
}

void saveLastUsedValues(cfg& st, const std::string& s, double i, double q, const sdrdevice& d) {
  st.iniPath.clear();
  st.beginUpdate();
  st.writeFloat(s, "I_Offset", i);
  st.writeFloat(s, "Q_Offset", q);
  // Frequencies are stored as doubles, which hold whole numbers exactly up to 2^53.
  st.writeFloat(s, "fSA", static_cast<double>(d.fSA));
  st.writeFloat(s, "SpanSA", static_cast<double>(d.SpanSA));
  st.writeFloat(s, "RXGainSA", d.RXGainSA);
  st.writeFloat(s, "fCampZeroSpan", static_cast<double>(d.fCampZeroSpan));
  st.endUpdate();
}

}  // namespace airspy
