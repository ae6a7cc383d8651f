#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "peers/remoteclient.h"
#include "remote/tcmdsrv.h"

using mvtest::RemoteClient;
using mvtest::until;

namespace {

struct LogLine {
  std::string text;
  int level;
};

// A server on an ephemeral loopback port that records its commands and log.
struct Rig {
  std::unique_ptr<tcmdsrv> srv;
  std::vector<std::string> commands;  // "id tag p0 p1 ..." as the callback saw them
  std::vector<LogLine> log;
  std::function<void()> onCommand;

  explicit Rig(tcmdsrv::Access access = {}) {
    srv = std::make_unique<tcmdsrv>(0, std::move(access));
    srv->logCallback = [this](const std::string& source, const std::string& text, int level) {
      EXPECT_EQ(source, "CMDSrv");
      log.push_back({text, level});
    };
    srv->commandCallback = [this] {
      std::string c = std::to_string(srv->cmdId()) + " " + srv->tag();
      for (int i = 0; i < srv->paramCount(); ++i) c += " " + srv->param(i);
      commands.push_back(c);
      if (onCommand) onCommand();
    };
  }
  bool logged(const std::string& text, int level) const {
    for (const auto& l : log)
      if (l.text == text && l.level == level) return true;
    return false;
  }
  // Polls the server and the client until done().
  bool wait(RemoteClient& c, const std::function<bool()>& done) {
    return until(done, [&] {
      srv->poll();
      c.pump();
    });
  }
  bool connect(RemoteClient& c) {
    return c.connected() && wait(c, [&] { return srv->clientConnected(); });
  }
};

// The server's end of its client's connection, found among this process's
// sockets: bound to the server's port and connected to a peer.
int acceptedSocket(int port) {
  for (int fd = 3; fd < 1024; ++fd) {
    sockaddr_storage a{}, b{};
    socklen_t la = sizeof a, lb = sizeof b;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &la) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&b), &lb) != 0)
      continue;
    const int local = a.ss_family == AF_INET    ? ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port)
                      : a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port)
                                                : -1;
    if (local == port) return fd;
  }
  return -1;
}

// A connection attempt that does not wait for the handshake.
int connectNonBlocking(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

// True once the server has closed the connection (end of stream or reset).
bool closedByPeer(int fd) {
  char b;
  const ssize_t n = ::recv(fd, &b, 1, 0);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ENOTCONN);
}

}  // namespace

TEST(CommandServer, StartAndStopResults) {
  Rig r;
  EXPECT_EQ(r.srv->state(), tcmdsrv::kStopped);
  ASSERT_EQ(r.srv->start(), 0);
  EXPECT_EQ(r.srv->state(), tcmdsrv::kListening);
  EXPECT_NE(r.srv->port(), 0);
  EXPECT_EQ(r.srv->listenAddress(), "127.0.0.1");  // loopback unless a setting says otherwise
  EXPECT_EQ(r.srv->start(), -1);
  EXPECT_EQ(r.srv->state(), tcmdsrv::kListening);

  // A second server on the same port: in use.
  tcmdsrv other(r.srv->port());
  EXPECT_EQ(other.start(), -3);
  EXPECT_EQ(other.state(), tcmdsrv::kStopped);

  EXPECT_EQ(r.srv->stop(), 0);
  EXPECT_EQ(r.srv->state(), tcmdsrv::kStopped);
  EXPECT_EQ(r.srv->listenAddress(), "");

  const struct {
    int port;
    const char* address;
  } invalid[] = {{70000, "127.0.0.1"}, {-2, "127.0.0.1"}, {0, "not-an-address"}, {0, "192.0.2.77"}};
  for (const auto& c : invalid) {
    tcmdsrv bad(c.port, {c.address, {}});
    EXPECT_EQ(bad.start(), -3) << c.port << " " << c.address;
    EXPECT_EQ(bad.state(), tcmdsrv::kStopped);
  }
}

