// The main window fitted to its devices: capability predicates, the
// front-panel adaptation, the RX gain colouring and the status strip.
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "devices/adaptui.h"
#include "devices/housekeeping.h"
#include "devices/movewatch_ui.h"
#include "display/genpanel_ui.h"
#include "display/sapanel_ui.h"
#include "display/scopegroup_ui.h"
#include "display/tsapanel_ui.h"
#include "dsp/hfactortab.h"
#include "dsp/saproc.h"
#include "dsp/videofilter.h"
#include "engine/modecontrol.h"
#include "markers/markers.h"
#include "netan/vnaelab.h"
#include "platform/widgets/knob.h"
#include "platform/widgets/led.h"
#include "platform/widgets/numedit.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/wincolour.h"

namespace {

// The window shows the fitted front panel: the entries first, then each
// panel's values in the order that keeps them within their limits (the
// tracking edges twice, so that each respects the other's new limit), then
// the wording and the font scale. Controls of the front panel that are not
// built yet are skipped.
class WindowAdaptHost : public AdaptHost {
 public:
  explicit WindowAdaptHost(TfMIRAVOLT& w) : w_(w) {}

  void showFit(const DevicesAdapted& a) override {
    const PanelFit& f = a.fit;
    sdrdevice* rx = a.rx;
    for (const PanelFit::Limits& l : f.limits)
      if (auto* e = find<NumEdit>(l.control)) e->setRange(l.lo, l.hi);
    for (const PanelFit::Items& i : f.combos)
      if (auto* b = find<QComboBox>(i.control)) {
        b->clear();
        for (const std::string& item : i.items) b->addItem(QString::fromStdString(item));
      }

    w_.updateTSAModeTitles();
    w_.updateTSAModePanels();
    if (rx->hasRXGain()) w_.saPanel->setRXGainSAEdit(rx->RXGainSA);
    TSAPanelUi& tsa = *w_.tsaPanel;
    tsa.showTSAStartStop();
    tsa.setRXGainTSAEdit(w_.rxGain);
    tsa.setRXGainTSACh2Edit(w_.rxGainCh2nd);
    tsa.setResTSAEdit(w_.fNStep);
    w_.fillSPMCalibModes();
    w_.fillMarkersUnitCombo();
    w_.applyMarkersUnit();
    w_.saPanel->setRXGainModeSA(w_.RXGainModeSA);
    w_.selectSPMCalibMode(rx->calibModeIndex);
    tsa.showOffsetValue(w_.fOffset);
    // The device-dependent readouts, each refreshed once.
    w_.saPanel->updateFSampLimitReadout();
    w_.saPanel->updateFFTSizeReadout();
    w_.scopeGroup->updateWFRefreshTimeLabel(false);
    w_.scopeGroup->updateSARefreshTimeLabel(false);
    tsa.setTSAFreqUnitLabels();

    if (a.saCapable) {
      w_.saPanel->updateSpanUnitLabels();
      w_.saPanel->setSpanSALimits();
      w_.saPanel->setFSAEdit(rx->fSA);
      w_.saPanel->setSpanSAEdit(rx->SpanSA);
      w_.saPanel->applyRXGainSA();
    }
    if (a.tsaCapable) {
      tsa.setTSAFreqEditLimits();
      for (int i = 0; i < 2; ++i) {
        tsa.setStopFreqTSA();
        tsa.setStartFreqTSA();
      }
      tsa.fillTSARBWCombos();
      tsa.selectTSAWindowType();
    }
    // The three RX gain entries: their stored values, or 0 without RX gain.
    if (!rx->hasRXGain())
      for (const char* n : {"VrNumEditSARXGain", "VrNumEditTSARXGain", "VrNumEditTSACh2ndRXGain"})
        if (auto* e = find<NumEdit>(n)) e->setValue(0);
    w_.checkSARXGainStep();
    w_.checkTSARXGainStep();
    w_.checkTSACh2ndRXGainStep();
    if (a.genCapable) w_.genPanel->setFGENEdit(a.tx->fGEN);
    tsa.setMultOffsetCombo(w_.fRXMultOffset);
    if (a.offsetsReset) tsa.resetFrequencyOffsets();

    for (const PanelFit::Text& t : f.captions)
      if (auto* l = find<QLabel>(t.control)) l->setText(QString::fromStdString(t.text));
    for (const PanelFit::Hint& h : f.hints)
      if (auto* c = find<QWidget>(h.control)) c->setToolTip(h.shown ? QString::fromStdString(h.hint) : QString());
    for (const PanelFit::Colour& c : f.fontColours)
      if (auto* e = find<NumEdit>(c.control)) e->setFontColour(QColor::fromRgb(c.rgb));
    for (const PanelFit::Left& m : f.moves)
      if (auto* c = find<QWidget>(m.control)) c->move(m.left, c->y());
    if (f.spectrometerTab) w_.TabSheetSpectrometer->setVisible(*f.spectrometerTab);
    for (const std::string& name : f.greyKnobs)
      if (auto* k = find<Knob>(name)) {
        QPalette p = k->palette();
        p.setColor(QPalette::Button, winColour(f.greyFace));
        p.setColor(QPalette::WindowText, Qt::gray);
        k->setPalette(p);
      }
    for (const auto& [from, to] : f.knobFaceCopies) {
      auto* source = find<Knob>(from);
      auto* target = find<Knob>(to);
      if (source && target) {
        QPalette p = target->palette();
        p.setColor(QPalette::Button, source->palette().color(QPalette::Button));
        target->setPalette(p);
      }
    }
    w_.applyPanelFontScale();
  }

