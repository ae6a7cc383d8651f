#include "remote/tcmdsrv.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// An IPv4 peer of a socket bound to an IPv6 address arrives mapped
// (::ffff:a.b.c.d): it is shown, and compared with the allow-list, as the
// IPv4 address it is.
std::string addressText(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  } else if (a.ss_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6))
      inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
    else
      inet_ntop(AF_INET6, &v6, text, sizeof text);
  }
  return text;
}

// An allow-list entry in the form peers are shown in (a mapped IPv6 entry
// as its IPv4 address, an IPv6 one in its shortest form).
std::string canonicalAddress(const std::string& entry) {
  sockaddr_storage a{};
  auto& v6 = reinterpret_cast<sockaddr_in6&>(a);
  if (inet_pton(AF_INET6, entry.c_str(), &v6.sin6_addr) != 1) return entry;
  a.ss_family = AF_INET6;
  return addressText(a);
}

int localPort(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return -1;
}

void closeQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// The most bytes one poll reads from the client.
constexpr size_t kReadBudget = 65536;

}  // namespace

tcmdsrv::tcmdsrv(int port, Access access) : port_(port), access_(std::move(access)) {
  rx_.log = [this](const std::string& text) { log(20, "%s", text.c_str()); };
}

tcmdsrv::~tcmdsrv() {
  closeQuietly(client_);
  closeQuietly(listen_);
}

int tcmdsrv::start() {
  if (listen_ >= 0) return -1;
  if (state_ != kStopped) return -2;
  state_ = kListening;
  auto fail = [this](int fd) {
    closeQuietly(fd);
    state_ = kStopped;
    return -3;
  };
  if (port_ < 0 || port_ > 65535) return fail(-1);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port_);
  if (getaddrinfo(access_.bindAddress.c_str(), service.c_str(), &hints, &found) != 0 || !found) return fail(-1);
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int on = 1, off = 0;
  // An IPv6 bind takes IPv4 peers too (as mapped addresses).
  if (fd >= 0 && found->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  // A burst of connection attempts waits in the queue to be turned away at
  // the next poll instead of retrying its handshake for seconds.
  const bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                  ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0;
  freeaddrinfo(found);
  if (!ok) return fail(fd);
  listen_ = fd;
  port_ = localPort(fd);
  return 0;
}

int tcmdsrv::stop() {
  if (client_ >= 0) {
    closeQuietly(client_);
    client_ = -1;
  }
  closeQuietly(listen_);
  listen_ = -1;
  rx_.reset();
  queue_.clear();
  out_.clear();
  state_ = kStopped;
  return 0;
}

std::string tcmdsrv::listenAddress() const {
  if (listen_ < 0) return {};
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
  return addressText(a);
}

void tcmdsrv::poll() {
  if (listen_ < 0) return;
  acceptPending();
  readClient();
  if (client_ >= 0 && !out_.empty() && !flushOutput()) disconnect();
}

void tcmdsrv::acceptPending() {
  while (listen_ >= 0) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    const int fd = ::accept4(listen_, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
        log(20, "Socket error %d", errno);
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    connected(fd, addressText(a));
  }
}

void tcmdsrv::connected(int fd, const std::string& peer) {
  if (!access_.allowList.empty() &&
      std::none_of(access_.allowList.begin(), access_.allowList.end(),
                   [&](const std::string& entry) { return canonicalAddress(entry) == peer; })) {
    closeQuietly(fd);
    log(0, "Connection refused from %s", peer.c_str());
    return;
  }
  if (client_ >= 0) {
    // One client at a time: the newcomer is closed at once.
    closeQuietly(fd);
    return;
  }
  // Frames are written whole: a small push goes out at once instead of
  // waiting for the acknowledgement of the one before.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  client_ = fd;
  peer_ = peer;
  log(0, "Connection from %s", peer.c_str());
  idleCount_ = 0;
  rx_.reset();
  if (state_ == kListening) state_ = kAwaitingHeader;
}

void tcmdsrv::disconnect() {
  if (client_ < 0) return;
  closeQuietly(client_);
  client_ = -1;
  log(20, "%s disconnect", peer_.c_str());
  rx_.reset();
  queue_.clear();
  out_.clear();
  if (state_ != kStopped) state_ = kListening;
}

