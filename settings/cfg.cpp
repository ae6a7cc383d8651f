/*
 * Reads and writes typed settings through one of two back ends, picked anew on each call by
 * whether iniPath is empty. The public calls go either to the ini helpers, which funnel through
 * withIni and changeIni, or to the registry hive through regRead and regWrite. Between beginUpdate
 * and the outermost endUpdate, INI files stay loaded in openInis_ and are saved once at the end.
 * Outside such a pair each INI call loads its file afresh, and a successful change is saved at
 * once.
 */
#include "settings/cfg.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/parseargument.h"

namespace {
constexpr size_t kMaxPath = 1023;

// Both bounds are inclusive: with 1 to 31, 0 gives 1 and 40 gives 31.
int clampInt(int v, int min, int max) { return v < min ? min : (v > max ? max : v); }
}  // namespace

// The path is cut to 1023 bytes before the hive is opened, so getBasePath returns the cut form
// too.
cfg::cfg(HKEY root, const std::string& path) : basePath(path.substr(0, kMaxPath)) {
  registry_ = registry::open(root, basePath);
}

// Closes updates left open, so that INI changes still held in openInis_ are written before the map
// is destroyed. Each pass lowers the depth by one, which ends the loop.
cfg::~cfg() {
  while (updateDepth_ > 0) endUpdate();
}

std::string cfg::registryFile() const { return registry_->file(); }

bool cfg::openKey(const std::string& section, bool create) {
  // Defaults-only mode makes a section look absent, while creating one still goes through, as
  // other writes do.
  if (defaultsOnly && !create) return false;
  std::string key = section.substr(0, kMaxPath);
  if (create) return registry_->createKey(key);
  return registry_->keyExists(key);
}

// An empty result, as defaults-only mode gives here, makes the typed readers return the caller's
// default.
std::optional<registry::Value> cfg::regRead(const std::string& section, const std::string& key) {
  if (defaultsOnly) return std::nullopt;
  return registry_->read(section.substr(0, kMaxPath), key);
}

int cfg::regWrite(const std::string& section, const std::string& key, const registry::Value& v) {
  return registry_->write(section.substr(0, kMaxPath), key, v) ? 1 : 0;
}

// ---- INI access ---------------------------------------------------------

template <class F>
auto cfg::withIni(F&& f) {
  // Inside an update the profile is loaded on the first use of its path and then shared, so a read
  // sees values changed earlier in the same update. Keying by path lets iniPath change halfway:
  // each file touched is kept apart until the end.
  if (updateDepth_ > 0) {
    auto it = openInis_.find(iniPath);
    if (it == openInis_.end()) it = openInis_.emplace(iniPath, IniFile(iniPath)).first;
    return f(it->second);
  }
  // This profile lives for one call and is not saved, so a change made through it would be lost;
  // outside an update writes go through changeIni instead.
  IniFile ini(iniPath);
  return f(ini);
}

// f returns false when the file refused the value (nothing changed).
template <class F>
int cfg::changeIni(F&& f) {
  // During an update 1 means only that the loaded profile took the value; whether the file could
  // be written shows in the result of the outermost endUpdate.
  if (updateDepth_ > 0) return withIni([&](IniFile& ini) { return f(ini) ? 1 : 0; });
  IniFile ini(iniPath);
  if (!f(ini)) return 0;
  return ini.updateFile() ? 1 : 0;
}

std::string cfg::iniReadString(const std::string& section, const std::string& key, const std::string& def) {
  return withIni([&](IniFile& ini) { return ini.readString(section, key, def); });
}
int cfg::iniReadInteger(const std::string& section, const std::string& key, int def) {
  return withIni([&](IniFile& ini) { return ini.readInteger(section, key, def); });
}
double cfg::iniReadFloat(const std::string& section, const std::string& key, double def) {
  return withIni([&](IniFile& ini) { return ini.readFloat(section, key, def); });
}
bool cfg::iniReadBool(const std::string& section, const std::string& key, bool def) {
  return withIni([&](IniFile& ini) { return ini.readBool(section, key, def); });
}
// The default passes through the clamp as well: def 50 with a range of 1 to 31 gives 31 for a
// missing key.
int cfg::iniReadIntegerRange(const std::string& section, const std::string& key, int def, int min, int max) {
  return clampInt(iniReadInteger(section, key, def), min, max);
}
int cfg::iniWriteString(const std::string& section, const std::string& key, const std::string& value) {
  return changeIni([&](IniFile& ini) { return ini.writeString(section, key, value); });
}
int cfg::iniWriteInteger(const std::string& section, const std::string& key, int value) {
  return changeIni([&](IniFile& ini) { return ini.writeInteger(section, key, value); });
}
int cfg::iniWriteFloat(const std::string& section, const std::string& key, double value) {
  return changeIni([&](IniFile& ini) { return ini.writeFloat(section, key, value); });
}
int cfg::iniWriteBool(const std::string& section, const std::string& key, bool value) {
  return changeIni([&](IniFile& ini) { return ini.writeBool(section, key, value); });
}

// ---- public operations --------------------------------------------------

