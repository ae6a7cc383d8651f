#pragma once
// Applying the settings the dialog confirmed. The dialog writes straight into
// the window's fields while the store still holds the previous values, so
// each relevant key is read back from the store (with the default the load
// uses) and compared with its field. Changes the running system can take are
// applied at once; any change that connected devices cannot take powers them
// off, so that the next power-on builds them anew. Runs before the save.
#include <initializer_list>
#include <string>

#include "settings/cfg.h"
#include "settings/commandline.h"
#include "settings/settingskeys.h"
#include "base/events.h"
#include "devices/coreports.h"
#include "devices/sdrdevice.h"

struct MainSettings;

// Which settings the confirmed dialog changed, asked key by key (a key the
// tables do not know counts as unchanged). Valid while the event's handlers run.
class SettingsDiff {
 public:
  virtual ~SettingsDiff() = default;
  virtual bool changed(const char* key) const = 0;
  bool anyChanged(std::initializer_list<const char*> keys) const {
    for (const char* k : keys)
      if (changed(k)) return true;
    return false;
  }
};

// The confirmed settings are being applied: a subsystem that follows some of
// them (GPS port, command server, the window's colours, fonts and menu bar,
// ...) asks the diff for its keys and takes the new values from the settings.
// Announced after the crystal corrections and before any power-off the
// change asks for.
struct SettingsApplied {
  const MainSettings& settings;
  const SettingsDiff& diff;
};

struct SettingsDevices {
  sdrdevice* d1 = nullptr;
  sdrdevice* d2 = nullptr;
  sdrdevice* d3 = nullptr;
};

struct SettingsChangeResult {
  // The first key (or "model N" for a device built for another model) that
  // asked for a power-off; empty when the devices stay connected.
  std::string powerOffCause;
  // The devices whose crystal correction was applied on the spot (1..3).
  bool xoApplied[4] = {};
};

// The keys whose change the connected devices cannot take, in the order they
// are tested (the per-device XO and model tests sit between them).
extern const char* const kPowerOffKeysA[];  // before the per-device XO test
extern const char* const kPowerOffKeysB[];  // between the XO and the model test
extern const char* const kPowerOffKeysC[];  // after the model test

SettingsChangeResult applySettingsChanges(cfg& store, const MainSettings& now, const mvkey::DefaultFolders& folders,
                                          const SettingsDevices& dev, StartOptions& start, ConnectionControl& connection,
                                          const Event<SettingsApplied>& applied);
