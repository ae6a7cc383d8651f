/*
 * Loads a settings file into the live settings, then tests the two output folders it brought in
 * and puts back those that fail. The load writes into the same object the old values live in, so
 * they are copied out before it. What the loader reset and what was refused go into one report,
 * which becomes a single message text.
 */
#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "settings/settingsrestore.h"

#include <filesystem>

bool isPlainFolderPath(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty() || path.size() > 4096 || path.front() != '/') return false;
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return false;
  const fs::path p(path);
  // Parts are compared whole, so "/a/../b" is refused while "/a/..b" passes.
  for (const fs::path& part : p)
    if (part == "." || part == "..") return false;
  std::error_code ec;
  // symlink_status does not follow a link in the last part, so a link to a folder shows up as a
  // link and is refused.
  const fs::file_status st = fs::symlink_status(p, ec);
  if (ec || st.type() == fs::file_type::not_found) return true;
  return st.type() == fs::file_type::directory;
}

RestoreReport restoreSettingsFromFile(MainSettings& s, SettingsContext& ctx, const std::string& path) {
  struct Folder {
    const char* key;
    std::string IOSettings::*field;
  };
  static const Folder folders[] = {{"SAAutoExportPath", &IOSettings::SAAutoExportPath},
                                   {"PathScreenShot", &IOSettings::PathScreenShot}};
  std::vector<std::string> before;
  for (const Folder& f : folders) before.push_back(s.io().*f.field);
  // Emptied first, so names left from an earlier load cannot enter this report.
  ctx.keysReset.clear();
  loadSettings(s, ctx, path, false);
  RestoreReport r;
  r.keysReset = ctx.keysReset;
  for (size_t i = 0; i < std::size(folders); ++i) {
    if (isPlainFolderPath(s.io().*folders[i].field)) continue;
    s.io().*folders[i].field = before[i];
    r.pathsRefused.push_back(folders[i].key);
  }
  return r;
}

std::string restoreReportText(const RestoreReport& r) {
  std::string t;
  auto list = [](const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : ", ") + k;
    return out;
  };
  if (!r.keysReset.empty()) t += "Settings out of their range were set to their defaults: " + list(r.keysReset);
  if (!r.pathsRefused.empty()) {
    if (!t.empty()) t += "\n";
    t += "Folders that are not plain folders were not restored: " + list(r.pathsRefused);
  }
  return t;
}
