/*
 * Builds the generator panel and turns its edits, knob turns and clicks into calls on the GENPanel
 * base, which reaches the two number fields through the GENPanelHost overrides near the end. A
 * typed value is applied when its field is left or Enter is pressed, and only if it was modified;
 * the frequency field is then rewritten from the device. Font colour carries state: sky blue from
 * entering a field, lime or red for a reachable or unreachable frequency, and the TX engine's
 * choice for the level.
 */
#include "gui/display/genpanel_ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "devices/sdrdevice.h"
#include "display/scopegrid.h"
#include "display/unittexts.h"
#include "engine/modecontrol.h"
#include "gen/genbuttons.h"
#include "gen/modcontrol.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/speedbutton.h"

namespace {

// Qt reports the main key as Key_Return and the one on the number pad as Key_Enter.
bool enterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Left and right clicks on the step caption (its context menu suppressed).
class StepCaptionMouse : public QObject {
 public:
  // The label becomes the parent and deletes this filter with itself, which is why connectControls
  // creates one without keeping the pointer.
  StepCaptionMouse(QLabel* l, std::function<void()> left, std::function<void()> right)
      : QObject(l), left_(std::move(left)), right_(std::move(right)) {
    l->installEventFilter(this);
    l->setContextMenuPolicy(Qt::PreventContextMenu);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonPress) return QObject::eventFilter(o, e);
    const auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() == Qt::LeftButton) left_();
    if (m->button() == Qt::RightButton) right_();
    // Every mouse press is consumed here, also one by another button, so the label itself never
    // sees it.
    return true;
  }

 private:
  std::function<void()> left_, right_;
};

}  // namespace

// GENPanelHost stands before GENPanel in the list of bases, so the host passed here is already
// constructed. Its widgets are still null until buildControls has run, so the base constructor
// must not call the host. The other two steps use those widgets and have to follow buildControls.
GENPanelUi::GENPanelUi(QWidget* parent, const Links& l)
    : GENPanel(l.settings, l.modes, l.txDevice.devices(), static_cast<GENPanelHost&>(*this)) {
  buildControls(parent);
  connectControls();
  showKnobStep();
}

void GENPanelUi::buildControls(QWidget* parent) {
  PGEN = new QWidget(parent);
  PGEN->setObjectName("PGEN");
  // A click on the bare panel takes the focus and so ends an edit in one of the fields.
  PGEN->setFocusPolicy(Qt::ClickFocus);
  auto* g = new QGridLayout(PGEN);
  g->setContentsMargins(2, 2, 2, 2);
  VrNumEditFGEN = new NumEdit(PGEN, "VrNumEditFGEN");
  VrNumEditFGEN->setDecimals(0);
  VrNumEditFGEN->setRange(0, 1e9);
  VrNumEditGENTXAtt = new NumEdit(PGEN, "VrNumEditGENTXAtt");
  VrNumEditGENTXAtt->setDecimals(1);
  // A wide range to start with; setLevelLimits replaces it.
  VrNumEditGENTXAtt->setRange(-1000, 1000);
  mKnobfGEN = new Knob(PGEN, "mKnobfGEN");
  mKnobTXGENAtt = new Knob(PGEN, "mKnobTXGENAtt");
  mKnobTXGENAtt->setPlusOneAtOne(true);
  for (Knob* k : {mKnobfGEN, mKnobTXGENAtt}) k->setFixedSize(44, 44);
  LKnobFMGEN = namedLabel(PGEN, "LKnobFMGEN", "kHz");
  LKnobFMGEN->setCursor(Qt::PointingHandCursor);
  SBGENTXON = new SpeedButton(PGEN, "SBGENTXON");
  SBGENTXON->setText("TX ON");
  SBGENTXON->setAllowAllUp(true);
  SBGEN3rd = new SpeedButton(PGEN, "SBGEN3rd");
  SBGEN5rd = new SpeedButton(PGEN, "SBGEN5rd");
  SBGEN7rd = new SpeedButton(PGEN, "SBGEN7rd");
  SBGEN9rd = new SpeedButton(PGEN, "SBGEN9rd");
  const char* texts[] = {"3rd", "5th", "7th", "9th"};
  int i = 0;
  for (SpeedButton* b : {SBGEN3rd, SBGEN5rd, SBGEN7rd, SBGEN9rd}) {
    b->setText(texts[i++]);
    b->setAllowAllUp(true);
    b->setGroupIndex(7);
    // A click on a harmonic button leaves the focus where it is, so it does not end an edit in
    // progress.
    b->setFocusPolicy(Qt::NoFocus);
  }

  g->addWidget(namedLabel(PGEN, "LGENTitle", "Generator"), 0, 0, 1, 4);
  // The frequency takes what its caption leaves of the row: six digits in
  // the large font do not fit half of it.
  auto* freq = new QHBoxLayout;
  freq->setContentsMargins(0, 0, 0, 0);
  freq->setSpacing(2);
  freq->addWidget(namedLabel(PGEN, "LFGEN", "Frequency kHz"), 0);
  freq->addWidget(VrNumEditFGEN, 1);
  g->addLayout(freq, 1, 0, 1, 4);
  g->addWidget(mKnobfGEN, 2, 0);
  g->addWidget(LKnobFMGEN, 2, 1);
  g->addWidget(SBGEN3rd, 3, 0);
  g->addWidget(SBGEN5rd, 3, 1);
  g->addWidget(SBGEN7rd, 3, 2);
  g->addWidget(SBGEN9rd, 3, 3);
  g->addWidget(namedLabel(PGEN, "LGENTXAtt", "TX Level dBm"), 4, 0, 1, 2);
  g->addWidget(VrNumEditGENTXAtt, 4, 2, 1, 2);
  g->addWidget(mKnobTXGENAtt, 5, 0);
  g->addWidget(SBGENTXON, 5, 2);
}

