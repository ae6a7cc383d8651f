/*
 * Builds the marker tool bar and the marker entries of the menus, and turns clicks into calls on
 * the marker core. What the core can't do itself, such as changing the frequency and span or the
 * zoom, goes through the optional callbacks in links_, which are tested before use. Toggle buttons
 * and menu items that stand for the same state are kept in step through the button: the menu reads
 * it when it opens and writes to it when clicked. Several commands need a running SA and do
 * nothing, or undo the click, without it.
 */
#include "gui/markers/markerbar_ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "engine/modecontrol.h"
#include "markers/markers.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"

namespace {

QPushButton* plainButton(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  return b;
}

SpeedButton* toggle(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* b = new SpeedButton(parent, name);
  b->setText(text);
  b->setToolTip(hint);
  b->setAllowAllUp(true);
  return b;
}

}  // namespace

MarkerBarUi::MarkerBarUi(QWidget* parent, Markers& core, Links links, QMenu* computationMenu, QMenu* viewMenu,
                         QMenu* popupMenu, QMenu* markerMenu)
    : core_(core), links_(std::move(links)) {
  GBMarkers = new QWidget(parent);
  GBMarkers->setObjectName("GBMarkers");
  auto* g = new QGridLayout(GBMarkers);
  g->setContentsMargins(2, 2, 2, 2);
  BMPrev = plainButton(GBMarkers, "BMPrev", "<", "Previous marker");
  BMNext = plainButton(GBMarkers, "BMNext", ">", "Next marker");
  BMDel = plainButton(GBMarkers, "BMDel", "Del", "Delete selected marker");
  BMSet = plainButton(GBMarkers, "BMSet", "Ref", "Selected marker as reference");
  BSignalTrack = plainButton(GBMarkers, "BSignalTrack", "Track", "Selected marker as signal tracker");
  SBCF2MKR = toggle(GBMarkers, "SBCF2MKR", "CF", "Center SA Frequency on selected Marker");
  SBPeakFinder = toggle(GBMarkers, "SBPeakFinder", "Peaks", "Add marker on all peaks above threshold");
  SBPeakFinderH = toggle(GBMarkers, "SBPeakFinderH", "Peak", "Add marker on higher peak above threshold");
  SBAllLabels = toggle(GBMarkers, "SBAllLabels", "All", "Display information of all markers");
  SBMaxHold = toggle(GBMarkers, "SBMaxHold", "MaxH", "Max Hold");
  SBMinHold = toggle(GBMarkers, "SBMinHold", "MinH", "Min Hold");
  mKnobPeakTH = new Knob(GBMarkers, "mKnobPeakTH");
  mKnobPeakTH->setFixedSize(44, 44);
  mKnobPeakTH->setToolTip("Peak Finder Threshold");
  mKnobPeakTH->setWrapping(true);
  LPeakTH = namedLabel(GBMarkers, "LPeakTH");
  LPeakTH->setWordWrap(true);
  // Hidden until the threshold knob is first moved; mKnobPeakTHChange shows it.
  LPeakTH->hide();
  CBMarkersUnit = new QComboBox(GBMarkers);
  CBMarkersUnit->setObjectName("CBMarkersUnit");
  g->addWidget(namedLabel(GBMarkers, "LMarkers", "Markers"), 0, 0, 1, 2);
  g->addWidget(CBMarkersUnit, 0, 2, 1, 2);
  g->addWidget(BMPrev, 1, 0);
  g->addWidget(BMNext, 1, 1);
  g->addWidget(BMDel, 1, 2);
  g->addWidget(BMSet, 1, 3);
  g->addWidget(BSignalTrack, 2, 0);
  g->addWidget(SBCF2MKR, 2, 1);
  g->addWidget(SBAllLabels, 2, 2);
  g->addWidget(SBPeakFinder, 3, 0);
  g->addWidget(SBPeakFinderH, 3, 1);
  g->addWidget(mKnobPeakTH, 3, 2, 2, 1);
  g->addWidget(LPeakTH, 3, 3, 2, 1);
  g->addWidget(SBMaxHold, 4, 0);
  g->addWidget(SBMinHold, 4, 1);

  connect(BMPrev, &QPushButton::clicked, this, [this] { BMPrevClick(); });
  connect(BMNext, &QPushButton::clicked, this, [this] { BMNextClick(); });
  connect(BMDel, &QPushButton::clicked, this, [this] { core_.deleteCurrentMarker(); });
  connect(BMSet, &QPushButton::clicked, this, [this] { core_.setReferenceMarker(); });
  connect(BSignalTrack, &QPushButton::clicked, this, [this] { BSignalTrackClick(); });
  connect(SBCF2MKR, &QAbstractButton::clicked, this, [this] { BCF2MKRClick(); });
  // cfFollow is taken from the button's state change and not from the click. The menu's CF1
  // depends on this, as its handler only sets the button and never touches the core's flag.
  connect(SBCF2MKR, &SpeedButton::downChanged, this, [this](bool down) { core_.cfFollow = down; });
  connect(SBPeakFinder, &QAbstractButton::clicked, this, [this] { SBPeakFinderClick(); });
  connect(SBPeakFinderH, &QAbstractButton::clicked, this, [this] { SBPeakFinderHClick(); });
  connect(mKnobPeakTH, &Knob::positionChanged, this, [this](int) { mKnobPeakTHChange(); });
  connect(SBAllLabels, &QAbstractButton::clicked, this, [this] { SBAllLabelsClick(); });
  connect(SBMaxHold, &QAbstractButton::clicked, this, [this] { SBMaxHoldClick(); });
  connect(SBMinHold, &QAbstractButton::clicked, this, [this] { SBMinHoldClick(); });
  connect(CBMarkersUnit, &QComboBox::activated, this, [this](int) { CBMarkersUnitChange(); });
  // The knob handler passes positions and not steps, so the core is given the starting position
  // before the first move.
  core_.peakKnobPosition = mKnobPeakTH->position();
  buildMenus(computationMenu, viewMenu, popupMenu, markerMenu);
}

