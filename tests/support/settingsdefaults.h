#pragma once
// Settings as a fresh installation has them, for the settings dialog's tests.
#include "settings/mainsettings.h"
#include "settings/settingskeys.h"

namespace mvtest {

// Every settings key at its program default (default folders left empty).
inline void allDefaults(MainSettings& s) {
  for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
}

inline MainSettings defaultSettings() {
  MainSettings s;
  const mvkey::DefaultFolders f{"/tmp/mvsettings/", "/tmp/mvdocs/"};
  for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, f));
  for (int m = 0; m < kSettingsModelCount; ++m) s.ref_frequency[m] = mvkey::defaultRefFrequency(m);
  return s;
}

}  // namespace mvtest
