// The SA panel of the main window: the centre, span and RX gain fields,
// the gain-mode selector, the knobs and the span, RBW, rate-limit and
// FFT-size read-outs.
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/mainwindow.h"
#include "devices/housekeeping.h"
#include "devices/sdrdevice.h"
#include "display/sapanel.h"
#include "engine/modecontrol.h"
#include "engine/rbwtexts.h"
#include "platform/widgets/knob.h"
#include "platform/widgets/numedit.h"
#include "platform/widgets/scope.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/wincolour.h"
#include "platform/widgets/namedwidgets.h"

namespace {

// The window's fields as the SA panel logic reads and shows them.
class WindowSAPanelHost : public SAPanelHost {
 public:
  explicit WindowSAPanelHost(TfMIRAVOLT& w) : w_(w) {}

  double centreField() override { return w_.VrNumEditFSA->value(); }
  void showCentre(double kHz) override { w_.VrNumEditFSA->setValue(kHz); }
  double spanField() override { return w_.VrNumEditSpanSA->value(); }
  void showSpan(double units) override { w_.VrNumEditSpanSA->setValue(units); }
  double gainField() override { return w_.VrNumEditSARXGain->value(); }
  void showGain(double dB) override { w_.VrNumEditSARXGain->setValue(dB); }
  void markGainModified() override { w_.VrNumEditSARXGain->setModified(true); }
  void checkSARXGainStep() override { w_.checkSARXGainStep(); }
  void gainRange(double& lo, double& hi) override {
    lo = w_.power.caps.saRXGainRange[0];
    hi = w_.power.caps.saRXGainRange[1];
  }
  void showSpanUnit(const std::string& caption, const std::string& unit, bool unitShown) override {
    w_.LSASpan->setText(QString::fromStdString(caption));
    w_.LSASFact->setText(QString::fromStdString(unit));
    w_.LSASFact->setVisible(unitShown);
  }
  void setSpanMinimum(double units) override { w_.VrNumEditSpanSA->setMinValue(units); }
  int gainModeCount() override { return w_.CBRXGainModeSA->count(); }
  void selectGainMode(int index) override {
    const QSignalBlocker quiet(w_.CBRXGainModeSA);
    w_.CBRXGainModeSA->setCurrentIndex(index);
  }
  void updateScopeTitle() override { w_.updateScopeTitle(); }
  void updateXAxisLabel() override { w_.updateXAxisLabel(); }
  void refreshAfterGainMode(bool saRunning) override {
    if (saRunning) {
      w_.autoZoomYAfterStart(true);
      w_.updateYAxisLabels();
    }
  }
  uint64_t deadlineMs(uint32_t ms) override { return w_.mainTempo->deadlineMs(ms); }

 private:
  TfMIRAVOLT& w_;
};

// Clicks, double clicks, right clicks and mouse moves on a label; the
// label's context menu is suppressed.
class LabelMouse : public QObject {
 public:
  LabelMouse(QWidget* label, std::function<void()> click, std::function<void()> rightClick = {},
             std::function<void()> doubleClick = {}, std::function<void()> enter = {})
      : QObject(label), click_(std::move(click)), right_(std::move(rightClick)), double_(std::move(doubleClick)),
        enter_(std::move(enter)) {
    label->installEventFilter(this);
    label->setContextMenuPolicy(Qt::PreventContextMenu);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        const auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton && click_) click_();
        if (m->button() == Qt::RightButton && right_) right_();
        return true;
      }
      case QEvent::MouseButtonDblClick:
        if (double_) double_();
        return true;
      case QEvent::Enter:
        if (enter_) enter_();
        break;
      default: break;
    }
    return QObject::eventFilter(o, e);
  }

 private:
  std::function<void()> click_, right_, double_, enter_;
};

NumEdit* panelField(QWidget* parent, const char* name, double lo, double hi, int decimals) {
  auto* e = new NumEdit(parent, name);
  e->setDecimals(decimals);
  e->setRange(lo, hi);
  return e;
}

Knob* panelKnob(QWidget* parent, const char* name) {
  auto* k = new Knob(parent, name);
  k->setFixedSize(48, 48);
  return k;
}

