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

// The window's controls as the adaptation addresses them (by name). The
// controls of the front panel that are not built yet are skipped.
class WindowAdaptHost : public AdaptHost {
 public:
  explicit WindowAdaptHost(TfMIRAVOLT& w) : w_(w) {}

  // The TX engine's: the adaptation sits below it and reaches it through here.

  void setCaption(const std::string& control, const std::string& text) override {
    if (auto* l = find<QLabel>(control)) l->setText(QString::fromStdString(text));
  }
  void setHint(const std::string& control, const std::string& hint, bool shown) override {
    // A hint that is not shown stays with the control but gives no tooltip.
    if (auto* c = find<QWidget>(control)) c->setToolTip(shown ? QString::fromStdString(hint) : QString());
  }
  void setFontColour(const std::string& control, uint32_t rgb) override {
    if (auto* e = find<NumEdit>(control)) e->setFontColour(QColor::fromRgb(rgb));
  }
  void setLimits(const std::string& control, double lo, double hi) override {
    if (auto* e = find<NumEdit>(control)) e->setRange(lo, hi);
  }
  void setComboItems(const std::string& control, const std::vector<std::string>& items) override {
    auto* b = find<QComboBox>(control);
    if (b == nullptr) return;
    b->clear();
    for (const std::string& i : items) b->addItem(QString::fromStdString(i));
  }
  void moveLeft(const std::string& control, int left) override {
    if (auto* c = find<QWidget>(control)) c->move(left, c->y());
  }
  void greyKnob(const std::string& knob, uint32_t face) override {
    if (auto* k = find<Knob>(knob)) {
      QPalette p = k->palette();
      p.setColor(QPalette::Button, winColour(face));
      p.setColor(QPalette::WindowText, Qt::gray);
      k->setPalette(p);
    }
  }
  void copyKnobFace(const std::string& from, const std::string& to) override {
    auto* a = find<Knob>(from);
    auto* b = find<Knob>(to);
    if (a && b) {
      QPalette p = b->palette();
      p.setColor(QPalette::Button, a->palette().color(QPalette::Button));
      b->setPalette(p);
    }
  }
  void setSpanSAEdit(int64_t span) override { w_.saPanel->setSpanSAEdit(span); }
  void setFSAEdit(int64_t f) override { w_.saPanel->setFSAEdit(f); }
  void setRXGainSAEdit(double gain) override { w_.saPanel->setRXGainSAEdit(gain); }
  void setRXGainModeSA() override { w_.saPanel->setRXGainModeSA(w_.RXGainModeSA); }
  void setSpanSALimits() override {
    w_.saPanel->updateSpanUnitLabels();
    w_.saPanel->setSpanSALimits();
  }
  void applyRXGainSA() override { w_.saPanel->applyRXGainSA(); }
  void fillSPMCalibModes() override { w_.fillSPMCalibModes(); }
  void fillMarkersUnitCombo() override {
    w_.fillMarkersUnitCombo();
    w_.applyMarkersUnit();
  }
  void selectSPMCalibMode(int32_t index) override { w_.selectSPMCalibMode(index); }
  void showSpectrometerTab(bool shown) override { w_.TabSheetSpectrometer->setVisible(shown); }
  void restoreRXGainEntries(bool hasGain) override {
    if (!hasGain) {
      for (const char* n : {"VrNumEditSARXGain", "VrNumEditTSARXGain", "VrNumEditTSACh2ndRXGain"})
        if (auto* e = find<NumEdit>(n)) e->setValue(0);
    }
    w_.checkSARXGainStep();
    w_.checkTSARXGainStep();
    w_.checkTSACh2ndRXGainStep();
  }
  void updateTSAModeTitles() override { w_.updateTSAModeTitles(); }
  void setTSAFreqUnitLabels() override { w_.tsaPanel->setTSAFreqUnitLabels(); }
  void fillTSARBWCombo() override { w_.tsaPanel->fillTSARBWCombos(); }
  void selectTSAWindowType() override { w_.tsaPanel->selectTSAWindowType(); }
  void updateTSAModePanels() override { w_.updateTSAModePanels(); }
  void showTSAStartStop() override { w_.tsaPanel->showTSAStartStop(); }
  void setRXGainTSAEdit() override { w_.tsaPanel->setRXGainTSAEdit(w_.rxGain); }
  void setRXGainTSACh2Edit() override { w_.tsaPanel->setRXGainTSACh2Edit(w_.rxGainCh2nd); }
  void setResTSAEdit() override { w_.tsaPanel->setResTSAEdit(w_.fNStep); }
  void showOffsetValue() override { w_.tsaPanel->showOffsetValue(w_.fOffset); }
  void setTSAFreqEditLimits() override { w_.tsaPanel->setTSAFreqEditLimits(); }
  void setStopFreqTSA() override { w_.tsaPanel->setStopFreqTSA(); }
  void setStartFreqTSA() override { w_.tsaPanel->setStartFreqTSA(); }
  void setFGENEdit(int64_t f) override { w_.genPanel->setFGENEdit(f); }
  void setMultOffsetCombo() override { w_.tsaPanel->setMultOffsetCombo(w_.fRXMultOffset); }
  void resetFrequencyOffsets() override { w_.tsaPanel->resetFrequencyOffsets(); }
  void refreshDeviceReadouts() override {
    w_.saPanel->updateFSampLimitReadout();
    w_.saPanel->updateFFTSizeReadout();
    w_.scopeGroup->updateWFRefreshTimeLabel(false);
    w_.scopeGroup->updateSARefreshTimeLabel(false);
  }
  void applyPanelFontScale() override { w_.applyPanelFontScale(); }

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
