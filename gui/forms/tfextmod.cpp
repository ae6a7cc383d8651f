/*
 * Fills the EXT modulation panel's widgets and moves their values between the settings and the
 * generator. Each showing loads the widgets from the settings, and Apply writes them all back
 * before it calls the generator. The DC offset has a second, live route: knob steps, wheel turns
 * and typed text all end in setDCOffset, which passes the value on at once while CBApplyLive is
 * ticked. Both settings and generator may be null, and the steps that need them are then skipped.
 */
#include "gui/forms/tfextmod.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "gen/generator.h"
#include "platform/panelrules.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/screenfit.h"

TFExtMod* FExtMod = nullptr;

namespace {
// These limits serve the field's range, the knob steps and the clamp on typed text, so changing
// them here keeps all three in agreement.
constexpr double kOffsetMin = -1000, kOffsetMax = 1000;
// The second blink colour. The timer knows an edited field by its font colour alone, so this has
// to differ from the resting lime.
const QColor kAqua{0x00, 0xFF, 0xFF};
}  // namespace

TFExtMod::TFExtMod(QWidget* parent) : QWidget(parent) {
  setObjectName("FExtMod");
  screenfit::openCentred(this);
  setWindowTitle("EXT modulation panel");
  auto* g = new QGridLayout(this);
  EPathFileName = new QLineEdit(this);
  EPathFileName->setObjectName("EPathFileName");
  Button1 = new QPushButton("...", this);
  Button1->setObjectName("Button1");
  CBFormat = new QComboBox(this);
  CBFormat->setObjectName("CBFormat");
  // The position in this list is what the settings hold: 1 means "RAW PCM 16 Big Endian".
  // Reordering the items would change the meaning of stored values.
  CBFormat->addItems({"RAW PCM 8", "RAW PCM 16 Big Endian", "RAW PCM 16 Little Endian"});
  CBSampleRate = new QComboBox(this);
  CBSampleRate->setObjectName("CBSampleRate");
  // Here too the index is stored, not the rate: 7 stands for "1000k". The list and its order must
  // match what reads EXTFileMod_samplerate.
  CBSampleRate->addItems({"250k",  "384k",  "500k",  "600k",  "750k",  "768k",   "960k",   "1000k", "1250k",
                          "1500k", "1536k", "1750k", "2000k", "2208k", "2400k",  "2500k",  "3000k", "3072k",
                          "4000k", "6000k", "6144k", "8000k", "10000k", "12288k", "20000k"});
  CBLoop = new QCheckBox("Loop", this);
  CBLoop->setObjectName("CBLoop");
  VrNum1 = new NumEdit(this, "VrNum1");
  VrNum1->setDecimals(0);
  VrNum1->setRange(kOffsetMin, kOffsetMax);
  VrNum1->setAlignment(Qt::AlignRight);
  QFont f("Courier New");
  f.setPixelSize(24);
  f.setBold(true);
  VrNum1->setFont(f);
  VrNum1->setFontColour(numeditcolour::Lime);
  mKnobVrNum1 = new Knob(this, "mKnobVrNum1");
  mKnobVrNum1->setFixedSize(36, 36);
  CBApplyLive = new QCheckBox("Apply changes to running thread", this);
  CBApplyLive->setObjectName("CBApplyLive");
  Button2 = new QPushButton("Apply", this);
  Button2->setObjectName("Button2");
  Button2->setDefault(true);
  Button5 = new QPushButton("Close", this);
  Button5->setObjectName("Button5");
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);

  g->addWidget(new QLabel("File", this), 0, 0);
  g->addWidget(EPathFileName, 0, 1, 1, 2);
  g->addWidget(Button1, 0, 3);
  g->addWidget(new QLabel("Format", this), 1, 0);
  g->addWidget(CBFormat, 1, 1, 1, 3);
  g->addWidget(new QLabel("Sample rate", this), 2, 0);
  g->addWidget(CBSampleRate, 2, 1, 1, 3);
  g->addWidget(CBLoop, 3, 1);
  g->addWidget(new QLabel("Offset DC", this), 4, 0);
  g->addWidget(VrNum1, 4, 1, 1, 2);
  g->addWidget(mKnobVrNum1, 4, 3);
  g->addWidget(CBApplyLive, 5, 0, 1, 4);
  g->addWidget(Button2, 6, 2);
  g->addWidget(Button5, 6, 3);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(mKnobVrNum1, &Knob::turned, this, [this](int d) { stepDCOffset(d); });
  // The field being edited blinks; leaving it or Enter takes the typed value.
  connect(VrNum1, &NumEdit::entered, this, [this] { VrNum1->setFontColour(numeditcolour::SkyBlue); });
  // Going back to lime ends the blinking, because the timer touches only sky blue and aqua fields.
  connect(VrNum1, &NumEdit::exited, this, [this] {
    VrNum1->setFontColour(numeditcolour::Lime);
    applyDCOffset();
  });
  // Qt reports the main Return key and the keypad's Enter as different keys, so both are accepted.
  connect(VrNum1, &NumEdit::keyDown, this, [this](int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    VrNum1->setFontColour(numeditcolour::Lime);
    applyDCOffset();
  });
  // An entry the field reports as an error takes the same clamped route as a normal one; the flag
  // passed by reference is left as it came.
  connect(VrNum1, &NumEdit::error, this, [this](bool&) { applyDCOffset(); });
  // Each tick swaps the two editing colours, so a full blink takes two ticks, or two seconds. A
  // lime field matches neither test and stays as it is.
  connect(Timer1, &QTimer::timeout, this, [this] {
    const QColor c = VrNum1->fontColour();
    if (c == numeditcolour::SkyBlue) VrNum1->setFontColour(kAqua);
    else if (c == kAqua) VrNum1->setFontColour(numeditcolour::SkyBlue);
  });
}

