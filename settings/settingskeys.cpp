/*
 * Builds the constant table of setting keys from the .def files and gives load and save one
 * uniform way to handle fields of different types. Each row carries a function for its default and
 * one for the address of its field, so a caller can loop over mainKeys and use getField and
 * setField without knowing the five settings tables. The key's type links the field's C++ type to
 * the alternative held in a KeyValue, and the two must agree. Limits stand in a second table,
 * joined to the keys by name, and are looked up by loadedValueAllowed.
 */
#include "settings/settingskeys.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <cstring>
#include <unordered_map>

namespace mvkey {

namespace {

// The number of the enumerator is the index into the variant, so the alternatives of KeyValue must
// stand in the order of KeyType. Naming the index avoids a choice by argument type: a default of 5
// for an Int16 key is held as uint16_t, not as int.
template <KeyType T, class V>
KeyValue make(V&& v) {
  return KeyValue(std::in_place_index<static_cast<size_t>(T)>,
                  static_cast<typename CppType<T>::type>(std::forward<V>(v)));
}

// The name n serves as both the stored key and the field, so renaming a field also renames its
// key. The address is passed on as void*, so T must match the field's real type; getField and
// setField cast by it. MV_GROUP and MV_TABLE are expanded where a row is used and must be defined
// around each include.
#define MV_KEY_ROW(T, n, def, sv, blk, drv, rng, lo, hi)                                        \
  KeyDef{#n,                                                                                    \
         KeyType::T,                                                                            \
         sv,                                                                                    \
         Block::blk,                                                                            \
         MV_GROUP,                                                                              \
         drv,                                                                                   \
         rng,                                                                                   \
         lo,                                                                                    \
         hi,                                                                                    \
         []([[maybe_unused]] const MainSettings& s, [[maybe_unused]] const DefaultFolders& p) { \
           return make<KeyType::T>(def);                                                        \
         },                                                                                     \
         [](MainSettings& s) -> void* { return &s.MV_TABLE().n; }},
#define MV_KEY(T, n, def, sv, blk) MV_KEY_ROW(T, n, def, sv, blk, false, false, 0, 0)
// A derived key is read in the second pass of readBlock, when the other keys of its block are
// loaded and its default can use them.
#define MV_KEY_DERIVED(T, n, def, sv, blk) MV_KEY_ROW(T, n, def, sv, blk, true, false, 0, 0)
// The limits are passed to the store's range read, which readSettingsKey uses for keys of type Int
// only.
#define MV_KEY_RANGE(T, n, def, lo, hi, sv, blk) MV_KEY_ROW(T, n, def, sv, blk, false, true, lo, hi)

constexpr bool Saved = true;
constexpr bool NotSaved = false;

// The order of the rows is the order of reading and saving. A default made of another key in the
// same block sees the loaded value only if that key comes earlier or this one is marked as
// derived.
const KeyDef kKeys[] = {
#define MV_GROUP Group::Frame
#define MV_TABLE frame
#include "settings/settingskeys_frame.def"
#undef MV_TABLE
#undef MV_GROUP
#define MV_GROUP Group::SA
#define MV_TABLE sa
#include "settings/settingskeys_sa.def"
#undef MV_TABLE
#undef MV_GROUP
#define MV_GROUP Group::TSA
#define MV_TABLE tsa
#include "settings/settingskeys_tsa.def"
#undef MV_TABLE
#undef MV_GROUP
#define MV_GROUP Group::Gen
#define MV_TABLE gen
#include "settings/settingskeys_gen.def"
#undef MV_TABLE
#undef MV_GROUP
#define MV_GROUP Group::IO
#define MV_TABLE io
#include "settings/settingskeys_io.def"
#undef MV_TABLE
#undef MV_GROUP
};

#undef MV_KEY
#undef MV_KEY_DERIVED
#undef MV_KEY_RANGE
#undef MV_KEY_ROW

// Each row names a field of one of the tables, so a misspelt key does not compile.
struct AllTables : FrameSettings, SASettings, TSASettings, GenSettings, IOSettings {};
// The sizeof is there for the compiler only and evaluates nothing; the comma then yields the name
// as text. A name found in two of the tables is ambiguous and does not compile either.
#define MV_LIMIT(n, lo, hi) KeyLimit{(static_cast<void>(sizeof(AllTables::n)), #n), lo, hi, false, 0, {}},
#define MV_LIMIT_POW2(n, lo, hi) KeyLimit{(static_cast<void>(sizeof(AllTables::n)), #n), lo, hi, true, 0, {}},
// The range is left infinite so that the listed values alone decide. Their number is counted from
// the list itself and cannot get out of step with it.
#define MV_LIMIT_SET(n, ...)                                                        \
  KeyLimit{(static_cast<void>(sizeof(AllTables::n)), #n),                           \
           -HUGE_VAL,                                                               \
           HUGE_VAL,                                                                \
           false,                                                                   \
           static_cast<int>(std::size(std::initializer_list<double>{__VA_ARGS__})), \
           {__VA_ARGS__}},
const KeyLimit kLimits[] = {
#include "settings/settingslimits.def"
};
#undef MV_LIMIT
#undef MV_LIMIT_POW2
#undef MV_LIMIT_SET

}  // namespace

// The range includes both ends, and the further rules apply on top of it.
bool KeyLimit::allows(double v) const {
  if (!std::isfinite(v) || v < lo || v > hi) return false;
  if (powerOfTwo) {
    // Zero has to be refused here, because the bit test below would let it through.
    if (v < 1 || v != std::trunc(v)) return false;
    const auto u = static_cast<uint64_t>(v);
    // A power of two has a single bit set: 64 & 63 is 0 and passes, while 96 & 95 is 64 and is
    // refused.
    if ((u & (u - 1)) != 0) return false;
  }
  // Compared exactly, without a tolerance, so a stored value must equal a listed one.
  if (setCount > 0) return std::find(set, set + setCount, v) != set + setCount;
  return true;
}

std::span<const KeyLimit> keyLimits() { return std::span<const KeyLimit>(kLimits); }

const KeyLimit* keyLimit(const KeyDef& k) {
  // Built at the first call and kept; the pointers stay valid because kLimits lives as long as the
  // program. If a name has two rows, the later one counts.
  static const std::unordered_map<std::string, const KeyLimit*> index = [] {
    std::unordered_map<std::string, const KeyLimit*> m;
    for (const KeyLimit& l : kLimits) m[l.name] = &l;
    return m;
  }();
  auto it = index.find(k.name);
  return it == index.end() ? nullptr : it->second;
}

// Checks the converted value only. An Int64 key whose stored number was infinite or NaN looks
// finite by now, so the caller has to test the raw number itself.
bool loadedValueAllowed(const KeyDef& k, const KeyValue& v) {
  double d;
  switch (k.type) {
    case KeyType::String:
    case KeyType::Bool: return true;
    case KeyType::Int: d = std::get<int>(v); break;
    case KeyType::Double: d = std::get<double>(v); break;
    case KeyType::Int64: d = static_cast<double>(std::get<int64_t>(v)); break;
    case KeyType::Int16: d = std::get<uint16_t>(v); break;
    default: return true;
  }
  if (!std::isfinite(d)) return false;
  const KeyLimit* l = keyLimit(k);
  // A key without a limit row accepts every finite number.
  return !l || l->allows(d);
}

std::span<const KeyDef> mainKeys() { return std::span<const KeyDef>(kKeys); }

// The name must match exactly, including case; an unknown name gives null.
const KeyDef* findKey(const std::string& name) {
  static const std::unordered_map<std::string, const KeyDef*> index = [] {
    std::unordered_map<std::string, const KeyDef*> m;
    for (const KeyDef& k : kKeys) m[k.name] = &k;
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

KeyValue getField(const KeyDef& k, const MainSettings& s) {
  // The row's function takes a non-const MainSettings, so the const is cast away; the field is
  // only read through the pointer.
  void* f = k.field(const_cast<MainSettings&>(s));
  switch (k.type) {
    case KeyType::String: return *static_cast<std::string*>(f);
    case KeyType::Int: return *static_cast<int*>(f);
    case KeyType::Bool: return *static_cast<bool*>(f);
    case KeyType::Double: return *static_cast<double*>(f);
    case KeyType::Int64: return *static_cast<int64_t*>(f);
    case KeyType::Int16: return *static_cast<uint16_t*>(f);
  }
  return {};
}

// v must hold the alternative that belongs to k.type; with another one std::get throws and the
// field keeps its value.
void setField(const KeyDef& k, MainSettings& s, const KeyValue& v) {
  void* f = k.field(s);
  switch (k.type) {
    case KeyType::String: *static_cast<std::string*>(f) = std::get<std::string>(v); break;
    case KeyType::Int: *static_cast<int*>(f) = std::get<int>(v); break;
    case KeyType::Bool: *static_cast<bool*>(f) = std::get<bool>(v); break;
    case KeyType::Double: *static_cast<double*>(f) = std::get<double>(v); break;
    case KeyType::Int64: *static_cast<int64_t*>(f) = std::get<int64_t>(v); break;
    case KeyType::Int16: *static_cast<uint16_t*>(f) = std::get<uint16_t>(v); break;
  }
}

std::string valueText(const KeyValue& v) {
  struct {
    std::string operator()(const std::string& x) const { return x; }
    std::string operator()(int x) const { return std::to_string(x); }
    std::string operator()(bool x) const { return x ? "1" : "0"; }
    std::string operator()(double x) const {
      char buf[64];
      // Seventeen digits identify a double exactly, at the price of texts such as
      // 0.10000000000000001 for 0.1.
      std::snprintf(buf, sizeof buf, "%.17g", x);
      return buf;
    }
    std::string operator()(int64_t x) const { return std::to_string(x); }
    std::string operator()(uint16_t x) const { return std::to_string(x); }
  } visit;
  return std::visit(visit, v);
}

// In hertz, as the default of all three reference clocks of a model. Models not listed get 0,
// which the load's range of 0 to 1e12 accepts.
int64_t defaultRefFrequency(int model) {
  switch (model) {
    case 0: case 18: case 19: case 23: case 25: case 30:
      return 40000000;
    case 21: case 22: case 36: case 43: case 47:
      return 25000000;
    default:
      return 0;
  }
}

int64_t doubleToInt64(double v, int64_t def) {
  // Has to come first: NaN fails both comparisons below and would reach the cast, whose result is
  // then undefined.
  if (std::isnan(v)) return def;
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (v >= 9223372036854775808.0) return INT64_MAX;
  // The test is strict because -2^63 itself fits, unlike 2^63 at the upper end. So -1e19 gives
  // INT64_MIN, and -2.9 goes on to the cast and gives -2.
  if (v < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);  // truncates toward zero
}

}  // namespace mvkey
