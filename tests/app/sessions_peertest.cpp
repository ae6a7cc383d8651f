// Real processes of the program on one configuration. Every box is answered
// from MIRAVOLT_SCRIPTED_ANSWERS and printed on stderr.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/testenv.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {
const char* kRunning = "The application is already running with these settings.";
// Waits poll every 10 ms for up to thirty seconds. A start of the program
// takes seconds under the sanitizers on a loaded two-core machine; only a
// session that hangs uses the whole wait.
constexpr int kPolls = 3000;

fs::path programFile() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "miravolt";
}

struct Session {
  pid_t pid = -1;
  fs::path err;
  std::string stderrText() const { return mvtest::readFile(err); }
};

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(programFile())) << programFile();
    home = mvtest::freshDir("sessions");
  }
  void TearDown() override {
    for (pid_t p : started) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
  }

  // answers: the scripted answers; nullopt shows real boxes, which wait.
  Session start(int config, const std::optional<std::string>& answers, const fs::path& program = programFile(),
                const std::vector<std::string>& extra = {}) {
    Session s;
    s.err = home / ("stderr-" + std::to_string(++count));
    std::vector<std::string> env = {"HOME=" + home.string(),
                                    "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "XDG_DOCUMENTS_DIR=" + (home / "docs").string(),
                                    "XDG_RUNTIME_DIR=" + home.string(),
                                    "QT_QPA_PLATFORM=offscreen"};
    if (answers) env.push_back("MIRAVOLT_SCRIPTED_ANSWERS=" + *answers);
    // A sanitizer build's options (its suppression files among them) hold
    // for the sessions as for the test itself.
    for (const char* k : {"TSAN_OPTIONS", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* v = std::getenv(k)) env.push_back(std::string(k) + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program.string(), "-config", std::to_string(config)};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string& prog = args[0];
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&s.pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) s.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    if (s.pid > 0) started.push_back(s.pid);
    return s;
  }

  // Waits until the session names itself in its configuration's lock file.
  bool owns(const Session& s, int config) {
    const fs::path lock = home / "data" / "kordexnet" / ("miravolt_" + std::to_string(config)) / "session.lock";
    for (int i = 0; i < kPolls; ++i) {
      std::ifstream in(lock);
      pid_t p = 0;
      if (in >> p && p == s.pid) return true;
      if (waitpid(s.pid, nullptr, WNOHANG) == s.pid) return false;
      usleep(10 * 1000);
    }
    return false;
  }

  // Waits until the session's stderr shows text (a box it opened).
  bool shows(const Session& s, const std::string& text) {
    for (int i = 0; i < kPolls; ++i) {
      if (s.stderrText().find(text) != std::string::npos) return true;
      if (waitpid(s.pid, nullptr, WNOHANG) == s.pid) return false;
      usleep(10 * 1000);
    }
    return false;
  }

  // The exit status, or -1 when it still runs at the end of the wait.
  int waitEnd(Session& s) {
    for (int i = 0; i < kPolls; ++i) {
      int st = 0;
      if (waitpid(s.pid, &st, WNOHANG) == s.pid) {
        std::erase(started, s.pid);
        return st;
      }
      usleep(10 * 1000);
    }
    return -1;
  }

  fs::path home;
  std::vector<pid_t> started;
  int count = 0;
};
}  // namespace

TEST_F(Sessions, SecondStartOnOneConfigurationAsksAndNoEndsIt) {
  Session first = start(3, "");
  ASSERT_TRUE(owns(first, 3)) << first.stderrText();
  // The first one's start is logged once its settings are loaded.
  const fs::path logFile = home / "data/kordexnet/miravolt_3/miravolt.log";
  for (int i = 0; i < kPolls && mvtest::readFile(logFile).find("*** Starting") == std::string::npos; ++i)
    usleep(10 * 1000);

  Session second = start(3, "no");
  const int st = waitEnd(second);
  ASSERT_NE(st, -1) << "the second session did not end";
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  EXPECT_NE(second.stderrText().find(kRunning), std::string::npos) << second.stderrText();
  // It ended before its start was logged: only the first one's line is there.
  const std::string log = mvtest::readFile(home / "data/kordexnet/miravolt_3/miravolt.log");
  ASSERT_NE(log.find("*** Starting Application ***"), std::string::npos);
  EXPECT_EQ(log.find("*** Starting Application ***"), log.rfind("*** Starting Application ***"));
  EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0) << "the first session was touched";

  // Another configuration runs beside it without a question.
  Session other = start(4, "no");
  EXPECT_TRUE(owns(other, 4)) << other.stderrText();
  EXPECT_EQ(other.stderrText().find("prompt"), std::string::npos);

  // Yes ends the first session and takes its place.
  Session third = start(3, "yes");
  ASSERT_TRUE(owns(third, 3)) << third.stderrText();
  // Asked to end, the first session closed as a user would close it.
  const int firstStatus = waitEnd(first);
  ASSERT_NE(firstStatus, -1);
  EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstStatus;
}

