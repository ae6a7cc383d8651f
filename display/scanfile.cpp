/*
 * Encodes and decodes saved scans, compares them with a running or already loaded scan, and keeps
 * the table of loaded ones. A file is a magic number, a header and equal-sized points; decode
 * picks the header layout by the magic and brings older layouts into the same ScanHeader. The
 * comparisons work on shown frequencies, that is frequency times harmonic in the header's unit,
 * and return a refusal text or nothing. Dates are day numbers with the time of day as fraction.
 */
#include "display/scanfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/lebytes.h"
#include "base/numformat.h"
#include "display/scopetooltip.h"
#include "platform/exportfile.h"

namespace scanfile {

namespace {

// Each field goes through lebytes at its own offset and not as a copied struct, so the padding of
// ScanHeader has no influence on the file.
double getD(const char* p) { return lebytes::get<double>(p); }
int32_t getI32(const char* p) { return lebytes::get<int32_t>(p); }
int64_t getI64(const char* p) { return lebytes::get<int64_t>(p); }
void putD(char* p, double v) { lebytes::put(p, v); }
void putI32(char* p, int32_t v) { lebytes::put(p, v); }
void putI64(char* p, int64_t v) { lebytes::put(p, v); }

// Offsets inside the header (after the magic).
constexpr size_t oTime = 8, oStart = 16, oStop = 24, oPoints = 32, oMethod = 36, oHarmonic = 40,
                 oQuantity = 44, oOffset = 48, oMult = 56, oRXGain = 64, oTXLevel = 72, oVersion = 80,
                 oUnit = 88;

// The caller must have checked that the whole header is there. Without a unit field the offset is
// not read and the unit is taken as MHz.
ScanHeader readCurrent(const char* p, bool withUnit) {
  ScanHeader h;
  h.saveTime = getD(p + oTime);
  h.start = getI64(p + oStart);
  h.stop = getI64(p + oStop);
  h.points = getI32(p + oPoints);
  h.scanMethod = getI32(p + oMethod);
  h.harmonic = getI32(p + oHarmonic);
  h.quantity = getI32(p + oQuantity);
  h.offset = getI64(p + oOffset);
  h.multOffset = getI32(p + oMult);
  h.rxGain = getD(p + oRXGain);
  h.txLevel = getD(p + oTXLevel);
  h.version = getI32(p + oVersion);
  h.unitFactor = withUnit ? getI32(p + oUnit) : 1000000;
  return h;
}

// The oldest header holds the shown frequencies; from 6 GHz up they were
// third-harmonic scans.
ScanHeader readOldest(const char* p) {
  // Fills in what the old layout lacks. Version 0 and quantity -1 mark the measured quantity as
  // unknown, and the comparisons skip it for version 0.
  ScanHeader h;
  h.saveTime = getD(p + oTime);
  const int64_t start = getI64(p + oStart), stop = getI64(p + oStop);
  h.points = getI32(p + oPoints);
  h.version = 0;
  h.unitFactor = 1000000;
  h.quantity = -1;
  h.multOffset = 1;
  if (start < INT64_C(6000000000)) {
    h.start = start;
    h.stop = stop;
    h.harmonic = 1;
    h.scanMethod = 0;
  } else {
    // Stored are the shown frequencies, so they are divided back: 6000000000 becomes 2000000000
    // with harmonic 3, which displayFrequency shows as 6000 MHz again. The start alone decides; a
    // scan from 5 to 7 GHz stays at harmonic 1.
    h.start = start / 3;
    h.stop = stop / 3;
    h.harmonic = 3;
    h.scanMethod = 3;
  }
  return h;
}

// start and stop arrive already converted to the given unit, while those of the header are
// converted here.
std::string refusal(const std::string& path, const ScanHeader& h, const char* vs, double start, double stop,
                    int64_t unit, int points, int quantity) {
  const std::string fu = unitFactorText(h.unitFactor), ru = unitFactorText(unit);
  return numformat::printf("Can't load %s, this file have different settings: Start Freq.=%.0f %s, Stop Freq.=%.0f %s, "
             "Resolution=%d, Unit=%s%s Start Freq.=%.0f %s, Stop Freq.=%.0f %s, Resolution=%d, Unit=%s",
             path.c_str(), displayFrequency(h.start, h.harmonic, h.unitFactor), fu.c_str(),
             displayFrequency(h.stop, h.harmonic, h.unitFactor), fu.c_str(), h.points,
             scopetooltip::unitTextByCode(h.quantity).c_str(), vs, start, ru.c_str(), stop, ru.c_str(), points,
             scopetooltip::unitTextByCode(quantity).c_str());
}

}  // namespace

std::string encode(const ScanHeader& h, const std::vector<double>& values) {
  // Filled with zeros, so the bytes no field covers, such as those between oMult and oRXGain, have
  // a fixed value.
  std::string out(4 + kHeaderSize + kPointSize * values.size(), '\0');
  char* p = out.data();
  putI32(p, kMagic);
  char* q = p + 4;
  putD(q + oTime, h.saveTime);
  putI64(q + oStart, h.start);
  putI64(q + oStop, h.stop);
  // The count comes from the values and not from h.points, so header and data always agree.
  putI32(q + oPoints, static_cast<int32_t>(values.size()));
  putI32(q + oMethod, h.scanMethod);
  putI32(q + oHarmonic, h.harmonic);
  putI32(q + oQuantity, h.quantity);
  putI64(q + oOffset, h.offset);
  putI32(q + oMult, h.multOffset);
  putD(q + oRXGain, h.rxGain);
  putD(q + oTXLevel, h.txLevel);
  putI32(q + oVersion, h.version);
  putI32(q + oUnit, h.unitFactor);
  char* v = q + kHeaderSize;
  for (double x : values) {
    // The level is the second double of a point; the first stays zero. decode reads from the same
    // place.
    putD(v + 8, x);
    v += kPointSize;
  }
  return out;
}

namespace {
// Frequencies stay within a terahertz, as in the settings.
constexpr int64_t kMaxFrequency = INT64_C(1000000000000);
}  // namespace

// Checks run from the outside in: size, magic, header, then the header's values, then the levels.
// Each step relies on the ones before it. On an error the header read so far stays in the result,
// because readErrorText quotes its numbers.
ReadResult decode(std::string_view bytes) {
  ReadResult r;
  if (bytes.size() > kMaxFileBytes) {
    r.error = ReadError::TooLarge;
    return r;
  }
  if (bytes.size() < 4) {
    r.error = ReadError::Truncated;
    return r;
  }
  const int32_t magic = getI32(bytes.data());
  size_t headerSize = 0;
  switch (magic) {
    case kMagic: headerSize = kHeaderSize; break;
    case kMagicV1: headerSize = kHeaderSizeV1; break;
    case kMagicV0: headerSize = kHeaderSizeV0; break;
    default: r.error = ReadError::NotScanFile; return r;
  }
  // Ensures that the header readers stay inside the buffer and that the subtraction for room below
  // cannot wrap around.
  if (bytes.size() < 4 + headerSize) {
    r.error = ReadError::Truncated;
    return r;
  }
  const char* p = bytes.data() + 4;
  if (magic == kMagic) {
    r.header = readCurrent(p, true);
  } else if (magic == kMagicV1) {
    r.header = readCurrent(p, false);
    // Set by the magic, whatever number the file holds in that field.
    r.header.version = 1;
  } else {
    r.header = readOldest(p);
  }
  if (r.header.unitFactor != 1000 && r.header.unitFactor != 1000000) {
    r.error = ReadError::BadUnit;
    return r;
  }
  // Whole points only; leftover bytes at the end are ignored.
  const uint64_t room = (bytes.size() - 4 - headerSize) / kPointSize;
  // Tested before the cast below: -1 as an unsigned number would be huge and be reported as a
  // truncated file.
  if (r.header.points <= 0) {
    r.error = ReadError::BadPoints;
    return r;
  }
  // The count is held against the real file size before the vector is sized, so a wrong count
  // cannot cause a large allocation.
  if (static_cast<uint64_t>(r.header.points) > room) {
    r.error = ReadError::Truncated;
    return r;
  }
  const ScanHeader& h = r.header;
  if (h.harmonic != 1 && h.harmonic != 3 && h.harmonic != 5) {
    r.error = ReadError::BadHarmonic;
    return r;
  }
  // Equal start and stop pass. The limit applies to the stored frequencies, before the harmonic is
  // multiplied in.
  if (h.start < 0 || h.start > h.stop || h.stop > kMaxFrequency) {
    r.error = ReadError::BadRange;
    return r;
  }
  r.values.resize(static_cast<size_t>(r.header.points));
  const char* v = p + headerSize;
  for (double& x : r.values) {
    x = getD(v + 8);
    v += kPointSize;
    // One infinite or NaN level refuses the whole file, and the values read so far are dropped.
    if (!std::isfinite(x)) {
      r.error = ReadError::BadLevel;
      r.values.clear();
      return r;
    }
  }
  return r;
}

std::string readErrorText(ReadError e, const ScanHeader& h, size_t fileSize) {
  switch (e) {
    case ReadError::Truncated:
      return numformat::printf("the file (%zu bytes) is shorter than its header and %d points", fileSize, h.points);
    case ReadError::BadUnit: return numformat::printf("unit factor %d is neither 1000 nor 1000000", h.unitFactor);
    case ReadError::BadPoints: return numformat::printf("point count %d", h.points);
    case ReadError::TooLarge: return numformat::printf("the file (%zu bytes) is too large for a scan", fileSize);
    case ReadError::BadHarmonic: return numformat::printf("harmonic %d is not 1, 3 or 5", h.harmonic);
    case ReadError::BadRange:
      return numformat::printf("frequencies %lld to %lld Hz are not a range of 0 to 1 THz",
                               static_cast<long long>(h.start), static_cast<long long>(h.stop));
    case ReadError::BadLevel: return "a level is not a finite number";
    // NotScanFile has no case of its own and ends here with an empty text.
    default: return {};
  }
}

// Counts years from March, so a leap day falls at the end of the counted year. For 2000-01-01 y is
// 1999, era 4, yoe 399, doy 306 and doe 146037; that gives 10957 days since 1970 and 36526 as the
// result. The arguments are not checked.
double oleDate(int year, int month, int day, int hour, int minute, int second) {
  // Days from 1970-01-01 (civil calendar), then shifted to 1899-12-30.
  const int y = year - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too, where plain division would round towards zero.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days1970 = int64_t{era} * 146097 + doe - 719468;
  // The time of day is the fraction: 12:00:00 adds 0.5.
  return static_cast<double>(days1970 + 25569) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

double oleDateNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  // Local time, and the result carries no time zone. tm counts years from 1900 and months from 0,
  // hence the additions below.
  localtime_r(&t, &tm);
  return oleDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The reverse of oleDate, as day/month/year and time. For 36526.5 the shifted day is 730425, which
// gives era 4, doe 146037, yoe 399 and doy 306; mp is 10, so the month is 1 and the year 1999 + 1,
// and the text is "01/01/2000 12:00:00".
std::string oleDateText(double d) {
  // NaN and infinity must be caught before the conversions to integers below.
  if (!std::isfinite(d) || d < -657434 || d > 2958465) return "?";  // outside years 100..9999
  const double whole = std::floor(d);
  int64_t secs = std::llround((d - whole) * 86400.0);
  int64_t days = static_cast<int64_t>(whole) - 25569 + 719468;
  // Rounding to seconds can fill the day: 36526.999999 gives 86400 seconds and becomes 00:00:00 of
  // the next day instead of 24:00:00.
  if (secs >= 86400) {
    secs -= 86400;
    ++days;
  }
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return numformat::printf("%02lld/%02lld/%04lld %02lld:%02lld:%02lld", static_cast<long long>(day), static_cast<long long>(month),
             static_cast<long long>(year), static_cast<long long>(secs / 3600),
             static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
}

std::string unitFactorText(int64_t factor) {
  if (factor == 1000) return "kHz";
  if (factor == 1000000) return "MHz";
  return "?";
}

std::string slotFileName(const std::string& chosen, const std::string& slotName) {
  const size_t slash = chosen.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : chosen.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
  // Searched in the file part only, so a dot in a folder name is not taken for the start of an
  // extension.
  const size_t dot = file.find_last_of('.');
  const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
  return folder + file + "_" + exportfile::plainNamePart(slotName) + ext;
}

// Slot 0 gives a file in every sub-mode. Sub-mode 1 adds slot 1, and sub-mode 2 adds slots 1 and 2
// as far as they are in use. The number in each entry is the slot whose trace belongs into that
// file.
std::vector<SaveFile> filesToSave(const std::string& chosen, int tsaSubMode, const std::array<Slot, 3>& traceSlots,
                                  const ScanHeader& base, double rxGainCh2nd) {
  std::vector<SaveFile> out;
  ScanHeader h = base;
  h.quantity = traceSlots[0].quantity;
  out.push_back({slotFileName(chosen, traceSlots[0].name), h, 0});
  if (tsaSubMode == 1) {
    ScanHeader h2 = base;
    h2.quantity = traceSlots[1].quantity;
    // The second file carries its own channel's gain; the rest of the header is the common one.
    h2.rxGain = rxGainCh2nd;
    out.push_back({slotFileName(chosen, traceSlots[1].name), h2, 1});
  } else if (tsaSubMode == 2) {
    for (int k = 1; k < 3; ++k) {
      // Quantity -1 marks an unused slot here.
      if (traceSlots[static_cast<size_t>(k)].quantity == -1) continue;
      ScanHeader hk = base;
      hk.quantity = traceSlots[static_cast<size_t>(k)].quantity;
      hk.rxGain = 0.0;
      out.push_back({slotFileName(chosen, traceSlots[static_cast<size_t>(k)].name), hk, k});
    }
  }
  return out;
}

// Rounding up makes good what an integer division by the harmonic lost. 6001000000 / 3 is stored
// as 2000333333; times 3 that is 6000.999999 MHz, shown as 6001. A unit of 0 gives 0 instead of a
// division by zero.
double displayFrequency(int64_t f, int harmonic, int64_t unit) {
  if (unit == 0) return 0;
  return std::ceil(static_cast<double>(f) * harmonic / static_cast<double>(unit));
}

std::optional<std::string> checkAgainstRunning(const std::string& path, const ScanHeader& h, const RunningTSA& run) {
  const double fs = displayFrequency(h.start, h.harmonic, h.unitFactor);
  const double fe = displayFrequency(h.stop, h.harmonic, h.unitFactor);
  // The running range in the file's unit for the compare, in the running
  // unit for the text.
  const double rsFile = displayFrequency(run.start, run.harmonic, h.unitFactor);
  const double reFile = displayFrequency(run.stop, run.harmonic, h.unitFactor);
  // Comparing doubles exactly works because both sides are whole numbers from the same function.
  // Harmonics are not compared by themselves: 2 GHz at harmonic 3 matches 6 GHz at harmonic 1.
  bool refuse = run.points != h.points || run.unitFactor != h.unitFactor || fs != rsFile || fe != reFile;
  // The file's quantity has to be one of the running ones. With an empty list every file from
  // version 1 on is refused; version 0 files do not know their quantity and skip the test.
  if (h.version >= 1 && std::find(run.quantities.begin(), run.quantities.end(), h.quantity) == run.quantities.end())
    refuse = true;
  if (!refuse) return std::nullopt;
  return refusal(path, h, "\nvs running TSA:", displayFrequency(run.start, run.harmonic, run.unitFactor),
                 displayFrequency(run.stop, run.harmonic, run.unitFactor), run.unitFactor, run.points,
                 run.quantities.empty() ? -1 : run.quantities.front());
}

std::optional<std::string> checkAgainstReference(const std::string& path, const ScanHeader& h, const Reference& ref) {
  const double fs = displayFrequency(h.start, h.harmonic, h.unitFactor);
  const double fe = displayFrequency(h.stop, h.harmonic, h.unitFactor);
  // Converted in the reference's own unit, which also serves the text. If the units differ, the
  // scan is refused whatever these numbers are.
  const double rs = displayFrequency(ref.start, ref.harmonic, ref.unitFactor);
  const double re = displayFrequency(ref.stop, ref.harmonic, ref.unitFactor);
  bool refuse = ref.points != h.points || ref.unitFactor != h.unitFactor || fs != rs || fe != re;
  if (h.version >= 1 && h.quantity != ref.quantity) refuse = true;
  if (!refuse) return std::nullopt;
  return refusal(path, h, "\nvs loaded:", rs, re, ref.unitFactor, ref.points, ref.quantity);
}

Reference referenceOf(const ScanHeader& h) {
  // Filled by position, so the order must follow the members of Reference; several are plain
  // integers and a swap would compile.
  return {h.start, h.stop, h.harmonic, h.points, h.quantity, h.unitFactor};
}

bool LoadedScans::hasFreeEntry() const { return std::find(keys.begin(), keys.end(), -1) != keys.end(); }

// Takes the first free entry and returns its index, or -1 when all are taken. It does not look for
// the same key in another entry.
int LoadedScans::store(const ScanHeader& h, int channelKey) {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == -1) {
      headers[i] = h;
      keys[i] = channelKey;
      // Reset, so that a new scan does not inherit the offset of the one that used this entry
      // before.
      yOffset[i] = 0.0;
      return static_cast<int>(i);
    }
  return -1;
}

// Frees each entry with this key. The header stays behind until store overwrites it, so only the
// key tells whether an entry is valid.
void LoadedScans::release(int channelKey) {
  for (int& k : keys)
    if (k == channelKey) k = -1;
}

int LoadedScans::find(int channelKey) const {
  // Negative keys are turned away because -1 marks a free entry and would otherwise be found as a
  // loaded scan.
  if (channelKey < 0) return -1;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == channelKey) return static_cast<int>(i);
  return -1;
}

// The loop does not stop at the first free colour, so the last free one wins: 0xFFFF00 when none
// is in use, 0xFF00FF when that is taken. With all three in use the scope's default remains.
uint32_t loadedChannelColour(uint32_t scopeDefault, const std::vector<uint32_t>& coloursInUse) {
  uint32_t c = scopeDefault;
  for (uint32_t candidate : {0x00FF00u, 0xFF00FFu, 0xFFFF00u})
    if (std::find(coloursInUse.begin(), coloursInUse.end(), candidate) == coloursInUse.end()) c = candidate;
  return c;
}

std::string channelName(const std::string& fileName) { return fileName.substr(0, 12); }

}  // namespace scanfile
