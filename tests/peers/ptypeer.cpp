/*
 * Opens a pseudo-terminal pair and serves its master side from a thread that polls, stores what
 * arrives and writes back the handler's reply. Once the thread runs, mtx_ guards the received
 * bytes and the writes to the master, so send() may be called from other threads. The slave end is
 * held open here as well, which keeps the terminal up while the program opens and closes it.
 */
#include "peers/ptypeer.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace mvtest {

PtyPeer::PtyPeer(Handler handler) : handler_(std::move(handler)) {
  int m = -1, s = -1;
  char name[256] = {0};
  if (openpty(&m, &s, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  termios tio{};
  tcgetattr(m, &tio);
  // Raw mode stops echo and line-end translation, so bytes pass unchanged in both directions.
  cfmakeraw(&tio);
  tcsetattr(m, TCSANOW, &tio);
  tcgetattr(s, &tio);
  cfmakeraw(&tio);
  tcsetattr(s, TCSANOW, &tio);
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  master_ = m;
  slaveKeep_ = s;
  slavePath_ = name;
  // Starts without a handler too, because received_ is filled only there.
  thread_ = std::thread([this] { run(); });
}

PtyPeer::~PtyPeer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) close(master_);
  if (slaveKeep_ >= 0) close(slaveKeep_);
}

void PtyPeer::run() {
  char buf[512];
  while (!stop_) {
    int fd;
    {
      std::lock_guard<std::mutex> l(mtx_);
      fd = master_;
    }
    if (fd < 0) return;
    pollfd pfd{fd, POLLIN, 0};
    // The 5 ms limit lets the loop notice stop_ while no bytes come.
    if (poll(&pfd, 1, 5) <= 0) continue;
    ssize_t r = read(fd, buf, sizeof buf);
    if (r <= 0) continue;
    std::string chunk(buf, static_cast<size_t>(r));
    {
      std::lock_guard<std::mutex> l(mtx_);
      received_ += chunk;
    }
    if (handler_) {
      // Called without mtx_, since the handler may itself call send(), which locks it.
      std::string reply = handler_(chunk);
      if (!reply.empty()) send(reply);
    }
  }
}

void PtyPeer::send(const std::string& bytes) {
  std::lock_guard<std::mutex> l(mtx_);
  if (master_ < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(master_, bytes.data() + done, bytes.size() - done);
    if (w > 0) done += static_cast<size_t>(w);
    else {
      pollfd pfd{master_, POLLOUT, 0};
      poll(&pfd, 1, 5);
    }
  }
}

std::string PtyPeer::received() const {
  std::lock_guard<std::mutex> l(mtx_);
  return received_;
}

bool PtyPeer::waitReceived(size_t n, int ms) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (received().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return received().size() >= n;
}

bool PtyPeer::waitDelivered(size_t n, int ms) const {
  // Counts bytes not yet read, so the figure drops as the program reads.
  auto waiting = [this] {
    int k = 0;
    return ioctl(slaveKeep_, FIONREAD, &k) == 0 ? static_cast<size_t>(k) : size_t{0};
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (waiting() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return waiting() >= n;
}

void PtyPeer::hangUp() {
  // The answering thread ends first, so it never touches a closed descriptor.
  stop_ = true;
  // A handler may call this on the answering thread, which cannot join itself; the destructor
  // joins it then.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  std::lock_guard<std::mutex> l(mtx_);
  if (slaveKeep_ >= 0) close(slaveKeep_);
  slaveKeep_ = -1;
  if (master_ >= 0) close(master_);
  master_ = -1;
}

}  // namespace mvtest
