/*
 * Builds the trigger and filter panel with its separate settings tab and connects them to two
 * cores, SATrigger and SAFilters. Each control event is handed on as a click or a knob step, and
 * the cores answer through the view methods with finished texts, hints and enable states. No
 * trigger or filter setting is kept here; the trigger core reads the button states back through
 * triggerButtons(). Two controls belong to another part of the window and are looked up by object
 * name, so the code has to cope with their absence.
 */
#include "gui/engine/safilters_ui.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "gui/display/labelclick_ui.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"

namespace {

Knob* smallKnob(QWidget* parent, const char* name, const QString& hint) {
  auto* k = new Knob(parent, name);
  k->setFixedSize(40, 40);
  // Wrapping lets the knob turn on without an end stop, which suits handlers that receive steps
  // and not positions.
  k->setWrapping(true);
  k->setToolTip(hint);
  return k;
}

SpeedButton* triggerButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new SpeedButton(parent, name);
  b->setText(text);
  b->setToolTip("Trigger mode");
  // One group that may be all up: at most one source at a time.
  b->setGroupIndex(7);
  b->setAllowAllUp(true);
  return b;
}

// Clickable labels look like links: their own colour, a hand and underline.
void styleClickable(QLabel* l, bool clickable, const QColor& colour) {
  // The background goes into the Window role, which a label paints only with autoFillBackground
  // on. For a label that is not clickable the colour is therefore stored but not drawn.
  QFont f = l->font();
  f.setUnderline(clickable);
  l->setFont(f);
  l->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, colour);
  l->setAutoFillBackground(clickable);
  l->setPalette(p);
}

// 0x00BBGGRR
QColor fromBGR(unsigned c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The turned signal carries just the step, so the button state is read at the moment the handler
// runs.
bool middleButtonHeld() { return QApplication::mouseButtons() & Qt::MiddleButton; }

// Right clicks on a label run its context handler.
class RightClick : public QObject {
 public:
  // Making the target the parent ties the filter's life to the label, which is why callers can
  // create it without keeping the pointer.
  RightClick(QObject* target, std::function<void()> f) : QObject(target), f_(std::move(f)) {
    target->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    // Qt also sends ContextMenu for the keyboard's menu key, so that works like a right click.
    // Returning true ends the event here and keeps a parent widget from opening its own menu as
    // well.
    if (e->type() != QEvent::ContextMenu) return false;
    f_();
    return true;
  }

 private:
  std::function<void()> f_;
};

}  // namespace

SAFiltersUi::SAFiltersUi(QWidget* parent, SATrigger& trigger, SAFilters& filters,
                         std::function<std::string()> unitText)
    : trigger_(trigger), filters_(filters), unitText_(std::move(unitText)) {
  // The widgets must exist before they are connected, and both must be done before attachView(),
  // after which the cores may call the view methods. This object gets no QObject parent, so its
  // creator owns it, while the two panels belong to parent.
  build(parent);
  connectControls();
  trigger_.attachView(*this);
  filters_.attachView(*this);
}

template <class T>
T* SAFiltersUi::other(const char* name) const {
  // Searches the whole top-level window for a child with this name and type and returns null if
  // there is none. The search is repeated on each call, so a control created later is found then.
  return PTrigger->window()->findChild<T*>(name);
}

