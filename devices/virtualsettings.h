#pragma once
// The virtual device's own settings store: section and key addressing with a
// default on every read, registry mode unless iniPath names a file.
#include <string>

class VirtualSettingsStore {
 public:
  explicit VirtualSettingsStore(std::string basePath);

  double readFloat(const std::string& section, const std::string& key, double def);
  int readInteger(const std::string& section, const std::string& key, int def);
  bool readBool(const std::string& section, const std::string& key, bool def);
  int writeFloat(const std::string& section, const std::string& key, double value);

  std::string iniPath;

 private:
  std::string path(const std::string& section, const std::string& key) const;
  std::string basePath_;
};
