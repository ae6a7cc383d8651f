/*
 * Lays out the zero-span panel and settings page and links them with the mode logic. User actions
 * run through short handlers into modes_.zeroSpan, and the methods at the end change the widgets
 * when told to. The saved settings are read once, in the constructor, to preset the selectors;
 * nothing is written back here. Widgets of other panels are reached by object name through the
 * window that holds PZeroSpan, so the panel must sit in that window before zeroSpanControls can
 * affect them.
 */
#include "gui/engine/zerospan_ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "engine/modecontrol.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/speedbutton.h"

namespace {

// 0x00BBGGRR
QColor zsFromBGR(unsigned c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Only the Button colour role changes; the rest of the palette is kept. A null colour sets an
// empty palette, so the widget inherits its colours again. A null widget is accepted because a
// lookup by name may find nothing.
void setFace(QWidget* w, const QColor* c) {
  if (!w) return;
  if (!c) {
    w->setPalette(QPalette());
    return;
  }
  QPalette p = w->palette();
  p.setColor(QPalette::Button, *c);
  w->setPalette(p);
}

// An index outside the list selects the first entry: a saved 3 in a list of three shows entry 0
// instead of a blank box.
QComboBox* combo(QWidget* parent, const char* name, const QStringList& items, int index) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems(items);
  c->setCurrentIndex(index >= 0 && index < c->count() ? index : 0);
  return c;
}

}  // namespace

ZeroSpanUi::ZeroSpanUi(QWidget* parent, ModeControl& modes, const MainSettings& s) : modes_(modes) {
  PZeroSpan = new QWidget(parent);
  PZeroSpan->setObjectName("PZeroSpan");
  auto* g = new QGridLayout(PZeroSpan);
  g->setContentsMargins(2, 2, 2, 2);
  SBZeroSpan = new SpeedButton(PZeroSpan, "SBZeroSpan");
  SBZeroSpan->setText("Zero Span");
  SBZeroSpan->setAllowAllUp(true);
  mKnobTimeBase = new Knob(PZeroSpan, "mKnobTimeBase");
  mKnobTimeBase->setFixedSize(48, 48);
  mKnobTimeBase->setWrapping(true);
  mKnobTimeBase->setToolTip("Time base");
  LTimeBaseL = namedLabel(PZeroSpan, "LTimeBaseL", "TimeBase");
  LTimeBase = namedLabel(PZeroSpan, "LTimeBase", "");
  g->addWidget(SBZeroSpan, 0, 0, 1, 2);
  g->addWidget(LTimeBaseL, 1, 0);
  g->addWidget(mKnobTimeBase, 1, 1);
  g->addWidget(LTimeBase, 1, 2);
  // The time-base widgets start hidden and appear with zeroSpanControls(true). The casts give the
  // list a single element type.
  for (QWidget* w : {static_cast<QWidget*>(mKnobTimeBase), static_cast<QWidget*>(LTimeBase),
                     static_cast<QWidget*>(LTimeBaseL)})
    w->hide();

  TabSheetZeroSpan = new QWidget(parent);
  TabSheetZeroSpan->setObjectName("TabSheetZeroSpan");
  auto* t = new QGridLayout(TabSheetZeroSpan);
  t->setContentsMargins(2, 2, 2, 2);
  CBZeroSpanMode = combo(TabSheetZeroSpan, "CBZeroSpanMode", {"FFT", "Zero-IF demodulation", "IF demodulation"},
                         s.sa().ZeroSpanMode);
  CBZeroSpanType =
      combo(TabSheetZeroSpan, "CBZeroSpanType", {"Power vs. time", "Frequency vs. time"}, s.sa().ZeroSpanType);
  // The setting holds the factor, not the list position, so 100 maps to entry 2, 10 to entry 1 and
  // anything else to entry 0, shown as "1".
  CBZeroSpanfDecimIF = combo(TabSheetZeroSpan, "CBZeroSpanfDecimIF", {"1", "10", "100"},
                             s.sa().fDecimIFZS == 100  ? 2
                             : s.sa().fDecimIFZS == 10 ? 1
                                                       : 0);
  // Decimation can be chosen only in the two demodulation modes. A saved mode of 5 fails both
  // tests, which agrees with the selector falling back to "FFT". Later changes arrive through
  // enableZSDecimation.
  CBZeroSpanfDecimIF->setEnabled(s.sa().ZeroSpanMode == 1 || s.sa().ZeroSpanMode == 2);
  SBZSTClear = new SpeedButton(TabSheetZeroSpan, "SBZSTClear");
  SBZSTClear->setText("Auto-clear");
  SBZSTClear->setToolTip("Zero Span trace auto-clear when not triggered");
  SBZSTClear->setAllowAllUp(true);
  t->addWidget(namedLabel(TabSheetZeroSpan, "LZeroSpanMode", "Mode"), 0, 0);
  t->addWidget(CBZeroSpanMode, 0, 1);
  t->addWidget(namedLabel(TabSheetZeroSpan, "LZeroSpanType", "Type"), 1, 0);
  t->addWidget(CBZeroSpanType, 1, 1);
  t->addWidget(namedLabel(TabSheetZeroSpan, "LZeroSpanDecim", "Decimation"), 2, 0);
  t->addWidget(CBZeroSpanfDecimIF, 2, 1);
  t->addWidget(SBZSTClear, 3, 0, 1, 2);
  TabSheetZeroSpan->hide();

  connect(SBZeroSpan, &QAbstractButton::clicked, this, [this] { SBZeroSpanClick(); });
  // The activated signal comes from user choices only, so setting a selector from code does not
  // call back into mode control.
  connect(CBZeroSpanMode, &QComboBox::activated, this, [this] { CBZeroSpanModeChange(); });
  connect(CBZeroSpanType, &QComboBox::activated, this, [this] { CBZeroSpanTypeChange(); });
  connect(CBZeroSpanfDecimIF, &QComboBox::activated, this, [this] { CBZeroSpanfDecimIFChange(); });
  connect(mKnobTimeBase, &Knob::turned, this, [this](int step) { mKnobTimeBaseChange(step); });
}

