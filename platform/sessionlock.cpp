#include "platform/sessionlock.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/tempo.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"

namespace {
constexpr const char* kRunningText =
    "The application is already running with these settings.\n"
    "Do you want to kill that and replace it with a new session?\n"
    "Warning: could be lost unsaved settings.";
constexpr const char* kStaleText =
    "An old session seems to be closed incorrectly.\n"
    "Do you want to supersede the old session settings with this one?";

std::string exeOf(const std::string& procEntry) {
  char buf[4096];
  const ssize_t n = readlink(procEntry.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string s(buf, static_cast<size_t>(n));
  const std::string deleted = " (deleted)";
  if (s.size() > deleted.size() && s.compare(s.size() - deleted.size(), deleted.size(), deleted) == 0)
    s.resize(s.size() - deleted.size());
  return s;
}

bool alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Two executables with the same bytes: the same program copied elsewhere.
// Read through /proc/<pid>/exe, which opens the very file the process runs.
bool sameContents(const std::string& a, const std::string& b) {
  const int fa = open(a.c_str(), O_RDONLY | O_CLOEXEC), fb = open(b.c_str(), O_RDONLY | O_CLOEXEC);
  bool same = fa >= 0 && fb >= 0;
  struct stat sa {}, sb {};
  same = same && fstat(fa, &sa) == 0 && fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) &&
         sa.st_size == sb.st_size;
  std::vector<char> bufferA(1 << 16), bufferB(1 << 16);
  char* bufA = bufferA.data();
  char* bufB = bufferB.data();
  while (same) {
    const ssize_t na = read(fa, bufA, bufferA.size());
    if (na <= 0) {
      same = na == 0;
      break;
    }
    ssize_t nb = 0;
    while (nb < na) {
      const ssize_t r = read(fb, bufB + nb, static_cast<size_t>(na - nb));
      if (r <= 0) break;
      nb += r;
    }
    same = nb == na && std::memcmp(bufA, bufB, static_cast<size_t>(na)) == 0;
  }
  if (fa >= 0) close(fa);
  if (fb >= 0) close(fb);
  return same;
}
}  // namespace

bool prcmng::isThisProgram(pid_t pid) {
  if (pid <= 0) return false;
  const std::string mine = exeOf("/proc/self/exe");
  const std::string theirs = exeOf("/proc/" + std::to_string(pid) + "/exe");
  // A zombie or a process of another user shows no exe: not ours to signal.
  if (mine.empty() || theirs.empty()) return false;
  // The same program started from a copy of the executable counts too.
  return mine == theirs || sameContents("/proc/self/exe", "/proc/" + std::to_string(pid) + "/exe");
}

std::vector<std::string> prcmng::commandLineOf(pid_t pid) {
  std::vector<std::string> args;
  if (pid <= 0) return args;
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "rb");
  if (!f) return args;
  std::string all;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) all.append(buf, n);
  std::fclose(f);
  // NUL-separated, the program name first.
  size_t at = all.find('\0');
  while (at != std::string::npos && at + 1 < all.size()) {
    const size_t end = all.find('\0', at + 1);
    args.push_back(all.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    at = end;
  }
  return args;
}

int prcmng::killProcess(pid_t pid, int graceMs, const std::function<bool()>& gone) {
  if (pid <= 0 || !alive(pid)) return 2;
  auto waitGone = [&](int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
      if (gone()) return true;
      tempo::sleepMs(20);
    }
    return gone();
  };
  if (kill(pid, SIGTERM) != 0) return errno == ESRCH ? 2 : 1;
  if (waitGone(graceMs)) return 0;
  if (kill(pid, SIGKILL) != 0) return errno == ESRCH ? 0 : 1;
  return waitGone(graceMs) ? 0 : 1;
}

SessionLock::SessionLock(std::string lockFilePath, Store& store)
    : path_(std::move(lockFilePath)), store_(store), self_(getpid()) {}

SessionLock::~SessionLock() {
  if (fd_ >= 0) close(fd_);  // the flock goes with the descriptor
}

bool SessionLock::tryFlock() {
  if (fd_ < 0) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
  }
  if (!locked_) locked_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
  return locked_;
}

bool SessionLock::waitFlock(int ms) {
  for (int waited = 0; waited <= ms; waited += 20) {
    if (tryFlock()) return true;
    tempo::sleepMs(20);
  }
  return tryFlock();
}

