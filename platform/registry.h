#pragma once
// The per-user registry: one file per base key below the configuration
// folder ("\Software\kordex\miravolt" -> $XDG_CONFIG_HOME/kordex/miravolt.reg),
// written in INI syntax with one section per subkey ("settings\device_20")
// and typed values:
//   name=str:<text with \\ \n \r escaped>
//   name=dword:<32-bit value as 8 hex digits>
//   name=bin:<bytes as hex pairs>       (a double is its 8 bytes, little-endian)
// Key and value names compare case-insensitively, as in the registry.
//
// Every hive is cached once per process, so all stores that name the same
// file see one consistent set of values; a change made on disk by another
// process is picked up at the next access. Writes go through atomicfile.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace registry {

enum class Root { CurrentUser, LocalMachine };

struct Value {
  enum class Type { String, Dword, Binary };
  Type type = Type::String;
  std::string text;    // String
  uint32_t dword = 0;  // Dword
  std::string bytes;   // Binary

  static Value ofString(std::string s);
  static Value ofDword(uint32_t v);
  static Value ofDouble(double d);
  // The double held by an 8-byte binary value.
  std::optional<double> asDouble() const;
  bool operator==(const Value&) const = default;
};

class Hive;

// The hive file of a base path below a root ("\Software\kordex\miravolt_3"
// -> <config>/kordex/miravolt_3.reg; the local-machine root lives in
// <config>/machine/).
std::string hiveFile(Root root, const std::string& basePath);

// The process-wide hive of a base path (created on first use).
std::shared_ptr<Hive> open(Root root, const std::string& basePath);

// The messages of hive files refused since the last call ("Settings file
// not loaded and left as it is: <why>"), for the window to show once it is
// up. A refused file (not a regular file, larger than 8 MB, text that does
// not decode) is kept byte for byte: its hive reads empty and every write to
// it fails until the file changes on disk.
std::vector<std::string> takeRefusals();

// Drops every cached hive (tests that swap the configuration folder).
void forgetAll();

class Hive {
 public:
  explicit Hive(std::string file);

  const std::string& file() const { return file_; }

  bool keyExists(const std::string& key);
  // Creates the key (and writes the file) when it is missing.
  bool createKey(const std::string& key);
  std::optional<Value> read(const std::string& key, const std::string& name);
  bool write(const std::string& key, const std::string& name, const Value& v);
  bool deleteValue(const std::string& key, const std::string& name);
  bool deleteKey(const std::string& key);
  std::vector<std::string> valueNames(const std::string& key);

  // Between beginBatch and endBatch writes change the hive in memory only;
  // endBatch writes the file once and returns whether that worked. When it
  // fails the hive goes back to what the file holds. Batches nest.
  void beginBatch();
  bool endBatch();

  struct Impl;

 private:
  friend std::string serialize(const Hive& h);
  std::string file_;
  std::shared_ptr<Impl> d_;
};

// Text form of a whole hive (exposed for tests).
std::string serialize(const Hive& h);

}  // namespace registry
