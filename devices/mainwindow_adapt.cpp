// The main window fitted to its devices: capability predicates, the
// front-panel adaptation, the RX gain colouring and the status strip.
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "devices/mainwindow_menus.h"
#include "devices/mainwindow_status.h"
#include "devices/adaptui.h"
#include "devices/deviceleds_ui.h"
#include "devices/housekeeping.h"
#include "devices/movewatch_ui.h"
#include "devices/spectralsensor_ui.h"
#include "markers/bandmarkers.h"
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
  // Keeps a reference to the window and no state of its own, so the window must outlive the host.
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
    // fromRgb reads the value as 0xRRGGBB and ignores the top byte, so 0xFFFF00 gives yellow.
    // greyKnob's colour goes through winColour instead; the two kinds of value should not be
    // swapped.
    if (auto* e = find<NumEdit>(control)) e->setFontColour(QColor::fromRgb(rgb));
  }
  void setLimits(const std::string& control, double lo, double hi) override {
    if (auto* e = find<NumEdit>(control)) e->setRange(lo, hi);
  }
  void setComboItems(const std::string& control, const std::vector<std::string>& items) override {
    auto* b = find<QComboBox>(control);
    if (b == nullptr) return;
    // Clearing drops the current selection, and the first item added to the empty box becomes
    // current. A caller that needs another entry selected has to select it after this call, and
    // slots on the index change may run meanwhile.
    b->clear();
    for (const std::string& i : items) b->addItem(QString::fromStdString(i));
  }
  void moveLeft(const std::string& control, int left) override {
    // Only the horizontal position changes; left is counted in the parent widget's coordinates.
    if (auto* c = find<QWidget>(control)) c->move(left, c->y());
  }
  void greyKnob(const std::string& knob, uint32_t face) override {
    if (auto* k = find<Knob>(knob)) {
      // Works on a copy of the knob's palette, so roles other than the two set here keep their
      // colours.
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
      // Only the face colour is taken over. A knob whose text greyKnob turned grey keeps that grey
      // text after the copy.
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
  void fillSPMCalibModes() override { w_.spectralSensor->fillSPMCalibModes(); }
  void fillMarkersUnitCombo() override {
    w_.fillMarkersUnitCombo();
    w_.applyMarkersUnit();
  }
  void selectSPMCalibMode(int32_t index) override { w_.spectralSensor->selectSPMCalibMode(index); }
  void showSpectrometerTab(bool shown) override { w_.spectralSensor->TabSheetSpectrometer->setVisible(shown); }
  void restoreRXGainEntries(bool hasGain) override {
    // Without a gain the entries are set to 0 first, because the step checks below read the
    // entries' values and must judge the new ones. The checks run in both cases, so colour and
    // tooltip always match what is shown.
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
  // The host passes the window's stored gain here; the setters below do the same with the second
  // channel's gain, the step, the offset and the multiplier. Those fields must therefore be up to
  // date before the adaptation asks for a refresh.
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
    // Searches all descendants of the window by object name, and the type has to match as well: a
    // name that belongs to a widget of another class gives null, just like a missing one. Callers
    // test for null, so a misspelt name makes the request do nothing, without any message.
    return w_.findChild<T*>(QString::fromStdString(name));
  }
  TfMIRAVOLT& w_;
};

}  // namespace

// ---------------------------------------------------------------- adaptation

void TfMIRAVOLT::adaptUIToDevices() {
  // The host lives only for this call, so nothing reached from adaptToDevices may keep a pointer
  // to it.
  WindowAdaptHost host(*this);
  power.adaptToDevices(host);
  fillTSAUnitCombo();
}

// Marks a gain entry whose value the RX device's step does not allow, as judged by
// rxGainStepColour. Without a device it passes false and a step of 0. Colour and tooltip are
// written on both outcomes, so a corrected value loses its yellow and its hint at the next check.
// A null entry is accepted, which lets the three wrappers below pass their findChild result
// straight in.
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

// ------------------------------------------------------------------- set-up

void TfMIRAVOLT::setupAdaptation() {
  // Created first because the last step of this set-up already uses it to fill the status display.
  statusLine = std::make_unique<StatusLine>(*this);
  statusStrip.altDefaultsFile = altDefaultsFile;

  // The buffer size is fetched through a callback, so each call reads the layout of that moment.
  // modes has to exist whenever the callback runs.
  deviceLeds = std::make_unique<DeviceLedsUi>(Panel3, *this, power.devices,
                                              [this] { return int32_t(modes->layout().sRxBuffer); });

  hFactorExtTXMixerTab = std::make_unique<HFactorTab>();
  hFactorExtRXMixerTab = std::make_unique<HFactorTab>();
  // The factory context gets plain pointers while the window keeps ownership. If either table is
  // ever replaced by a new object, its pointer here must be set again, or it would point to a
  // destroyed table.
  power.factoryContext.hFactorTXMixerTab = hFactorExtTXMixerTab.get();
  power.factoryContext.hFactorRXMixerTab = hFactorExtRXMixerTab.get();

  menus = std::make_unique<MainMenus>(*this);
  // modes is dereferenced here, so it must have been created before this set-up runs.
  spectralSensor = std::make_unique<SpectralSensorUi>(Panel3, View1, *this, rxDevice, *modes);
  // modeHost is looked up when the integration time changes, not now, so it only has to exist by
  // then.
  spectralSensor->onIntegrationTimeChanged = [this] { modeHost->updateScopeTitle(); };
  spectralSensor->onIrradianceOff = [this] {
    // The band markers are tested at each call, so switching the irradiance off does nothing here
    // while there are none.
    if (bandMarkers) bandMarkers->hideBandMarkerLabels();
  };
  setupHousekeeping();
  wirePower();
  // Comes last, after the housekeeping and power set-up, so that the first display is drawn once
  // those steps are done.
  statusLine->updateStatusDisplay(true);
}