TEST(CommandServer, ACommandIsParsedPassedOnAndAnswered) {
  Rig r;
  ASSERT_EQ(r.srv->start(), 0);
  RemoteClient c(r.srv->port());
  ASSERT_TRUE(r.connect(c));
  EXPECT_EQ(r.srv->state(), tcmdsrv::kAwaitingHeader);
  EXPECT_TRUE(r.logged("Connection from 127.0.0.1", 0));

  r.onCommand = [&] {
    EXPECT_EQ(r.srv->param(18), "");
    EXPECT_EQ(r.srv->param(5), "");  // beyond the parameters given
    r.srv->reply(r.srv->paramCount());
  };
  c.command("14 t1 433920.7 \"a b\"");
  ASSERT_TRUE(r.wait(c, [&] { return c.payloads.size() == 1; }));
  EXPECT_EQ(r.commands, std::vector<std::string>{"14 t1 433920.7 a b"});
  EXPECT_EQ(c.payloads[0], "0    t1   2    2");
  EXPECT_TRUE(r.logged("Received cmdid 14", 20));
  EXPECT_TRUE(r.logged("sendpayload >" + remoteframe::frame(c.payloads[0]) + "<", 20));

  // Keep-alive: accepted, not passed on, not answered, not logged.
  c.command("9999 k");
  c.command("54 t2");
  ASSERT_TRUE(r.wait(c, [&] { return r.commands.size() == 2; }));
  EXPECT_EQ(r.commands[1], "54 t2");
  EXPECT_FALSE(r.logged("Received cmdid 9999", 20));

  // Refused and broken frames are logged and never answered.
  r.log.clear();
  c.command("67 t3");
  c.sendRaw("kdkdkdkdkd3         1         abc");
  c.command("5 t4");
  ASSERT_TRUE(r.wait(c, [&] { return c.payloads.size() == 3; }));
  EXPECT_EQ(r.commands.size(), 3u);
  EXPECT_TRUE(r.logged("receive: error parsecmd", 20));
  EXPECT_TRUE(r.logged("receive: error crc", 20));
  EXPECT_EQ(mvtest::splitPayload(c.payloads[1]).tag, "t2");
  EXPECT_EQ(mvtest::splitPayload(c.payloads[2]).tag, "t4");
}

TEST(CommandServer, AHeaderSplitOverTwoWritesIsReceived) {
  Rig r;
  ASSERT_EQ(r.srv->start(), 0);
  RemoteClient c(r.srv->port());
  ASSERT_TRUE(r.connect(c));
  const std::string f = remoteframe::frame("17 sp 2");
  c.sendRaw(f.substr(0, 12));
  // Wait until the server has read the first piece.
  ASSERT_TRUE(r.wait(c, [&] { return r.srv->pendingInput() == 12; }));
  c.sendRaw(f.substr(12, 20));  // header complete, payload begun
  ASSERT_TRUE(r.wait(c, [&] { return r.srv->state() == tcmdsrv::kReceivingPayload; }));
  EXPECT_TRUE(r.commands.empty());
  c.sendRaw(f.substr(32));
  ASSERT_TRUE(r.wait(c, [&] { return r.commands.size() == 1; }));
  EXPECT_EQ(r.commands[0], "17 sp 2");
  EXPECT_EQ(r.srv->state(), tcmdsrv::kAwaitingHeader);
}

TEST(CommandServer, OneClientAtATime) {
  Rig r;
  ASSERT_EQ(r.srv->start(), 0);
  RemoteClient first(r.srv->port());
  ASSERT_TRUE(r.connect(first));
  const size_t logged = r.log.size();

  RemoteClient second(r.srv->port());
  ASSERT_TRUE(second.connected());
  ASSERT_TRUE(r.wait(second, [&] { return second.closedByServer(); }));
  EXPECT_EQ(r.log.size(), logged);  // the refused newcomer leaves no line
  EXPECT_EQ(r.srv->state(), tcmdsrv::kAwaitingHeader);

  r.onCommand = [&] { r.srv->reply(0); };
  first.command("9 a");
  ASSERT_TRUE(r.wait(first, [&] { return first.payloads.size() == 1; }));
  EXPECT_TRUE(first.connected());

  // When the first client leaves, the next one is served.
  first.close();
  ASSERT_TRUE(r.wait(first, [&] { return !r.srv->clientConnected(); }));
  EXPECT_EQ(r.srv->state(), tcmdsrv::kListening);
  EXPECT_TRUE(r.logged("127.0.0.1 disconnect", 20));
  RemoteClient third(r.srv->port());
  ASSERT_TRUE(r.connect(third));
  third.command("9 b");
  ASSERT_TRUE(r.wait(third, [&] { return third.payloads.size() == 1; }));
}

