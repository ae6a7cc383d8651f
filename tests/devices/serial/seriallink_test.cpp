/*
 * Drives a SerialLink over a fake port and a fake clock, so character times, DTR order, polling
 * and time-outs are checked without hardware or real waiting. Each test that talks to a link
 * builds a Rig, adjusts the link's settings or description, and usually calls openSequence before
 * it reads or writes. Bytes pushed into the shared port state become the link's input; that state
 * records port events and byte counts, while the Rig collects the log lines. The last test leaves
 * the port out and checks only where the link's settings are read from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "settings/cfg.h"
#include "devices/serial/seriallink.h"
#include "peers/fakeserialport.h"
#include "support/fakeclock.h"
#include "support/testenv.h"

using mvtest::FakeSerialPort;
using mvtest::FakeSerialState;

namespace {

// One call of the link's log function. Level 0 marks the messages meant for the user, so a test
// can separate them from trace lines such as closeComSer at -2.
struct Line {
  std::string text, detail;
  int level;
};

// A link on a fake port, a fake clock and a log that keeps every line.
struct Rig {
  // Not handed to the link, though the link's waits move it. Declared first, so it exists before
  // the link is constructed and outlives it.
  mvtest::FakeClock clock;
  // Shared with the port that the link takes over, so a test can still script input and read
  // events afterwards.
  std::shared_ptr<FakeSerialState> st = std::make_shared<FakeSerialState>();
  // Has to stand before link, because the log function below appends to it.
  std::vector<Line> lines;
  // The log function captures this, so a Rig must stay where it was built; a copy would go on
  // logging into the first one.
  SerialLink link{"AD8318", [this](const std::string& t, const std::string& d, int l) { lines.push_back({t, d, l}); },
                  std::make_shared<FakeSerialPort>(st)};

  Rig() { link.settings.nCPUCycleCSpeed = 10000; }
  // The port table is not part of the Rig, so entries left by one test would otherwise reach the
  // next.
  ~Rig() { portTable().clear(); }
  // Compares the whole text and ignores detail and level.
  bool logged(const std::string& text) const {
    for (const auto& l : lines)
      if (l.text == text) return true;
    return false;
  }
  void feed(const std::string& bytes) {
    // The cast keeps a byte such as "\xFF" at 255 where char is signed.
    for (char c : bytes) st->input.push_back(static_cast<unsigned char>(c));
  }
};

}  // namespace

TEST(SerialLink, CharacterTimeIsTenBitsTruncated) {
  // In microseconds: 10 × 1,000,000 / 57600 = 173.6, cut to 173.
  EXPECT_EQ(SerialLink::charTimeForBaud(57600), 173);
  EXPECT_EQ(SerialLink::charTimeForBaud(9600), 1041);
  EXPECT_EQ(SerialLink::charTimeForBaud(115200), 86);
  // A rate of 0 yields 0 and must not divide by zero.
  EXPECT_EQ(SerialLink::charTimeForBaud(0), 0);
}

// The override beats the description. An override that is no number leads to defaultCom, not back
// to the description's 7, and "COM7" without a version part is not taken as a number either.
TEST(SerialLink, ComNumberFromDescriptionOverrideAndDefault) {
  struct Case {
    const char* description;
    const char* override_;
    int com;
    const char* message;
  } cases[] = {
      {"COM7 version:48", "", 7, "Connecting to AD8318 COM7"},
      {"COM7 version:48", "3", 3, "Connecting to AD8318 COM3 (Connection string override)"},
      {"COM7 version:48", "x", 2, "Connecting to AD8318 COM2 (Connection string override)"},
      {"COM7", "", 2, "Connecting to AD8318 COM2"},
      {"COM12 version:55", "", 12, "Connecting to AD8318 COM12"},
      {"COMx version:55", "", 2, "Connecting to AD8318 COM2"},
      {"", "", 2, "Connecting to AD8318 COM2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.description) + " / " + c.override_);
    Rig r;
    r.link.defaultCom = 2;
    r.link.description = c.description;
    r.link.comOverride = c.override_;
    std::string message;
    EXPECT_EQ(r.link.resolveComNumber(&message), c.com);
    EXPECT_EQ(message, c.message);
  }
}

TEST(SerialLink, OpensWithDtrLowAndRaisesItAMillisecondLater) {
  Rig r;
  r.st->lines.dcd = true;
  r.link.settings.COMSPEED = 57600;
  // Flow control and the firmware version get stale values here, so the checks below show that
  // opening resets both.
  r.link.port().setHardwareFlow(true);
  r.link.firmwareVersion = 55;
  ASSERT_EQ(r.link.openSequence(4, true), 0);
  const std::vector<std::string> expected{"open", "DTR0", "RTS1", "DTR1", "RTS1"};
  EXPECT_EQ(r.st->events, expected);
  // Event 3 is the rising DTR and event 0 the open; the distance is in nanoseconds.
  EXPECT_GE(r.st->eventTimesNs[3] - r.st->eventTimesNs[0], 1'000'000);
  EXPECT_EQ(r.st->lastBaud, 57600);
  // COM numbers start at 1 and ttyUSB numbers at 0, so COM4 is ttyUSB3.
  EXPECT_EQ(r.st->lastPath, "/dev/ttyUSB3");
  EXPECT_FALSE(r.link.port().hardwareFlow());
  EXPECT_EQ(r.link.firmwareVersion, 0);
  EXPECT_TRUE(r.logged("AD8318 checkCPUSpeed()"));
  std::string serial;
  EXPECT_EQ(r.link.getSerial(serial), 1);
  EXPECT_EQ(serial, "COM4");
  r.link.closeComSer();
  EXPECT_EQ(r.lines.back().text, "AD8318 closeComSer");
  EXPECT_EQ(r.lines.back().detail, "4");
  EXPECT_EQ(r.lines.back().level, -2);
  // serial still holds "COM4" here, so the empty text shows that the call clears it.
  EXPECT_EQ(r.link.getSerial(serial), 0);
  EXPECT_EQ(serial, "");
}

TEST(SerialLink, APortThatDoesNotReportOpenKeepsDtrLowAndFailsLater) {
  Rig r;
  r.st->reportsOpen = false;
  // Opening still returns 0; the failure only shows when an answer is awaited.
  ASSERT_EQ(r.link.openSequence(4, true), 0);
  EXPECT_EQ(std::count(r.st->events.begin(), r.st->events.end(), "DTR1"), 0);
  EXPECT_FALSE(r.link.isOpen());
  EXPECT_EQ(r.link.waitAck(50), -1);
}

TEST(SerialLink, FailedOpenIsReportedToTheUser) {
  Rig r;
  r.st->exists = false;
  r.link.description = "COM6 version:50";
  EXPECT_EQ(r.link.connectPort(), -1);
  std::vector<std::string> texts;
  for (const auto& l : r.lines)
    if (l.level == 0) texts.push_back(l.text);
  const std::vector<std::string> expected{"Connecting to AD8318 COM6", "Connection to AD8318 COM6 failed",
                                          "No device present?", "Try to select another device with settings utility"};
  EXPECT_EQ(texts, expected);
  // A rate the port cannot take fails the same way.
  Rig bad;
  bad.link.settings.COMSPEED = 12345;
  EXPECT_EQ(bad.link.connectPort(), -1);
  EXPECT_TRUE(bad.logged("Connection to AD8318 COM1 failed"));
}

TEST(SerialLink, SlowPollingSwitchesToSleepsAndDropsCharacterWaits) {
  for (bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "slow" : "fast");
    Rig r;
    // On the fast pass a query costs no fake time. On the slow one 200000 × 1000 ns = 200 ms,
    // twice the limit.
    r.link.settings.nCPUCycleCSpeed = 200000;
    // A slow computer: each input-count query costs a microsecond, so
    // 200000 queries do not fit into 100 ms.
    if (slow) r.st->onPoll = [&r](FakeSerialState&) { r.clock.advanceNs(1000); };
    ASSERT_EQ(r.link.openSequence(1, true), 0);
    EXPECT_EQ(r.link.fCPUSlow, slow);
    EXPECT_EQ(r.logged("fCPUSlow sets to true"), slow);
    // Without the hook only the link's own waits move the clock, which the measurement below
    // relies on.
    r.st->onPoll = nullptr;
    // One byte that is there: a fast link waits a character time before
    // reading it, a slow one does not.
    r.feed("\xFF");
    const int64_t before = r.clock.monotonicNs();
    EXPECT_EQ(r.link.waitAck(10), 0);
    // 173'000 ns is one character at 57600 baud.
    EXPECT_EQ(r.clock.monotonicNs() - before >= 173'000, !slow);
  }
}

TEST(SerialLink, FlushDrainsAStreamingBoardForABoundedNumberOfBytes) {
  struct Case {
    const char* what;
    bool streaming;
    // The 100 in 106 is the default of extraFlushChar, which the last test checks.
    size_t discarded;
  } cases[] = {
      {"five bytes pending, then quiet", false, 5},
      {"five pending and a board that keeps sending: 5 + 100 + 1", true, 106},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    ASSERT_EQ(r.link.openSequence(1, true), 0);
    r.feed("abcde");
    if (c.streaming)
      r.st->onPoll = [](FakeSerialState& s) {
        // The input is never found empty, so only the byte limit can end the flush.
        if (s.input.empty()) s.input.push_back('z');
      };
    EXPECT_EQ(r.link.flushInBuffer(), 0);
    EXPECT_EQ(r.st->bytesRead, c.discarded);
    EXPECT_EQ(r.lines.back().text, "AD8318 flushInBuffer()");
    EXPECT_EQ(r.lines.back().level, 20);
  }
}

TEST(SerialLink, DeadlinePassesOnlyWhenTheTickIsStrictlyLater) {
  // fCPUSlow: every pass sleeps exactly 1 ms on the fake clock. A byte that
  // comes at the deadline's own tick is still in time; without one the wait
  // gives up at the next tick, not at the deadline's.
  for (bool byteAtDeadline : {true, false}) {
    SCOPED_TRACE(byteAtDeadline);
    Rig r;
    ASSERT_EQ(r.link.openSequence(1, true), 0);
    // Set after opening, because the speed check in openSequence decides this flag itself.
    r.link.fCPUSlow = true;
    const int64_t start = r.clock.monotonicNs();
    r.st->onPoll = [&](FakeSerialState& s) {
      if (byteAtDeadline && s.input.empty() && r.clock.monotonicNs() - start == 5'000'000) s.input.push_back(0x41);
    };
    EXPECT_EQ(r.link.waitForBytes(1, 5), byteAtDeadline ? 0 : SerialLink::kTimeout);
    EXPECT_EQ(r.clock.monotonicNs() - start, byteAtDeadline ? 5'000'000 : 6'000'000);
  }
}

TEST(SerialLink, WaitAckWantsFFWithinTheDeadline) {
  struct Case {
    const char* what;
    std::string input;
    int result;
  } cases[] = {
      {"acknowledge", "\xFF", 0},
      {"another byte", "A", -1},
      {"nothing: time-out", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    ASSERT_EQ(r.link.openSequence(1, true), 0);
    r.feed(c.input);
    const int64_t before = r.clock.monotonicNs();
    EXPECT_EQ(r.link.waitAck(30), c.result);
    if (c.input.empty()) EXPECT_GE(r.clock.monotonicNs() - before, 30'000'000);
    // A wrong byte is consumed too, so it cannot be taken for the next answer.
    EXPECT_TRUE(r.st->input.empty());
  }
}

TEST(SerialLink, TraceLogKeepsTheBytesOfAConnectionNotOfAListing) {
  auto dir = mvtest::freshDir("trace");
  for (bool listing : {false, true}) {
    Rig r;
    r.link.settings.Logging = 1;
    r.link.settings.LogName = (dir / (listing ? "list.log" : "conn.log")).string();
    // The second argument is true for a connection and false for a listing.
    ASSERT_EQ(r.link.openSequence(2, !listing), 0);
    r.link.write({0x92, 'A'});
    // Printable bytes are logged as they are, others as hex in brackets.
    EXPECT_EQ(mvtest::readFile(r.link.settings.LogName), listing ? "" : "COM2 W [92]A\n");
  }
}

TEST(SerialLink, KeysComeFromTheAlternativeDefaultsWhenThatFileExists) {
  mvtest::isolateEnvironment();
  auto dir = mvtest::freshDir("alt");
  cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\linktest");
  store.writeInteger("settings\\device_16", "COMSPEED", 115200);
  const std::string alt = (dir / "altdefcfg.ini").string();
  for (bool altExists : {false, true}) {
    SCOPED_TRACE(altExists);
    if (altExists) mvtest::writeFile(alt, "[settings\\device_16]\r\nCOMSPEED=9600\r\nextraFlushChar=7\r\n");
    SerialLinkSettings s;
    // The store reads from the alternative file only while the callback runs; the empty iniPath
    // below shows that the redirection is undone.
    withAltDefaults(store, alt, [&] { readSerialLinkKeys(store, "settings\\device_16", "/docs/settings/", s); });
    EXPECT_EQ(s.COMSPEED, altExists ? 9600 : 115200);
    EXPECT_EQ(s.extraFlushChar, altExists ? 7 : 100);
    EXPECT_EQ(s.LogName, "/docs/settings/VUDEVA.LOG");
    // Neither source has this key, so the built-in value holds both times.
    EXPECT_EQ(s.waitRespOKConnectionTimeout, 3000);
    EXPECT_TRUE(store.iniPath.empty());
  }
}
