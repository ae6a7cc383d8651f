// The receiver in the window, as a new user meets it: the SA runs on the
// virtual device with the threaded processor, each demodulation type is
// chosen in turn (the processor restarts with it, as a type change does),
// and the audio reaches the (null) output without an error in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/instrument.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "app/mainwindow.h"
#include "app/netan/mainwindow_nfa.h"
#include "base/levellog.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "gen/receiver.h"
#include "netan/nfanalyser.h"
#include "platform/audio/audioout.h"
#include "gui/widgets/speedbutton.h"
#include "support/fakeclock.h"
#include "support/workerclock.h"
#include "gui/windowtest_ui.h"

namespace {

class RadioWindow : public mvtest::WindowTest {
 protected:
  mvtest::WorkerFriendlyClock wclock;
};

}  // namespace

TEST_F(RadioWindow, EachDemodulationTypePlaysWhileTheSARunsOnTheVirtualDevice) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->powerOn);
  ASSERT_TRUE(w->modes->isSARunning());
  ASSERT_NE(w->saProc, nullptr);
  ASSERT_TRUE(w->saProc->isRunning());
  Receiver& rx = w->instrument->receiver;
  EXPECT_FALSE(rx.radio.running()) << "No demod";
  EXPECT_FALSE(w->nfParts->nfa->radioOn());

  for (int type = 1; type <= 7; ++type) {
    SCOPED_TRACE(type);
    w->settings.gen().DMDType = type;
    ASSERT_EQ(w->modes->SAProcStop(153), 0);
    ASSERT_EQ(w->modes->SAProcCheck(117), 0);
    ASSERT_TRUE(rx.radio.running());
    EXPECT_EQ(rx.radio.type(), type);
    EXPECT_TRUE(w->nfParts->nfa->radioOn());
    // The worker is a real thread: the SA's ticks go on until the queued
    // audio has started the output.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!rx.radio.audioQueue().started() && std::chrono::steady_clock::now() < until) {
      w->saStep->TimerSATimer();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(rx.radio.audioQueue().started());
    EXPECT_TRUE(rx.radio.audioOutput().running());
    ASSERT_TRUE(w->modes->isSARunning());
  }

  w->SBPower->click();  // power off stops the SA, the processor and the receiver
  EXPECT_FALSE(rx.radio.running());
  EXPECT_FALSE(rx.radio.audioOutput().running());
  drainUiQueue();
  for (const std::string& line : mainLevelLog().mainLog.lines()) {
    EXPECT_EQ(line.find("ximoradio"), std::string::npos) << line;
    EXPECT_EQ(line.find("SAProcess Start return"), std::string::npos) << line;
    EXPECT_EQ(line.find("checkErrFunc"), std::string::npos) << line;
  }
}
