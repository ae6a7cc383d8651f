/*
 * Keeps settings as doubles in one process-wide map, keyed by base path, section and key joined
 * with backslashes. Stores built on the same base path therefore share their values, and nothing
 * outlives the process. Integer and boolean reads go through readFloat, and one mutex guards both
 * lookups and writes.
 */
#include "devices/virtualsettings.h"

#include <map>
#include <mutex>

namespace {
std::mutex mtx;
std::map<std::string, double>& values() {
  static std::map<std::string, double> v;
  return v;
}
}  // namespace

VirtualSettingsStore::VirtualSettingsStore(std::string basePath) : basePath_(std::move(basePath)) {}

std::string VirtualSettingsStore::path(const std::string& section, const std::string& key) const {
  return basePath_ + "\\" + section + "\\" + key;
}

double VirtualSettingsStore::readFloat(const std::string& section, const std::string& key, double def) {
  if (!iniPath.empty()) return def;
  std::lock_guard<std::mutex> lk(mtx);
  auto it = values().find(path(section, key));
  return it == values().end() ? def : it->second;
}

int VirtualSettingsStore::readInteger(const std::string& section, const std::string& key, int def) {
  // The cast cuts toward zero, so a stored 2.9 reads as 2.
  return static_cast<int>(readFloat(section, key, def));
}

bool VirtualSettingsStore::readBool(const std::string& section, const std::string& key, bool def) {
  return readFloat(section, key, def ? 1.0 : 0.0) != 0.0;
}

int VirtualSettingsStore::writeFloat(const std::string& section, const std::string& key, double value) {
  std::lock_guard<std::mutex> lk(mtx);
  values()[path(section, key)] = value;
  return 1;
}