 private:
  template <class T>
  T* find(const std::string& name) {
    return w_.findChild<T*>(QString::fromStdString(name));
  }
  TfMIRAVOLT& w_;
};

}  // namespace

// ---------------------------------------------------------------- predicates

bool TfMIRAVOLT::isLogDetRXDevice() { return ::isLogDetRXDevice(rxDevice); }
bool TfMIRAVOLT::isPlutoRXDevice() { return ::isPlutoRXDevice(rxDevice); }
int TfMIRAVOLT::runningTSASubMode() { return modes->tx.tsaSubMode(); }
bool TfMIRAVOLT::isVNADualRXActive() { return ::isVNADualRXActive(*this, runningTSASubMode()); }
bool TfMIRAVOLT::isVNADualRXSyncedActive() { return ::isVNADualRXSyncedActive(*this, runningTSASubMode()); }
bool TfMIRAVOLT::isVNADualRXMode() { return ::isVNADualRXMode(*this); }
bool TfMIRAVOLT::isVNADualRXSyncedMode() { return ::isVNADualRXSyncedMode(*this); }
bool TfMIRAVOLT::isVNARFSwitchMode() { return ::isVNARFSwitchMode(*this); }

std::string TfMIRAVOLT::getDeviceDesc1() { return connectedDeviceDesc(devices.sdrDevice1.get()); }
std::string TfMIRAVOLT::getDeviceDesc2() { return connectedDeviceDesc(devices.sdrDevice2.get()); }
std::string TfMIRAVOLT::getRX2DeviceDesc() { return connectedDeviceDesc(devices.sdrDevice3.get()); }
int32_t TfMIRAVOLT::getDeviceModel1() { return connectedDeviceModel(devices.sdrDevice1.get()); }
int32_t TfMIRAVOLT::getDeviceModel2() { return connectedDeviceModel(devices.sdrDevice2.get()); }
int32_t TfMIRAVOLT::getRX2DeviceModel() { return connectedDeviceModel(devices.sdrDevice3.get()); }
std::string TfMIRAVOLT::getExtDeviceDescA() { return extRXDesc(devices.sdrDevice1.get()); }
int32_t TfMIRAVOLT::getExtDeviceModelA() { return extRXModel(devices.sdrDevice1.get()); }
std::string TfMIRAVOLT::getExtDeviceDescB() { return extTXDesc(devices.sdrDevice1.get()); }
int32_t TfMIRAVOLT::getExtDeviceModelB() { return extTXModel(devices.sdrDevice1.get()); }

// ---------------------------------------------------------------- adaptation

void TfMIRAVOLT::adaptUIToDevices() {
  WindowAdaptHost host(*this);
  power.adaptToDevices(host);
  fillTSAUnitCombo();
}

void TfMIRAVOLT::checkRXGainStep(NumEdit* entry) {
  if (entry == nullptr) return;
  const double step = rxDevice ? rxDevice->RXGainStep : 0.0;
  const bool odd = rxGainStepColour(rxDevice != nullptr, entry->value(), step) == GainStepColour::Yellow;
  entry->setFontColour(odd ? numeditcolour::Yellow : numeditcolour::Lime);
  entry->setToolTip(odd ? kGainNotAvailableHint : "");
}

