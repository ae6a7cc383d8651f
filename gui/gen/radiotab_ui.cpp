/*
 * Builds the Radio tab and the metering menu items, and hands what the user does there to the
 * demodulator controls or the metering core. The answers come back through subscriptions: a change
 * in either core, or a tuning event from the receiver, makes the tab rewrite its labels or check
 * marks from the cores' values. The tab stores no setting of its own, so its display can be
 * redrawn whenever needed. Menu items are added by a separate call after construction, and the
 * meter window is attached either by the owner or on the first click of an LED bars item.
 */
#include "gui/gen/radiotab_ui.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <tuple>
#include <utility>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "gen/demodcontrol.h"
#include "gen/modmetering.h"
#include "gen/receiver.h"
#include "gui/gen/tfledbarmeter.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

RadioTabUi::RadioTabUi(QWidget* parent, DemodControl& demod, ModMetering& metering, Receiver& receiver)
    : QObject(parent), demod_(demod), metering_(metering) {
  TabSheetDMD = new QWidget(parent);
  TabSheetDMD->setObjectName("TabSheetDMD");
  TabSheetDMD->setWindowTitle("Radio");
  // Three columns hold two blocks of caption, control and value: rows 1 to 3 for volume, AF gain
  // and AF filter, rows 4 to 6 for IF bandwidth, tuning and squelch. The type box spans all three
  // columns in row 0.
  auto* g = new QGridLayout(TabSheetDMD);
  g->setContentsMargins(2, 2, 2, 2);
  CBTypeDMD = new QComboBox(TabSheetDMD);
  CBTypeDMD->setObjectName("CBTypeDMD");
  // The position in this list is the stored DMDType, so the entries can't be reordered without
  // changing the meaning of saved settings: DMDType 2 selects "N-FM", and 0 is "No demod".
  CBTypeDMD->addItems({"No demod", "AM", "N-FM", "FM", "FM 50uS DE", "FM 75uS DE", "LSB", "USB"});
  CBTypeDMD->setCurrentIndex(metering.settings().gen().DMDType);
  mKnobVolumeDMD = namedKnob(TabSheetDMD, "mKnobVolumeDMD", "Main Volume");
  mKnobAFGainDMD = namedKnob(TabSheetDMD, "mKnobAFGainDMD", "AF Gain");
  mKnobAFBWDMD = namedKnob(TabSheetDMD, "mKnobAFBWDMD", "AF Low Pass Filter");
  mKnobIFBWDMD = namedKnob(TabSheetDMD, "mKnobIFBWDMD", "IF Bandwidth");
  mKnobTuningDMD = namedKnob(TabSheetDMD, "mKnobTuningDMD", "Tuning");
  mKnobSquelchDMD = namedKnob(TabSheetDMD, "mKnobSquelchDMD", "FM Squelch");
  LVolumeDMD = namedLabel(TabSheetDMD, "LVolumeDMD");
  LAFGainDMD = namedLabel(TabSheetDMD, "LAFGainDMD");
  LAFBWDMD = namedLabel(TabSheetDMD, "LAFBWDMD");
  LAFFilterTitle = namedLabel(TabSheetDMD, "LAFFilterTitle", "AF Filter");
  LIFBWDMD = namedLabel(TabSheetDMD, "LIFBWDMD");
  LTuningUpDMD = namedLabel(TabSheetDMD, "LTuningUpDMD", "Tuning");
  LSquelchDMD = namedLabel(TabSheetDMD, "LSquelchDMD");
  // The two arrows share a container so that they take up the single grid cell below the tuning
  // knob.
  UpDownTuningDMD = new QWidget(TabSheetDMD);
  UpDownTuningDMD->setObjectName("UpDownTuningDMD");
  auto* ud = new QHBoxLayout(UpDownTuningDMD);
  ud->setContentsMargins(0, 0, 0, 0);
  UpDownTuningDMDDown = new QToolButton(UpDownTuningDMD);
  UpDownTuningDMDDown->setArrowType(Qt::LeftArrow);
  // With auto-repeat a held arrow keeps emitting clicked, so holding it tunes on step after step.
  UpDownTuningDMDDown->setAutoRepeat(true);
  UpDownTuningDMDUp = new QToolButton(UpDownTuningDMD);
  UpDownTuningDMDUp->setArrowType(Qt::RightArrow);
  UpDownTuningDMDUp->setAutoRepeat(true);
  ud->addWidget(UpDownTuningDMDDown);
  ud->addWidget(UpDownTuningDMDUp);

  g->addWidget(CBTypeDMD, 0, 0, 1, 3);
  g->addWidget(namedLabel(TabSheetDMD, "LVolumeDMDCaption", "Volume"), 1, 0, Qt::AlignHCenter);
  g->addWidget(namedLabel(TabSheetDMD, "LAFGainDMDCaption", "AF Gain"), 1, 1, Qt::AlignHCenter);
  g->addWidget(LAFFilterTitle, 1, 2, Qt::AlignHCenter);
  g->addWidget(mKnobVolumeDMD, 2, 0, Qt::AlignHCenter);
  g->addWidget(mKnobAFGainDMD, 2, 1, Qt::AlignHCenter);
  g->addWidget(mKnobAFBWDMD, 2, 2, Qt::AlignHCenter);
  g->addWidget(LVolumeDMD, 3, 0, Qt::AlignHCenter);
  g->addWidget(LAFGainDMD, 3, 1, Qt::AlignHCenter);
  g->addWidget(LAFBWDMD, 3, 2, Qt::AlignHCenter);
  g->addWidget(namedLabel(TabSheetDMD, "LIFBWDMDCaption", "IF BW"), 4, 0, Qt::AlignHCenter);
  g->addWidget(LTuningUpDMD, 4, 1, Qt::AlignHCenter);
  g->addWidget(namedLabel(TabSheetDMD, "LSquelchDMDCaption", "Squelch"), 4, 2, Qt::AlignHCenter);
  g->addWidget(mKnobIFBWDMD, 5, 0, Qt::AlignHCenter);
  g->addWidget(mKnobTuningDMD, 5, 1, Qt::AlignHCenter);
  g->addWidget(mKnobSquelchDMD, 5, 2, Qt::AlignHCenter);
  g->addWidget(LIFBWDMD, 6, 0, Qt::AlignHCenter);
  g->addWidget(UpDownTuningDMD, 6, 1, Qt::AlignHCenter);
  g->addWidget(LSquelchDMD, 6, 2, Qt::AlignHCenter);

  // The activated signal comes from user choices only, so setting the index from code doesn't run
  // the handler again.
  connect(CBTypeDMD, &QComboBox::activated, this, [this] { CBTypeDMDChange(); });
  connect(mKnobVolumeDMD, &Knob::turned, this, [this](int d) { demod_.mKnobVolumeDMDChange(d); });
  connect(mKnobAFGainDMD, &Knob::turned, this, [this](int d) { demod_.mKnobAFGainDMDChange(d); });
  connect(mKnobAFBWDMD, &Knob::turned, this, [this](int d) { demod_.mKnobAFBWDMDChange(d); });
  connect(mKnobSquelchDMD, &Knob::turned, this, [this](int d) { demod_.mKnobSquelchDMDChange(d); });
  connect(mKnobIFBWDMD, &Knob::turned, this, [this](int d) { demod_.mKnobIFBWDMDChange(d); });
  connect(mKnobTuningDMD, &Knob::turned, this, [this](int d) { demod_.mKnobTuningDMDChange(d); });
  // The argument is a direction code and not a signed step: 1 for the right arrow, 2 for the left
  // one.
  connect(UpDownTuningDMDUp, &QToolButton::clicked, this, [this] { demod_.UpDownTuningDMDChangingEx(1); });
  connect(UpDownTuningDMDDown, &QToolButton::clicked, this, [this] { demod_.UpDownTuningDMDChangingEx(2); });

  // The callbacks capture this, so the subscriptions are kept in a member of the object they call.
  subs_ += demod_.changed.subscribe([this](const DemodTabChange&) { showLabels(); });
  subs_ += receiver.tuned.subscribe([this](const DemodTuning& t) {
    LTuningUpDMD->setText(q(demod_.bandwidthText(t.bandwidth)));
    LIFBWDMD->setText(q(DemodControl::frequencyText(t.frequency)));
  });
  subs_ += metering_.changed.subscribe([this](const MeterWindowChange&) { showMeteringChecks(); });
  // The first fill is done by hand, since the labels would otherwise stay empty until the first
  // change is announced.
  showLabels();
}