template <class T>
T* ZeroSpanUi::other(const char* name) const {
  // Searches the whole top-level window, at any depth. The result is null when no widget has that
  // name and type, so callers must test it.
  return PZeroSpan->window()->findChild<T*>(name);
}

void ZeroSpanUi::SBZeroSpanClick() { modes_.zeroSpan.SBZeroSpanClick(SBZeroSpan->down()); }
void ZeroSpanUi::CBZeroSpanTypeChange() { modes_.zeroSpan.CBZeroSpanTypeChange(CBZeroSpanType->currentIndex()); }
void ZeroSpanUi::CBZeroSpanModeChange() { modes_.zeroSpan.CBZeroSpanModeChange(CBZeroSpanMode->currentIndex()); }
// Passes the entry's text, such as "10", and not its index.
void ZeroSpanUi::CBZeroSpanfDecimIFChange() {
  modes_.zeroSpan.CBZeroSpanfDecimIFChange(CBZeroSpanfDecimIF->currentText().toStdString());
}
void ZeroSpanUi::mKnobTimeBaseChange(int step) { modes_.zeroSpan.stepZSTimeBase(step); }

void ZeroSpanUi::zeroSpanControls(bool on) {
  for (const char* name : {"VrNumEditSpanSA", "mKnobSpan", "mKnobSampleSAOffset", "SBSpanCouple"})
    if (auto* w = other<QWidget>(name)) w->setEnabled(!on);
  if (auto* l = other<QLabel>("LmKnobSpan_P")) l->setText(on ? "TimeBase" : "Span");
  // Split by zsFromBGR from the low byte up, 11914429 gives red 189, green 204 and blue 181.
  const QColor zs = zsFromBGR(11914429);
  for (const char* name : {"mKnobRBW", "mKnobFSampLimit", "mKnobSpan_P"}) setFace(other<QWidget>(name), on ? &zs : nullptr);
  for (QWidget* w : {static_cast<QWidget*>(mKnobTimeBase), static_cast<QWidget*>(LTimeBase),
                     static_cast<QWidget*>(LTimeBaseL)})
    w->setVisible(on);
  // Its tab is shown by a successful start; without zero span it has no use.
  if (!on) TabSheetZeroSpan->hide();
}

void ZeroSpanUi::showZeroSpanTab() { TabSheetZeroSpan->show(); }
void ZeroSpanUi::showTimeBase(const std::string& text) { LTimeBase->setText(QString::fromStdString(text)); }
void ZeroSpanUi::enableZSDecimation(bool on) { CBZeroSpanfDecimIF->setEnabled(on); }
