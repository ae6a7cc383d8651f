#pragma once
// The typed settings store: text, integer, double and boolean values
// addressed by section and key, kept either in the per-user registry (below
// the root and base path given at construction, the section being the
// subkey) or, while iniPath is not empty, in that INI file.
//
// A missing value, section or file gives the caller's default. Every call
// stands alone; several stores on one base path share one registry hive, so
// a value written through one is read back through every other at once.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/inifile.h"
#include "platform/registry.h"

using HKEY = registry::Root;
inline constexpr HKEY HKEY_CURRENT_USER = registry::Root::CurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = registry::Root::LocalMachine;

class cfg {
 public:
  cfg(HKEY root, const std::string& basePath);
  ~cfg();
  cfg(const cfg&) = delete;
  cfg& operator=(const cfg&) = delete;

  // 1: registry reads return their defaults as if nothing were stored
  // (writes and INI reads are not affected).
  uint8_t defaultsOnly = 0;
  // Not empty: every read and write goes to this INI file.
  std::string iniPath;

  std::string readString(const std::string& section, const std::string& key, const std::string& def);
  int readInteger(const std::string& section, const std::string& key, int def);
  double readFloat(const std::string& section, const std::string& key, double def);
  bool readBool(const std::string& section, const std::string& key, bool def);
  // The stored integer clamped into [min, max]; in registry mode a missing
  // value gives def as it is, in INI mode def is clamped too.
  int readIntegerRange(const std::string& section, const std::string& key, int def, int min, int max);

  // 1 written, 0 failed.
  int writeString(const std::string& section, const std::string& key, const std::string& value);
  int writeInteger(const std::string& section, const std::string& key, int value);
  int writeFloat(const std::string& section, const std::string& key, double value);
  int writeBool(const std::string& section, const std::string& key, bool value);

  // The names of the values stored in a section (none in defaults-only mode).
  std::vector<std::string> valueNames(const std::string& section);

  // True when the registry key of the section exists (or was created).
  bool openKey(const std::string& section, bool create);

  // Groups many reads and writes: until the matching endUpdate each file is
  // read once and written once, so a long save is one atomic replacement of
  // each file it touches. endUpdate returns false when a file could not be
  // written (that file keeps its previous content). Updates nest.
  void beginUpdate();
  bool endUpdate();

  const std::string& getBasePath() const { return basePath; }
  // The file that holds this store's registry values.
  std::string registryFile() const;

 private:
  std::string iniReadString(const std::string& section, const std::string& key, const std::string& def);
  int iniReadInteger(const std::string& section, const std::string& key, int def);
  double iniReadFloat(const std::string& section, const std::string& key, double def);
  bool iniReadBool(const std::string& section, const std::string& key, bool def);
  int iniReadIntegerRange(const std::string& section, const std::string& key, int def, int min, int max);
  int iniWriteString(const std::string& section, const std::string& key, const std::string& value);
  int iniWriteInteger(const std::string& section, const std::string& key, int value);
  int iniWriteFloat(const std::string& section, const std::string& key, double value);
  int iniWriteBool(const std::string& section, const std::string& key, bool value);

  std::optional<registry::Value> regRead(const std::string& section, const std::string& key);
  int regWrite(const std::string& section, const std::string& key, const registry::Value& v);
  // The INI profile of iniPath: loaded per call, or kept for an update.
  template <class F>
  auto withIni(F&& f);
  template <class F>
  int changeIni(F&& f);

  std::string basePath;
  std::shared_ptr<registry::Hive> registry_;
  int updateDepth_ = 0;
  std::map<std::string, IniFile> openInis_;  // files held during an update
  bool updateFailed_ = false;
};
