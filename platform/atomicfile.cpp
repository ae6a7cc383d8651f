#include "platform/atomicfile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <mutex>
#include <cstring>
#include <unistd.h>

#include "platform/textread.h"

namespace atomicfile {

namespace {
std::mutex hookMutex;
std::function<bool(const std::string&)> failHook;
thread_local std::string lastErrorText;

bool failWith(int err) {
  lastErrorText = std::strerror(err);
  return false;
}

bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}
}  // namespace

void setFailureInjection(std::function<bool(const std::string&)> fail) {
  std::lock_guard<std::mutex> lk(hookMutex);
  failHook = std::move(fail);
}

bool write(const std::string& path, const std::string& bytes, int mode) {
  lastErrorText.clear();
  bool injectFailure = false;
  {
    std::lock_guard<std::mutex> lk(hookMutex);
    if (failHook) injectFailure = failHook(path);
  }
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return failWith(errno);
  // Keep the permissions of the file being replaced, or 0644 for a new one.
  struct stat st {};
  if (mode >= 0)
    ::fchmod(fd, static_cast<mode_t>(mode & 07777));
  else
    ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  bool ok;
  int err = 0;
  if (injectFailure) {
    // As a full disk leaves it: half the bytes, then no room.
    writeAll(fd, bytes.data(), bytes.size() / 2);
    ok = false;
    err = ENOSPC;
  } else {
    ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    if (!ok) err = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmpl.c_str());
    return failWith(err);
  }
  // The rename lives in the folder: until the folder is on disk a power cut
  // can bring the old entry back. The new file is in place either way, so a
  // folder that cannot be flushed does not fail the write.
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

int removeStaleTemporaries(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const std::string prefix = "." + target.filename().string() + ".";
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  int removed = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool pattern = true;
    for (size_t i = prefix.size(); i < name.size(); ++i)
      pattern = pattern && std::isalnum(static_cast<unsigned char>(name[i]));
    // Only plain files of our own: never a link, a folder or what another
    // user put there.
    struct stat st {};
    if (!pattern || ::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    if (::unlink(e.path().c_str()) == 0) ++removed;
  }
  return removed;
}

bool readWhole(const std::string& path, uintmax_t maxBytes, const std::string& what, std::string& text,
               std::string& error) {
  switch (textread::readRegular(path, maxBytes, text)) {
    case textread::Status::Ok: return true;
    case textread::Status::TooLarge: error = path + " is too large for a " + what; return false;
    default: error = "cannot open " + path; return false;
  }
}

bool readText(const std::string& path, uintmax_t maxBytes, const std::string& what, std::string& text,
              std::string& error) {
  std::string bytes;
  if (!readWhole(path, maxBytes, what, bytes, error)) return false;
  if (!textread::normalize(bytes)) {
    error = path + " is neither UTF-8 nor UTF-16 text";
    return false;
  }
  text = std::move(bytes);
  return true;
}

std::string lastError() { return lastErrorText; }

}  // namespace atomicfile
