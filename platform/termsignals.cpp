#include "platform/termsignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace termsignals {

namespace {
int pipeFds[2] = {-1, -1};
std::atomic<int> received{0};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int sig) {
  if (received.fetch_add(1) > 0) {
    // Asked again while closing: end now, by the signal itself.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, sig);
    sigprocmask(SIG_UNBLOCK, &self, nullptr);  // blocked while its handler runs
    raise(sig);
    _exit(128 + sig);
  }
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  if (write(pipeFds[1], &b, 1) < 0) {
    // A full pipe already holds a wake-up; nothing else is safe to do here.
  }
  errno = saved;
}
}  // namespace

int install() {
  if (pipeFds[0] >= 0) return pipeFds[0];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipeFds[0] = pipeFds[1] = -1;
    return -1;
  }
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kSignals) sigaction(sig, &sa, nullptr);
  return pipeFds[0];
}

int takePending() {
  unsigned char b = 0;
  if (pipeFds[0] < 0 || read(pipeFds[0], &b, 1) != 1) return 0;
  return b;
}

}  // namespace termsignals
