/*
 * Checks the two ways a port counts as taken: a lock file naming another process, and a port
 * object still open inside this program. Both tests work in fresh directories, so the machine's
 * own lock files play no part.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "peers/fakeserialport.h"
#include "platform/serialport.h"
#include "support/testenv.h"

TEST(SerialInUse, UucpLockFilesOfLiveProcessesHoldTheirPort) {
  auto locks = mvtest::freshDir("locks");
  auto noProc = mvtest::freshDir("proc");
  struct Case {
    const char* what;
    std::string content;
    bool held;
  } cases[] = {
      {"a live process (init)", "         1\n", true},
      {"a process that is gone", "   4194304\n", false},
      {"this process", std::to_string(::getpid()), false},
      {"an unreadable lock", "garbage", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file name stays the same for every case, so only the pid text decides the answer.
    mvtest::writeFile(locks / "LCK..ttyUSB3", c.content);
    EXPECT_EQ(serialPathHeldElsewhere("/dev/ttyUSB3", noProc.string(), {locks.string()}), c.held);
    // A lock on ttyUSB3 must not spill over to ttyUSB4.
    EXPECT_FALSE(serialPathHeldElsewhere("/dev/ttyUSB4", noProc.string(), {locks.string()}));
  }
}

TEST(SerialInUse, PortsOfThisProgramAreKnownWhileOpen) {
  auto dev = mvtest::freshDir("dev") / "ttyUSB0";
  mvtest::writeFile(dev, "");
  {
    mvtest::FakeSerialPort a, b;
    a.setPath(dev.string());
    b.setPath(dev.string());
    ASSERT_EQ(a.open(), 0);
    ASSERT_EQ(b.open(), 0);
    EXPECT_TRUE(serialPathOpenHere(dev.string()));
    a.close();
    EXPECT_TRUE(serialPathOpenHere(dev.string()));  // b still holds it
  }
  EXPECT_FALSE(serialPathOpenHere(dev.string()));  // b went away open
}
