/*
 * Formats and writes exported text, with helpers that build its time stamps and file names.
 * writeExportFile() takes the folder from the path, asks the free-space query about it and reaches
 * the atomic write only when enough of the disk is free. The functions share no state; the
 * separator change is a separate step that the caller applies to the text before writing.
 */
#include "platform/exportfile.h"

#include <sys/statvfs.h>

#include <filesystem>

#include "base/numformat.h"
#include "base/tempo.h"
#include "platform/atomicfile.h"

namespace exportfile {

std::string applyExportDecimalSeparator(const std::string& text, int setting, char localeDecimal) {
  // With setting 0, "1.5;2.5" becomes "1,5;2,5"; a target of "." needs no pass over the text.
  const char to = setting == 0 ? ',' : setting == 1 ? '.' : localeDecimal;
  if (to == '.') return text;
  std::string out = text;
  for (char& c : out)
    if (c == '.') c = to;
  return out;
}

std::string exportDateTime() {
  tempo t;
  const tempoTm* tm = t.localTime();
  return numformat::printf("%02d/%02d/%04d;%02d:%02d:%02d", tm->tm_mday, tm->tm_mon + 1, tm->tm_year + 1900,
                           tm->tm_hour, tm->tm_min, tm->tm_sec);
}

std::string exportTimeStamp() {
  tempo t;
  const tempoTm* tm = t.localTime();
  // Year first and fixed widths make the text order of two stamps follow their time order.
  return numformat::printf("%04d%02d%02d%02d%02d%02d", tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour,
                           tm->tm_min, tm->tm_sec);
}

bool statFreeSpace(const std::string& folder, uint64_t& freeBytes, uint64_t& totalBytes) {
  namespace fs = std::filesystem;
  // The export folder may not exist yet: ask the disk of its nearest parent.
  fs::path p = folder.empty() ? fs::path(".") : fs::path(folder);
  std::error_code ec;
  // Climbs until a part exists. A relative "a/b" with neither part present ends empty and becomes
  // "."; the root is its own parent, which the break catches.
  while (!p.empty() && !fs::exists(p, ec)) {
    const fs::path parent = p.parent_path();
    if (parent == p) break;
    p = parent;
  }
  if (p.empty()) p = ".";
  struct statvfs v {};
  if (::statvfs(p.c_str(), &v) != 0) return false;
  // f_bavail leaves out blocks reserved for privileged users, and both counts are in units of
  // f_frsize.
  freeBytes = static_cast<uint64_t>(v.f_bavail) * v.f_frsize;
  totalBytes = static_cast<uint64_t>(v.f_blocks) * v.f_frsize;
  return true;
}

bool hasEnoughDiskSpace(const std::string& folder, int percent, const FreeSpaceQuery& query) {
  uint64_t freeBytes = 0, total = 0;
  // An empty or failed query counts as too little space, so writeExportFile() then returns
  // kNoDiskSpace without touching the file.
  if (!query || !query(folder, freeBytes, total)) return false;
  // Integer division of the total would round small disks' limits down.
  return static_cast<long double>(freeBytes) >= static_cast<long double>(total) * percent / 100.0L;
}

std::string folderOf(const std::string& path) {
  const std::filesystem::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

int writeExportFile(const std::string& path, const std::string& text, int minFreeDiskPercent,
                    const FreeSpaceQuery& query) {
  if (!hasEnoughDiskSpace(folderOf(path), minFreeDiskPercent, query)) return kNoDiskSpace;
  return atomicfile::write(path, text) ? kWritten : kNotCreated;
}

std::string partialName(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string ext = p.extension().string();
  const std::string stem = ext.empty() ? path : path.substr(0, path.size() - ext.size());
  // Keeps the extension last: "/a/sweep.txt" gives "/a/sweep.txt_partial.txt", and "/a/sweep"
  // gives "/a/sweep_partial".
  return stem + ext + "_partial" + ext;
}

std::string plainNamePart(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '/' && c != '\0') out += c;
  return out;
}

}  // namespace exportfile
