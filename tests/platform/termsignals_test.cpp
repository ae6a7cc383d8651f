#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/termsignals.h"

// In a child process: the first signal is only noted for the window thread,
// the second ends the process at once by that signal.
TEST(TermSignals, FirstSignalIsNotedAndASecondEndsAtOnce) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const pid_t child = fork();
    if (child == 0) {
      const int fd = termsignals::install();
      if (fd < 0 || termsignals::install() != fd) _exit(10);
      if (termsignals::takePending() != 0) _exit(11);
      raise(sig);  // noted, the process goes on
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1000) != 1) _exit(12);
      if (termsignals::takePending() != sig) _exit(13);
      if (termsignals::takePending() != 0) _exit(14);
      raise(sig);  // the second one ends it
      _exit(15);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    if (WIFSIGNALED(status)) EXPECT_EQ(WTERMSIG(status), sig);
  }
}
