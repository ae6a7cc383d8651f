// The receiver in the headless instrument, as a user meets it: the SA runs
// on the virtual device with the threaded processor, each demodulation type
// is chosen in turn (the processor restarts with it, as a type change
// does), and the audio reaches the output without an error in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/instrument.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/settingskeys.h"
#include "base/levellog.h"
#include "devices/sdrdevice.h"
#include "dsp/saproc.h"
#include "engine/saprocadapter.h"
#include "platform/audio/audioout.h"
#include "support/fakeclock.h"
#include "support/workerclock.h"

namespace {

// Ticks the instrument until the condition holds; the worker threads run in
// real time meanwhile.
template <typename F>
bool tickUntil(Instrument& in, mvtest::FakeClock& clock, F done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    in.tick();
    clock.advanceMs(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

TEST(InstrumentReceiver, EachDemodulationTypePlaysFromTheVirtualDevice) {
  mvtest::WorkerFriendlyClock clock;
  MainSettings s;
  for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
  s.frame().sdrdevModel = 20;  // the virtual device
  s.sa().rSAProcThread = true;
  s.io().ComNumber = 0;
  s.sa().FFTSizeSA = 4096;
  mainLevelLog().mainLog.clear();
  Instrument in(s);
  ASSERT_EQ(in.powerOn(), 0);
  ASSERT_TRUE(tickUntil(in, clock, [&] { return in.connectionIdle(); }));
  ASSERT_NE(in.power.demodulator, nullptr);
  // The threaded processor's port, as the window wires it.
  SAProcAdapter port(in.power.saProc);
  in.modes.saProc = &port;
  EXPECT_FALSE(in.receiver.isDemodActive()) << "No demod";

  ASSERT_EQ(in.modes.sa.start(), SAControl::kDone);
  ASSERT_NE(in.power.saProc, nullptr);
  ASSERT_TRUE(in.power.saProc->isRunning());
  EXPECT_FALSE(in.receiver.radio.running());

  for (int type = 1; type <= 7; ++type) {
    SCOPED_TRACE(type);
    s.gen().DMDType = type;
    ASSERT_EQ(in.modes.SAProcStop(153), 0);
    ASSERT_EQ(in.modes.SAProcCheck(117), 0);
    EXPECT_TRUE(in.receiver.isDemodActive());
    ASSERT_TRUE(in.receiver.radio.running());
    EXPECT_EQ(in.receiver.radio.type(), type);
    EXPECT_EQ(in.receiver.radio.tunedFrequency(), in.power.devices.rxDevice->fSA) << "first run: the centre";
    ASSERT_TRUE(tickUntil(in, clock, [&] { return in.receiver.radio.audioQueue().started(); }));
    EXPECT_TRUE(in.receiver.radio.audioOutput().running());
    EXPECT_GT(in.receiver.radio.batchesProcessed(), 0u);
  }

  // The demod marker tunes it: a bandwidth beyond the type's limit comes back clamped.
  const int64_t f = in.power.devices.rxDevice->fSA + 100'000;
  BandMarkerPeers::DemodReading r = in.receiver.tuneDemodFromMarker(20000, f);
  EXPECT_TRUE(r.bandwidthChanged);
  EXPECT_EQ(r.bandwidth, 8000);
  EXPECT_EQ(s.gen().DMDIFBwStartSSB, 8000);
  EXPECT_EQ(in.receiver.radio.tunedFrequency(), f);

  ASSERT_EQ(in.modes.sa_stop(), 0);
  EXPECT_FALSE(in.receiver.radio.running());
  EXPECT_FALSE(in.receiver.radio.audioOutput().running());
  in.powerOff();
  in.modes.saProc = nullptr;
  for (const std::string& line : mainLevelLog().mainLog.lines()) {
    EXPECT_EQ(line.find("ximoradio"), std::string::npos) << line;
    EXPECT_EQ(line.find("SAProcess Start return"), std::string::npos) << line;
  }
}
