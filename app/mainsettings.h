#pragma once
// The settings as plain fields, one per settings key, named as the keys are.
// The window owns one and lends it to the instrument; load, save and reset
// (app/settingsio.h) walk the key table (app/settingskeys.h) that the same
// .def files generate, so a key is declared in exactly one place.
//
// Adding a key rewrites the field list and so rebuilds every file that
// includes this header: a header that only passes the struct on declares
// `struct MainSettings;` and leaves the include to its .cpp.
#include <array>
#include <cstdint>
#include <string>

#include "app/settingstypes.h"

struct MainSettings {
  // One field per key of the app/settingskeys_*.def tables, in their order.
  // The build writes the list (type and name only) from the tables, and
  // rewrites it only when a key is added, removed, renamed or retyped: a
  // new default or range rebuilds the key table alone.
#define MV_FIELD(T, name) typename mvkey::CppType<mvkey::KeyType::T>::type name{};
#include "app/settingskeys_fields.inc"
#undef MV_FIELD

  // Per model index, one array per device role (1 RX, 2 TX, 3 second RX);
  // kept in the sections "settings\device_<model>".
  std::array<int64_t, kSettingsModelCount> ref_frequency{};
  std::array<int64_t, kSettingsModelCount> ref_frequency_2{};
  std::array<int64_t, kSettingsModelCount> ref_frequency_3{};
  std::array<int64_t, kSettingsModelCount> xo_correction{};
  std::array<int64_t, kSettingsModelCount> xo_correction_2{};
  std::array<int64_t, kSettingsModelCount> xo_correction_3{};
  std::array<std::string, kSettingsModelCount> ConnectionStringOverride{};
  std::array<std::string, kSettingsModelCount> ConnectionStringOverride_2{};
  std::array<std::string, kSettingsModelCount> ConnectionStringOverride_3{};

  // Derived by the load from the configuration number; no keys of their own.
  std::string markerSAFile;
  std::string markerTSAFile;
  std::string CPVNATableFile;
  std::string markerSPMFile;
  std::string nfCalDataFile;
  std::string logFilePath;
  // Third intermediate frequency of the demodulator (fixed, not stored), Hz.
  int DMDfIF_3 = 150000;
};
