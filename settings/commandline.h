#pragma once
// What the command line decides at start-up, and the names a configuration
// number selects. Both are pure: the main window feeds them its parameters
// and folders and keeps the results in its own fields.
#include <cstdint>
#include <string>
#include <vector>

// Start flags and numbers taken from the command line.
struct StartOptions {
  bool autoPowerOnFlag = false;  // "-POWERON" and each of the four mode switches
  bool startSA = false;          // "-SSA"
  bool startTSA = false;         // "-STSA"
  bool startSweeper = false;     // "-SSWE"
  bool startGen = false;         // "-SGEN"
  bool startMinimizedFlag = false;  // "-minimized"
  bool mockGPSPosition = false;     // "-MGPS"
  int32_t defaultTXCurve = 10;      // "-ctxdef" N
  int32_t defaultRXCurve = 10;      // "-crxdef" N
  int32_t configNumber = 0;         // "-config" N: 1..31, 0 = none
  bool showHiddenMenus = false;     // "-hiddenmenus": the hidden menu items shown
};

// The highest configuration number.
inline constexpr int32_t kMaxConfigNumber = 31;

// Reads the parameters (without the program name) into opts. Switches are
// compared whole and case-sensitively; unknown parameters are ignored. The
// number after "-ctxdef"/"-crxdef"/"-config" is itself looked at as a switch
// too. A configuration number that is not a number, is negative or is above
// 31 gives 0.
// Returns the lines to show on standard error about what was ignored: one
// per configuration number refused (naming it and the configuration used)
// and, for unknown parameters, one naming them with the accepted options.
std::vector<std::string> parseCommandLine(const std::vector<std::string>& args, StartOptions& opts);

// The switches the command line accepts, as the help line shows them.
extern const char* const kAcceptedOptions;

// Merges the stored start keys ("rfPOWERON", "rfSSA", "rfSTSA", "rfSSWE",
// "rfSGEN", "rfMinimized") into flags still off; any mode flag then implies
// power-on.
struct StoredStartFlags {
  bool rfPOWERON = false, rfSSA = false, rfSTSA = false, rfSSWE = false, rfSGEN = false, rfMinimized = false;
};
void mergeStoredStartFlags(const StoredStartFlags& stored, StartOptions& opts);

// The per-configuration files of the data folder. Folders end with '/'.
// (The registry key and the settings folders: settings/settingsio.h.)
struct ConfigSelection {
  std::string dataFolder;  // <local app data>/kordexnet/miravolt[_N]/
  std::string logFile;     // <dataFolder>miravolt.log
  std::string lockFile;    // <dataFolder>session.lock
};
ConfigSelection selectConfiguration(int32_t configNumber, const std::string& localAppData);

// The main window caption: "%s - v.%s", or "%s - Config #%d - v.%s".
std::string mainCaption(const std::string& product, const std::string& version, int32_t configNumber);
