// The ENR and harmonic-factor tables: INI loading and lookups.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/parseargument.h"
#include "dsp/enrtab.h"
#include "devices/hfactortab.h"
#include "base/numtext.h"
#include "platform/inifile.h"

namespace {

bool iniFileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

std::string iniValue(const IniFile& ini, const std::string& section, const char* key, const char* def) {
  std::string v = ini.readString(section, key, def);
  if (v.size() > 1023) v.resize(1023);
  return v;
}

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// An optional sign and decimal digits, whatever their count.
bool allDigits(const std::string& text) {
  const std::string t = trimmed(text);
  size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

std::string numbered(const char* fmt, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, n);
  return buf;
}

// The walk both tables share: the value of the entry at freq, or between the
// remembered lower entry and the next higher one; `between` decides what that
// gives. Frequencies outside the first and last entry (file order) miss.
template <class Entry, class Value, class Between>
Value lookup(const std::vector<Entry>& entries, int64_t freq, Value outside, Value (*own)(const Entry&),
             Between between) {
  if (entries.empty()) return outside;
  if (freq < entries.front().freq || freq > entries.back().freq) return outside;
  const Entry* lower = nullptr;
  for (const Entry& e : entries) {
    if (lower && lower->freq >= e.freq) lower = nullptr;
    if (freq == e.freq) return own(e);
    if (freq > e.freq) {
      lower = &e;
      continue;
    }
    if (lower) return between(*lower, e);
  }
  return outside;
}

}  // namespace

std::string ENRTab::normalizeDecimal(const std::string& text) { return normalizeDecimalText(text); }
std::string HFactorTab::normalizeDecimal(const std::string& text) { return normalizeDecimalText(text); }

void ENRTab::clear() {
  entries.clear();
  refused.clear();
  minENR = maxENR = 0;
}

int ENRTab::loadIni(const std::string& path) {
  error.clear();
  if (!iniFileExists(path)) {
    error = "no such file " + path;
    return -1;
  }
  IniFile ini(path);
  clear();
  for (int n = 1;; ++n) {
    const std::string section = numbered("ENRE_%d", n);
    const std::string freqText = iniValue(ini, section, "freq", "");
    if (freqText.empty()) break;
    int64_t freq = 0;
    if (!numtext::toTruncatedInt64(normalizeDecimal(freqText), freq)) {
      refused.push_back(section + ": frequency \"" + trimmed(freqText) + "\" refused");
      continue;
    }
    // A value that is missing (a file cut in its last entry), not a number
    // or not finite is no calibration: taken as 0 dB it would bend every
    // noise figure silently, or end the table's span short of its last
    // real entry.
    std::string enrText;
    double enr = 0;
    if (!ini.get(section, "ENR", enrText) || !textToDouble(normalizeDecimal(enrText), enr) || !std::isfinite(enr)) {
      refused.push_back(section + ": ENR \"" + trimmed(enrText) + "\" refused");
      continue;
    }
    // The lookup walks the entries upwards: one that does not rise above the
    // last kept (a frequency cut short, "freq=30" for "freq=3000000000")
    // would end the table there and make every frequency above it 0 dB.
    if (!entries.empty() && freq <= entries.back().freq) {
      refused.push_back(section + ": frequency " + std::to_string(freq) + " does not rise above " +
                        std::to_string(entries.back().freq) + " of the entry before; refused");
      continue;
    }
    if (entries.empty() || enr < minENR) minENR = enr;
    if (entries.empty() || enr > maxENR) maxENR = enr;
    entries.push_back({freq, enr});
  }
  if (entries.empty())
    error = !ini.loadError().empty() ? ini.loadError() : path + " holds no entry with a frequency and an ENR";
  return entries.empty() ? -2 : 0;
}

double ENRTab::getENR(int64_t freq) const {
  return lookup<ENREntry, double>(
      entries, freq, 0.0, [](const ENREntry& e) { return e.enr; },
      [freq](const ENREntry& lo, const ENREntry& hi) {
        // lo.freq < freq < hi.freq: unsigned distances cannot overflow.
        const uint64_t span = uint64_t(hi.freq) - uint64_t(lo.freq);
        const uint64_t offset = uint64_t(freq) - uint64_t(lo.freq);
        return lo.enr + ((hi.enr - lo.enr) / double(span)) * double(offset);
      });
}

void HFactorTab::clear() {
  entries.clear();
  refused.clear();
  minOrder = maxOrder = 1;
}

int HFactorTab::loadIni(const std::string& path) {
  if (!iniFileExists(path)) return -1;
  IniFile ini(path);
  clear();
  for (int n = 1;; ++n) {
    const std::string section = numbered("HO_%d", n);
    const std::string freqText = iniValue(ini, section, "f", "");
    if (freqText.empty()) break;
    int64_t freq = 0;
    if (!numtext::toTruncatedInt64(normalizeDecimal(freqText), freq)) continue;
    // Text that is no whole number stands for the first harmonic; a whole
    // number no mixer can use (0, negative, huge) refuses the entry.
    const std::string hText = iniValue(ini, section, "h", "1");
    int64_t h = 1;
    if (!numtext::toInt64(hText, h)) h = allDigits(hText) ? INT64_MAX : 1;
    if (h < 1 || h > kMaxOrder) {
      refused.push_back(section + ": harmonic order " + trimmed(hText) + " refused (1 to " +
                        std::to_string(kMaxOrder) + ")");
      continue;
    }
    const int32_t order = int32_t(h);
    if (entries.empty() || order < minOrder) minOrder = order;
    if (entries.empty() || order > maxOrder) maxOrder = order;
    entries.push_back({freq, order});
  }
  return entries.empty() ? -2 : 0;
}

int32_t HFactorTab::getHarmonic(int64_t freq) const {
  return lookup<HFactorEntry, int32_t>(
      entries, freq, 1, [](const HFactorEntry& e) { return e.order; },
      [](const HFactorEntry& lo, const HFactorEntry&) { return lo.order; });
}
