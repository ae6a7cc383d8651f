#pragma once
// The special folders of the program on Linux:
//   documents ("%PERSONAL%")                -> $XDG_DOCUMENTS_DIR, else the
//                                              user-dirs.dirs entry, else ~/Documents
//   shared documents ("%COMMON_DOCUMENTS%") -> the installation's data
//                                              folder: <prefix>/share beside the
//                                              program's bin/ folder when it holds
//                                              miravolt/, else the data folder the
//                                              build was configured for
//                                              (/usr/local/share by default)
//   local application data ("%LOCAL_APPDATA%") -> $XDG_DATA_HOME, else ~/.local/share
//   configuration (where the registry files live) -> $XDG_CONFIG_HOME, else ~/.config
#include <string>

namespace folders {

std::string personal();
std::string commonDocuments();
// The folder of the running program, with a trailing separator.
std::string executableFolder();
// The shared documents folder of a program in programFolder: <prefix>/share
// when programFolder is <prefix>/bin/ and <prefix>/share/miravolt exists,
// else builtIn.
std::string installedShare(const std::string& programFolder, const std::string& builtIn);
// The settings folder of the installation, where its data files lie (gain
// tables, default correction curves): commonDocuments()/miravolt/settings/.
std::string installedSettingsFolder();
std::string localAppData();
std::string config();
std::string home();

// Joins a base folder with a relative path written with backslashes or
// slashes ("\\kordexnet\\miravolt\\" -> base/kordexnet/miravolt/).
// A trailing separator of rel is kept.
std::string join(const std::string& base, const std::string& rel);

// Turns every backslash into a slash.
std::string toNative(const std::string& path);

// Why files cannot be written into the folder at path (created when
// missing), or "" when they can. Nothing is created.
std::string folderProblem(const std::string& path);

// Creates the folder at path with its missing parents, as plain folders, just
// before something is written there. False (with the reason in why) when a
// part of the path is not a folder or cannot be created.
bool makeFolder(const std::string& path, std::string* why = nullptr);

}  // namespace folders