TEST(CommandServer, ASilentClientIsDroppedOnTheTenthIdleTick) {
  Rig r;
  ASSERT_EQ(r.srv->start(), 0);
  RemoteClient c(r.srv->port());
  ASSERT_TRUE(r.connect(c));

  // A keep-alive every fifth tick holds the connection indefinitely; a frame
  // with a bad CRC or a refused id does not count.
  for (int tick = 1; tick <= 40; ++tick) {
    r.srv->idleTick();
    ASSERT_TRUE(r.srv->clientConnected()) << "tick " << tick;
    if (tick % 5 == 0) {
      c.command("9999 k");
      c.command("70 refused");
      ASSERT_TRUE(r.wait(c, [&] { return r.srv->idleCount() == 0; }));
    }
  }
  for (int tick = 1; tick <= 4; ++tick) r.srv->idleTick();
  c.sendRaw("kdkdkdkdkd3         1         abc");
  c.command("70 refused");
  ASSERT_TRUE(r.wait(c, [&] { return r.logged("receive: error parsecmd", 20); }));
  EXPECT_EQ(r.srv->idleCount(), 4);

  for (int tick = 5; tick <= 9; ++tick) r.srv->idleTick();
  EXPECT_TRUE(r.srv->clientConnected());
  r.srv->idleTick();
  EXPECT_FALSE(r.srv->clientConnected());
  EXPECT_EQ(r.srv->state(), tcmdsrv::kListening);
  ASSERT_TRUE(r.wait(c, [&] { return c.closedByServer(); }));

  RemoteClient next(r.srv->port());
  ASSERT_TRUE(r.connect(next));
  EXPECT_EQ(r.srv->idleCount(), 0);
}

TEST(CommandServer, CommandsRunOneAfterAnotherEvenWhenTheLoopRunsInside) {
  Rig r;
  ASSERT_EQ(r.srv->start(), 0);
  RemoteClient c(r.srv->port());
  ASSERT_TRUE(r.connect(c));
  int depth = 0, deepest = 0;
  r.onCommand = [&] {
    ++depth;
    deepest = std::max(deepest, depth);
    if (r.srv->cmdId() == 1) {
      // A modal box runs the loop: the frame sent meanwhile is read now and
      // must wait for this command to finish.
      c.command("3 c");
      ASSERT_TRUE(until([&] { return r.logged("Received cmdid 3", 20); }, [&] { r.srv->poll(); }));
      EXPECT_EQ(r.commands.size(), 1u);
    }
    r.srv->reply(r.srv->cmdId());
    --depth;
  };
  c.sendRaw(remoteframe::frame("1 a") + remoteframe::frame("2 b"));
  ASSERT_TRUE(r.wait(c, [&] { return c.payloads.size() == 3; }));
  EXPECT_EQ(r.commands, (std::vector<std::string>{"1 a", "2 b", "3 c"}));
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(mvtest::splitPayload(c.payloads[2]).tag, "c");
}

TEST(CommandServer, SendsWithoutAClientFailQuietly) {
  Rig r;
  ASSERT_EQ(r.srv->start(), 0);
  const double v[] = {1.0};
  EXPECT_EQ(r.srv->sendpayload("x"), -1);
  EXPECT_EQ(r.srv->sendBinaryPayload("x"), -3);
  EXPECT_FALSE(r.srv->sendInt(0, "t", 1));
  EXPECT_FALSE(r.srv->sendInt64(4, "0", 1));
  EXPECT_FALSE(r.srv->sendDoubleArray(6, "0", v));
  EXPECT_FALSE(r.srv->sendInt16Array(1, "0", v));
  EXPECT_TRUE(r.log.empty());
  // Bytes handed to a server without a client are not taken.
  r.srv->receive("x", 1);
  EXPECT_TRUE(r.logged("receive: default statemachine 1", 20));
}

TEST(CommandServer, AllowListRefusesOtherPeers) {
  Rig r({"127.0.0.1", {"192.0.2.5"}});
  ASSERT_EQ(r.srv->start(), 0);
  RemoteClient c(r.srv->port());
  ASSERT_TRUE(r.wait(c, [&] { return c.closedByServer(); }));
  EXPECT_FALSE(r.srv->clientConnected());
  EXPECT_TRUE(r.logged("Connection refused from 127.0.0.1", 0));

  Rig allowed({"127.0.0.1", {"192.0.2.5", "127.0.0.1"}});
  ASSERT_EQ(allowed.srv->start(), 0);
  RemoteClient d(allowed.srv->port());
  ASSERT_TRUE(allowed.connect(d));
}

