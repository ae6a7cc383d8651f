/*
 * Lays out the monitor page and carries user input to the core, then shows the core's answer. A
 * knob turn hands its step and the shared acceleration to the core, after which the matching label
 * is rewritten from the core's text. The toggles and the type list pass their new state on and
 * need no label. Starting states come from the core's settings, and the labels are filled once
 * before the signals are connected.
 */
#include "gui/markers/markermonitor_ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "markers/markermonitor.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"

// The core and the acceleration are kept by reference, so both must outlive this page. Because
// knobAccel is a reference, a change made elsewhere in the panel applies from the next knob turn.
MarkerMonitorUi::MarkerMonitorUi(QWidget* parent, MarkerMonitor& core, int& knobAccel)
    : QObject(parent), core_(core), knobAccel_(knobAccel) {
  const MainSettings& s = core.settings();
  TabSheetMKRMonitor = new QWidget(parent);
  TabSheetMKRMonitor->setObjectName("TabSheetMKRMonitor");
  auto* g = new QGridLayout(TabSheetMKRMonitor);
  g->setContentsMargins(2, 2, 2, 2);
  SBMKRMonitor =
      namedToggle(TabSheetMKRMonitor, "SBMKRMonitor", "MKR Monitor", "on/off Marker Monitor", s.gen().MKRMonitorON);
  mKnobMinMM = namedKnob(TabSheetMKRMonitor, "mKnobMinMM", "Min value");
  mKnobMaxMM = namedKnob(TabSheetMKRMonitor, "mKnobMaxMM", "Max value");
  mKnobVolumeMM = namedKnob(TabSheetMKRMonitor, "mKnobVolumeMM", "Main Volume");
  LMinMM = namedLabel(TabSheetMKRMonitor, "LMinMM");
  LMaxMM = namedLabel(TabSheetMKRMonitor, "LMaxMM");
  LVolumeMM = namedLabel(TabSheetMKRMonitor, "LVolumeMM");
  CBMMType = new QComboBox(TabSheetMKRMonitor);
  CBMMType->setObjectName("CBMMType");
  // The order of these entries is the type number: the index is stored in the settings and given
  // to the core unchanged, so reordering them would change what a saved value means.
  CBMMType->addItems({"Magnitude", "Frequency", "Frequency  from/to center"});
  // A stored type outside 0 to 2 shows as the first entry: 2 selects the third one, while 3 or -1
  // selects "Magnitude". The setting itself is not rewritten here.
  CBMMType->setCurrentIndex(s.gen().MKRMonitorType >= 0 && s.gen().MKRMonitorType < 3 ? s.gen().MKRMonitorType : 0);
  SBMMReverse =
      namedToggle(TabSheetMKRMonitor, "SBMMReverse", "Reverse", "Reverse tone Marker Monitor", s.gen().MMReverseON);
  SBMMVolFixed = namedToggle(TabSheetMKRMonitor, "SBMMVolFixed", "Steady", "Steady Volume", s.gen().MMVolFixed);
  // The grid has three columns, one per knob, with caption, knob and value label stacked in rows 1
  // to 3; the wider controls span columns above and below them.
  g->addWidget(SBMKRMonitor, 0, 0, 1, 3);
  g->addWidget(namedLabel(TabSheetMKRMonitor, "LMinMMCaption", "Min"), 1, 0, Qt::AlignHCenter);
  g->addWidget(namedLabel(TabSheetMKRMonitor, "LMaxMMCaption", "Max"), 1, 1, Qt::AlignHCenter);
  g->addWidget(namedLabel(TabSheetMKRMonitor, "LVolumeMMCaption", "Volume"), 1, 2, Qt::AlignHCenter);
  g->addWidget(mKnobMinMM, 2, 0, Qt::AlignHCenter);
  g->addWidget(mKnobMaxMM, 2, 1, Qt::AlignHCenter);
  g->addWidget(mKnobVolumeMM, 2, 2, Qt::AlignHCenter);
  g->addWidget(LMinMM, 3, 0, Qt::AlignHCenter);
  g->addWidget(LMaxMM, 3, 1, Qt::AlignHCenter);
  g->addWidget(LVolumeMM, 3, 2, Qt::AlignHCenter);
  g->addWidget(CBMMType, 4, 0, 1, 3);
  g->addWidget(SBMMReverse, 5, 0, 1, 2);
  g->addWidget(SBMMVolFixed, 5, 2);
  // Without these calls the value labels would stay unfilled until the first turn of their knobs.
  showMMMin();
  showMMMax();
  showMMVolume();

  connect(SBMKRMonitor, &QAbstractButton::clicked, this, [this] { SBMKRMonitorClick(); });
  connect(SBMMReverse, &QAbstractButton::clicked, this, [this] { SBMMReverseClick(); });
  connect(SBMMVolFixed, &QAbstractButton::clicked, this, [this] { SBMMVolFixedClick(); });
  // activated fires for a user's choice and not for setCurrentIndex, so code that sets the list
  // does not call back into the core.
  connect(CBMMType, &QComboBox::activated, this, [this] { CBMMTypeChange(); });
  connect(mKnobMinMM, &Knob::turned, this, [this](int step) { mKnobMinMMChange(step); });
  connect(mKnobMaxMM, &Knob::turned, this, [this](int step) { mKnobMaxMMChange(step); });
  connect(mKnobVolumeMM, &Knob::turned, this, [this](int step) { mKnobVolumeMMChange(step); });
}

// The button's own state is passed on, instead of asking the core to flip its value, so the two
// cannot end up opposite.
void MarkerMonitorUi::SBMKRMonitorClick() { core_.setOn(SBMKRMonitor->down()); }
void MarkerMonitorUi::SBMMReverseClick() { core_.setReverse(SBMMReverse->down()); }
void MarkerMonitorUi::SBMMVolFixedClick() { core_.setSteadyVolume(SBMMVolFixed->down()); }
void MarkerMonitorUi::CBMMTypeChange() { core_.setType(CBMMType->currentIndex()); }

// The core must take the step before the label is written, because the text is read back from the
// core; the other way round it would lag one turn behind.
void MarkerMonitorUi::mKnobMinMMChange(int step) {
  core_.mKnobMinMMChange(step, knobAccel_);
  showMMMin();
}

void MarkerMonitorUi::mKnobMaxMMChange(int step) {
  core_.mKnobMaxMMChange(step, knobAccel_);
  showMMMax();
}

void MarkerMonitorUi::mKnobVolumeMMChange(int step) {
  core_.mKnobVolumeMMChange(step, knobAccel_);
  showMMVolume();
}

void MarkerMonitorUi::showMMMin() { LMinMM->setText(QString::fromStdString(core_.minText())); }
void MarkerMonitorUi::showMMMax() { LMaxMM->setText(QString::fromStdString(core_.maxText())); }
void MarkerMonitorUi::showMMVolume() { LVolumeMM->setText(QString::fromStdString(core_.volumeText())); }