bool enterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Knob colours of a coupled and an uncoupled span and rate limit.
constexpr uint32_t kCoupledFace = 8628625, kCoupledTicks = 4284235;
constexpr uint32_t kUncoupledFace = 11914429, kUncoupledTicks = 8421504;

}  // namespace

void TfMIRAVOLT::createFrontPanel() {
  PSA = new QWidget(Panel3);
  PSA->setObjectName("PSA");
  PSA->setFocusPolicy(Qt::ClickFocus);
  auto* g = new QGridLayout(PSA);
  g->setContentsMargins(2, 2, 2, 2);

  VrNumEditFSA = panelField(PSA, "VrNumEditFSA", 0, 1000000000, 0);
  VrNumEditSpanSA = panelField(PSA, "VrNumEditSpanSA", 0, 1000000, 0);
  VrNumEditSARXGain = panelField(PSA, "VrNumEditSARXGain", -1000, 1000, 1);
  VrNumEditSARXGain->setClearsNegativeSelection(true);
  CBRXGainModeSA = new QComboBox(PSA);
  CBRXGainModeSA->setObjectName("CBRXGainModeSA");
  mKnobfSA = panelKnob(PSA, "mKnobfSA");
  mKnobSpan = panelKnob(PSA, "mKnobSpan");
  mKnobRXGain = panelKnob(PSA, "mKnobRXGain");
  mKnobRBW = panelKnob(PSA, "mKnobRBW");
  mKnobFSampLimit = panelKnob(PSA, "mKnobFSampLimit");
  mKnobFFTSize = panelKnob(PSA, "mKnobFFTSize");
  mKnobSampleSAOffset = panelKnob(PSA, "mKnobSampleSAOffset");
  LSASpan = namedLabel(PSA, "LSASpan", "Span MHz");
  LSASFact = namedLabel(PSA, "LSASFact", "MHz");
  LRBWv = namedLabel(PSA, "LRBWv", "RBW:");
  LfSamp = namedLabel(PSA, "LfSamp", "");
  LMSampleL = namedLabel(PSA, "LMSampleL", "MSample L.");
  LFFTSize = namedLabel(PSA, "LFFTSize", "");
  LFFTKSize = namedLabel(PSA, "LFFTKSize", "FFT KSize");
  LSampleSAOffset = namedLabel(PSA, "LSampleSAOffset", "");
  SBFullBand = new SpeedButton(PSA, "SBFullBand");
  SBFullBand->setText("Full Band");
  SBSARectWindowing = new SpeedButton(PSA, "SBSARectWindowing");
  SBSARectWindowing->setText("Rect");

  g->addWidget(namedLabel(PSA, "LSACenter", "Center kHz"), 0, 0);
  g->addWidget(VrNumEditFSA, 0, 1, 1, 2);
  g->addWidget(mKnobfSA, 1, 0);
  if (LKnobFSA) {
    g->addWidget(LKnobFSA, 1, 1);
    LKnobFSA->show();
  }
  g->addWidget(SBFullBand, 1, 2);
  g->addWidget(LSASpan, 2, 0);
  g->addWidget(VrNumEditSpanSA, 2, 1);
  g->addWidget(LSASFact, 2, 2);
  g->addWidget(mKnobSpan, 3, 0);
  g->addWidget(namedLabel(PSA, "LSARXGain", "RX Gain dB"), 4, 0);
  g->addWidget(VrNumEditSARXGain, 4, 1);
  g->addWidget(CBRXGainModeSA, 4, 2);
  g->addWidget(mKnobRXGain, 5, 0);
  g->addWidget(LRBWv, 6, 0, 1, 3);
  g->addWidget(mKnobRBW, 7, 0);
  g->addWidget(mKnobFSampLimit, 7, 1);
  g->addWidget(mKnobFFTSize, 7, 2);
  g->addWidget(LMSampleL, 8, 1);
  g->addWidget(LFFTKSize, 8, 2);
  g->addWidget(LfSamp, 9, 1);
  g->addWidget(LFFTSize, 9, 2);
  g->addWidget(SBSARectWindowing, 10, 0);
  g->addWidget(mKnobSampleSAOffset, 10, 1);
  g->addWidget(LSampleSAOffset, 10, 2);
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) side->insertWidget(0, PSA);

  saPanelHost = std::make_unique<WindowSAPanelHost>(*this);
  saPanel = std::make_unique<SAPanel>(*this, *modes, rxDevice, *saPanelHost, freqKnobStep);

  for (NumEdit* e : {VrNumEditFSA, VrNumEditSpanSA, VrNumEditSARXGain})
    connect(e, &NumEdit::entered, this, [this, e] { fieldEntered(e); });
  connect(VrNumEditFSA, &NumEdit::exited, this, &TfMIRAVOLT::VrNumEditFSAExit);
  connect(VrNumEditFSA, &NumEdit::keyDown, this, &TfMIRAVOLT::VrNumEditFSAKeyDown);
  connect(VrNumEditFSA, &QLineEdit::textChanged, this, [this] { fitNumEditFont(VrNumEditFSA, -1); });
  connect(VrNumEditSpanSA, &NumEdit::exited, this, &TfMIRAVOLT::VrNumEditSpanSAExit);
  connect(VrNumEditSpanSA, &NumEdit::keyDown, this, &TfMIRAVOLT::VrNumEditSpanSAKeyDown);
  connect(VrNumEditSpanSA, &QLineEdit::textChanged, this, [this] { fitNumEditFont(VrNumEditSpanSA, 1); });
  connect(VrNumEditSARXGain, &NumEdit::exited, this, &TfMIRAVOLT::VrNumEditSARXGainExit);
  connect(VrNumEditSARXGain, &NumEdit::keyDown, this, &TfMIRAVOLT::VrNumEditSARXGainKeyDown);
  // Only the user's choice: filling the list at power-on keeps the stored mode.
  connect(CBRXGainModeSA, &QComboBox::activated, this, [this] { CBRXGainModeSAChange(); });

  connect(mKnobfSA, &Knob::turned, this, &TfMIRAVOLT::mKnobfSAChange);
  connect(mKnobSpan, &Knob::turned, this, &TfMIRAVOLT::mKnobSpanChange);
  connect(mKnobRXGain, &Knob::turned, this, &TfMIRAVOLT::mKnobRXGainChange);
  connect(mKnobRBW, &Knob::turned, this, &TfMIRAVOLT::mKnobRBWChange);
  connect(mKnobFSampLimit, &Knob::turned, this, &TfMIRAVOLT::mKnobFSampLimitChange);
  connect(mKnobFFTSize, &Knob::turned, this, &TfMIRAVOLT::mKnobFFTSizeChange);
  connect(mKnobSampleSAOffset, &Knob::turned, this, &TfMIRAVOLT::mKnobSampleSAOffsetChange);

  for (QLabel* l : {LKnobFSA, LKnobFSA_P})
    if (l) new LabelMouse(l, [this] { LKnobFSAClick(); }, [this] { LKnobFSAContextPopup(); });
  new LabelMouse(LSASFact, [this] { LSASpanClick(); });
  new LabelMouse(LRBWv, [this] { LRBWvClick(); }, {}, [this] { LRBWvDblClick(); }, [this] { LRBWvMouseMove(); });
  connect(SBFullBand, &QAbstractButton::clicked, this, [this] { SBFullBandClick(); });
  connect(SBSARectWindowing, &QAbstractButton::clicked, this, [this] { SBSARectWindowingClick(); });

  // The wheel over the scope counts as the window's, like everywhere else.
  SLScope1->onWheel = [this](QWheelEvent* e) { wheelEvent(e); };

  showSAControlSet();
  updateSampleSAOffsetControls();
  updateSpanCoupleColours();
}