void TfMIRAVOLT::checkSARXGainStep() { checkRXGainStep(findChild<NumEdit*>("VrNumEditSARXGain")); }
void TfMIRAVOLT::checkTSARXGainStep() { checkRXGainStep(findChild<NumEdit*>("VrNumEditTSARXGain")); }
void TfMIRAVOLT::checkTSACh2ndRXGainStep() { checkRXGainStep(findChild<NumEdit*>("VrNumEditTSACh2ndRXGain")); }

// -------------------------------------------------------------- status strip

void TfMIRAVOLT::updateStatusDisplay(bool force) {
  const bool mixer = (rxDevice && rxDevice->hasEXTRXMixer()) || (txDevice && txDevice->hasEXTTXMixer());
  const StatusStrip::Shown s = statusStrip.updateStatusDisplay(
      force, mixer, [this] { return deviceStatusText(rxDevice, txDevice, devices.sdrDevice3.get(), *this); });
  QPalette p = StatusDisplay->palette();
  p.setColor(QPalette::WindowText, s.red ? QColor(Qt::red) : palette().color(QPalette::WindowText));
  StatusDisplay->setPalette(p);
  StatusDisplay->setText(QString::fromStdString(s.text));
  StatusDisplay->setToolTip(QString::fromStdString(s.hint));
}

void TfMIRAVOLT::evalStatusHint() {
  statusStrip.evalStatusHint([this](int n) { return statusHintHolds(n); });
}

bool TfMIRAVOLT::statusHintHolds(int n) {
  auto down = [this](const char* name) {
    auto* b = findChild<SpeedButton*>(name);
    return b != nullptr && b->down();
  };
  const bool sa = modes->isSARunning();
  const bool procIdle = !saProc || !saProc->isRunning();
  // The radio's hints: the SA runs outside the time-domain view with a
  // demodulation type on an SDR.
  const bool radio = sa && modes->zeroSpanActive == 0 && instrument->receiver.isDemodActive();
  switch (n) {
    case 0: {
      auto* folding = findChild<QAction*>("SAcumulativefolding");
      return folding && folding->isChecked() && sa;
    }
    case 1:
      return (down("SBTriggerVideoSA") || down("SBTriggerLineSA") || down("SBTriggerEXTSA")) && rnVF >= 2;
    case 2: return sa && VFType == kVFFolding && procIdle;
    case 3: return radio && FFTSizeSA < DMDFFTSizeMinPref;
    case 4: return isVNARFSwitchMode() && !(vnaElab && vnaElab->isVNASWByVELTA());
    case 5: return radio && !realTimeDev1 && isPlutoRXDevice();
    case 6: return radio && procIdle;
    case 7: return down("SBNFStart") && sa && procIdle;
    case 8: return down("SBNFStart") && sa && !fupdateMarkerSASync;
    default: return false;
  }
}

void TfMIRAVOLT::StatusDisplay1Click() {
  SDON = !SDON;
  StatusDisplay1->setChecked(SDON);
  StatusDisplay->setVisible(SDON);
}

void TfMIRAVOLT::StatusDisplayMouseMove() {
  if (housekeeping) housekeeping->statusRefreshDeadline = housekeeping->mainTempo.deadlineSeconds(5);
}

// ------------------------------------------------------------------- set-up

void TfMIRAVOLT::setupAdaptation() {
  StatusDisplay = new QLabel(centralWidget());
  StatusDisplay->setObjectName("StatusDisplay");
  StatusDisplay->setMouseTracking(true);
  StatusDisplay->installEventFilter(new MoveWatch(StatusDisplay, [this] { StatusDisplayMouseMove(); }));
  if (auto* outer = qobject_cast<QVBoxLayout*>(centralWidget()->layout())) outer->addWidget(StatusDisplay);
  StatusDisplay->setVisible(SDON);
  statusStrip.altDefaultsFile = altDefaultsFile;

  LTemp = new QLabel("Temp", Panel3);
  LTemp->setObjectName("LTemp");
  LedTemp = new Led(Panel3, "LedTemp");
  LedTemp_2 = new Led(Panel3, "LedTemp_2");
  LedTemp_3 = new Led(Panel3, "LedTemp_3");
  LedTemp_2->hide();
  LedTemp_3->hide();

  hFactorExtTXMixerTab = std::make_unique<HFactorTab>();
  hFactorExtRXMixerTab = std::make_unique<HFactorTab>();
  power.factoryContext.hFactorTXMixerTab = hFactorExtTXMixerTab.get();
  power.factoryContext.hFactorRXMixerTab = hFactorExtRXMixerTab.get();

  buildAdaptMenus();
  buildXOControls();
  buildSPMControls();
  setupHousekeeping();
  wirePower();
  updateStatusDisplay(true);
}