std::string cfg::readString(const std::string& section, const std::string& key, const std::string& def) {
  if (!iniPath.empty()) return iniReadString(section, key, def);
  auto v = regRead(section, key);
  if (!v) return def;
  switch (v->type) {
    case registry::Value::Type::String: return v->text;
    // The cast restores the sign that writeInteger stored as a bit pattern: 0xFFFFFFFF gives "-1",
    // not "4294967295".
    case registry::Value::Type::Dword: return std::to_string(static_cast<int32_t>(v->dword));
    case registry::Value::Type::Binary: {
      auto d = v->asDouble();
      return d ? IniFile::formatDouble(*d) : def;
    }
  }
  return def;
}

int cfg::readInteger(const std::string& section, const std::string& key, int def) {
  if (!iniPath.empty()) return iniReadInteger(section, key, def);
  auto v = regRead(section, key);
  if (!v) return def;
  if (v->type == registry::Value::Type::Dword) return static_cast<int32_t>(v->dword);
  // A value edited by hand as text is taken when it spells an integer.
  int r;
  if (v->type == registry::Value::Type::String && IniFile::parseInteger(v->text, r)) return r;
  return def;
}

double cfg::readFloat(const std::string& section, const std::string& key, double def) {
  if (!iniPath.empty()) return iniReadFloat(section, key, def);
  auto v = regRead(section, key);
  if (!v) return def;
  // The forms are tried in turn: a stored double, text that spells a number, then a signed
  // integer. A key saved by writeInteger therefore reads back here too, -2 as -2.0.
  if (auto d = v->asDouble()) return *d;
  double r;
  if (v->type == registry::Value::Type::String && textToDouble(v->text, r)) return r;
  if (v->type == registry::Value::Type::Dword) return static_cast<int32_t>(v->dword);
  return def;
}

bool cfg::readBool(const std::string& section, const std::string& key, bool def) {
  if (!iniPath.empty()) return iniReadBool(section, key, def);
  auto v = regRead(section, key);
  if (!v) return def;
  // Any nonzero number counts as true, so 2 does as well; text counts only when it spells an
  // integer, otherwise def is returned.
  if (v->type == registry::Value::Type::Dword) return v->dword != 0;
  int r;
  if (v->type == registry::Value::Type::String && IniFile::parseInteger(v->text, r)) return r != 0;
  return def;
}

int cfg::readIntegerRange(const std::string& section, const std::string& key, int def, int min, int max) {
  if (!iniPath.empty()) return iniReadIntegerRange(section, key, def, min, max);
  auto v = regRead(section, key);
  if (!v) return def;
  // A value that is present but unusable, such as text that is no integer, turns into def inside
  // readInteger and is then clamped. With def 0 and a range of 1 to 31 it gives 1, while a missing
  // value has already returned 0.
  int r = readInteger(section, key, def);
  return clampInt(r, min, max);
}

int cfg::writeString(const std::string& section, const std::string& key, const std::string& value) {
  if (!iniPath.empty()) return iniWriteString(section, key, value);
  return regWrite(section, key, registry::Value::ofString(value));
}

int cfg::writeInteger(const std::string& section, const std::string& key, int value) {
  if (!iniPath.empty()) return iniWriteInteger(section, key, value);
  return regWrite(section, key, registry::Value::ofDword(static_cast<uint32_t>(value)));
}

int cfg::writeFloat(const std::string& section, const std::string& key, double value) {
  if (!iniPath.empty()) return iniWriteFloat(section, key, value);
  return regWrite(section, key, registry::Value::ofDouble(value));
}

int cfg::writeBool(const std::string& section, const std::string& key, bool value) {
  if (!iniPath.empty()) return iniWriteBool(section, key, value);
  return regWrite(section, key, registry::Value::ofDword(value ? 1u : 0u));
}

void cfg::beginUpdate() {
  // Only the outermost begin clears the flag, so a failure in a nested update still reaches the
  // final result. The hive batch below is opened at every level and closed by the matching
  // endUpdate.
  if (updateDepth_++ == 0) updateFailed_ = false;
  registry_->beginBatch();
}

bool cfg::endUpdate() {
  // An end without a begin does nothing, which keeps the hive's begin and end calls paired and the
  // depth from going negative.
  if (updateDepth_ == 0) return true;
  bool ok = registry_->endBatch();
  if (!ok) updateFailed_ = true;
  // An inner end reports its hive batch alone and leaves the INI files loaded. After two begins
  // the first end returns here with depth 1; the second reaches 0 and goes on to save the files.
  if (--updateDepth_ > 0) return ok;
  // Files without changes are not rewritten, and one failed save does not keep the remaining files
  // from being saved.
  for (auto& [path, ini] : openInis_)
    if (ini.modified() && !ini.updateFile()) updateFailed_ = true;
  // Files that failed are dropped too, so the next update loads every profile from disk again.
  openInis_.clear();
  return !updateFailed_;
}

std::vector<std::string> cfg::valueNames(const std::string& section) {
  if (!iniPath.empty()) return withIni([&](IniFile& ini) { return ini.keys(section); });
  if (defaultsOnly) return {};
  return registry_->valueNames(section.substr(0, kMaxPath));
}
