/*
 * Checks the sync-out pulses that ControllerBox makes on the RTS line of a fake port. The port
 * records each event beside its time on the fake clock, so the tests can compare both the order of
 * the line changes and their spacing. The box reads the settings when it is called, which lets a
 * test change the mode and delay after the rig is built.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "settings/settingskeys.h"
#include "devices/serial/controllerbox.h"
#include "peers/fakeserialport.h"
#include "support/fakeclock.h"

namespace {

// Every settings key at its program default.
void allDefaults(MainSettings& s) {
  for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
}

// The external port as a plain adapter: the sync pulse is its RTS line.
struct SyncRig {
  mvtest::FakeClock clock;
  MainSettings s;
  mvtest::FakeSerialPort port;
  ControllerBox box{s, port};
  SyncRig() {
    allDefaults(s);
    s.io().SleepSync = 50;
    port.open();
    // Both lists are cleared together because they are read with the same index; the tests then
    // see nothing of the opening.
    port.state()->events.clear();
    port.state()->eventTimesNs.clear();
  }
  int pulses() const {
    int n = 0;
    // A pulse raises RTS once, so counting the rises counts the pulses.
    for (const auto& e : port.state()->events) n += e == "RTS1";
    return n;
  }
};

}  // namespace

TEST(SyncOut, ThePulseIsSleepSyncLowThenSleepSyncHigh) {
  SyncRig r;
  r.box.SyncOut();
  const auto& st = *r.port.state();
  std::vector<std::string> rts;
  std::vector<int64_t> at;
  for (size_t i = 0; i < st.events.size(); ++i)
    if (st.events[i].rfind("RTS", 0) == 0) {
      rts.push_back(st.events[i]);
      at.push_back((st.eventTimesNs[i] - st.eventTimesNs.front()) / 1'000'000);
    }
  EXPECT_EQ(rts, (std::vector<std::string>{"RTS0", "RTS1", "RTS0"}));
  EXPECT_EQ(at, (std::vector<int64_t>{0, 50, 100}));
  // A closed port gives no pulse.
  r.port.close();
  // Drops whatever closing recorded, so an event found afterwards could come only from SyncOut().
  r.port.state()->events.clear();
  r.box.SyncOut();
  EXPECT_TRUE(r.port.state()->events.empty());
}

TEST(SyncOut, TheStartPulseAndItsDelayInTicks) {
  struct Case {
    const char* what;
    int mode, delayMs, index;
    int readyAtCall;  // the call (1-based) that answers ready
    int pulses;
  } cases[] = {
      {"delay 100 ms with 15 ms ticks: the sixth call", 1, 100, 0, 6, 1},
      {"no delay: the same call", 3, 0, 0, 1, 1},
      {"delay shorter than a tick", 1, 14, 0, 1, 1},
      {"not the first point: no pulse", 1, 100, 3, 1, 0},
      {"end only: no start pulse", 2, 100, 0, 1, 0},
      {"no sync-out", 0, 100, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SyncRig r;
    r.s.io().modeSyncOut = c.mode;
    r.s.io().delayAfterSyncStart = c.delayMs;
    int call = 0;
    bool ready = false;
    // The delay counts in whole ticks, rounded down: 100 / 15 gives 6 and 14 / 15 gives 0, which
    // is ready at once. The limit of 20 ends the loop if ready never comes.
    while (!ready && call < 20) {
      ++call;
      ready = r.box.syncOutStart(c.index, ControllerBox::kTSATickMs);
    }
    EXPECT_EQ(call, c.readyAtCall);
    EXPECT_EQ(r.pulses(), c.pulses);
    // The next sweep's first point pulses again.
    if (c.pulses) {
      r.box.syncOutStart(0);
      EXPECT_EQ(r.pulses(), 2);
    }
  }
}

TEST(SyncOut, TheEndPulseByMode) {
  // Together with the start cases: mode 1 pulses at the start, 2 at the end, 3 at both.
  const int pulses[] = {0, 0, 1, 1};  // modes 0..3
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    SyncRig r;
    r.s.io().modeSyncOut = mode;
    r.box.syncOutEnd();
    EXPECT_EQ(r.pulses(), pulses[mode]);
  }
}