int TFExtMod::wheelDem() const { return settings ? settings->gen().mouseWheelDem : 3; }

void TFExtMod::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FormShow();
}

void TFExtMod::closeEvent(QCloseEvent* e) {
  FormClose();
  QWidget::closeEvent(e);
}

// Reloads the widgets on each showing, then starts the blink timer, which also runs when there are
// no settings.
void TFExtMod::FormShow() {
  if (settings) {
    // Unapplied edits of an earlier showing are dropped.
    EPathFileName->setText(QString::fromStdString(settings->gen().EXTFileMod_PathFileName));
    // A stored index outside the list is pulled to its nearest end instead of leaving the box
    // without a selection. With the 25 sample rates, a stored 30 selects index 24, "20000k".
    CBFormat->setCurrentIndex(std::clamp(settings->gen().EXTFileMod_format, 0, CBFormat->count() - 1));
    CBSampleRate->setCurrentIndex(std::clamp(settings->gen().EXTFileMod_samplerate, 0, CBSampleRate->count() - 1));
    CBLoop->setChecked(settings->gen().EXTFileMod_loop);
    // Sets the field directly and not through setDCOffset, so merely opening the panel sends
    // nothing to the generator, even with the live switch ticked.
    VrNum1->setValue(settings->gen().EXTFileMod_DCoffsetMain);
  }
  Timer1->start();
}

void TFExtMod::FormClose() { Timer1->stop(); }

void TFExtMod::Button1Click() {
  // An empty result leaves the path as it was. A chosen path reaches the settings only on Apply.
  if (auto file = filedialog::open(this, "Open")) EPathFileName->setText(QString::fromStdString(*file));
}

// The generator call takes no arguments, so the settings are written first and the call comes
// last.
void TFExtMod::Button2Click() {
  if (settings) {
    settings->gen().EXTFileMod_PathFileName = EPathFileName->text().toStdString();
    settings->gen().EXTFileMod_format = CBFormat->currentIndex();
    settings->gen().EXTFileMod_samplerate = CBSampleRate->currentIndex();
    settings->gen().EXTFileMod_loop = CBLoop->isChecked();
    // The setting is an integer: lround goes to the nearest one, with halves away from zero, so
    // 2.5 becomes 3 and -2.5 becomes -3.
    settings->gen().EXTFileMod_DCoffsetMain = static_cast<int>(std::lround(VrNum1->value()));
  }
  if (generator) generator->applyExtModPanel();
}

void TFExtMod::setDCOffset(double v) {
  VrNum1->setValue(v);
  // With the switch off, only the field changes and the offset waits for Apply.
  if (!CBApplyLive->isChecked()) return;
  // The value is read back from the field, not taken from v, so the setting follows what the field
  // actually holds. It is stored before the generator is told.
  if (settings) settings->gen().EXTFileMod_DCoffsetMain = static_cast<int>(std::lround(VrNum1->value()));
  if (generator) generator->setExtModDCOffsetLive();
}

// Only the sign of d counts: a d of 5 still moves the offset by 1. At the limit it stays put, as
// 999.5 goes to 1000 and not 1000.5.
void TFExtMod::stepDCOffset(int d) {
  if (d > 0) setDCOffset(std::min(VrNum1->value() + 1, kOffsetMax));
  else if (d < 0) setDCOffset(std::max(VrNum1->value() - 1, kOffsetMin));
}

// Starts from the current value, which remains in force if readValue leaves v untouched. The clamp
// then turns a typed 1500 into 1000.
void TFExtMod::applyDCOffset() {
  double v = VrNum1->value();
  VrNum1->readValue(v);  // the text as typed
  setDCOffset(std::clamp(v, kOffsetMin, kOffsetMax));
}

void TFExtMod::wheelEvent(QWheelEvent* e) {
  const int dir = e->angleDelta().y() > 0 ? 1 : e->angleDelta().y() < 0 ? -1 : 0;
  if (dir == 0) return;
  e->accept();
  // One divider for each direction, so upward events don't count towards a downward step. Being
  // static, they keep their state between calls.
  static panelrules::WheelDivider up, down;
  // The divider is asked before the focus is checked, so wheel events over the panel count even
  // while the knob lacks the focus.
  if (!(dir > 0 ? up : down).act(wheelDem())) return;
  if (mKnobVrNum1->hasFocus()) mKnobVrNum1->stepBy(dir);
}
