/*
 * Builds the noise-figure controls and passes their clicks to the analyser, which answers through
 * the view methods further down. The buttons hold the on/off state: a menu item flips its button
 * first and then calls the same analyser method as a click on that button. Check marks and
 * enabling in both menu copies are never kept up to date in between; updateNFGMenu copies them
 * from the buttons and the analyser each time a menu opens. The phase array, indexed by NFButton,
 * ties buttons, menu items and analyser calls together.
 */
#include "gui/netan/nfa_ui.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"

namespace {

// These three tables run in parallel and are indexed by NFButton, so their order must match that
// enum. Entries 0 to 3 are the manual phases and entry 4 the automatic one; the tests for i < 4
// below rely on this split.
const char* kPhaseNames[] = {"SBCALSYSOFF", "SBCALSYSON", "SBDUTOFF", "SBDUTON", "SBCALSYSAUTO"};
const char* kPhaseTexts[] = {"SYS CAL NS OFF", "SYS CAL NS ON", "DUT NS OFF", "DUT NS ON", "SYS CAL"};
const char* kPhaseItems[] = {"CalSYSSNOFF1", "CalSYSSNON1", "DUTSNOFF1", "DUTSNON1", "CALSYS1"};

QString ledStyle(NFLed c) {
  switch (c) {
    case NFLed::Lime: return "background:#00ff00;border-radius:6px";
    case NFLed::Yellow: return "background:#ffff00;border-radius:6px";
    case NFLed::Red: return "background:#ff0000;border-radius:6px";
    case NFLed::Maroon: return "background:#800000;border-radius:6px";
    // Silver shares the default branch, so a value outside the enum shows as an unlit LED.
    case NFLed::Silver:
    default: return "background:#c0c0c0;border-radius:6px";
  }
}

QLabel* led(QWidget* parent, const char* name) {
  QLabel* l = namedLabel(parent, name);
  // The 6px border radius in ledStyle is half of this size, which makes the square label look
  // round. Change both together.
  l->setFixedSize(12, 12);
  l->setStyleSheet(ledStyle(NFLed::Silver));
  return l;
}

QLabel* readout(QWidget* parent, const char* name) {
  QLabel* l = namedLabel(parent, name, "0.00");
  QFont f = l->font();
  f.setPointSize(f.pointSize() + 6);
  f.setBold(true);
  l->setFont(f);
  l->setStyleSheet("color:#00ff00;background:black;padding:2px");
  // Keeps the row from shifting when a reading gains or loses a digit.
  l->setMinimumWidth(130);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

}  // namespace

// The analyser is kept by reference and must outlive this object. Either menu may be null. The
// menus are built last because their handlers and their refresh work on the buttons made here.
NFAUi::NFAUi(QWidget* parent, QMenu* menu, QMenu* popupMenu, NFAnalyser& nfa) : nfa_(nfa) {
  TabSheetNFG = new QGroupBox("NF/G Analyzer", parent);
  TabSheetNFG->setObjectName("TabSheetNFG");
  auto* v = new QVBoxLayout(TabSheetNFG);
  v->setContentsMargins(2, 2, 2, 2);
  SBNFStart = new SpeedButton(TabSheetNFG, "SBNFStart");
  SBNFStart->setText("NF/G");
  // Lets a second press release the button, so it works as an on/off switch.
  SBNFStart->setAllowAllUp(true);
  SBNFStart->setToolTip("on/off Noise Figure and Gain Analyzer");
  v->addWidget(SBNFStart);
  auto* manual = new QGroupBox("Manual", TabSheetNFG);
  auto* mg = new QGridLayout(manual);
  auto* autoBox = new QGroupBox("Auto", TabSheetNFG);
  auto* ag = new QGridLayout(autoBox);
  for (int i = 0; i < int(NFButton::Count); ++i) {
    QWidget* owner = i < 4 ? static_cast<QWidget*>(manual) : autoBox;
    auto* b = new SpeedButton(owner, kPhaseNames[i]);
    b->setAllowAllUp(true);
    // The phases stay disabled until showMeasuring(true) or enablePhaseButtons(true) is called.
    b->setEnabled(false);
    b->setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setText(kPhaseTexts[i]);
    phase[i] = b;
    // The fifth button gets no cell here; it is placed in the automatic group's grid after the
    // loop.
    if (i < 4) mg->addWidget(b, i, 0);
    // down() is read when the click arrives, so the analyser gets the state after the press.
    connect(b, &SpeedButton::clicked, this, [this, i] { nfa_.phaseButtonClick(NFButton(i), phase[i]->down()); });
  }
  LEDSYSCALMan = led(manual, "LEDSYSCALMan");
  // Spans rows 0 and 1, beside the two system calibration buttons it reports on.
  mg->addWidget(LEDSYSCALMan, 0, 1, 2, 1, Qt::AlignCenter);
  LSBSYSCAL = namedLabel(autoBox, "LSBSYSCAL", "SYS CAL");
  LSBSYSCAL->hide();  // the button carries the caption
  ag->addWidget(phase[int(NFButton::CalSysAuto)], 0, 0);
  ag->addWidget(LSBSYSCAL, 0, 1);
  LEDSYSCALAuto = led(autoBox, "LEDSYSCALAuto");
  ag->addWidget(LEDSYSCALAuto, 0, 2);
  v->addWidget(manual);
  v->addWidget(autoBox);
  LNFStatus = namedLabel(TabSheetNFG, "LNFStatus");
  LNFStatus->setWordWrap(true);
  v->addWidget(LNFStatus);

  PanelNF = new QWidget(TabSheetNFG);
  PanelNF->setObjectName("PanelNF");
  auto* pg = new QGridLayout(PanelNF);
  pg->setContentsMargins(2, 2, 2, 2);
  Label115 = namedLabel(PanelNF, "Label115", "<a href=\"close\" style=\"color:#c0c0c0\">X</a>");
  // The X is a link inside a label, hence linkActivated. It only hides the panel: the analyser is
  // not told, and the next showMeasuring(true) brings the panel back.
  connect(Label115, &QLabel::linkActivated, this, [this] { PanelNF->hide(); });
  VrNumNFFreq = readout(PanelNF, "VrNumNFFreq");
  VrNumNFGain = readout(PanelNF, "VrNumNFGain");
  VrNumNF = readout(PanelNF, "VrNumNF");
  LNFGain = namedLabel(PanelNF, "LNFGain", "Gain dB");
  LNFF = namedLabel(PanelNF, "LNFF", "Noise Figure dB");
  mKnobNFSmoothing = new Knob(PanelNF, "mKnobNFSmoothing");
  mKnobNFSmoothing->setRange(0, 100);
  mKnobNFSmoothing->setWrapping(true);
  mKnobNFSmoothing->setFixedSize(40, 40);
  LNFSmoothing = namedLabel(PanelNF, "LNFSmoothing");
  // One row over the scope: frequency, gain, noise figure, smoothing, close.
  int col = 0;
  for (QWidget* x : {static_cast<QWidget*>(namedLabel(PanelNF, "LNFFreq", "Frequency MHz")),
                     static_cast<QWidget*>(VrNumNFFreq), static_cast<QWidget*>(LNFGain),
                     static_cast<QWidget*>(VrNumNFGain), static_cast<QWidget*>(LNFF), static_cast<QWidget*>(VrNumNF),
                     static_cast<QWidget*>(mKnobNFSmoothing), static_cast<QWidget*>(LNFSmoothing)})
    pg->addWidget(x, 0, col++);
  // The eight widgets above took columns 0 to 7, so col is 8 here. Column 8 stays empty and takes
  // the spare width, which pushes the closing X in column 9 to the right edge.
  pg->setColumnStretch(col++, 1);
  pg->addWidget(Label115, 0, col, Qt::AlignRight | Qt::AlignTop);
  // The readouts keep their own colours, since a style sheet set on a widget itself wins over its
  // parent's.
  PanelNF->setStyleSheet("QLabel{color:#c0c0c0} QLabel a{color:#c0c0c0}");
  PanelNF->hide();
  v->addWidget(PanelNF);

  connect(SBNFStart, &SpeedButton::clicked, this, [this] { nfa_.SBNFStartClick(SBNFStart->down()); });
  connect(mKnobNFSmoothing, &Knob::positionChanged, this, [this](int p) { nfa_.mKnobNFSmoothingChange(p); });
  buildMenu(menu, menus[0], "");
  buildMenu(popupMenu, menus[1], "P");
}

// Without a parent menu m stays all null, which updateNFGMenu recognises by its null NFGAnalyzer1.
// The suffix keeps the object names of the two copies apart: "Active2" in one, "Active2P" in the
// other.
void NFAUi::buildMenu(QMenu* parent, NFGMenu& m, const QString& suffix) {
  if (!parent) return;
  auto item = [&](QMenu* in, const char* name, const char* text, bool checkable = false) {
    // The converted name lives only until this statement ends, so the pointer is good for this
    // call alone.
    return namedAction(in, (QString(name) + suffix).toUtf8().constData(), text, checkable);
  };
  m.NFGAnalyzer1 = parent->addMenu("NF/G Analyzer");
  m.NFGAnalyzer1->setObjectName("NFGAnalyzer1" + suffix);
  QMenu* root = m.NFGAnalyzer1;
  m.Active2 = item(root, "Active2", "Active", true);
  // Qt has already flipped the item's own check mark by now. It is ignored: the button is the one
  // that counts, and its new state is what the analyser receives.
  connect(m.Active2, &QAction::triggered, this, [this] {
    SBNFStart->setDownState(!SBNFStart->down());
    nfa_.SBNFStartClick(SBNFStart->down());
  });
  // Captures only this and is copied into each connection below, because those outlive this
  // function.
  auto toggle = [this](int i) {
    phase[i]->setDownState(!phase[i]->down());
    nfa_.phaseButtonClick(NFButton(i), phase[i]->down());
  };
  QMenu* autoMenu = root->addMenu("Auto");
  QMenu* manual = root->addMenu("Manual");
  for (int i = 0; i < int(NFButton::Count); ++i) {
    m.phaseItem[i] = item(i < 4 ? manual : autoMenu, kPhaseItems[i], kPhaseTexts[i], true);
    connect(m.phaseItem[i], &QAction::triggered, this, [toggle, i] { toggle(i); });
  }
  m.NSOFF1 = item(manual, "NSOFF1", "Noise Source OFF");
  m.NSON1 = item(manual, "NSON1", "Noise Source ON");
  connect(m.NSOFF1, &QAction::triggered, this, [this] { nfa_.nfaNoise(0); });
  connect(m.NSON1, &QAction::triggered, this, [this] { nfa_.nfaNoise(1); });
  QMenu* modes = root->addMenu("Modes");
  m.NFAmode1 = item(modes, "NFAmode1", "NFA", true);
  m.NFAmode1->setChecked(true);
  m.NFPWRMETmode1 = item(modes, "NFPWRMETmode1", "ENR measurement", true);
  connect(m.NFAmode1, &QAction::triggered, this, [this] { nfa_.nfaModeClick(); });
  connect(m.NFPWRMETmode1, &QAction::triggered, this, [this] { nfa_.enrModeClick(); });
  QMenu* cal = root->addMenu("Calibration data");
  // The three calibration data items are not stored in m, as nothing has to update them later.
  connect(item(cal, "NFDump1", "Dump the selected saved calibration data to the trace log"), &QAction::triggered, this,
          [this] { nfa_.dumpSelectedCalData(); });
  connect(item(cal, "NFList1", "List the saved calibration data to the trace log"), &QAction::triggered, this,
          [this] { nfa_.calStore.listNFCalData(); });
  connect(item(cal, "NFClear1", "Clear all saved calibration data"), &QAction::triggered, this,
          [this] { nfa_.calStore.clearNFCalList(); });
  QMenu* session = root->addMenu("Session settings");
  m.NFUsesavedcalibrationdata1 =
      item(session, "NFUsesavedcalibrationdata1", "Use saved calibration data instead of starting new calibration", true);
  m.Showthemixersharmoniccompensation =
      item(session, "Showthemixersharmoniccompensationatcalibrationlevel",
           "Show the mixer's harmonic compensation at the calibration level", true);
  connect(m.NFUsesavedcalibrationdata1, &QAction::triggered, this, [this] { nfa_.useSavedCalClick(); });
  // The analyser holds the choice: each copy toggles it, whatever its own check showed.
  connect(m.Showthemixersharmoniccompensation, &QAction::triggered, this,
          [this] { nfa_.menu.showHarmonicAtCal = !nfa_.menu.showHarmonicAtCal; });
  // The submenus open from this root, so refreshing here brings their items up to date before they
  // can be seen. Either copy refreshes both.
  connect(root, &QMenu::aboutToShow, this, [this] { updateNFGMenu(); });
}

// Overwrites the check marks that Qt toggled by itself on a click, so an item shows the real state
// even if the analyser refused or changed the request.
void NFAUi::updateNFGMenu() {
  for (NFGMenu& m : menus) {
    if (!m.NFGAnalyzer1) continue;
    m.Active2->setChecked(SBNFStart->down());
    for (int i = 0; i < int(NFButton::Count); ++i) {
      m.phaseItem[i]->setChecked(phase[i]->down());
      m.phaseItem[i]->setEnabled(phase[i]->isEnabled());
    }
    // The noise source items have no button of their own and follow the enabling of the two DUT
    // phases.
    m.NSOFF1->setEnabled(phase[int(NFButton::DutOff)]->isEnabled());
    m.NSON1->setEnabled(phase[int(NFButton::DutOn)]->isEnabled());
    m.NFAmode1->setChecked(nfa_.menu.nfaMode);
    m.NFPWRMETmode1->setChecked(nfa_.menu.enrMode);
    // ENR measurement cannot be chosen while the adaptive setting is on.
    m.NFPWRMETmode1->setEnabled(!nfa_.adaptiveSetting());
    m.NFUsesavedcalibrationdata1->setChecked(nfa_.menu.useSavedCal);
    m.Showthemixersharmoniccompensation->setChecked(nfa_.menu.showHarmonicAtCal);
  }
}

// A negative press changes only the icon and leaves the button as it stands; 1 presses it, and 0
// or a number above 1 releases it.
void NFAUi::setPhaseButton(NFButton b, NFGlyph g, int press) {
  SpeedButton* sb = phase[int(b)];
  sb->setIcon(QApplication::style()->standardIcon(g == NFGlyph::Done ? QStyle::SP_DialogApplyButton
                                                                     : QStyle::SP_MediaPlay));
  if (press >= 0) sb->setDownState(press == 1);
}


// Changes only whether the buttons take input; which of them are down stays as it was.
void NFAUi::enablePhaseButtons(bool on) {
  for (SpeedButton* b : phase) b->setEnabled(on);
}

void NFAUi::setLed(bool automatic, NFLed colour) {
  (automatic ? LEDSYSCALAuto : LEDSYSCALMan)->setStyleSheet(ledStyle(colour));
}

void NFAUi::setHint(NFButton b, const std::string& text) { phase[int(b)]->setToolTip(QString::fromStdString(text)); }

// Switching on also takes the gain and figure back to green, since the last showResults may have
// left them yellow or red. The old numbers stay until new results arrive.
void NFAUi::showMeasuring(bool on) {
  enablePhaseButtons(on);
  PanelNF->setVisible(on);
  if (on)
    for (QLabel* l : {VrNumNFGain, VrNumNF}) l->setStyleSheet("color:#00ff00;background:black;padding:2px");
}
// Also false while a parent of the panel is hidden, as isVisible looks at the whole chain.
bool NFAUi::panelVisible() const { return PanelNF->isVisible(); }
void NFAUi::setStartButton(bool down) { SBNFStart->setDownState(down); }
bool NFAUi::ctrlHeld() { return QApplication::keyboardModifiers() & Qt::ControlModifier; }

// The calibration caption goes to both the hidden label and the automatic button, so the two never
// differ. With figureEnabled false the noise figure is greyed out while gain stays active.
void NFAUi::setResultLabels(const std::string& gainLabel, bool figureEnabled, const std::string& sysCalLabel) {
  LNFGain->setText(QString::fromStdString(gainLabel));
  LNFF->setEnabled(figureEnabled);
  VrNumNF->setEnabled(figureEnabled);
  LSBSYSCAL->setText(QString::fromStdString(sysCalLabel));
  phase[int(NFButton::CalSysAuto)]->setText(QString::fromStdString(sysCalLabel));
}

void NFAUi::showText(NFText which, const std::string& text) {
  (which == NFText::Smoothing ? LNFSmoothing : LNFStatus)->setText(QString::fromStdString(text));
}

// Keeps the full values for shownGain and shownFigure and rounds only the display: a gain of
// 12.346 reads 12.35 on the panel, while shownGain still returns 12.346.
void NFAUi::showResults(int64_t freqMHz, double gain, double figure, int colour) {
  gain_ = gain;
  figure_ = figure;
  VrNumNFFreq->setText(QString::number(qlonglong(freqMHz)));
  VrNumNFGain->setText(QString::number(gain, 'f', 2));
  VrNumNF->setText(QString::number(figure, 'f', 2));
  // A colour other than 1 or 2 counts as normal. The frequency readout is not recoloured.
  const char* c = colour == 2 ? "#ff0000" : colour == 1 ? "#ffff00" : "#00ff00";
  for (QLabel* l : {VrNumNFGain, VrNumNF}) l->setStyleSheet(QString("color:%1;background:black;padding:2px").arg(c));
}
