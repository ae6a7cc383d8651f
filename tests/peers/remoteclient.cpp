/*
 * Talks to the remote-control server over a non-blocking TCP socket, with a descriptor of -1
 * whenever there is no connection. Outgoing payloads are framed and written out whole. Incoming
 * bytes gather in one buffer until pump() can cut complete frames from it and check their CRC.
 * Nothing is read unless pump() is called, so it belongs in the step given to until().
 */
#include "peers/remoteclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "base/kdcrc32.h"
#include "remote/remoteframe.h"

namespace mvtest {

RemoteClient::RemoteClient(int port, const char* host) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host, &a.sin_addr);
  // On loopback the kernel completes the handshake before the server
  // accepts, so a blocking connect returns at once.
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fd_ = fd;
  } else if (fd >= 0) {
    ::close(fd);
  }
}

RemoteClient::~RemoteClient() { close(); }

void RemoteClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RemoteClient::command(const std::string& payload) { sendRaw(remoteframe::frame(payload)); }

void RemoteClient::sendRaw(const std::string& bytes) {
  size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error, which ends the loop, where a
    // SIGPIPE would kill the test program.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    } else {
      return;
    }
  }
}

void RemoteClient::pump() {
  char buf[65536];
  while (fd_ >= 0) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      in_.append(buf, static_cast<size_t>(n));
      continue;
    }
    // n == 0 is tested first because recv sets errno only when it fails. Frames that arrived
    // before the close are still decoded below.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      closed_ = true;
      close();
    }
    break;
  }
  // The client takes frames of any length: pushes may exceed the limit that
  // binds the server.
  while (in_.size() >= remoteframe::kHeaderSize) {
    const uint32_t length = remoteframe::headerNumber(std::string_view(in_).substr(10, 10));
    const uint32_t crc = remoteframe::headerNumber(std::string_view(in_).substr(20, 10));
    // The payload is not all here yet: its header stays in the buffer and is parsed again on the
    // next pump().
    if (in_.size() < remoteframe::kHeaderSize + length) break;
    std::string payload = in_.substr(remoteframe::kHeaderSize, length);
    // The frame leaves the buffer before its CRC is judged, so a bad one cannot hold up those
    // behind it.
    in_.erase(0, remoteframe::kHeaderSize + length);
    if (kdcrc32::crc32Compute(payload.data(), payload.size()) != crc)
      ++badFrames;
    else
      payloads.push_back(std::move(payload));
  }
}

// done is tested before the first step and straight after each one, so the pause is spent only
// while still waiting. The limit is checked between steps and does not cut short a step that
// hangs.
bool until(const std::function<bool()>& done, const std::function<void()>& step) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    step();
    if (done()) return true;
    // Give the kernel a moment to carry bytes across loopback.
    ::poll(nullptr, 0, 1);
  }
  return true;
}

ServerPayload splitPayload(const std::string& payload) {
  ServerPayload p;
  // Code, tag and type fill columns of five characters each, so a shorter payload returns with
  // code and type still -1.
  if (payload.size() < 15) return p;
  p.code = std::atoi(payload.substr(0, 5).c_str());
  p.tag = payload.substr(5, 5);
  while (!p.tag.empty() && p.tag.back() == ' ') p.tag.pop_back();
  p.type = std::atoi(payload.substr(10, 5).c_str());
  p.value = payload.substr(15);
  return p;
}

}  // namespace mvtest
