/*
 * Works out the user's and the program's folders, and checks or creates folders on request. The
 * user's folders come from an environment variable first and from a fallback under home()
 * otherwise; the documents folder also consults user-dirs.dirs in between. The shared data folder
 * is derived from the running program's own location, with the built-in folder as the fallback.
 * Nothing is cached, so each call sees the present environment and disk.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace folders {

namespace {
// A variable set to an empty text counts as unset, so callers test only for empty.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string();
}

// Reads XDG_DOCUMENTS_DIR="$HOME/..." from user-dirs.dirs.
std::string userDirsDocuments() {
  std::ifstream in(config() + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    // rfind from position 0 is a prefix test: comment lines and other keys are skipped, and the
    // first match decides.
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // Drops the five characters of "$HOME": "$HOME/Docs" becomes home() followed by "/Docs".
    if (v.rfind("$HOME", 0) == 0) v = home() + v.substr(5);
    return v;
  }
  return {};
}
}  // namespace

std::string home() {
  std::string h = env("HOME");
  if (!h.empty()) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

std::string config() {
  std::string c = env("XDG_CONFIG_HOME");
  return c.empty() ? home() + "/.config" : c;
}

std::string personal() {
  std::string d = env("XDG_DOCUMENTS_DIR");
  if (!d.empty()) return d;
  d = userDirsDocuments();
  return d.empty() ? home() + "/Documents" : d;
}

#ifndef MV_DATADIR
#define MV_DATADIR "/usr/local/share"
#endif

std::string executableFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // This value does not end in "bin", so installedShare() then falls back to its builtIn folder.
  if (ec) return "./";
  std::string folder = exe.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string installedShare(const std::string& programFolder, const std::string& builtIn) {
  namespace fs = std::filesystem;
  // An installation keeps its program in <prefix>/bin and its data in
  // <prefix>/share, wherever the prefix was put: found this way, a copy
  // installed into any prefix (or unpacked from a package into another
  // root) uses its own data before the folder it was built for.
  std::error_code ec;
  const fs::path bin = fs::path(programFolder).lexically_normal();
  // A trailing slash leaves the file name empty, so "/opt/x/bin/" is first cut to "/opt/x/bin";
  // its share folder is then "/opt/x/share".
  const fs::path dir = bin.has_filename() ? bin : bin.parent_path();
  if (dir.filename() == "bin") {
    const fs::path share = dir.parent_path() / "share";
    // The share folder counts only when it holds the program's own subfolder, yet the share folder
    // itself is returned; callers append the rest.
    if (fs::is_directory(share / "miravolt", ec)) return share.string();
  }
  return builtIn;
}

std::string commonDocuments() { return installedShare(executableFolder(), MV_DATADIR); }

std::string installedSettingsFolder() { return join(commonDocuments(), "miravolt/settings/"); }

std::string localAppData() {
  std::string d = env("XDG_DATA_HOME");
  return d.empty() ? home() + "/.local/share" : d;
}

std::string toNative(const std::string& path) {
  std::string s = path;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string join(const std::string& base, const std::string& rel) {
  std::string r = toNative(rel);
  std::string b = toNative(base);
  while (!b.empty() && b.back() == '/' && b.size() > 1) b.pop_back();
  // Leading slashes of rel go, so it always lands below base: "/a/" and "/b" give "/a/b". Trailing
  // slashes of rel stay, which installedSettingsFolder() relies on.
  size_t i = 0;
  while (i < r.size() && r[i] == '/') ++i;
  r = r.substr(i);
  if (r.empty()) return b + "/";
  return b + "/" + r;
}

// An empty result means the folder is usable or can be created; any other text is the reason it is
// not.
std::string folderProblem(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty()) return "no folder given";
  std::error_code ec;
  fs::path p = fs::path(path).lexically_normal();
  if (p.is_relative()) return "not an absolute path";
  // The folder itself, or the nearest part of it that exists, decides.
  while (!fs::exists(p, ec)) {
    if (!p.has_parent_path() || p.parent_path() == p) return "no part of the path exists";
    p = p.parent_path();
  }
  if (!fs::is_directory(p, ec)) return p.string() + " is not a folder";
  // Creating an entry in a folder needs both write and search permission on it.
  if (access(p.c_str(), W_OK | X_OK) != 0) return p.string() + " is not writable";
  return {};
}

bool makeFolder(const std::string& path, std::string* why) {
  namespace fs = std::filesystem;
  // Checked before anything is created, so a refused path leaves no half-made chain of folders.
  const std::string problem = folderProblem(path);
  if (!problem.empty()) {
    if (why) *why = problem;
    return false;
  }
  std::error_code ec;
  fs::create_directories(fs::path(path), ec);
  // create_directories also returns false when the folder already exists, so the error code and
  // the folder test decide instead.
  if (ec || !fs::is_directory(path, ec)) {
    if (why) *why = ec ? ec.message() : path + " is not a folder";
    return false;
  }
  return true;
}

}  // namespace folders