// Any of the four menus may be null, and its entries are then left out. The pop-up repeats the
// computation and zoom commands under other object names, with the same handlers behind them.
void MarkerBarUi::buildMenus(QMenu* computationMenu, QMenu* viewMenu, QMenu* popupMenu, QMenu* markerMenu) {
  // The irradiance computations, in the main menu (1) and the pop-up (2).
  struct Item {
    // Indexed by menu: 0 for the main menu, 1 for the pop-up.
    const char* names[2];
    const char* text;
    const char* shortcut;
    void (MarkerBarUi::*handler)();
  };
  static const Item items[] = {
      {{"Resetall1", "ResetAll2"}, "Reset All", "Ctrl+R", &MarkerBarUi::Resetall1Click},
      {{"ResetPeakHold1", "ResetPeakHold2"}, "Reset Peak Hold", "Ctrl+H", &MarkerBarUi::ResetPeakHold1Click},
      {{"ResetMarkersPeak1", "ResetMarkersPeak2"}, "Reset Markers Peak", nullptr, &MarkerBarUi::ResetMarkersPeak1Click},
      {{"Resetmarkersaverage1", "ResetMarkersAverage2"}, "Reset Markers Average", nullptr,
       &MarkerBarUi::Resetmarkersaverage1Click},
      {{"Setproperfrequencyandspan1", "SetproperFrequencyandSpan2"}, "Set proper Frequency and Span ", "Ctrl+F",
       &MarkerBarUi::Setproperfrequencyandspan1Click},
  };
  // A missing parent menu gives a null entry, which the loop skips.
  QMenu* menus[2] = {computationMenu ? computationMenu->addMenu("Irradiance Computation") : nullptr,
                     popupMenu ? popupMenu->addMenu("Irradiance Computation") : nullptr};
  for (int m = 0; m < 2; ++m) {
    if (!menus[m]) continue;
    menus[m]->setObjectName(m == 0 ? "IrradianceComputation1" : "IrradianceComputation2");
    for (const Item& it : items) {
      // The handler is copied into the connection as a member pointer, so one loop serves all the
      // commands.
      QAction* a = namedAction(menus[m], it.names[m], it.text);
      // One shortcut per command: the main menu's item carries it.
      if (m == 0 && it.shortcut) a->setShortcut(QKeySequence(it.shortcut));
      connect(a, &QAction::triggered, this, [this, h = it.handler] { (this->*h)(); });
    }
  }
  if (viewMenu) {
    QAction* z = namedAction(viewMenu, "ZoomUnzoomtotheselectedSAmarker1", "Zoom/Unzoom to the selected SA marker");
    // The shortcut is set here and not on the pop-up's twin, because Qt treats a key sequence
    // shared by two active actions as ambiguous and triggers neither.
    z->setShortcut(QKeySequence("Ctrl+Z"));
    connect(z, &QAction::triggered, this, [this] { ZoomtotheselectedSAmarker1Click(); });
  }
  if (popupMenu) {
    QAction* z = namedAction(popupMenu, "ZoomtotheselectedSAmarker1", "Zoom/Unzoom to the selected SA marker");
    connect(z, &QAction::triggered, this, [this] { ZoomtotheselectedSAmarker1Click(); });
  }
  markerMenu_ = markerMenu;
  if (markerMenu) {
    // CF1 is checkable because it mirrors the CF button; signal tracking is a plain command that
    // toggles in the core. Both pointers stay null without a marker menu.
    CF1 = namedAction(markerMenu, "CF1", "CF->MKR", true);
    SignalTrack1 = namedAction(markerMenu, "SignalTrack1", "Set/Reset as signal tracker");
    connect(CF1, &QAction::triggered, this, [this] { CF1Click(); });
    connect(SignalTrack1, &QAction::triggered, this, [this] { BSignalTrackClick(); });
    // Whether the SA or TSA runs can change between two openings, so the item states are worked
    // out each time the menu is about to show.
    connect(markerMenu, &QMenu::aboutToShow, this, [this] { PMMarkerPopup(); });
  }
}

