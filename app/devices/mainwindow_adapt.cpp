// The main window fitted to its devices: capability predicates, the
// front-panel adaptation, the RX gain colouring and the status strip.
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "app/instrument.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/display/mainwindow_scopeinput.h"
#include "app/display/mainwindow_tsapanel.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/markers/mainwindow_bandmarkers.h"
#include "app/devices/mainwindow_menus.h"
#include "app/devices/mainwindow_status.h"
#include "devices/adaptui.h"
#include "gui/devices/deviceleds_ui.h"
#include "engine/housekeeping.h"
#include "gui/devices/movewatch_ui.h"
#include "gui/devices/spectralsensor_ui.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "markers/bandmarkers.h"
#include "gui/display/genpanel_ui.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/scanunit_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/tsapanel_ui.h"
#include "devices/hfactortab.h"
#include "dsp/saproc.h"
#include "dsp/videofilter.h"
#include "engine/modecontrol.h"
#include "markers/markers.h"
#include "netan/vnaelab.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/led.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/wincolour.h"

namespace {

// The window shows the fitted front panel: the entries first, then each
// panel's values in the order that keeps them within their limits (the
// tracking edges twice, so that each respects the other's new limit), then
// the wording and the font scale. Controls of the front panel that are not
// built yet are skipped.
class WindowAdaptHost : public AdaptHost {
 public:
  explicit WindowAdaptHost(TfMIRAVOLT& w) : w_(w) {}

