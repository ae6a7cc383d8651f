#pragma once
// Restoring the whole configuration from an INI file the user picked. The
// file may come from anywhere: numbers are checked against their limits by
// the normal loader, and the folders the program writes into later (the
// export and screenshot folders) must be plain absolute folders, or the
// previous ones are kept.
#include <string>
#include <vector>

#include "settings/settingsio.h"

struct MainSettings;

// An absolute path without "." or ".." parts or control characters that,
// where it exists, is a real folder (not a link or a file).
bool isPlainFolderPath(const std::string& path);

struct RestoreReport {
  std::vector<std::string> keysReset;     // numbers outside their limits: defaults
  std::vector<std::string> pathsRefused;  // folders refused: previous values kept
  bool clean() const { return keysReset.empty() && pathsRefused.empty(); }
};

// Loads every setting from the INI file at path into s (as loadSettings
// does), then refuses the folder settings that are not plain folders.
RestoreReport restoreSettingsFromFile(MainSettings& s, SettingsContext& ctx, const std::string& path);

// The message that lists what a restore did not take as stored ("" when clean).
std::string restoreReportText(const RestoreReport& r);
