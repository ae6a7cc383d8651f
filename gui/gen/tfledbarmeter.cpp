/*
 * Shows the values of the metering core in a tool window of five level bars with twins, numbers
 * and units. Knob turns and mode choices go to the core; its change events come back and make the
 * window read texts, layout and visibility from it again, while measured values arrive by a
 * separate, lighter path. Until attach is called there is no core, and the methods that need one
 * do nothing. The index 0 to 4 means the same meter in the name tables, the widget arrays and the
 * core's layout and value structures.
 */
#include "gui/gen/tfledbarmeter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QWheelEvent>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "gen/modmetering.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/levelbar.h"
#include "gui/widgets/namedwidgets.h"

// The constructor doesn't set this pointer; whoever creates the window stores it here for the
// Radio tab to find.
TfLedBarMeter* fLedBarMeter = nullptr;

namespace {
// These tables run in parallel, so an entry moved in one must be moved in all of them.
const char* const kBars[5] = {"VrLBTot", "VrLBNeg", "VrLBPos", "VrLBNegPeak", "VrLBPosPeak"};
const char* const kTwins[5] = {"VrLBTot_I", "VrLBNeg_I", "VrLBPos_I", "VrLBNegPeak_I", "VrLBPosPeak_I"};
const char* const kNumbers[5] = {"VrNumTot", "VrNumNeg", "VrNumPos", "VrNumNegPeak", "VrNumPosPeak"};
const char* const kCaptionNames[5] = {"LTot", "LNeg", "LPos", "LNegPeak", "LPosPeak"};
const char* const kCaptions[5] = {"Absolute", "Neg.Tune", "Pos.Tune", "Neg. AC", "Pos.AC"};
const char* const kUnits[5] = {"LTotUnit", "LNegUnit", "LPosUnit", "LNegPeakUnit", "LPosPeakUnit"};
}  // namespace