// The demodulator takes the new type first and metering is told afterwards, so that metering
// doesn't work from the old type.
void RadioTabUi::CBTypeDMDChange() {
  const int shown = demod_.CBTypeDMDChange(CBTypeDMD->currentIndex());
  // The core returns the index to show, which may differ from the one chosen; the box is then
  // moved to the core's answer.
  if (shown != CBTypeDMD->currentIndex()) CBTypeDMD->setCurrentIndex(shown);
  // The meter window follows the new type.
  metering_.typeChanged();
}

void RadioTabUi::showLabels() {
  LVolumeDMD->setText(q(demod_.volumeText()));
  LAFGainDMD->setText(q(demod_.afGainText()));
  LAFBWDMD->setText(q(demod_.afBandwidthText()));
  LSquelchDMD->setText(q(demod_.squelchText()));
  // Type 0 means no demodulation, so the caption goes back to its plain text instead of keeping
  // the last receiver reading.
  if (metering_.settings().gen().DMDType == 0) LTuningUpDMD->setText("Tuning");
}

// All four items mirror the one DMDMetering flag. Either menu may be absent, hence the null test
// on the actions. setChecked doesn't emit triggered, so this refresh can't start the click
// handlers.
void RadioTabUi::showMeteringChecks() {
  const bool on = metering_.settings().gen().DMDMetering;
  for (QAction* a : {RadioModulationMetering1, RadioModulationMetering2, RadioModulationMeteringLedBar1,
                     RadioModulationMeteringLEDBars1})
    if (a) a->setChecked(on);
}