// One read per poll: a client that keeps the socket full cannot hold the
// owner's loop, whose other work (sweeps, screen, the idle watchdog) runs
// between reads; what is left waits for the next poll.
void tcmdsrv::readClient() {
  char buf[kReadBudget];
  while (client_ >= 0) {
    const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
    if (n > 0) {
      receive(buf, static_cast<size_t>(n));
      return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) log(20, "Socket error %d", errno);
    disconnect();
    return;
  }
}

void tcmdsrv::receive(const char* bytes, size_t count) {
  if (state_ != kAwaitingHeader && state_ != kReceivingPayload) {
    log(20, "receive: default statemachine %d", state_);
    return;
  }
  rx_.receive(bytes, count, [this](std::string_view payload) {
    auto cmd = remoteframe::parseCommand(payload);
    if (!cmd) {
      log(20, "receive: error parsecmd");
      return;
    }
    idleCount_ = 0;
    if (cmd->id == remoteframe::kKeepAlive) return;
    log(20, "Received cmdid %d", cmd->id);
    queue_.push_back(std::move(*cmd));
  });
  state_ = rx_.receivingPayload() ? kReceivingPayload : kAwaitingHeader;
  runQueued();
}

void tcmdsrv::runQueued() {
  if (running_) return;
  running_ = true;
  while (!queue_.empty()) {
    current_ = std::move(queue_.front());
    queue_.pop_front();
    if (commandCallback) commandCallback();
  }
  running_ = false;
}

void tcmdsrv::idleTick() {
  if (listen_ < 0 || client_ < 0) return;
  if (++idleCount_ >= 10) {
    idleCount_ = 0;
    disconnect();
  }
}

std::string tcmdsrv::param(int i) const {
  const size_t w = static_cast<size_t>(i) + 2;
  if (i < 0 || i >= remoteframe::kMaxWords - 2 || w >= current_.words.size()) return {};
  return current_.words[w];
}

bool tcmdsrv::flushOutput() {
  while (!out_.empty()) {
    const ssize_t n = ::send(client_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      out_.consume(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      log(20, "Socket error %d", errno);
      return false;
    }
  }
  return true;
}

bool tcmdsrv::queueOutput(std::string frame) {
  if (out_.size() + frame.size() > kMaxPendingOutput) return false;
  out_.tail() += frame;
  return flushOutput();
}

int tcmdsrv::sendpayload(const std::string& payload) {
  if (client_ < 0) return -1;
  std::string f = remoteframe::frame(payload);
  log(20, "sendpayload >%s<", f.c_str());
  return queueOutput(std::move(f)) ? 0 : -1;
}

int tcmdsrv::sendBinaryPayload(const std::string& payload) {
  if (client_ < 0) return -3;
  return queueOutput(remoteframe::frame(payload)) ? 0 : -4;
}

int tcmdsrv::reply(int value) { return sendInt(remoteframe::kReply, tag(), value) ? 0 : -1; }

bool tcmdsrv::sendInt(int code, const std::string& tag, int32_t value) {
  return sendpayload(remoteframe::int32Payload(code, tag, value)) == 0;
}

bool tcmdsrv::sendInt64(int code, const std::string& tag, int64_t value) {
  return sendpayload(remoteframe::int64Payload(code, tag, value)) == 0;
}

bool tcmdsrv::sendDoubleArray(int code, const std::string& tag, std::span<const double> values) {
  return sendpayload(remoteframe::doublesPayload(code, tag, values)) == 0;
}

bool tcmdsrv::sendInt16Array(int code, const std::string& tag, std::span<const double> values) {
  // The trace push: its frame is built straight into the output storage.
  if (client_ < 0) return false;
  std::string& out = out_.tail();
  const size_t at = out.size();
  remoteframe::appendLevelsFrame(out, code, tag, values);
  if (out_.size() > kMaxPendingOutput) {
    out.resize(at);  // the client is too far behind: this frame is not sent
    return false;
  }
  return flushOutput();
}

void tcmdsrv::log(int level, const char* format, ...) {
  if (!logCallback) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  logCallback("CMDSrv", text, level);
}
