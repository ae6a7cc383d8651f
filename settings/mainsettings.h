#pragma once
// The settings as plain fields, one per settings key, named as the keys are,
// in five tables: frame(), sa(), tsa(), gen() and io(), one per key table
// (settings/settingskeys_*.def). The window owns one and lends it to the
// instrument; load, save and reset (settings/settingsio.h) walk the key table
// (settings/settingskeys.h) that the same .def files generate, so a key is
// declared in exactly one place.
//
// Each table's fields are declared in a header of their own
// (settings/mainsettings_<table>.h), written by the build from its .def file.
// This header declares the tables only: it does not change when a key is
// added, removed, renamed or retyped, and such a change rebuilds only the
// files that include that one table's header, the files that read a field
// of it. A file that reads settings includes this header and the headers of
// the tables it reads; one that only passes the struct on declares
// `struct MainSettings;`.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "settings/settingstypes.h"

struct FrameSettings;
struct SASettings;
struct TSASettings;
struct GenSettings;
struct IOSettings;

// The settings that are not keys of the tables: they do not change with them.
struct MainSettingsFixed {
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

struct MainSettings : MainSettingsFixed {
  // Every field at its zero value, as the key tables' structs start; the
  // load or the reset gives them their defaults.
  MainSettings();
  MainSettings(const MainSettings& o);
  MainSettings& operator=(const MainSettings& o);
  ~MainSettings();

  FrameSettings& frame() { return *frame_; }
  const FrameSettings& frame() const { return *frame_; }
  SASettings& sa() { return *sa_; }
  const SASettings& sa() const { return *sa_; }
  TSASettings& tsa() { return *tsa_; }
  const TSASettings& tsa() const { return *tsa_; }
  GenSettings& gen() { return *gen_; }
  const GenSettings& gen() const { return *gen_; }
  IOSettings& io() { return *io_; }
  const IOSettings& io() const { return *io_; }

 private:
  // Never null: a copy copies the tables, and there is no move that would
  // leave one empty.
  std::unique_ptr<FrameSettings> frame_;
  std::unique_ptr<SASettings> sa_;
  std::unique_ptr<TSASettings> tsa_;
  std::unique_ptr<GenSettings> gen_;
  std::unique_ptr<IOSettings> io_;
};
