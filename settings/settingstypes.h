#pragma once
// The types the key table speaks of, apart from the settings struct: a
// file that walks the table by type needs these, not the lists of fields
// (settings/mainsettings_<table>.h), which the build rewrites whenever a key is added.
#include <cstdint>
#include <string>

namespace mvkey {

enum class KeyType { String, Int, Bool, Double, Int64, Int16 };
// Where a key is read from at load (see loadSettings).
enum class Block { Main, W, Alt };

template <KeyType T> struct CppType;
template <> struct CppType<KeyType::String> { using type = std::string; };
template <> struct CppType<KeyType::Int> { using type = int; };
template <> struct CppType<KeyType::Bool> { using type = bool; };
template <> struct CppType<KeyType::Double> { using type = double; };
template <> struct CppType<KeyType::Int64> { using type = int64_t; };    // stored as a double, Hz
template <> struct CppType<KeyType::Int16> { using type = uint16_t; };  // stored as an integer

}  // namespace mvkey

// Number of entries of the model list, and of per-model settings sections.
inline constexpr int kSettingsModelCount = 49;
