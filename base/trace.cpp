/*
 * Appends lines to log files, opening and closing the file around each one. A single mutex serves
 * every trace object and path, so a rotation and the append after it happen as one step. The
 * helpers that touch the file expect that mutex to be held already.
 */
#include "base/trace.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {
std::mutex& fileMutex() {
  static std::mutex m;
  return m;
}

void makeWritable(const fs::path& p) {
  std::error_code ec;
  fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
}

bool appendRaw(const std::string& path, const std::string& line) {
  if (path.empty()) return false;
  makeWritable(path);
  FILE* f = std::fopen(path.c_str(), "a+b");
  if (!f) return false;
  const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  // The close counts as well, since buffered bytes may reach the file only then and fail there.
  return (std::fclose(f) == 0) && ok;
}
}  // namespace

std::string trace::oldName(const std::string& path) {
  fs::path p(path);
  return (p.parent_path() / p.stem()).string() + ".old";
}

std::string trace::stamp() {
  const tempoTm* t = clock.localTime();
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2d/%.2d/%d %.2d:%.2d:%.2d ", t->tm_mday, t->tm_mon + 1, t->tm_year + 1900,
                t->tm_hour, t->tm_min, t->tm_sec);
  return buf;
}

bool trace::writeLine(const std::string& text, const std::string& path, int maxKB) {
  if (path.empty()) return false;
  std::lock_guard<std::mutex> lk(fileMutex());
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // Whole kilobytes are compared: with maxKB 100 rotation starts at 103424 bytes. A missing file
  // sets ec and skips it.
  if (!ec && static_cast<int64_t>(size / 1024) > static_cast<int64_t>(maxKB)) {
    const std::string old = oldName(path);
    makeWritable(old);
    // Only one older generation is kept.
    fs::remove(old, ec);
    makeWritable(path);
    fs::rename(path, old, ec);  // a failed rotation is tried again on the next line
  }
  return appendRaw(path, stamp() + text + "\r\n");
}

bool trace::appendStampedLine(const std::string& text, const std::string& path) {
  std::lock_guard<std::mutex> lk(fileMutex());
  return appendRaw(path, stamp() + text + "\r\n");
}

bool trace::appendLine(const std::string& text, const std::string& path) {
  std::lock_guard<std::mutex> lk(fileMutex());
  return appendRaw(path, text + "\r\n");
}