void RadioTabUi::addMenuItems(QMenu* menu, QMenu* popup) {
  // Builds the same Radio submenu for either menu; only the object names differ. The pair returned
  // lets std::tie fill both member pointers at once.
  auto build = [this](QMenu* m, const char* meteringName, const char* barsName) {
    QMenu* radio = m->addMenu("Radio");
    QAction* metering = namedAction(radio, meteringName, "Modulation Metering", true);
    QAction* bars = namedAction(radio, barsName, "Modulation Metering LED Bars", true);
    connect(metering, &QAction::triggered, this, [this] { metering_.RadioModulationMetering1Click(); });
    // Attaching comes before the click is passed on, so the window is already subscribed when the
    // core handles it. If fLedBarMeter is still null, the core gets the click all the same and the
    // next click tries to attach again.
    connect(bars, &QAction::triggered, this, [this] {
      // The window exists from the start; its events are hooked the first time.
      if (!meterWindow_) attachMeterWindow(fLedBarMeter);
      metering_.RadioModulationMeteringLedBar1Click();
      if (meterWindow_) {
        meterWindow_->raise();
        meterWindow_->activateWindow();
      }
    });
    return std::pair{metering, bars};
  };
  if (menu) {
    std::tie(RadioModulationMetering1, RadioModulationMeteringLedBar1) =
        build(menu, "RadioModulationMetering1", "RadioModulationMeteringLedBar1");
    // The calibration entries belong in the Radio submenu just built, reached here as the parent
    // of its metering action. They are added for the main menu only, not for the pop-up.
    if (auto* radio = qobject_cast<QMenu*>(RadioModulationMetering1->parent())) {
      QMenu* fm = radio->addMenu("FM Metering Calibration");
      connect(namedAction(fm, "FMDMDMetCalStart1", "Run Calibration"), &QAction::triggered, this,
              [this] { metering_.FMDMDMetCalStart1Click(); });
      connect(namedAction(fm, "FMDMDMetCalClear1", "Clear Calibration"), &QAction::triggered, this,
              [this] { metering_.FMDMDMetCalClear1Click(); });
      QMenu* am = radio->addMenu("AM Metering Calibration");
      connect(namedAction(am, "FMDMDAMMetCalStart1", "Run Calibration"), &QAction::triggered, this,
              [this] { metering_.FMDMDAMMetCalStart1Click(); });
      connect(namedAction(am, "FMDMDAMMetCalClear1", "Clear Calibration"), &QAction::triggered, this,
              [this] { metering_.FMDMDAMMetCalClear1Click(); });
    }
  }
  if (popup)
    std::tie(RadioModulationMetering2, RadioModulationMeteringLEDBars1) =
        build(popup, "RadioModulationMetering2", "RadioModulationMeteringLEDBars1");
  // The actions exist only from here on, so their check marks get their first state now.
  showMeteringChecks();
}

// Calling this again with the same window is harmless, because the window ignores a second attach.
// A null pointer just leaves no window to raise.
void RadioTabUi::attachMeterWindow(TfLedBarMeter* window) {
  meterWindow_ = window;
  if (window) window->attach(metering_);
}
