#pragma once
// One running process per configuration.
//
// The owner holds an exclusive flock on a lock file in the configuration's
// data folder (the file also names the owner's pid) and keeps its pid in
// the settings key "lockPid". The flock makes taking the lock atomic: of two
// processes started at the same moment only one gets it, and the other sees
// the owner's pid in the file and asks the user. The kernel drops the flock
// when its owner dies, however it dies. "lockPid" stays the key the rest of
// the program checks: a process whose pid is no longer stored there has been
// taken over and must end.
//
// Holding the flock proves that no other process uses this configuration,
// so a pid stored in "lockPid" is then only ever an old session's leftover
// (it may since belong to a session of another configuration, or to
// anything else). A process is signalled only while it holds the flock,
// when it is a session of this program (the kernel's lock table shows it
// holding this lock file's flock, whatever build it runs; or /proc/<pid>/exe
// shows this very program or a copy of it) and its own command line names
// this configuration; anything else is a stale entry and is never signalled.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

// Process utility of the lock: is a pid this program, and ending it.
class prcmng {
 public:
  prcmng() = default;

  // True when pid is a live process running the same executable as this
  // process (a rebuilt file that shows as "(deleted)" still counts), or a
  // copy of it elsewhere (the same bytes).
  static bool isThisProgram(pid_t pid);

  // The parameters of a live process (without the program name), from
  // /proc/<pid>/cmdline; empty when it cannot be read.
  static std::vector<std::string> commandLineOf(pid_t pid);

  // Sends SIGTERM, waits until gone() reports true or graceMs pass, then
  // sends SIGKILL and waits graceMs more. 0 ended, 1 signal refused or still
  // running, 2 no such process. gone is polled every 20 ms.
  static int killProcess(pid_t pid, int graceMs, const std::function<bool()>& gone);
};

class SessionLock {
 public:
  // Where "lockPid" lives (section "settings" of the configuration's store).
  struct Store {
    virtual ~Store() = default;
    virtual int32_t readLockPid() = 0;
    virtual bool writeLockPid(int32_t pid) = 0;
  };

  SessionLock(std::string lockFilePath, Store& store);
  // Drops the flock; "lockPid" is left as it is (release() clears it).
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  enum class Outcome { Owned, Refused };

  // Takes the lock, asking through prompt() (caption "MIRAVOLT") when
  // another session owns the configuration or an old one was not closed.
  // Refused: the user said No; the caller ends the process with code 0.
  Outcome take();

  // The one-second check: true while "lockPid" holds this process's id. When
  // take() could not store it (a full disk: take() then says so in a
  // "Warning" box), also while this process holds the flock and "lockPid"
  // keeps the value found then; the pid is stored again at each check.
  bool stillOwned();

  // At close: "lockPid" = 0 when it still holds this process's id; the
  // flock is dropped.
  void release();

  bool holdsFlock() const { return fd_ >= 0 && locked_; }
  pid_t ownPid() const { return self_; }

  // How long a process asked to end gets before SIGKILL, and again after it.
  int graceMs = 3000;

  // This process's configuration number, and how a command line selects
  // one. Without the reader no process is ever offered to be ended.
  int configNumber = 0;
  std::function<int(const std::vector<std::string>& args)> configurationOf;

 private:
  bool tryFlock();
  bool waitFlock(int ms);
  pid_t holderFromFile();
  // The flock's holder may be ended: this program (any build of it: the
  // holder of this lock file's flock), on this configuration.
  bool mayEnd(pid_t pid);
  // /proc/locks shows pid holding the flock on this lock file.
  bool holdsOurFlock(pid_t pid) const;
  void writeOwnPidToFile();

  std::string path_;
  Store& store_;
  pid_t self_;
  int fd_ = -1;
  bool locked_ = false;
  bool pidStored_ = true;
  int32_t lockPidAtTake_ = 0;
};