void GENPanelUi::connectControls() {
  for (NumEdit* e : {VrNumEditFGEN, VrNumEditGENTXAtt}) {
    connect(e, &NumEdit::entered, this, [e] { e->setFontColour(numeditcolour::SkyBlue); });
    connect(e, &NumEdit::keyDown, this, [this, e](int key) { fieldKeyDown(e, key); });
  }
  connect(VrNumEditFGEN, &NumEdit::exited, this, &GENPanelUi::VrNumEditFGENExit);
  // VrNumEditFGENChange: the value in every unit as the hint.
  connect(VrNumEditFGEN, &NumEdit::valueChanged, this, [this](double v) {
    VrNumEditFGEN->setToolTip(QString::fromStdString(formatFreqHint(tx_, v)));
    fitNumEditFont(*VrNumEditFGEN, -1, s_.frame().mainWindowFontSizeR);
  });
  connect(VrNumEditGENTXAtt, &NumEdit::exited, this, &GENPanelUi::VrNumEditGENTXAttExit);
  connect(VrNumEditGENTXAtt, &QLineEdit::textChanged, this,
          [this] { fitNumEditFont(*VrNumEditGENTXAtt, 0, s_.frame().mainWindowFontSizeR); });
  connect(mKnobfGEN, &Knob::turned, this, &GENPanelUi::mKnobfGENChange);
  // SBGEN3rdClick: the pressed button asks for its harmonic; the buttons
  // then show the one chosen.
  for (SpeedButton* b : {SBGEN3rd, SBGEN5rd, SBGEN7rd, SBGEN9rd}) {
    connect(b, &QAbstractButton::clicked, this, [this] {
      const int wanted = wantedGENHarmonic(SBGEN3rd->down(), SBGEN5rd->down(), SBGEN7rd->down(), SBGEN9rd->down());
      const GENHarmonicChoice c = selectGENHarmonic(s_, modes_, modes_.tx.gen(), tx_, wanted);
      markFreqUnreachable(c.unreachable);
      updateGENHarmonicButtons(c.harmonic);
    });
  }
  // SBGENTXONClick.
  connect(SBGENTXON, &QAbstractButton::clicked, this,
          [this] { SBGENTXON->setDownState(switchGENTXOutput(modes_, modes_.tx.gen(), SBGENTXON->down())); });
  connect(mKnobTXGENAtt, &Knob::turned, this, [this](int d) { mKnobTXGENAttChange(d); });
  new StepCaptionMouse(LKnobFMGEN, [this] { LKnobFMGENClick(); }, [this] { LKnobFMGENContextPopup(); });
}

// Moving the focus to the panel normally makes the field report its exit, which applies the value.
// Only when the field still holds the focus afterwards is the exit handler called directly, so
// Enter works in both cases without applying the value twice.
void GENPanelUi::fieldKeyDown(NumEdit* e, int key) {
  if (!enterKey(key)) return;
  PGEN->setFocus();
  if (e->hasFocus()) (e == VrNumEditFGEN ? VrNumEditFGENExit() : VrNumEditGENTXAttExit());
}

