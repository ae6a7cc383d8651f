// Reading and writing correction curves as INI files.
#include <charconv>
#include <cmath>
#include <filesystem>

#include "base/parseargument.h"
#include "devices/curvecorr.h"
#include "base/numtext.h"
#include "platform/atomicfile.h"
#include "platform/inifile.h"

namespace {

// Values are read as the profile functions hand them over: at most 1023
// characters.
std::string readValue(const IniFile& ini, const std::string& section, const char* key, const char* def) {
  std::string v = ini.readString(section, key, def);
  if (v.size() > 1023) v.resize(1023);
  return v;
}

// The key's number, or fallback when the key is missing; false when it is
// given but is not a finite number ("1e400", "nan", "15.5dB", "").
bool readNumber(const IniFile& ini, const std::string& section, const char* key, double fallback, double& v,
                std::string& text) {
  v = fallback;
  if (!ini.get(section, key, text)) return true;
  if (text.size() > 1023) text.resize(1023);
  return textToDouble(text, v) && std::isfinite(v);
}

int32_t readWhole(const IniFile& ini, const std::string& section, const char* key) {
  int32_t v = 0;
  return numtext::toInt32(readValue(ini, section, key, "0"), v) ? v : 0;
}

}  // namespace

int curvecorr::loadIni(const std::string& path, int32_t set) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return -1;
  IniFile ini;
  ini.load(path);
  clear(set);
  refused.clear();
  for (int n = 1;; ++n) {
    const std::string section = sectionName(set, n);
    const std::string freqText = readValue(ini, section, "freq", "");
    if (freqText.empty()) break;
    int64_t freq = 0;
    if (!numtext::toTruncatedInt64(freqText, freq)) {
      refused.push_back(section + ": freq \"" + freqText + "\" refused");
      continue;
    }
    double cordB = 0, minG = 0, maxG = 0;
    std::string text;
    const char* bad = !readNumber(ini, section, "cordB", 0, cordB, text)           ? "cordB"
                      : !readNumber(ini, section, "min_GAdB", -1000, minG, text) ? "min_GAdB"
                      : !readNumber(ini, section, "max_GAdB", 1000, maxG, text)  ? "max_GAdB"
                                                                                 : nullptr;
    if (bad) {
      refused.push_back(section + ": " + bad + " \"" + text + "\" refused");
      continue;
    }
    addPointFull(readWhole(ini, section, "type"), readWhole(ini, section, "port"), freq, cordB, minG, maxG);
  }
  fileName = path;
  return points.empty() ? -2 : 0;
}

int curvecorr::saveIni(const std::string& path) {
  saveError.clear();
  if (path.empty()) {
    saveError = "no correction file is named";
    return -1;
  }
  // A value that is not finite has no text that reads back as itself.
  for (const CorrPoint& p : points)
    if (!std::isfinite(p.cordB) || !std::isfinite(p.min_GAdB) || !std::isfinite(p.max_GAdB)) {
      saveError = path + ": a point holds a value that is not a finite number";
      return -1;
    }
  // The whole file is rebuilt in memory and replaces the old one in one
  // rename: a failed write leaves the previous file exactly as it was.
  IniFile ini;
  ini.load(path);
  if (!ini.loadError().empty()) {
    saveError = ini.loadError() + ": not overwritten, the curves it holds could not be read";
    return -1;
  }
  int n = 0;
  for (const CorrPoint& p : points) {
    const std::string section = sectionName(setIndex, ++n);
    ini.writeString(section, "freq", std::to_string(p.freq));
    ini.writeString(section, "cordB", numtext::twoDecimals(p.cordB));
    ini.writeString(section, "min_GAdB", numtext::twoDecimals(p.min_GAdB));
    ini.writeString(section, "max_GAdB", numtext::twoDecimals(p.max_GAdB));
    ini.writeString(section, "type", std::to_string(p.type));
    ini.writeString(section, "port", std::to_string(p.port));
  }
  ini.eraseSection(sectionName(setIndex, n + 1));
  if (atomicfile::write(path, ini.text())) return 0;
  saveError = path + ": " + atomicfile::lastError();
  return -1;
}

int curvecorr::save() {
  if (fileName.empty()) {
    saveError = "no correction file is named";
    return -1;
  }
  return saveIni(fileName);
}
