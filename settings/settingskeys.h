#pragma once
// The table of the main settings keys: name, type, default, whether the save
// writes it, the block of the load that reads it and its group. Load, save,
// reset and the comparison of changed settings all walk this one table.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <variant>

#include "settings/settingstypes.h"

struct MainSettings;

namespace mvkey {

// Same alternative order as KeyType.
using KeyValue = std::variant<std::string, int, bool, double, int64_t, uint16_t>;

enum class Group { Frame, SA, TSA, Gen, IO };

// Folders that some defaults are made of.
struct DefaultFolders {
  std::string settingsFolder;   // with a trailing separator
  std::string documentsFolder;  // with a trailing separator
};

struct KeyDef {
  const char* name;
  KeyType type;
  bool saved;
  Block block;
  Group group;
  // The default depends on keys read before it (read after the rest of its block).
  bool derived;
  // Read clamped into [min, max].
  bool ranged;
  int min, max;
  KeyValue (*defaultValue)(const MainSettings& s, const DefaultFolders& p);
  void* (*field)(MainSettings& s);
};

std::span<const KeyDef> mainKeys();

// The values a numeric key may take after a load (settings/settingslimits.def).
struct KeyLimit {
  const char* name;
  double lo, hi;       // inclusive
  bool powerOfTwo;     // and a power of two
  int setCount;        // > 0: one of set[0..setCount)
  double set[8];
  // True when v is finite and one of the values this limit allows.
  bool allows(double v) const;
};
// nullptr when the key has no limit of its own (any finite value).
const KeyLimit* keyLimit(const KeyDef& k);
std::span<const KeyLimit> keyLimits();
// Whether a loaded value may stay: finite, and within the key's limit.
bool loadedValueAllowed(const KeyDef& k, const KeyValue& v);
// nullptr when there is no such key (names compare exactly).
const KeyDef* findKey(const std::string& name);

KeyValue getField(const KeyDef& k, const MainSettings& s);
void setField(const KeyDef& k, MainSettings& s, const KeyValue& v);

// Text of a value (for tests and diagnostics): numbers in C form, bools 0/1.
std::string valueText(const KeyValue& v);

// The default reference frequency of a model (Hz): 40 MHz for the Pluto
// family, 25 MHz for the PLL synthesizer boards, 0 otherwise.
int64_t defaultRefFrequency(int model);

// A double that holds a 64-bit integer (a frequency in Hz), truncated toward
// zero; values beyond the int64 range are clamped and NaN gives def.
int64_t doubleToInt64(double v, int64_t def);
// An integer clamped into the range of a narrow field.
template <class T>
T clampToField(long long v) {
  constexpr long long lo = static_cast<long long>(std::numeric_limits<T>::min());
  constexpr long long hi = static_cast<long long>(std::numeric_limits<T>::max());
  return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

}  // namespace mvkey
