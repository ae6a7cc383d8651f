/*
 * Drives TermiosPort against a pseudo-terminal peer that plays the instrument. Each test opens the
 * peer's slave path, directly or through the port table, then exchanges bytes and checks the
 * status codes for time-outs, hang-ups, failed opens and busy ports. Reads that need several
 * pieces go through readFor, which loops over the port's own read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "peers/ptypeer.h"
#include "platform/serialport.h"
#include "support/testenv.h"

using mvtest::PtyPeer;

namespace {

struct PortTableGuard {
  // As a destructor this also runs when an ASSERT leaves the test early, so no entry leaks into
  // the next test.
  ~PortTableGuard() { portTable().clear(); }
};

// What the port gives within ms, read as the board links read: until n
// bytes came, or the text ends with `until`, or a read fails (its status).
int readFor(SerialPort& port, std::string& got, size_t n, const std::string& until, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Tested before the deadline, so a complete text counts as success even when time has just run
    // out.
    if (got.size() >= n || (!until.empty() && got.ends_with(until))) return serialOk;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return serialTimeout;
    char buf[64];
    // Asking for no more than is still missing keeps later bytes in the port: with n = 5 and "xyz"
    // already in got, at most 2 are requested. A result of 0 appends nothing and the loop goes on
    // until the deadline.
    const int r = port.read(buf, std::min(sizeof buf, n - got.size()), int(left.count()));
    if (r < 0) return r;
    got.append(buf, size_t(r));
  }
}

}  // namespace

TEST(SerialPort, OpensByComNumberAndTalksToThePeer) {
  PortTableGuard g;
  // The instrument answers "OK <cmd>\r\n" to every line it receives.
  std::string line;
  // The unfinished line is kept outside the lambda, so a command arriving in several chunks still
  // gets one reply.
  PtyPeer peer([&](const std::string& in) {
    std::string reply;
    for (char c : in) {
      if (c == '\n') {
        reply += "OK " + line + "\r\n";
        line.clear();
      } else {
        line += c;
      }
    }
    return reply;
  });
  portTable().set(5, peer.slavePath());
  TermiosPort port;
  port.setComNumber(5);
  ASSERT_EQ(port.setBaud(115200), serialOk);
  ASSERT_EQ(port.open(), serialOk);
  EXPECT_EQ(port.openedPath(), peer.slavePath());
  ASSERT_EQ(port.writeText("IDN\n", 200), 4);
  std::string got;
  // 64 is only a ceiling here; the closing "\r\n" ends the read after 8 bytes.
  EXPECT_EQ(readFor(port, got, 64, "\r\n", 2000), serialOk);
  EXPECT_EQ(got, "OK IDN\r\n");
  EXPECT_EQ(peer.received(), "IDN\n");

  // Reads gather bytes that arrive in pieces.
  peer.send("AB");
  peer.send("CD");
  got.clear();
  ASSERT_EQ(readFor(port, got, 4, "", 2000), serialOk);
  EXPECT_EQ(got, "ABCD");
}

TEST(SerialPort, TimeOutsAndWaitingBytes) {
  PtyPeer peer;
  TermiosPort port;
  port.setPath(peer.slavePath());
  ASSERT_EQ(port.open(), serialOk);
  EXPECT_EQ(port.bytesWaiting(), 0);

  char c;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(port.read(&c, 1, 30), 0);
  auto waited = std::chrono::steady_clock::now() - t0;
  // The lower bound shows that the read really waits; 25 instead of 30 leaves room for timer
  // rounding.
  EXPECT_GE(waited, std::chrono::milliseconds(25));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));

  // A text that never comes times out, keeping what did come.
  peer.send("login");
  // Without this wait, slow delivery could use up the 40 ms below and leave got short.
  ASSERT_TRUE(peer.waitDelivered(5, 5000));
  std::string got;
  EXPECT_EQ(readFor(port, got, 64, "Password:", 40), serialTimeout);
  EXPECT_EQ(got, "login");

  peer.send("xyz");
  ASSERT_TRUE(peer.waitDelivered(3, 5000));
  // Exactly 3 also proves that "login" was fully consumed before.
  EXPECT_EQ(port.bytesWaiting(), 3);
  got.clear();
  EXPECT_EQ(readFor(port, got, 5, "", 30), serialTimeout);
  EXPECT_EQ(got, "xyz");
}

TEST(SerialPort, ClosedPeerIsReported) {
  PtyPeer peer;
  TermiosPort port;
  port.setPath(peer.slavePath());
  ASSERT_EQ(port.open(), serialOk);
  peer.send("last");
  std::string got;
  // Draining "last" first matters: leftover bytes would end the polling loop below with a count
  // instead of the closed status.
  ASSERT_EQ(readFor(port, got, 4, "", 2000), serialOk);
  char buf[8];
  peer.hangUp();
  // The hang-up reaches the terminal asynchronously.
  int waiting = 0;
  // Polls for up to about two seconds, since 0 only means that nothing has happened yet.
  for (int i = 0; i < 2000 && (waiting = port.bytesWaiting()) == 0; ++i) usleep(1000);
  EXPECT_EQ(waiting, serialPeerClosed);
  EXPECT_EQ(port.read(buf, 1, 200), serialPeerClosed);
  got.clear();
  EXPECT_EQ(readFor(port, got, 64, "x", 200), serialPeerClosed);
}

TEST(SerialPort, OpenFailuresAndClosedPortCalls) {
  PortTableGuard g;
  PtyPeer peer;
  auto dir = mvtest::freshDir("serial");
  std::string plainFile = (dir / "not-a-tty").string();
  mvtest::writeFile(plainFile, "x");

  struct Case {
    const char* what;
    int com;
    std::string path;
    int expected;
  } cases[] = {
      {"number beyond the table", 40, "", serialNoPath},
      {"missing device", 0, (dir / "ttyNone").string(), serialOpenFailed},
      {"plain file", 0, plainFile, serialOpenFailed},
      {"explicit entry to a missing device", 7, "", serialOpenFailed},
  };
  // Entry 7 resolves to a path that doesn't exist, so it fails at opening, whereas number 40 finds
  // no path at all.
  portTable().set(7, (dir / "gone").string());
  for (const auto& c : cases) {
    TermiosPort port;
    port.setComNumber(c.com);
    port.setPath(c.path);
    EXPECT_EQ(port.open(), c.expected) << c.what;
    EXPECT_FALSE(port.isOpen()) << c.what;
  }

  TermiosPort closed;
  char b;
  ModemLines ml;
  EXPECT_EQ(closed.read(&b, 1, 0), serialNotOpen);
  EXPECT_EQ(closed.write("a", 1, 0), serialNotOpen);
  EXPECT_EQ(closed.bytesWaiting(), serialNotOpen);
  EXPECT_EQ(closed.modemLines(ml), serialNotOpen);
  // A rejected rate leaves the previous one in force, here the initial 9600.
  EXPECT_EQ(closed.setBaud(12345), serialBadBaud);
  EXPECT_EQ(closed.baud(), 9600);

  // A port held by someone else is never taken over.
  TermiosPort first, second;
  first.setPath(peer.slavePath());
  second.setPath(peer.slavePath());
  ASSERT_EQ(first.open(), serialOk);
  EXPECT_EQ(second.open(), serialBusy);
  first.close();
  // The refused object stays usable and opens once the holder has closed.
  EXPECT_EQ(second.open(), serialOk);
}

TEST(SerialPort, TerminalsWithoutModemLinesStillOpen) {
  PtyPeer peer;
  TermiosPort port;
  port.setPath(peer.slavePath());
  port.setDTR(false);
  ASSERT_EQ(port.open(), serialOk);
  int r = port.setDTR(true);
  EXPECT_TRUE(r == serialOk || r == serialUnsupported);
  // The requested state is remembered even if the terminal can't apply it.
  EXPECT_TRUE(port.dtr());
  EXPECT_EQ(port.setBaud(57600), serialOk);
  EXPECT_EQ(port.writeText("still works", 200), 11);
  EXPECT_TRUE(peer.waitReceived(11, 2000));
}
