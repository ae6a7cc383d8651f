#include "platform/atomicfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace atomicfile {

namespace {
std::mutex hookMutex;
std::function<bool(const std::string&)> failHook;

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

bool write(const std::string& path, const std::string& bytes) {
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
  if (fd < 0) return false;
  // Keep the permissions of the file being replaced, or 0644 for a new one.
  struct stat st {};
  ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  bool ok;
  if (injectFailure) {
    writeAll(fd, bytes.data(), bytes.size() / 2);
    ok = false;
  } else {
    ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  }
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmpl.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmpl.c_str());
  return ok;
}

}  // namespace atomicfile