// Parent must already sit in its final window, and that window must already hold CBVFType and
// SBRemoveLOImg, for the two to be placed here. If one is not found, its cell stays empty.
void SAFiltersUi::build(QWidget* parent) {
  PTrigger = new QWidget(parent);
  PTrigger->setObjectName("PTrigger");
  auto* g = new QGridLayout(PTrigger);
  g->setContentsMargins(2, 2, 2, 2);
  SBTriggerVideoSA = triggerButton(PTrigger, "SBTriggerVideoSA", "Video");
  SBTriggerLineSA = triggerButton(PTrigger, "SBTriggerLineSA", "Line");
  SBTriggerEXTSA = triggerButton(PTrigger, "SBTriggerEXTSA", "Ext");
  mKnobTriggerSATH = smallKnob(PTrigger, "mKnobTriggerSATH", "Video Threshold or Line/Ext state trigger");
  mKnobTriggerSATHRange = smallKnob(PTrigger, "mKnobTriggerSATHRange", "");
  LVT = namedLabel(PTrigger, "LVT", "Level");
  LTriggerSATH = namedLabel(PTrigger, "LTriggerSATH", "");
  LVTRange = namedLabel(PTrigger, "LVTRange", "Range");
  LTriggerSATHRange = namedLabel(PTrigger, "LTriggerSATHRange", "-");
  mKnobVF = smallKnob(PTrigger, "mKnobVF", "");
  LVF = namedLabel(PTrigger, "LVF", "VFilter  ");
  LnVF = namedLabel(PTrigger, "LnVF", "OFF");
  SBELOF = new SpeedButton(PTrigger, "SBELOF");
  SBELOF->setText("EF");
  SBELOF->setToolTip("Unwanted signal components filter");
  SBELOF->setAllowAllUp(true);

  g->addWidget(SBTriggerVideoSA, 0, 0);
  g->addWidget(SBTriggerLineSA, 0, 1);
  g->addWidget(SBTriggerEXTSA, 0, 2);
  g->addWidget(LVT, 1, 0);
  g->addWidget(mKnobTriggerSATH, 1, 1);
  g->addWidget(LTriggerSATH, 1, 2);
  g->addWidget(LVTRange, 2, 0);
  g->addWidget(mKnobTriggerSATHRange, 2, 1);
  g->addWidget(LTriggerSATHRange, 2, 2);
  g->addWidget(LVF, 3, 0);
  g->addWidget(mKnobVF, 3, 1);
  g->addWidget(LnVF, 3, 2);
  // The video-filter type selector and the LO-feedthrough button are the
  // processing control's; they sit here beside the filter knob.
  if (auto* cb = other<QComboBox>("CBVFType")) g->addWidget(cb, 4, 0, 1, 2);
  // Adding the button to this layout also moves it under PTrigger. It stays in the same window, so
  // other() still finds it afterwards.
  if (auto* lo = other<SpeedButton>("SBRemoveLOImg")) {
    lo->setText("LOF");
    g->addWidget(lo, 5, 0);
  }
  g->addWidget(SBELOF, 5, 1);

  TabSheetFiltersSettings = new QWidget(parent);
  TabSheetFiltersSettings->setObjectName("TabSheetFiltersSettings");
  auto* t = new QGridLayout(TabSheetFiltersSettings);
  t->setContentsMargins(2, 2, 2, 2);
  mKnobFiltersSettings = smallKnob(TabSheetFiltersSettings, "mKnobFiltersSettings", "LO F cutoff frequency setting");
  LLOFSet = namedLabel(TabSheetFiltersSettings, "LLOFSet", "");
  mKnobSAEFSet = smallKnob(TabSheetFiltersSettings, "mKnobSAEFSet", "Spectrum Analyzer E F discriminator setting");
  LSAEFSet = namedLabel(TabSheetFiltersSettings, "LSAEFSet", "");
  t->addWidget(namedLabel(TabSheetFiltersSettings, "LLOFCaption", "LO F"), 0, 0);
  t->addWidget(mKnobFiltersSettings, 0, 1);
  t->addWidget(LLOFSet, 0, 2);
  t->addWidget(namedLabel(TabSheetFiltersSettings, "LEFCaption", "EF"), 1, 0);
  t->addWidget(mKnobSAEFSet, 1, 1);
  t->addWidget(LSAEFSet, 1, 2);
  // Stays hidden until showFilterSettingsTab(true).
  TabSheetFiltersSettings->hide();
}

void SAFiltersUi::connectControls() {
  // Qt emits clicked for a click and not when code merely sets a button's state, so releasing
  // buttons in enableLineExtButtons() does not look like a user's choice.
  connect(SBTriggerVideoSA, &QAbstractButton::clicked, this, [this] { trigger_.SBTriggerVideoSAClick(); });
  connect(SBTriggerLineSA, &QAbstractButton::clicked, this, [this] { trigger_.SBTriggerLineSAClick(); });
  connect(SBTriggerEXTSA, &QAbstractButton::clicked, this, [this] { trigger_.SBTriggerEXTSAClick(); });
  connect(mKnobTriggerSATH, &Knob::turned, this,
          [this](int step) { trigger_.mKnobTriggerSATHChange(step, middleButtonHeld()); });
  connect(mKnobTriggerSATHRange, &Knob::turned, this,
          [this](int step) { trigger_.mKnobTriggerSATHRangeChange(step, middleButtonHeld()); });
  // Level and range read-outs share one click handler, so either label does the same.
  new LabelClick(LTriggerSATH, [this] { trigger_.LTriggerSATHClick(); });
  new LabelClick(LTriggerSATHRange, [this] { trigger_.LTriggerSATHClick(); });
  // LVT tells its two mouse buttons apart by the argument: false for a plain click, true for the
  // context click.
  new LabelClick(LVT, [this] { trigger_.LVTClick(false); });
  new RightClick(LVT, [this] { trigger_.LVTClick(true); });
  connect(mKnobVF, &Knob::turned, this, [this](int step) { filters_.mKnobVFChange(step); });
  new LabelClick(LVF, [this] { filters_.LVFClick(); });
  connect(SBELOF, &QAbstractButton::clicked, this, [this] { filters_.SBELOFClick(); });
  connect(mKnobFiltersSettings, &Knob::turned, this, [this](int step) { filters_.mKnobFiltersSettingsChange(step); });
  connect(mKnobSAEFSet, &Knob::turned, this, [this](int step) { filters_.mKnobSAEFSetChange(step); });
}