void GENPanelUi::VrNumEditFGENExit() {
  if (!unreachable_) VrNumEditFGEN->setFontColour(numeditcolour::Lime);
  if (!VrNumEditFGEN->isModified()) return;
  // Cleared before the value is applied, so a second exit raised meanwhile finds nothing to do.
  VrNumEditFGEN->setModified(false);
  applyFGEN();
  if (tx_) setFGENEdit(tx_->fGEN);
}

void GENPanelUi::VrNumEditGENTXAttExit() {
  // The flag is kept because the indicator below is refreshed after an exit without edits too:
  // entering turned the font sky blue, and in this class only showLeveling gives the field another
  // colour.
  const bool edited = VrNumEditGENTXAtt->isModified();
  VrNumEditGENTXAtt->setModified(false);
  if (edited) applyTXAttGEN();
  modes_.tx.updateGENTXLevelingIndicator();
}

void GENPanelUi::mKnobfGENChange(int dir) { stepFGENByKnob(dir); }

void GENPanelUi::LKnobFMGENClick() {
  freqKnobStepGEN = panelrules::refineGENKnobStep(freqKnobStepGEN);
  showKnobStep();
}

void GENPanelUi::LKnobFMGENContextPopup() {
  freqKnobStepGEN = panelrules::coarsenGENKnobStep(freqKnobStepGEN);
  showKnobStep();
}

// At 1 Hz steps the caption carries the hertz below the field's kilohertz.
void GENPanelUi::showKnobStep() {
  // Without a TX device the unit texts are asked for with the kNoDevice category.
  const int cat = tx_ ? tx_->getDeviceCategory() : unittexts::kNoDevice;
  // Steps of 10 and 100 are written here as the number followed by the unit text. For other steps
  // knobStepCaption decides, and when it returns nothing the old caption stays.
  if (freqKnobStepGEN == 10 || freqKnobStepGEN == 100)
    LKnobFMGEN->setText(QString::number(freqKnobStepGEN) + QString::fromStdString(unittexts::freqUnitText(cat, 1)));
  else if (auto c = scopegrid::knobStepCaption(freqKnobStepGEN, cat))
    LKnobFMGEN->setText(QString::fromStdString(*c));
  // Comes last, so that a caption set through showStepCaption during this call is not overwritten
  // by the step text above.
  if (freqKnobStepGEN == 1 && tx_) setFGENEdit(tx_->fGEN);
}

// ---------------------------------------------------------------- the TX engine's view

void GENPanelUi::setLevelLimits(double min, double max) { VrNumEditGENTXAtt->setRange(min, max); }

void GENPanelUi::showLeveling(const QColor& colour, const std::string& hint) {
  VrNumEditGENTXAtt->setFontColour(colour);
  VrNumEditGENTXAtt->setToolTip(QString::fromStdString(hint));
}

void GENPanelUi::setTXOnDown(bool down) { SBGENTXON->setDownState(down); }

// ---------------------------------------------------------------- GENPanelHost

double GENPanelUi::field(GENField f) {
  // Any field other than Freq means the level, here and in showField.
  return (f == GENField::Freq ? VrNumEditFGEN : VrNumEditGENTXAtt)->value();
}

void GENPanelUi::showField(GENField f, double v) { (f == GENField::Freq ? VrNumEditFGEN : VrNumEditGENTXAtt)->setValue(v); }

void GENPanelUi::markFreqUnreachable(bool red) {
  // The flag outlives the colour: entering the field paints it sky blue, and VrNumEditFGENExit
  // reads the flag to decide whether lime may return.
  unreachable_ = red;
  VrNumEditFGEN->setFontColour(red ? numeditcolour::Red : numeditcolour::Lime);
}

void GENPanelUi::showStepCaption(const std::string& text) { LKnobFMGEN->setText(QString::fromStdString(text)); }

void GENPanelUi::updateGENHarmonicButtons(int harmonic) {
  // Must stay in the order of the buttons below. A harmonic of 5 presses SBGEN5rd and lifts the
  // other three; a number not listed, such as 1, lifts all four.
  const int h[] = {3, 5, 7, 9};
  int i = 0;
  for (SpeedButton* b : {SBGEN3rd, SBGEN5rd, SBGEN7rd, SBGEN9rd}) b->setDownState(harmonic == h[i++]);
}