// ---------------------------------------------------------------- fields

void TfMIRAVOLT::fieldEntered(NumEdit* e) { e->setFontColour(numeditcolour::SkyBlue); }

void TfMIRAVOLT::fitNumEditFont(NumEdit* edit, int extra) { ::fitNumEditFont(*edit, extra, mainWindowFontSizeR); }

void TfMIRAVOLT::VrNumEditFSAExit() {
  VrNumEditFSA->setFontColour(numeditcolour::Lime);
  if (!VrNumEditFSA->isModified()) return;
  VrNumEditFSA->setModified(false);
  saPanel->applyCentreField(101, 102);
}

void TfMIRAVOLT::VrNumEditFSAKeyDown(int key) {
  if (!enterKey(key)) return;
  VrNumEditFSA->setFontColour(numeditcolour::Lime);
  PSA->setFocus();  // leaving the field applies it at once
  if (!VrNumEditFSA->isModified()) return;
  VrNumEditFSA->setModified(false);
  saPanel->applyCentreField(106, 107);
}

void TfMIRAVOLT::VrNumEditSpanSAExit() {
  VrNumEditSpanSA->setFontColour(numeditcolour::Lime);
  if (!VrNumEditSpanSA->isModified()) return;
  VrNumEditSpanSA->setModified(false);
  saPanel->applySpanField(104, 124, 105);
}