// With an IPv6 bind an IPv4 peer arrives as ::ffff:a.b.c.d: it is shown
// and allowed by its IPv4 address, and the bound address is shown.
TEST(CommandServer, AnIPv6BindShowsAndAllowsIPv4PeersByTheirAddress) {
  const struct {
    const char* entry;
    bool allowed;
  } cases[] = {{"127.0.0.1", true}, {"::ffff:127.0.0.1", true}, {"::1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Rig r({"::", {c.entry}});
    if (r.srv->start() != 0) GTEST_SKIP() << "no IPv6 on this machine";
    EXPECT_EQ(r.srv->listenAddress(), "::");
    RemoteClient client(r.srv->port());
    if (c.allowed) {
      ASSERT_TRUE(r.connect(client));
      EXPECT_TRUE(r.logged("Connection from 127.0.0.1", 0));
    } else {
      ASSERT_TRUE(r.wait(client, [&] { return client.closedByServer(); }));
      EXPECT_TRUE(r.logged("Connection refused from 127.0.0.1", 0));
    }
  }
}

// Small pushes to a client that sends nothing go out at once, not after the
// client's delayed acknowledgement of the one before.
TEST(CommandServer, TheClientsConnectionSendsWithoutDelay) {
  Rig r;
  ASSERT_EQ(r.srv->start(), 0);
  RemoteClient c(r.srv->port());
  ASSERT_TRUE(r.connect(c));
  const int fd = acceptedSocket(r.srv->port());
  ASSERT_GE(fd, 0);
  int on = 0;
  socklen_t len = sizeof on;
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
  EXPECT_NE(on, 0);
}

// A burst of connection attempts while a client is served: every newcomer
// is turned away at the next poll, none waits for its handshake to be
// retried.
TEST(CommandServer, ABurstOfConnectionsIsTurnedAwayAtOnce) {
  Rig r;
  ASSERT_EQ(r.srv->start(), 0);
  RemoteClient first(r.srv->port());
  ASSERT_TRUE(r.connect(first));
  std::vector<int> burst;
  for (int i = 0; i < 50; ++i) burst.push_back(connectNonBlocking(r.srv->port()));
  const auto start = std::chrono::steady_clock::now();
  std::vector<bool> closed(burst.size(), false);
  size_t count = 0;
  ASSERT_TRUE(until([&] { return count == burst.size(); },
                    [&] {
                      r.srv->poll();
                      for (size_t i = 0; i < burst.size(); ++i)
                        if (!closed[i] && closedByPeer(burst[i])) {
                          closed[i] = true;
                          ++count;
                        }
                    }));
  // A refused handshake is retried after a second at the earliest.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  for (int fd : burst) ::close(fd);
  first.pump();
  EXPECT_TRUE(first.connected());
  EXPECT_TRUE(r.srv->clientConnected());
}

TEST(CommandServer, LargePushesReachASlowClientWhole) {
  Rig r;
  ASSERT_EQ(r.srv->start(), 0);
  RemoteClient c(r.srv->port());
  ASSERT_TRUE(r.connect(c));
  // Far more than the socket buffers hold: the rest goes out on later polls.
  std::vector<double> levels(1048576, -42.5);
  ASSERT_TRUE(r.srv->sendInt16Array(1, "0", levels));
  ASSERT_TRUE(r.srv->sendInt64(5, "0", 123));
  ASSERT_TRUE(r.wait(c, [&] { return c.payloads.size() == 2; }));
  EXPECT_EQ(c.payloads[0].size(), 15u + 2u * levels.size());
  EXPECT_EQ(c.payloads[0].substr(15, 2), std::string("\xEF\x66", 2));  // -4250
  EXPECT_EQ(c.payloads[1], "5    0    3    123");
  EXPECT_EQ(c.badFrames, 0);
}

TEST(CommandServer, TracePushesToAClientTooFarBehindAreLeftOutWhole) {
  Rig r;
  ASSERT_EQ(r.srv->start(), 0);
  RemoteClient c(r.srv->port());
  ASSERT_TRUE(r.connect(c));
  // The client reads nothing: pushes pile up until the pending limit, and
  // the one that would pass it is not queued at all.
  std::vector<double> levels(1048576, -42.5);
  int queued = 0;
  while (r.srv->sendInt16Array(1, "0", levels)) {
    ++queued;
    levels[0] = -float(queued);  // each push told apart by its first point
    ASSERT_LT(queued, 100);
  }
  EXPECT_LE(r.srv->pendingOutput(), tcmdsrv::kMaxPendingOutput);
  ASSERT_TRUE(r.srv->sendInt64(5, "0", 123));
  ASSERT_TRUE(r.wait(c, [&] { return c.payloads.size() == size_t(queued) + 1; }));
  EXPECT_EQ(c.badFrames, 0);
  for (int i = 0; i < queued; ++i) {
    levels[0] = i == 0 ? -42.5 : -float(i);
    EXPECT_EQ(c.payloads[size_t(i)], remoteframe::levelsPayload(1, "0", levels)) << i;
  }
  EXPECT_EQ(c.payloads.back(), "5    0    3    123");
  EXPECT_EQ(r.srv->pendingOutput(), 0u);
}
