#include <gtest/gtest.h>

#include <filesystem>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/prompt.h"
#include "platform/sessionlock.h"
#include "support/testenv.h"

namespace fs = std::filesystem;

namespace {
const std::string kRunning = "The application is already running with these settings.";
const std::string kStale = "An old session seems to be closed incorrectly.";

// "lockPid" kept in a plain file, so forked processes share it.
struct FileStore : SessionLock::Store {
  explicit FileStore(fs::path p) : path(std::move(p)) {}
  int32_t readLockPid() override {
    std::ifstream in(path);
    int32_t v = 0;
    in >> v;
    return v;
  }
  bool writeLockPid(int32_t pid) override {
    std::ofstream(path, std::ios::trunc) << pid;
    return true;
  }
  fs::path path;
};

struct Fixture {
  fs::path dir = mvtest::freshDir("lock");
  fs::path lockFile = dir / "data" / "session.lock";
  FileStore store{dir / "lockPid"};
};

bool firstLineIs(const PromptRequest& r, const std::string& line) { return r.text.rfind(line + "\n", 0) == 0; }

// A forked copy of this program that takes the lock, says so through the
// pipe and then waits to be ended. With ignoreTerm it shrugs off SIGTERM.
pid_t rivalOwner(Fixture& f, bool ignoreTerm) {
  int p[2];
  if (pipe(p) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    if (ignoreTerm) signal(SIGTERM, SIG_IGN);
    SessionLock lock(f.lockFile.string(), f.store);
    const char c = lock.take() == SessionLock::Outcome::Owned ? 'y' : 'n';
    if (write(p[1], &c, 1) != 1) _exit(3);
    for (;;) pause();
  }
  close(p[1]);
  char c = 0;
  const bool ok = read(p[0], &c, 1) == 1 && c == 'y';
  close(p[0]);
  return ok ? pid : -1;
}

bool stillRunning(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// The configuration a command line selects: the number after "-config".
int configOf(const std::vector<std::string>& args) {
  int n = 0;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-config") n = std::atoi(args[i + 1].c_str());
  return n;
}

// A lock of configuration 0 that may end sessions of its configuration.
struct Lock : SessionLock {
  Lock(const Fixture& f, FileStore& store) : SessionLock(f.lockFile.string(), store) { configurationOf = configOf; }
};
}  // namespace

TEST(SessionLock, FreeConfigurationIsTakenWithoutQuestionAndReleasedAtClose) {
  Fixture f;
  ScriptedPrompt sp;
  {
    SessionLock lock(f.lockFile.string(), f.store);
    EXPECT_EQ(lock.take(), SessionLock::Outcome::Owned);
    EXPECT_TRUE(sp.asked().empty());
    EXPECT_TRUE(lock.holdsFlock());
    EXPECT_EQ(f.store.readLockPid(), getpid());
    EXPECT_TRUE(lock.stillOwned());
    lock.release();
    EXPECT_EQ(f.store.readLockPid(), 0);
    EXPECT_FALSE(lock.holdsFlock());
  }
  // Released cleanly: the next start asks nothing either.
  SessionLock again(f.lockFile.string(), f.store);
  EXPECT_EQ(again.take(), SessionLock::Outcome::Owned);
  EXPECT_TRUE(sp.asked().empty());
}

TEST(SessionLock, StaleEntriesAskTheOldSessionQuestionAndAreNeverSignalled) {
  // A dead pid.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  // A live process of another program.
  const pid_t other = fork();
  if (other == 0) {
    execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until exec has replaced the image (until then it is a copy of this program).
  for (int i = 0; i < 500 && prcmng::isThisProgram(other); ++i) usleep(10 * 1000);
  ASSERT_FALSE(prcmng::isThisProgram(other));
  // A live copy of this program that holds no lock of this configuration:
  // its pid left in "lockPid" by an old session, it now works elsewhere.
  const pid_t sibling = fork();
  if (sibling == 0) {
    for (;;) pause();
  }
  ASSERT_TRUE(prcmng::isThisProgram(sibling));

  struct Case {
    const char* what;
    pid_t stored;
    PromptAnswer answer;
    SessionLock::Outcome outcome;
  };
  const Case cases[] = {
      {"dead pid, Yes", dead, PromptAnswer::Yes, SessionLock::Outcome::Owned},
      {"dead pid, No", dead, PromptAnswer::No, SessionLock::Outcome::Refused},
      {"other program, Yes", other, PromptAnswer::Yes, SessionLock::Outcome::Owned},
      {"other program, No", other, PromptAnswer::No, SessionLock::Outcome::Refused},
      {"own pid, Yes", getpid(), PromptAnswer::Yes, SessionLock::Outcome::Owned},
      {"this program without the lock, Yes", sibling, PromptAnswer::Yes, SessionLock::Outcome::Owned},
      {"this program without the lock, No", sibling, PromptAnswer::No, SessionLock::Outcome::Refused},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.store.writeLockPid(c.stored);
    ScriptedPrompt sp({c.answer});
    Lock lock(f, f.store);
    lock.graceMs = 100;
    EXPECT_EQ(lock.take(), c.outcome) << c.what;
    ASSERT_EQ(sp.asked().size(), 1u) << c.what;
    EXPECT_TRUE(firstLineIs(sp.asked()[0], kStale)) << c.what << ": " << sp.asked()[0].text;
    EXPECT_EQ(sp.asked()[0].caption, "MIRAVOLT");
    // No leaves the store as it was; Yes writes this process's id.
    EXPECT_EQ(f.store.readLockPid(), c.outcome == SessionLock::Outcome::Owned ? getpid() : c.stored) << c.what;
  }
  EXPECT_TRUE(stillRunning(other)) << "a process of another program was signalled";
  EXPECT_TRUE(stillRunning(sibling)) << "a session without the lock was signalled";
  for (pid_t p : {other, sibling}) {
    kill(p, SIGKILL);
    waitpid(p, nullptr, 0);
  }
}

TEST(SessionLock, HolderOfAnotherConfigurationIsNeverOfferedToEnd) {
  Fixture f;
  const pid_t owner = rivalOwner(f, false);  // its command line names configuration 0
  ASSERT_GT(owner, 0);
  EXPECT_EQ(configOf(prcmng::commandLineOf(owner)), 0);
  ScriptedPrompt sp({PromptAnswer::Yes});
  Lock lock(f, f.store);
  lock.configNumber = 7;
  lock.graceMs = 100;
  EXPECT_EQ(lock.take(), SessionLock::Outcome::Owned);
  ASSERT_EQ(sp.asked().size(), 1u);
  EXPECT_TRUE(firstLineIs(sp.asked()[0], kStale)) << sp.asked()[0].text;
  EXPECT_TRUE(stillRunning(owner));
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
}

TEST(SessionLock, RunningSessionIsAskedAboutAndEndedOnlyOnYes) {
  Fixture f;
  const pid_t owner = rivalOwner(f, false);
  ASSERT_GT(owner, 0);
  {
    ScriptedPrompt sp({PromptAnswer::No});
    Lock lock(f, f.store);
    EXPECT_EQ(lock.take(), SessionLock::Outcome::Refused);
    ASSERT_EQ(sp.asked().size(), 1u);
    EXPECT_TRUE(firstLineIs(sp.asked()[0], kRunning)) << sp.asked()[0].text;
    EXPECT_TRUE(sp.asked()[0].onTop);
    EXPECT_TRUE(stillRunning(owner));
    EXPECT_EQ(f.store.readLockPid(), owner);
  }
  ScriptedPrompt sp({PromptAnswer::Yes});
  Lock lock(f, f.store);
  EXPECT_EQ(lock.take(), SessionLock::Outcome::Owned);
  EXPECT_TRUE(lock.holdsFlock());
  EXPECT_EQ(f.store.readLockPid(), getpid());
  int status = 0;
  ASSERT_EQ(waitpid(owner, &status, 0), owner);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST(SessionLock, SessionIgnoringTerminationIsKilledAfterTheGrace) {
  Fixture f;
  const pid_t owner = rivalOwner(f, true);
  ASSERT_GT(owner, 0);
  ScriptedPrompt sp({PromptAnswer::Yes});
  Lock lock(f, f.store);
  lock.graceMs = 200;
  EXPECT_EQ(lock.take(), SessionLock::Outcome::Owned);
  int status = 0;
  ASSERT_EQ(waitpid(owner, &status, 0), owner);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(lock.holdsFlock());
}

TEST(SessionLock, TakenOverSessionNoLongerOwnsIt) {
  Fixture f;
  SessionLock mine(f.lockFile.string(), f.store);
  ASSERT_EQ(mine.take(), SessionLock::Outcome::Owned);
  f.store.writeLockPid(getpid() + 1);  // a newer session wrote its id
  EXPECT_FALSE(mine.stillOwned());
  // Release leaves another session's id alone.
  mine.release();
  EXPECT_EQ(f.store.readLockPid(), getpid() + 1);
}

TEST(SessionLock, SimultaneousStartsNeverBothOwn) {
  for (int round = 0; round < 5; ++round) {
    Fixture f;
    int go[2], result[2], release[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(result), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t kids[2];
    for (pid_t& k : kids) {
      k = fork();
      if (k == 0) {
        close(go[1]);
        close(result[0]);
        close(release[1]);
        char c;
        if (read(go[0], &c, 1) < 0) _exit(4);
        ScriptedPrompt sp;  // every question answered No
        SessionLock lock(f.lockFile.string(), f.store);
        c = lock.take() == SessionLock::Outcome::Owned ? 'y' : 'n';
        if (write(result[1], &c, 1) != 1) _exit(5);
        // Hold whatever was taken until both have answered.
        if (read(release[0], &c, 1) < 0) _exit(6);
        _exit(0);
      }
    }
    close(go[0]);
    close(result[1]);
    close(release[0]);
    close(go[1]);  // both start at once
    int owners = 0;
    for (int i = 0; i < 2; ++i) {
      char c = 0;
      ASSERT_EQ(read(result[0], &c, 1), 1);
      if (c == 'y') ++owners;
    }
    close(release[1]);
    close(result[0]);
    for (pid_t k : kids) waitpid(k, nullptr, 0);
    EXPECT_EQ(owners, 1) << "round " << round;
  }
}

namespace {
// A store on a full disk: "lockPid" cannot be written until room comes back.
struct FullStore : SessionLock::Store {
  int32_t readLockPid() override { return value; }
  bool writeLockPid(int32_t pid) override {
    if (full) return false;
    value = pid;
    return true;
  }
  int32_t value = 0;
  bool full = true;
};
}  // namespace

// Not being able to store the pid is said once and does not end the session.
TEST(SessionLock, SessionWhosePidCannotBeStoredKeepsRunning) {
  Fixture f;
  FullStore store;
  ScriptedPrompt sp;
  SessionLock lock(f.lockFile.string(), store);
  ASSERT_EQ(lock.take(), SessionLock::Outcome::Owned);
  ASSERT_EQ(sp.asked().size(), 1u);
  EXPECT_EQ(sp.asked()[0].caption, "Warning");
  EXPECT_EQ(sp.asked()[0].text.rfind("This session could not be recorded in the settings", 0), 0u);
  EXPECT_TRUE(lock.stillOwned());
  EXPECT_TRUE(lock.stillOwned());
  store.full = false;  // room again: the next check stores the pid
  EXPECT_TRUE(lock.stillOwned());
  EXPECT_EQ(store.value, getpid());
  store.value = getpid() + 1;  // and a take-over is seen as before
  EXPECT_FALSE(lock.stillOwned());
  EXPECT_EQ(sp.asked().size(), 1u);
}

// The helper process of the next test: holds the lock named by the
// environment until it is ended. Skipped in a normal run.
TEST(SessionLockCopy, HoldsTheLockUntilEnded) {
  const char* dir = std::getenv("MV_LOCK_HOLDER_DIR");
  const char* fd = std::getenv("MV_LOCK_HOLDER_FD");
  if (!dir || !fd) GTEST_SKIP() << "helper of RunningSessionIsRecognisedWhateverTheExecutablePath";
  FileStore store{fs::path(dir) / "lockPid"};
  SessionLock lock((fs::path(dir) / "data" / "session.lock").string(), store);
  const char c = lock.take() == SessionLock::Outcome::Owned ? 'y' : 'n';
  if (write(std::atoi(fd), &c, 1) != 1) _exit(3);
  for (;;) pause();
}

TEST(SessionLock, RunningSessionIsRecognisedWhateverTheExecutablePath) {
  Fixture f;
  const fs::path copy = f.dir / "copy-of-the-program";
  fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const pid_t owner = fork();
  if (owner == 0) {
    close(p[0]);
    setenv("MV_LOCK_HOLDER_DIR", f.dir.c_str(), 1);
    setenv("MV_LOCK_HOLDER_FD", std::to_string(p[1]).c_str(), 1);
    execl(copy.c_str(), copy.c_str(), "--gtest_filter=SessionLockCopy.HoldsTheLockUntilEnded", nullptr);
    _exit(127);
  }
  close(p[1]);
  char c = 0;
  ASSERT_EQ(read(p[0], &c, 1), 1);  // blocks until the copy owns the lock
  close(p[0]);
  ASSERT_EQ(c, 'y');
  ScriptedPrompt sp({PromptAnswer::Yes});
  Lock lock(f, f.store);
  EXPECT_EQ(lock.take(), SessionLock::Outcome::Owned);
  ASSERT_EQ(sp.asked().size(), 1u);
  EXPECT_TRUE(firstLineIs(sp.asked()[0], kRunning)) << sp.asked()[0].text;
  int status = 0;
  ASSERT_EQ(waitpid(owner, &status, 0), owner);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(f.store.readLockPid(), getpid());
}
