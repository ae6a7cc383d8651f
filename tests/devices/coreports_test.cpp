/*
 * Sets the mode flags of a FakeModes, calls stopModesWithReason and checks that stopAllModes is
 * called once when one of the tested modes runs, and that the reason reaches the log when it is
 * given and a mode ran.
 */
#include <gtest/gtest.h>

#include "peers/logcapture.h"
#include "support/fakemodes.h"

TEST(RunningModes, StopWithReasonOnlyWhenAModeRuns) {
  struct Case {
    const char* what;
    bool sa, tsa, sweeper, gen;
    std::string reason;
    bool stopped, logged;
  } cases[] = {
      {"nothing runs", false, false, false, false, "overheat", false, false},
      {"SA runs", true, false, false, false, "overheat", true, true},
      {"generator runs", false, false, false, true, "overheat", true, true},
      {"no reason given", false, true, false, false, "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mvtest::LogCapture log;
    mvtest::FakeModes m;
    int stops = 0;
    // The hook gets the name of a call, so only calls of stopAllModes are counted.
    m.hit = [&](const std::string& n) { stops += n == "stopAllModes"; };
    m.sa = c.sa, m.tsa = c.tsa, m.sweeper = c.sweeper, m.gen = c.gen;
    m.stopModesWithReason(c.reason);
    EXPECT_EQ(stops, c.stopped ? 1 : 0);
    EXPECT_EQ(log.hasSubstring("overheat"), c.logged);
  }
}