void TfMIRAVOLT::VrNumEditSpanSAKeyDown(int key) {
  if (!enterKey(key)) return;
  VrNumEditSpanSA->setFontColour(numeditcolour::Lime);
  if (VrNumEditSpanSA->isModified()) {
    VrNumEditSpanSA->setModified(false);
    saPanel->applySpanField(108, 122, 109);
  }
  PSA->setFocus();
}

void TfMIRAVOLT::VrNumEditSARXGainExit() {
  checkSARXGainStep();
  if (!VrNumEditSARXGain->isModified()) return;
  VrNumEditSARXGain->setModified(false);
  saPanel->applyGainField();
}

void TfMIRAVOLT::VrNumEditSARXGainKeyDown(int key) {
  if (!enterKey(key)) return;
  checkSARXGainStep();
  PSA->setFocus();
  if (!VrNumEditSARXGain->isModified()) return;
  VrNumEditSARXGain->setModified(false);
  saPanel->applyGainField();
}

void TfMIRAVOLT::CBRXGainModeSAChange() { saPanel->CBRXGainModeSAChange(); }

// ---------------------------------------------------------------- span unit, full band

void TfMIRAVOLT::LSASpanClick() { saPanel->LSASpanClick(); }

void TfMIRAVOLT::SBFullBandClick() {
  if (!SBFullBand->down()) {
    modes->leaveFullBand();
    return;
  }
  auto down = [this](const char* name) {
    auto* b = findChild<SpeedButton*>(name);
    return b && b->down();
  };
  if (down("SBZeroSpan") || down("SBNFStart")) {
    SBFullBand->setDownState(false);
    return;
  }
  modes->enterFullBand();
  if (!modes->fullBandActive) SBFullBand->setDownState(false);
}

void TfMIRAVOLT::enableSAFreqControls(bool on) {
  for (QWidget* c : std::initializer_list<QWidget*>{VrNumEditFSA, VrNumEditSpanSA, mKnobfSA, mKnobSpan,
                                                    mKnobSampleSAOffset, LKnobFSA, LKnobFSA_P,
                                                    findChild<Knob*>("mKnobfSA_P"), findChild<Knob*>("mKnobSpan_P")})
    if (c) c->setEnabled(on);
}

void TfMIRAVOLT::refreshAfterCenterChange() {
  setXaxisSA();
  updateScopeTitle();
  resetWaterfallOnZoom();
  updateXAxisLabel();
}

void TfMIRAVOLT::tuneRXUp100kHz() { saPanel->tuneRXUp100kHz(); }
void TfMIRAVOLT::tuneRXDown100kHz() { saPanel->tuneRXDown100kHz(); }

// ---------------------------------------------------------------- RBW controls

void TfMIRAVOLT::LRBWvClick() {
  if (rxDevice && rxDevice->getDeviceCategory() == 1)
    saControlSet = 0;
  else
    saControlSet = saControlSet == 0 ? 1 : 0;
  showSAControlSet();
}

void TfMIRAVOLT::LRBWvDblClick() { modes->LRBWvDblClick(); }