void MarkerBarUi::BMPrevClick() { core_.selectPreviousMarker(); }
void MarkerBarUi::BMNextClick() { core_.selectNextMarker(); }
void MarkerBarUi::BSignalTrackClick() { core_.toggleSignalTrack(); }

// The button has already changed when clicked arrives. Pressed without a running SA it is released
// again; releasing it is accepted in either case.
void MarkerBarUi::BCF2MKRClick() {
  // The follow acts on the SA only.
  if (SBCF2MKR->down() && !core_.saRunning()) SBCF2MKR->setDownState(false);
}

// Qt flips a checkable action before it emits triggered, so isChecked is the state the user wants.
// Without a running SA the button stays as it is, and the item's check mark is corrected the next
// time the menu opens.
void MarkerBarUi::CF1Click() {
  if (core_.saRunning()) SBCF2MKR->setDownState(CF1->isChecked());
}

void MarkerBarUi::PMMarkerPopup() {
  // Following and tracking need the SA itself, while the delta, edit and delete items need either
  // the SA or the TSA.
  const bool sa = core_.saRunning(), any = sa || core_.tsaRunning();
  if (CF1) {
    CF1->setEnabled(sa);
    CF1->setChecked(SBCF2MKR->down());
  }
  if (SignalTrack1) SignalTrack1->setEnabled(sa);
  if (!markerMenu_) return;
  // These items aren't created by buildMenus, so they are looked up by object name and skipped
  // when the menu doesn't have them.
  for (const char* name : {"Deltastart1", "Edit1", "Deletemarker1"})
    if (auto* a = markerMenu_->findChild<QAction*>(name)) a->setEnabled(any);
}