TriggerButtons SAFiltersUi::triggerButtons() {
  // The order is video, line, external. The button group lets at most one be down, and all three
  // false means that no source is chosen.
  return {SBTriggerVideoSA->down(), SBTriggerLineSA->down(), SBTriggerEXTSA->down()};
}

void SAFiltersUi::showTriggerLabels(const TriggerLabels& l) {
  LTriggerSATH->setText(QString::fromStdString(l.level));
  LTriggerSATH->setToolTip(QString::fromStdString(l.hint));
  LTriggerSATHRange->setText(QString::fromStdString(l.range));
  LVT->setText(QString::fromStdString(l.lvt));
  for (QWidget* w : {static_cast<QWidget*>(LVTRange), static_cast<QWidget*>(mKnobTriggerSATHRange),
                     static_cast<QWidget*>(LTriggerSATHRange)})
    w->setEnabled(l.rangeEnabled);
  // 0xB5CCBD is blue B5, green CC, red BD, which fromBGR() turns into RGB 189, 204, 181.
  styleClickable(LTriggerSATH, l.clickable,
                 l.clickable ? fromBGR(0xB5CCBD) : PTrigger->palette().color(QPalette::Button));
}

void SAFiltersUi::enableLineExtButtons(bool on) {
  for (SpeedButton* b : {SBTriggerLineSA, SBTriggerEXTSA}) {
    // The button is released before it is disabled; otherwise triggerButtons() would go on
    // reporting a source the user can no longer switch off. Enabling does not press it again.
    if (!on) b->setDownState(false);
    b->setEnabled(on);
  }
}

void SAFiltersUi::showVFLabels(const VFLabels& l) {
  LVF->setText(QString::fromStdString(l.text));
  LVF->setToolTip(QString::fromStdString(l.hint));
  // 11914429 is 0xB5CCBD, the same colour as that of the clickable trigger level.
  styleClickable(LVF, l.clickable, l.perCycleColour ? fromBGR(11914429) : PTrigger->palette().color(QPalette::Button));
  // Must follow styleClickable(), which ties the fill to clickable. Here the fill depends on
  // perCycleColour alone, so a clickable label without that colour is underlined but not filled.
  LVF->setAutoFillBackground(l.perCycleColour);
  // With keepReadoutHint set, the read-out's present tooltip is left standing.
  if (!l.keepReadoutHint) LnVF->setToolTip(QString::fromStdString(l.readoutHint));
}

void SAFiltersUi::showText(SAFilterText which, const std::string& text, const std::string& hint) {
  // Any value other than VFReadout and LOCutoff goes to the discriminator label. The hint is used
  // for the LO cut-off alone and is ignored for the other two.
  QLabel* l = which == SAFilterText::VFReadout ? LnVF : which == SAFilterText::LOCutoff ? LLOFSet : LSAEFSet;
  l->setText(QString::fromStdString(text));
  if (which == SAFilterText::LOCutoff) l->setToolTip(QString::fromStdString(hint));
}

void SAFiltersUi::showVFType(int type) {
  // An index outside the list is ignored, since setCurrentIndex() would clear the selection. A
  // changed index makes the combo box emit currentIndexChanged, just as a user's choice does.
  if (auto* cb = other<QComboBox>("CBVFType"); cb && type >= 0 && type < cb->count()) cb->setCurrentIndex(type);
}

void SAFiltersUi::enableLOFilterButton(bool on) {
  if (auto* lo = other<SpeedButton>("SBRemoveLOImg")) lo->setEnabled(on);
}

void SAFiltersUi::showFilterSettingsTab(bool on) { TabSheetFiltersSettings->setVisible(on); }