void TfMIRAVOLT::LRBWvMouseMove() {
  RBWHintInputs in;
  in.saControlSet = saControlSet;
  in.saRunning = modes->isSARunning() && rxDevice;
  if (rxDevice) in.category = rxDevice->getDeviceCategory();
  in.zeroSpan = modes->zeroSpanActive != 0;
  in.zeroSpanMode = ZeroSpanMode;
  in.SampleSA = modes->SampleSA;
  in.rbwOrBandwidth = in.zeroSpan ? modes->getBandwidthSA() : modes->getRBWSA();
  in.nspan = modes->nspan;
  in.zsPoints = modes->zeroSpanPointCount;
  in.FFTSizeSA = FFTSizeSA;
  LRBWv->setToolTip(QString::fromStdString(rbwHint(in)));
}

void TfMIRAVOLT::showSAControlSet() {
  const bool extended = saControlSet == 1;
  for (QWidget* c : std::initializer_list<QWidget*>{LfSamp, LFFTSize, mKnobFSampLimit, mKnobFFTSize, LMSampleL,
                                                    LFFTKSize})
    c->setVisible(extended);
  mKnobRBW->setVisible(!extended);
}

void TfMIRAVOLT::updateRBWLabel() {
  if (!rxDevice) return;
  const bool zs = modes->zeroSpanActive != 0;
  const Readout r = rbwLabel(rxDevice->getDeviceCategory(), zs, modes->SampleSA,
                             zs ? modes->getBandwidthSA() : modes->getRBWSA());
  LRBWv->setText(QString::fromStdString(r.caption));
  mKnobRBW->setToolTip(QString::fromStdString(r.hint));
}

void TfMIRAVOLT::updateFSampLimitReadout() {
  const bool zs = modes->zeroSpanActive != 0 && rxDevice;
  const FSampLimitReadout r =
      fSampLimitReadout(zs, rxDevice ? rxDevice->fCampZeroSpan : 0, modes->fCampLimitSA);
  LMSampleL->setText(QString::fromStdString(r.unit));
  mKnobFSampLimit->setToolTip(QString::fromStdString(r.hint));
  LfSamp->setText(QString::fromStdString(r.value));
}

void TfMIRAVOLT::updateFFTSizeReadout() {
  const int running = modes->isSARunning() ? (1 << modes->saFFTOrder) : 0;
  const FFTSizeReadout r = fftSizeReadout(modes->zeroSpanActive != 0, ZeroSpanMode, ZeroSpanNBin, FFTSizeSA, running);
  LFFTKSize->setText(QString::fromStdString(r.caption));
  mKnobFFTSize->setToolTip(QString::fromStdString(r.hint));
  LFFTSize->setText(QString::fromStdString(r.value));
}

void TfMIRAVOLT::updateSampleSAOffsetControls() {
  LSampleSAOffset->setText(QString::fromStdString("+" + formatFreqAuto(modes->fSampleOffsetSA)));
  const bool on = SBSARectWindowing->down();
  LSampleSAOffset->setVisible(on);
  mKnobSampleSAOffset->setVisible(on);
  mKnobSampleSAOffset->setEnabled(on);
}

void TfMIRAVOLT::SBSARectWindowingClick() {
  // A spectrometer has no transform window: the button shows its channels
  // as points instead of a line.
  if (rxDevice && rxDevice->getDeviceCategory() == 4) {
    if (SLScope1->channelCount() > 0)
      SLScope1->channel(0).mode = SBSARectWindowing->down() ? ScopeChannel::Mode::Points : ScopeChannel::Mode::Line;
    SLScope1->requestRepaint();
    return;
  }
  modeHost->setSAWindowRectangular(SBSARectWindowing->down());
  if (modes->respanSA(134, 111, 134, true) == 0) updateSampleSAOffsetControls();
}

void TfMIRAVOLT::updateSpanCoupleColours() {
  if (auto* b = findChild<SpeedButton*>("SBSpanCouple")) b->setDownState(SpanCoupled);
  const QColor face = winColour(SpanCoupled ? kCoupledFace : kUncoupledFace);
  const QColor ticks = winColour(SpanCoupled ? kCoupledTicks : kUncoupledTicks);
  for (Knob* k : {mKnobRBW, mKnobFSampLimit, mKnobSpan, findChild<Knob*>("mKnobSpan_P")}) {
    if (!k) continue;
    QPalette p = k->palette();
    p.setColor(QPalette::Button, face);
    p.setColor(QPalette::WindowText, ticks);
    k->setPalette(p);
  }
}