  // Needs a non-null a.rx, which is read here without a test; a.tx is read under a.genCapable
  // alone.
  void showFit(const DevicesAdapted& a) override {
    const PanelFit& f = a.fit;
    sdrdevice* rx = a.rx;
    for (const PanelFit::Limits& l : f.limits)
      if (auto* e = find<NumEdit>(l.control)) e->setRange(l.lo, l.hi);
    for (const PanelFit::Items& i : f.combos)
      if (auto* b = find<QComboBox>(i.control)) {
        // Rebuilt rather than extended, so a second fit to other devices leaves no earlier entries
        // behind. clear() drops the current choice and the first addItem() selects index 0, so a
        // stored choice has to be selected again after this loop.
        b->clear();
        for (const std::string& item : i.items) b->addItem(QString::fromStdString(item));
      }

    w_.scopeAxes->updateTSAModeTitles();
    w_.scopeAxes->updateTSAModePanels();
    // Without RX gain this entry is left alone here and gets 0 further down, together with the two
    // TSA gain entries.
    if (rx->hasRXGain()) w_.panelParts->saPanel->setRXGainSAEdit(rx->RXGainSA);
    TSAPanelUi& tsa = *w_.tsaGenParts->tsaPanel;
    tsa.showTSAStartStop();
    tsa.setRXGainTSAEdit(w_.settings.tsa().rxGain);
    tsa.setRXGainTSACh2Edit(w_.settings.tsa().rxGainCh2nd);
    tsa.setResTSAEdit(w_.settings.tsa().fNStep);
    // The mode list is filled before selectSPMCalibMode() below picks an index in it; in the same
    // way the marker unit list is filled before the unit is applied.
    w_.adaptParts->spectralSensor->fillSPMCalibModes();
    w_.scopeAxes->fillMarkersUnitCombo();
    w_.scopeAxes->applyMarkersUnit();
    w_.panelParts->saPanel->setRXGainModeSA(w_.settings.sa().RXGainModeSA);
    w_.adaptParts->spectralSensor->selectSPMCalibMode(rx->calibModeIndex);
    tsa.showOffsetValue(w_.settings.tsa().fOffset);
    // The device-dependent readouts, each refreshed once.
    w_.panelParts->saPanel->updateFSampLimitReadout();
    w_.panelParts->saPanel->updateFFTSizeReadout();
    w_.scopeGroup->updateWFRefreshTimeLabel(false);
    w_.scopeGroup->updateSARefreshTimeLabel(false);
    tsa.setTSAFreqUnitLabels();

    if (a.saCapable) {
      w_.panelParts->saPanel->updateSpanUnitLabels();
      w_.panelParts->saPanel->setSpanSALimits();
      w_.panelParts->saPanel->setFSAEdit(rx->fSA);
      w_.panelParts->saPanel->setSpanSAEdit(rx->SpanSA);
      w_.panelParts->saPanel->applyRXGainSA();
    }
    if (a.tsaCapable) {
      tsa.setTSAFreqEditLimits();
      // The calls run stop, start, stop, start. In the first round the stop edge is set while the
      // start edge may still hold its value from before the fit; in the second round each edge
      // meets the other's new value.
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
    // The step checks come after the final gain values, including the 0 just written for a device
    // without RX gain.
    w_.panelParts->saPanel->checkSARXGainStep();
    w_.tsaGenParts->tsaPanel->checkGainStep(TSAField::RXGain);
    w_.tsaGenParts->tsaPanel->checkGainStep(TSAField::RXGainCh2);
    if (a.genCapable) w_.tsaGenParts->genPanel->setFGENEdit(a.tx->fGEN);
    tsa.setMultOffsetCombo(w_.settings.tsa().fRXMultOffset);
    // Comes after showOffsetValue() and setMultOffsetCombo(), so that a reset has the last word
    // over the stored offsets they show.
    if (a.offsetsReset) tsa.resetFrequencyOffsets();

    for (const PanelFit::Text& t : f.captions)
      if (auto* l = find<QLabel>(t.control)) l->setText(QString::fromStdString(t.text));
    // A hint that is not shown is replaced by an empty tool tip, which removes the one left from
    // an earlier fit.
    for (const PanelFit::Hint& h : f.hints)
      if (auto* c = find<QWidget>(h.control)) c->setToolTip(h.shown ? QString::fromStdString(h.hint) : QString());
    for (const PanelFit::Colour& c : f.fontColours)
      if (auto* e = find<NumEdit>(c.control)) e->setFontColour(QColor::fromRgb(c.rgb));
    for (const PanelFit::Left& m : f.moves)
      if (auto* c = find<QWidget>(m.control)) c->move(m.left, c->y());
    // Tested first and then dereferenced: an unset value leaves the page as it is, while a value
    // of false hides it.
    if (f.spectrometerTab) w_.adaptParts->spectralSensor->TabSheetSpectrometer->setVisible(*f.spectrometerTab);
    for (const std::string& name : f.greyKnobs)
      if (auto* k = find<Knob>(name)) {
        // The palette is copied, changed in two roles and set back, so the knob's other colours
        // stay.
        QPalette p = k->palette();
        p.setColor(QPalette::Button, winColour(f.greyFace));
        p.setColor(QPalette::WindowText, Qt::gray);
        k->setPalette(p);
      }
    // Runs after the greying, so a knob copying from a greyed one takes the grey face too. The
    // pairs work in sequence: with A to B followed by B to C, C ends up with A's face. Just the
    // Button role is copied; the target keeps its text colour.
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
    // Searches the whole widget tree below the window by object name and type. A name that is
    // missing, or that belongs to a widget of another type, gives null, so each caller tests the
    // result.
    return w_.findChild<T*>(QString::fromStdString(name));
  }
  TfMIRAVOLT& w_;
};

}  // namespace

// ---------------------------------------------------------------- adaptation

void TfMIRAVOLT::adaptUIToDevices() {
  // The host lives on the stack for this one call and must not be kept by anything that outlasts
  // it.
  WindowAdaptHost host(*this);
  power.adaptToDevices(host);
  // Filled after the fit, so that the list is built for the devices just adapted; skipped while
  // the scan unit does not exist.
  if (scopeInputParts->scanUnit) scopeInputParts->scanUnit->fillTSAUnitCombo();
}

// ------------------------------------------------------------------- set-up

void TfMIRAVOLT::setupAdaptation() {
  // The mode control must exist before this runs: the spectral sensor and the housekeeping bind to
  // *modes here. The status line and the LEDs are built before the housekeeping, whose event
  // handlers use both without testing them.
  AdaptParts& a = *adaptParts;
  a.statusLine = std::make_unique<StatusLine>(*this);
  a.statusStrip.altDefaultsFile = altDefaultsFile;

  // The buffer number is read from the layout at each call, not fixed at set-up, so a later layout
  // change is seen.
  a.deviceLeds = std::make_unique<DeviceLedsUi>(Panel3, settings, power.devices,
                                                [this] { return int32_t(modes->layout().sRxBuffer); });

  a.hFactorExtTXMixerTab = std::make_unique<HFactorTab>();
  a.hFactorExtRXMixerTab = std::make_unique<HFactorTab>();
  // The factory context borrows plain pointers while AdaptParts owns the tables. Loading a table
  // refills the same object, so these pointers stay valid across reloads; replacing the objects
  // would leave them dangling.
  power.factoryContext.hFactorTXMixerTab = a.hFactorExtTXMixerTab.get();
  power.factoryContext.hFactorRXMixerTab = a.hFactorExtRXMixerTab.get();

  menus = std::make_unique<MainMenus>(*this);
  a.spectralSensor = std::make_unique<SpectralSensorUi>(Panel3, View1, settings, rxDevice, *modes);
  a.spectralSensor->onIntegrationTimeChanged = [this] { scopeAxes->updateScopeTitle(); };
  a.spectralSensor->onIrradianceOff = [this] {
    if (bandParts->bandMarkers) bandParts->bandMarkers->hideBandMarkerLabels();
  };
  a.setupHousekeeping(*this);
  wirePower();
  a.statusLine->updateStatusDisplay(true);
}
