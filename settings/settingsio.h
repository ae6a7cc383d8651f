#pragma once
// Load, save, reset and path migration of the main window's settings.
//
// The main window passes its fields (MainSettings), its store and a small
// context with what only the window knows: its folders, its placement at
// the time of a save, the process that owns the window, the status hint and
// the hooks that move values between fields and controls (the parameter
// panels and the speed buttons SBITool/SBToolbar).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/cfg.h"
#include "settings/settingskeys.h"

struct MainSettings;

// The folders of one configuration (configuration 0 = the default one).
struct SettingsFolders {
  int configNumber = 0;
  std::string PathPrgm;          // program folder, trailing separator
  std::string settingsFolder;    // <documents>/miravolt/settings/
  std::string documentsFolder;   // <documents>/miravolt/
  std::string altDefaultsFile;   // settingsFolder + "altdefcfg.ini" / "altdefcfg_<N>.ini"
  std::string altDefaultsFileW;  // settingsFolder + "altdefcfgW.ini" / "altdefcfgW_<N>.ini"
};

// The folders by the usual rules: the user's documents folder, or the shared
// documents folder when the user's has no "miravolt/settings" folder.
SettingsFolders makeSettingsFolders(int configNumber, const std::string& programFolder);

// The registry base key of a configuration: "\Software\kordex\miravolt" or
// "\Software\kordex\miravolt_<N>".
std::string settingsBaseKey(int configNumber);

// The main window as it stands when a save runs.
struct WindowPlacement {
  int top = 0, left = 0, width = 0, height = 0;
  int state = 0;                // 0 normal, 1 minimized, 2 maximized
  bool appIconic = false;       // the application's task-bar window is iconic
  int waterfallHeight = 0;      // current height of the embedded waterfall
  bool toolbarVisible = false;  // the toolbar panel PToolbar is visible
};

struct SettingsContext {
  cfg* store = nullptr;
  SettingsFolders folders;
  // Process id that owns the main window (default: this process).
  std::function<int()> ownerPid;
  // Current placement of the window; when empty, the geometry fields are saved as held.
  std::function<std::optional<WindowPlacement>()> placement;
  // Raises a status hint (number, text).
  std::function<void(int, const std::string&)> addStatusHint;
  // After a load: push the panel values and button states to the controls.
  std::function<void(const MainSettings&)> fieldsToControls;
  // Before a save: take the panel values and button states from the controls.
  std::function<void(MainSettings&)> controlsToFields;
  // Filled by a load: the keys whose stored value was refused (not finite,
  // or outside the key's limit) and replaced by the default, in reading order.
  std::vector<std::string> keysReset;
};

// Status hint raised when an alternative defaults file supersedes keys.
inline constexpr int kAltDefaultsStatusHint = 9;

// Fills every field. path empty: from the registry, with the W and
// alternative blocks superseded by the alternative defaults files when they
// exist; path set: every block from that INI file. defaultsOnly: every key
// gets its built-in default and nothing is read. A stored number that is not
// finite or lies outside its key's limit (settings/settingslimits.def) gives the
// default instead, logged with the key's name and listed in ctx.keysReset.
void loadSettings(MainSettings& s, SettingsContext& ctx, const std::string& path, bool defaultsOnly);

// The section that points COM numbers at device paths, one value per number
// ("COM5" = "/dev/ttyS1"); numbers without an entry keep the usual USB layout.
inline constexpr const char* kPortsSection = "Ports";
// Puts the section's entries into the process-wide port table (entries
// already there for other numbers stay). Returns how many were taken. The
// registry load calls it; the program itself never writes the section.
int loadPortTable(cfg& store);

// Writes every saved key and the per-model sections. path empty: to the
// registry, only when "lockPid" names the owning process; else to the INI
// file at path. Returns false when the save was skipped or a write failed
// (a failed write is logged once, at level -1, and shown in an "Error" box,
// with the file's name and the system's reason; the previous file stays
// whole).
bool saveSettings(MainSettings& s, SettingsContext& ctx, const std::string& path);
bool saveSettingsToRegistry(MainSettings& s, SettingsContext& ctx);

// Removes what saves of the data folder's tables (markers, calibration kit,
// NF calibration) cut short by a kill left behind; the number removed. Call
// it only while holding the configuration's session lock, when no save of
// those files can be at work.
int removeStaleTableTemporaries(const MainSettings& s);
// Removes what killed saves of this program left in the folders given and
// in those of the files the settings name (curves, tables, exports): only
// temporaries whose writing process no longer runs; the number removed.
int removeStaleSaveTemporaries(const MainSettings& s, const std::vector<std::string>& folders);

// Stored file paths that still point at files in the program folder which do
// not exist move to the settings folder (fields only; the next save stores them).
void migrateSettingsPaths(MainSettings& s, const SettingsFolders& f);

// The saved window height: less the toolbar (54) when it is visible inside
// the window, less the menu (20) when the menu is shown.
int savedWindowHeight(int height, bool toolbarVisible, int toolbarType, bool mainMenuEnabled);

// A window's rectangle in pixels.
struct WindowRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};
// A stored window rectangle fitted into the screen's available area: no
// larger than that area, and moved so that it lies wholly inside it.
WindowRect fitWindowToScreen(WindowRect w, const WindowRect& screen);

// The section of the per-model keys of a model: "settings\device_<model>".
std::string modelSection(int model);

// One key of section "settings" read with its type's store operation (a
// double-held frequency truncated, a 16-bit field clamped, "NFnNxsys"
// clamped into its range), or written; the write returns 1 or 0.
mvkey::KeyValue readSettingsKey(cfg& c, const mvkey::KeyDef& k, const mvkey::KeyValue& def);
int writeSettingsKey(cfg& c, const mvkey::KeyDef& k, const mvkey::KeyValue& v);
