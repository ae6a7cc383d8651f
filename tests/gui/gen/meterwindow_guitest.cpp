// The "Meter" window as a new user meets it: the SA runs on the virtual
// device, "FM" is chosen on the Radio tab, the LED bars are opened from the
// menu; the window lays itself out for FM and the demod marker's
// evaluations move its numbers.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <chrono>
#include <thread>

#include "app/instrument.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "app/mainwindow.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "gen/demodplan.h"
#include "gen/receiver.h"
#include "gui/gen/tfledbarmeter.h"
#include "markers/markers.h"
#include "gui/widgets/levelbar.h"
#include "support/workerclock.h"
#include "gui/windowtest_ui.h"

namespace {

class MeterWindow : public mvtest::WindowTest {
 protected:
  mvtest::WorkerFriendlyClock wclock;
};

}  // namespace

TEST_F(MeterWindow, OpensForFMWhileDemodulatingTheVirtualDevice) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto meter = std::make_unique<TfLedBarMeter>();
  fLedBarMeter = meter.get();
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());

  auto* type = w->findChild<QComboBox*>("CBTypeDMD");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->count(), 8);
  type->setCurrentIndex(kDemodFM);
  emit type->activated(kDemodFM);
  Receiver& rx = w->instrument->receiver;
  ASSERT_TRUE(rx.radio.running());
  EXPECT_EQ(rx.radio.type(), kDemodFM);
  // The demod marker came with the type, at the SA centre.
  EXPECT_EQ(w->markers->tables.markerTableSA->recordCount(), 1);

  auto* bars = w->findChild<QAction*>("RadioModulationMeteringLedBar1");
  ASSERT_NE(bars, nullptr);
  bars->trigger();
  EXPECT_TRUE(w->settings.gen().DMDMetering);
  EXPECT_TRUE(bars->isChecked());
  EXPECT_TRUE(meter->isVisible());
  EXPECT_EQ(meter->windowTitle(), "FM Deviation Peak Meter");
  EXPECT_EQ(meter->height(), 336);
  EXPECT_TRUE(meter->bars[1]->isVisibleTo(meter.get()));
  EXPECT_EQ(meter->units[0]->text(), "kHz");
  EXPECT_EQ(meter->bars[0]->maximum(), 112500);

  // The marker evaluations read the meters and show them.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (meter->numbers[0]->text() == "0" && std::chrono::steady_clock::now() < until) {
    w->saStep->TimerSATimer();
    wclock.advanceMs(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_NE(meter->numbers[0]->text(), "0") << "an evaluation showed the absolute deviation";

  // AM lays the window out for one bar.
  type->setCurrentIndex(kDemodAM);
  emit type->activated(kDemodAM);
  EXPECT_EQ(meter->windowTitle(), "AM Modulation Peak Meter");
  EXPECT_EQ(meter->height(), 178);
  EXPECT_FALSE(meter->bars[1]->isVisibleTo(meter.get()));
  EXPECT_EQ(meter->captions[0]->text(), "Modulation");

  // Metering off closes the window.
  w->findChild<QAction*>("RadioModulationMetering1")->trigger();
  EXPECT_FALSE(meter->isVisible());
  w.reset();
  fLedBarMeter = nullptr;
}