TfLedBarMeter::TfLedBarMeter(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("fLedBarMeter");
  setWindowTitle("Meter");
  resize(529, 302);
  // The layout squeezes into the heights the meter types give.
  setMinimumSize(200, 100);
  auto* g = new QGridLayout(this);
  g->setContentsMargins(6, 6, 6, 6);
  g->setVerticalSpacing(2);
  // A meter takes two grid rows, the bar above its twin, and its caption, number and unit span
  // both. For i = 3 the bar is in row 6 and the twin in row 7.
  for (int i = 0; i < 5; ++i) {
    captions[i] = namedLabel(this, kCaptionNames[i], kCaptions[i]);
    bars[i] = new LevelBar(this, kBars[i]);
    twins[i] = new LevelBar(this, kTwins[i]);
    numbers[i] = namedLabel(this, kNumbers[i], "0");
    numbers[i]->setMinimumWidth(70);
    numbers[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    units[i] = namedLabel(this, kUnits[i]);
    g->addWidget(captions[i], 2 * i, 0, 2, 1);
    g->addWidget(bars[i], 2 * i, 1);
    g->addWidget(twins[i], 2 * i + 1, 1);
    g->addWidget(numbers[i], 2 * i, 2, 2, 1);
    g->addWidget(units[i], 2 * i, 3, 2, 1);
    bars[i]->paintBlack();
    twins[i]->paintBlack();
  }
  scaleGroup = new QGroupBox("LED Bars Scale", this);
  scaleGroup->setObjectName("GBScale");
  auto* sg = new QGridLayout(scaleGroup);
  mKnobThreshold = namedKnob(scaleGroup, "mKnobThreshold", "Threshold");
  mKnobMax = namedKnob(scaleGroup, "mKnobMax", "Max");
  LThreshold = namedLabel(scaleGroup, "LThreshold");
  LMax = namedLabel(scaleGroup, "LMax");
  sg->addWidget(mKnobThreshold, 0, 0, Qt::AlignHCenter);
  sg->addWidget(mKnobMax, 0, 1, Qt::AlignHCenter);
  sg->addWidget(LThreshold, 1, 0, Qt::AlignHCenter);
  sg->addWidget(LMax, 1, 1, Qt::AlignHCenter);
  CBMode = new QComboBox(this);
  CBMode->setObjectName("CBMode");
  CBMode->addItems({"Instant", "PeakHold", "Average"});
  mKnobITime = namedKnob(this, "mKnobITime", "Time");
  LITime = namedLabel(this, "LITime");
  g->addWidget(scaleGroup, 0, 4, 6, 2);
  g->addWidget(CBMode, 6, 4, 1, 2);
  g->addWidget(mKnobITime, 7, 4, 2, 1, Qt::AlignHCenter);
  g->addWidget(LITime, 7, 5, 2, 1);
}

// Works once only: a second round of connections would make one knob turn reach the core twice.
// core_ is set before the final refresh, which would return at once without it.
void TfLedBarMeter::attach(ModMetering& core) {
  if (core_) return;
  core_ = &core;
  connect(mKnobThreshold, &Knob::turned, this, [this](int d) { core_->mKnobThresholdChange(d); });
  connect(mKnobMax, &Knob::turned, this, [this](int d) { core_->mKnobMaxChange(d); });
  connect(mKnobITime, &Knob::turned, this, [this](int d) { core_->mKnobITimeChange(d); });
  connect(CBMode, &QComboBox::activated, this, [this](int i) { core_->CBModeChange(i); });
  subs_ += core.changed.subscribe([this](const MeterWindowChange& c) { refresh(c.restart); });
  subs_ += core.valuesShown.subscribe([this](const LedMeterValues& v) { showValues(v); });
  subs_ += core.iTimeShown.subscribe([this](const std::string& t) { LITime->setText(QString::fromStdString(t)); });
  refresh(true);
}

// The layout sets the bar ranges before a restart puts the positions to zero, and visibility comes
// last so that the window appears with its contents already in place.
void TfLedBarMeter::refresh(bool restart) {
  if (!core_) return;
  showLedMeterThreshold();
  showLedMeterMax();
  showLedMeterMode();
  enableLedMeterITime();
  showLedMeterITime();
  layoutLedMeter();
  if (restart) resetLedMeter();
  setVisible(core_->windowOpen);
}

void TfLedBarMeter::layoutLedMeter() {
  if (!core_) return;
  const LedMeterLayout l = core_->layoutLedMeter();
  setWindowTitle(QString::fromStdString(l.title.empty() ? "Meter" : l.title));
  for (int i = 0; i < 5; ++i) {
    const LedBarLayout& b = l.bars[i];
    // A meter that isn't shown loses its bar, number, caption and unit together; the twin has its
    // own flag below.
    for (QWidget* w : {static_cast<QWidget*>(bars[i]), static_cast<QWidget*>(numbers[i]),
                       static_cast<QWidget*>(captions[i]), static_cast<QWidget*>(units[i])})
      w->setVisible(b.shown);
    captions[i]->setText(QString::fromStdString(b.caption));
    units[i]->setText(QString::fromStdString(b.unit));
    for (LevelBar* bar : {bars[i], twins[i]}) {
      bar->setRange(0, b.maximum);
      bar->setPercent(b.percent1, 0);
      bar->setFixedHeight(b.height);
    }
    twins[i]->setVisible(b.twinShown);
  }
  // The width stays as the user left it and only the height follows the core. The minimum size
  // still holds, so a windowHeight of 80 gives 100.
  resize(width(), l.windowHeight);
}

void TfLedBarMeter::showLedMeterThreshold() {
  if (core_) LThreshold->setText(QString::fromStdString(core_->thresholdText()));
}

void TfLedBarMeter::showLedMeterMax() {
  if (core_) LMax->setText(QString::fromStdString(core_->maxText()));
}

void TfLedBarMeter::showLedMeterITime() {
  if (core_) LITime->setText(QString::fromStdString(core_->iTimeText()));
}

void TfLedBarMeter::showLedMeterMode() {
  if (core_) CBMode->setCurrentIndex(core_->settings().gen().DMDLBMeterMode);
}

// Without a core the knob and its label are disabled.
void TfLedBarMeter::enableLedMeterITime() {
  const bool on = core_ && core_->iTimeEnabled();
  mKnobITime->setEnabled(on);
  LITime->setEnabled(on);
}

// The main bars move only when v.main is set, while twins follow their own flags, so one call can
// update the twins alone. Entries that aren't flagged keep their last reading.
void TfLedBarMeter::showValues(const LedMeterValues& v) {
  for (int i = 0; i < 5; ++i) {
    if (v.main && v.numberShown[i]) {
      numbers[i]->setText(QString::fromStdString(v.numbers[i]));
      bars[i]->setPosition(v.positions[i]);
    }
    if (v.twinShown[i]) twins[i]->setPosition(v.twinPositions[i]);
  }
}

// The zeros go through the core like measured values, so the number texts come from the same place
// as in normal running.
void TfLedBarMeter::resetLedMeter() {
  if (core_) showValues(core_->showLedMeterValues({}));
}

void TfLedBarMeter::wheelEvent(QWheelEvent* e) {
  e->accept();
  if (!core_ || !wheel_.act(core_->settings().gen().mouseWheelDem)) return;
  const int dir = e->angleDelta().y() > 0 ? 1 : -1;
  for (Knob* k : {mKnobThreshold, mKnobMax, mKnobITime})
    if (k->hasFocus()) k->stepBy(dir);
}

void TfLedBarMeter::closeEvent(QCloseEvent* e) {
  // Closing leaves metering on.
  if (core_) core_->windowOpen = false;
  QWidget::closeEvent(e);
}