// The core is asked with the state the click produced, and its answer is what the button shows, so
// a refused press springs back. The first argument tells the finders apart: 0 for all peaks, 1 for
// the highest.
void MarkerBarUi::SBPeakFinderClick() { SBPeakFinder->setDownState(core_.peakFinderClick(0, SBPeakFinder->down())); }
void MarkerBarUi::SBPeakFinderHClick() {
  SBPeakFinderH->setDownState(core_.peakFinderClick(1, SBPeakFinderH->down()));
}

// Sets both buttons to the given states directly, without the question to the core that the click
// handlers ask.
void MarkerBarUi::syncPeakFinderButtons(bool peakA, bool peakH) {
  SBPeakFinder->setDownState(peakA);
  SBPeakFinderH->setDownState(peakH);
}

// The label becomes visible and the owner is told before the threshold is worked out. Without a
// measureUnit callback the unit is "dBm".
void MarkerBarUi::mKnobPeakTHChange() {
  LPeakTH->show();
  if (links_.peakLabelShown) links_.peakLabelShown();
  const auto text = core_.peakThresholdKnob(mKnobPeakTH->position(), links_.measureUnit ? links_.measureUnit() : "dBm");
  // The core may return no text, and the label then keeps the previous one.
  if (text) LPeakTH->setText(QString::fromStdString(*text));
}

// Rewrites the label from the core's stored threshold and doesn't make it visible. It is rounded
// to whole units with the unit on a second line, so -60.4 reads "-60" above "dBm".
void MarkerBarUi::updatePeakTHLabel() {
  const std::string unit = links_.measureUnit ? links_.measureUnit() : "dBm";
  LPeakTH->setText(QString::number(core_.peakThreshold, 'f', 0) + "\n" + QString::fromStdString(unit));
}

// Only pressing the button clears the held values; releasing it leaves them. The owner is told
// both times, after the reset, with 1 for max hold and 2 for min hold.
void MarkerBarUi::SBMaxHoldClick() {
  if (SBMaxHold->down()) core_.resetMaxHold();
  if (links_.holdChanged) links_.holdChanged(1);
}

void MarkerBarUi::SBMinHoldClick() {
  // Works as for max hold, with its own reset and the code 2.
  if (SBMinHold->down()) core_.resetMinHold();
  if (links_.holdChanged) links_.holdChanged(2);
}

void MarkerBarUi::SBAllLabelsClick() { core_.setAllLabels(SBAllLabels->down()); }

// The owner hears of the new unit first, so that the refresh after it can redraw the markers with
// that unit in effect.
void MarkerBarUi::CBMarkersUnitChange() {
  if (links_.unitChanged) links_.unitChanged(CBMarkersUnit->currentIndex());
  core_.refreshMarkers();
}

// These four take no arguments and return nothing, because the table in buildMenus stores them as
// member pointers of one type.
void MarkerBarUi::Resetall1Click() { core_.resetAllMarkers(); }
void MarkerBarUi::ResetPeakHold1Click() { core_.resetMarkersPeakHold(); }
void MarkerBarUi::ResetMarkersPeak1Click() { core_.resetMarkersPeak(); }
void MarkerBarUi::Resetmarkersaverage1Click() { core_.resetMarkersAverage(); }

// The callback runs only when the core reports success, so the zeros the variables start with
// aren't applied after a failed computation.
void MarkerBarUi::Setproperfrequencyandspan1Click() {
  int64_t centre = 0, span = 0;
  if (core_.computeProperFrequencyAndSpan(centre, span) && links_.setFrequencyAndSpan)
    links_.setFrequencyAndSpan(span, centre);
}

// Both zoom items end here. The owner does the zooming and keeps track of its state; this handler
// only makes sure that the SA is running and that a callback exists.
void MarkerBarUi::ZoomtotheselectedSAmarker1Click() {
  if (core_.saRunning() && links_.toggleMarkerZoom) links_.toggleMarkerZoom();
}
