#include "platform/atomicfile.h"

#include <cctype>
#include <cerrno>
#include <csignal>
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

// The file a write of path replaces: path itself, or what a symbolic link
// there points at, followed to the end (a dotfile manager keeps settings as
// links into its repository, and a rename over the link would cut it).
// False (errno set) for a loop of links.
bool finalTarget(const std::string& path, std::string& target) {
  namespace fs = std::filesystem;
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::error_code ec;
    const fs::path next = fs::read_symlink(target, ec);
    if (ec) return true;  // gone meanwhile: written as a plain file
    target = (next.is_absolute() ? next : fs::path(target).parent_path() / next).lexically_normal().string();
  }
  errno = ELOOP;
  return false;
}

bool alnumTail(const std::string& s, size_t from, size_t n) {
  if (s.size() != from + n) return false;
  for (size_t i = from; i < s.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// A temporary name of a write: "." + name + "." then six letters or digits
// (older writes), or "mv<pid>." and six letters or digits. The pid of the
// writer in the latter (0 for the older form), or -1 when name is no such
// temporary. base, when not empty, is the name the temporary must belong to.
long temporaryWriter(const std::string& name, const std::string& base) {
  if (name.size() < 9 || name[0] != '.') return -1;
  if (!base.empty()) {
    const std::string prefix = "." + base + ".";
    if (name.compare(0, prefix.size(), prefix) != 0) return -1;
    if (alnumTail(name, prefix.size(), 6)) return 0;
  }
  // ".<name>.mv<pid>.XXXXXX"
  const size_t dot = name.size() - 7;
  if (name[dot] != '.' || !alnumTail(name, dot + 1, 6)) return -1;
  const size_t mv = name.rfind(".mv", dot - 1);
  if (mv == std::string::npos || mv == 0 || mv + 3 >= dot) return -1;
  if (!base.empty() && mv != base.size() + 1) return -1;
  long pid = 0;
  for (size_t i = mv + 3; i < dot; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i])) || pid > 99999999) return -1;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// A plain file of this user whose writer is gone: only then is it a leftover.
bool removeIfStale(const std::filesystem::path& file, long writer) {
  if (writer < 0) return false;
  if (writer > 0 && (::kill(static_cast<pid_t>(writer), 0) == 0 || errno == EPERM)) return false;
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return ::unlink(file.c_str()) == 0;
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
  std::string resolved;
  if (!finalTarget(path, resolved)) return failWith(errno);
  const fs::path target(resolved);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // The writer's pid in the name tells a later start whose leftover it is.
  std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".mv" + std::to_string(::getpid()) +
                                               ".XXXXXX"))
                         .string();
  int fd = mkstemp(tmpl.data());
  if (fd < 0) {
    const int err = errno;
    if (resolved == path) return failWith(err);
    // Through a link the folder is not the one the user sees: name it.
    lastErrorText = std::string(std::strerror(err)) + " in " +
                    (target.has_parent_path() ? target.parent_path().string() : std::string(".")) +
                    ", where the link " + path + " points";
    return false;
  }
  // Keep the permissions of the file being replaced, or 0644 for a new one.
  struct stat st {};
  if (mode >= 0)
    ::fchmod(fd, static_cast<mode_t>(mode & 07777));
  else
    ::fchmod(fd, ::stat(resolved.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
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
  if (ok && ::rename(tmpl.c_str(), resolved.c_str()) != 0) {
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
  std::string resolved;
  if (!finalTarget(path, resolved)) return 0;
  const fs::path target(resolved);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  int removed = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (removeIfStale(e.path(), temporaryWriter(e.path().filename().string(), target.filename().string()))) ++removed;
  return removed;
}

int removeStaleTemporariesIn(const std::string& folder) {
  namespace fs = std::filesystem;
  int removed = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const long writer = temporaryWriter(e.path().filename().string(), "");
    // Only the form that names its writer: another program's ".name.XXXXXX"
    // looks like an older write of ours.
    if (writer > 0 && removeIfStale(e.path(), writer)) ++removed;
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