pid_t SessionLock::holderFromFile() {
  if (fd_ < 0) return 0;
  char buf[32] = {};
  const ssize_t n = pread(fd_, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  return static_cast<pid_t>(std::atol(buf));
}

void SessionLock::writeOwnPidToFile() {
  if (!holdsFlock()) return;
  const std::string s = std::to_string(self_) + "\n";
  if (ftruncate(fd_, 0) == 0 && pwrite(fd_, s.data(), s.size(), 0) < 0) {
    // The pid in the file only helps a rival name the owner; the flock holds regardless.
  }
}

bool SessionLock::holdsOurFlock(pid_t pid) const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  // "1: FLOCK  ADVISORY  WRITE 1234 08:02:5678 0 EOF": pid, then
  // major:minor:inode of the locked file.
  FILE* f = std::fopen("/proc/locks", "r");
  if (!f) return false;
  bool held = false;
  char line[256];
  while (!held && std::fgets(line, sizeof line, f)) {
    char kind[16] = {}, mode[16] = {}, access[16] = {};
    long owner = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*[^:]: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &owner, &major, &minor,
                    &inode) != 7)
      continue;
    held = std::strcmp(kind, "FLOCK") == 0 && owner == pid && inode == static_cast<unsigned long long>(st.st_ino);
  }
  std::fclose(f);
  return held;
}

bool SessionLock::mayEnd(pid_t pid) {
  if (pid == self_ || !configurationOf) return false;
  // Another build of this program is this program too: whoever holds the
  // flock of this configuration's lock file is a session of it, whatever
  // file it runs. Anything else is only signalled when it is this very
  // executable (or a copy of it).
  if (!holdsOurFlock(pid) && !prcmng::isThisProgram(pid)) return false;
  return configurationOf(prcmng::commandLineOf(pid)) == configNumber;
}

SessionLock::Outcome SessionLock::take() {
  pid_t candidate;
  bool heldByOther = false;
  if (tryFlock()) {
    // No other process uses this configuration: a stored pid is a leftover.
    candidate = store_.readLockPid();
  } else {
    heldByOther = true;
    // Someone holds the configuration. It writes its pid into the file
    // right after taking the flock: give it a moment to do so.
    candidate = 0;
    for (int waited = 0; fd_ >= 0 && waited < 2000 && candidate == 0; waited += 20) {
      candidate = holderFromFile();
      if (candidate == 0) {
        if (tryFlock()) break;  // it went away meanwhile
        tempo::sleepMs(20);
      }
    }
    if (candidate == 0) candidate = store_.readLockPid();
    if (candidate == 0 && !holdsFlock()) candidate = -1;  // held, owner unknown
    heldByOther = !holdsFlock();
  }

  if (candidate != 0) {
    if (heldByOther && mayEnd(candidate)) {
      if (prompt(promptCaption::Product, kRunningText, PromptIcon::Question, PromptButtons::YesNo, true) !=
          PromptAnswer::Yes)
        return Outcome::Refused;
      prcmng::killProcess(candidate, graceMs, [this, candidate] { return tryFlock() || !alive(candidate); });
    } else {
      if (prompt(promptCaption::Product, kStaleText, PromptIcon::Question, PromptButtons::YesNo) !=
          PromptAnswer::Yes)
        return Outcome::Refused;
    }
    // Without the flock (a holder that would not end) the stored pid still
    // takes over: the old session ends itself at its next lock check.
    waitFlock(fd_ >= 0 ? 200 : 0);
  }
  writeOwnPidToFile();
  pidStored_ = store_.writeLockPid(static_cast<int32_t>(self_));
  if (!pidStored_) {
    // A full disk (or a settings file left unread) must not end the
    // session a second later as "taken over": the flock still holds the
    // configuration, and the stored pid is retried at every check.
    lockPidAtTake_ = store_.readLockPid();
    const std::string why = atomicfile::lastError();
    prompt(promptCaption::Warning,
           "This session could not be recorded in the settings" + (why.empty() ? std::string() : ": " + why) +
               "\nThe program goes on; its settings may not be saved at close.",
           PromptIcon::Warning);
  }
  return Outcome::Owned;
}

bool SessionLock::stillOwned() {
  const int32_t stored = store_.readLockPid();
  if (stored == static_cast<int32_t>(self_)) return true;
  // Our pid never reached the store: while we hold the flock and the
  // stored value is the one we found, nobody has taken over.
  if (pidStored_ || !holdsFlock() || stored != lockPidAtTake_) return false;
  pidStored_ = store_.writeLockPid(static_cast<int32_t>(self_));
  return true;
}

void SessionLock::release() {
  if (store_.readLockPid() == static_cast<int32_t>(self_)) store_.writeLockPid(0);
  if (fd_ >= 0) {
    if (locked_ && ftruncate(fd_, 0) != 0) {
      // An old pid left in the file names a process that no longer holds the flock: harmless.
    }
    close(fd_);
    fd_ = -1;
    locked_ = false;
  }
}