TEST_F(Sessions, TerminationSignalsCloseTheWindowNormally) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Session s = start(5, "");
    ASSERT_TRUE(owns(s, 5)) << s.stderrText();
    kill(s.pid, sig);
    const int st = waitEnd(s);
    ASSERT_NE(st, -1) << "the session did not end";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    // The close saved the settings and released the lock: the next start
    // asks nothing about an old session.
    const std::string reg = mvtest::readFile(home / "config/kordex/miravolt_5.reg");
    EXPECT_NE(reg.find("rWWidth="), std::string::npos);
    EXPECT_NE(reg.find("lockPid=dword:00000000"), std::string::npos) << reg.substr(0, 200);
    const std::string log = mvtest::readFile(home / "data/kordexnet/miravolt_5/miravolt.log");
    EXPECT_NE(log.find("Signal " + std::to_string(sig) + " received"), std::string::npos);
  }
  Session again = start(5, "no");
  ASSERT_TRUE(owns(again, 5)) << again.stderrText();
  EXPECT_EQ(again.stderrText().find("prompt"), std::string::npos) << again.stderrText();
}

// Another build of the program (here: the same file with one byte more) is
// still this program: a second start asks whether to end the running
// session, never whether an old one closed incorrectly, which on Yes made
// the running one end itself without saving.
TEST_F(Sessions, ASessionOfAnotherBuildIsSeenAsRunning) {
  const fs::path other = home / "miravolt-other-build";
  fs::copy_file(programFile(), other);
  std::ofstream(other, std::ios::app | std::ios::binary) << '\n';
  fs::permissions(other, fs::perms::owner_all);
  Session first = start(6, "", other);
  ASSERT_TRUE(owns(first, 6)) << first.stderrText();

  Session second = start(6, "no");
  const int st = waitEnd(second);
  ASSERT_NE(st, -1) << "the second session did not end";
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  EXPECT_NE(second.stderrText().find(kRunning), std::string::npos) << second.stderrText();
  EXPECT_EQ(second.stderrText().find("An old session seems to be closed incorrectly"), std::string::npos);
  EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0) << "the first session was touched";

  // Yes ends it as a user would close it, and takes its place.
  Session third = start(6, "yes");
  ASSERT_TRUE(owns(third, 6)) << third.stderrText();
  const int firstStatus = waitEnd(first);
  ASSERT_NE(firstStatus, -1);
  EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstStatus;
}

// A termination signal while a power-on question is open (Ctrl+C in the
// terminal, the terminal closed) ends the program cleanly: the power-on
// that the box interrupted returns first, and only then does the window
// close and free the devices. Closing at once crashed the power-on.
TEST_F(Sessions, ASignalDuringAPowerOnQuestionEndsTheProgramCleanly) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    // The virtual device, and settings that name a correction file that is
    // not there: the power-on asks about it.
    fs::create_directories(home / "config" / "kordex");
    std::ofstream(home / "config" / "kordex" / "miravolt_7.reg")
        << "[settings]\nsdrdevModel=dword:00000014\nSleepBeforeClose=dword:00000000\nCurveCorrRXIni=str:"
        << (home / "missing" / "rx.ini").string() << "\n";
    Session s = start(7, std::nullopt, programFile(), {"-POWERON", "-SSA"});
    ASSERT_TRUE(shows(s, "compensation file for the selected RX device")) << s.stderrText();
    kill(s.pid, sig);
    const int st = waitEnd(s);
    ASSERT_NE(st, -1) << "the session did not end";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << "\n" << s.stderrText();
    const std::string log = mvtest::readFile(home / "data/kordexnet/miravolt_7/miravolt.log");
    EXPECT_NE(log.find("Signal " + std::to_string(sig) + " received"), std::string::npos);
    const std::string reg = mvtest::readFile(home / "config/kordex/miravolt_7.reg");
    EXPECT_NE(reg.find("lockPid=dword:00000000"), std::string::npos) << reg.substr(0, 200);
  }
}
