#pragma once
// The special folders of the program on Linux:
//   documents ("%PERSONAL%")                -> $XDG_DOCUMENTS_DIR, else the
//                                              user-dirs.dirs entry, else ~/Documents
//   shared documents ("%COMMON_DOCUMENTS%") -> /usr/local/share
//   local application data ("%LOCAL_APPDATA%") -> $XDG_DATA_HOME, else ~/.local/share
//   configuration (where the registry files live) -> $XDG_CONFIG_HOME, else ~/.config
#include <string>

namespace folders {

std::string personal();
std::string commonDocuments();
std::string localAppData();
std::string config();
std::string home();

// Joins a base folder with a relative path written with backslashes or
// slashes ("\\kordexnet\\miravolt\\" -> base/kordexnet/miravolt/).
// A trailing separator of rel is kept.
std::string join(const std::string& base, const std::string& rel);

// Turns every backslash into a slash.
std::string toNative(const std::string& path);

}  // namespace folders
