// The controls and menu items the connected devices can serve: the rules of
// display/controlenabling.h applied to the window's controls by name. A
// control that is not built yet is skipped.
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QWidget>

#include "settings/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/display/mainwindow_tsapanel.h"
#include "app/devices/mainwindow_adapt.h"
#include "settings/mainsettings.h"
#include "app/display/mainwindow_scanfiles.h"
#include "gui/devices/deviceleds_ui.h"
#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "display/controlenabling.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/tfextdpx.h"
#include "gui/display/tsapanel_ui.h"
#include "engine/modecontrol.h"
#include "gui/engine/powermeter_ui.h"
#include "gui/widgets/led.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/speedbutton.h"

namespace {

// A control of the table: the window's, else the persistence window's (a
// window of its own, not a child of the main window).
template <class T>
T* findControl(TfMIRAVOLT& w, const QString& name) {
  // The main window is searched first, so its control wins if both windows use the same name. Null
  // means neither has it, and the caller then skips the entry.
  if (T* c = w.findChild<T*>(name)) return c;
  return FExtDPX ? FExtDPX->findChild<T*>(name) : nullptr;
}

// Applies one set of changes in a fixed order: enabling, visibility, button states, texts,
// tooltips, font colours, then the named calls. The calls come last because they may refine what
// the lists have just set, and an earlier call would be overwritten. Only the enabling list
// reaches the persistence window; the others look in the main window alone.
void applyChanges(TfMIRAVOLT& w, const controlenabling::Changes& c, const QColor& font,
                  const std::function<void(const std::string&)>& call) {
  auto name = [](const std::string& n) { return QString::fromStdString(n); };
  for (const auto& [n, on] : c.enabled) {
    // A menu item and its pop-up twin are one action.
    if (auto* a = w.findChild<QAction*>(name(n))) a->setEnabled(on);
    else if (auto* wd = findControl<QWidget>(w, name(n))) wd->setEnabled(on);
  }
  for (const auto& [n, shown] : c.visible)
    if (auto* wd = w.findChild<QWidget*>(name(n))) wd->setVisible(shown);
  for (const auto& [n, down] : c.down)
    if (auto* b = w.findChild<SpeedButton*>(name(n))) b->setDownState(down);
  for (const auto& [n, text] : c.captions)
    if (auto* l = w.findChild<QLabel*>(name(n))) l->setText(name(text));
  for (const auto& [n, text] : c.hints)
    if (auto* wd = w.findChild<QWidget*>(name(n))) wd->setToolTip(name(text));
  // All fields in this list get the one colour the caller passes: lime at power on, black at power
  // off.
  for (const auto& n : c.fonts)
    if (auto* e = w.findChild<NumEdit*>(name(n))) e->setFontColour(font);
  for (const auto& n : c.calls) call(n);
}

}  // namespace

// Gathers what the devices, settings and buttons say into plain inputs, lets
// controlenabling::onPowerOn decide, and applies the result. No rule about a single control
// belongs here, only the facts the rules need and the code behind the named calls.
void TfMIRAVOLT::enableControlsOnPowerOn(bool local) {
  controlenabling::Inputs in;
  sdrdevice* rx = rxDevice;
  sdrdevice* tx = txDevice;
  in.local = local;
  in.saCapable = ::isSACapableRXDevice(rxDevice);
  in.tsaCapable = ::isTSACapable(rxDevice, txDevice, power.caps.capsImported != 0);
  in.genCapable = ::isGENCapable(txDevice);
  in.logDetector = ::isLogDetRXDevice(rxDevice);
  in.txSpectrometer = tx && tx->getDeviceCategory() == kCategorySpectrometer;
  // -1 stands for no device, so the rules can tell a missing receiver or transmitter from a real
  // category.
  in.rxCategory = rx ? rx->getDeviceCategory() : -1;
  in.txCategory = tx ? tx->getDeviceCategory() : -1;
  // Without a device its inputs keep their defaults, since none of these methods can be called on
  // a null pointer.
  if (rx) {
    in.rxHasRXGain = rx->hasRXGain();
    in.rxHasRXGainMode = rx->hasRXGainMode();
    in.rxHasFullBand = rx->hasFullBand();
    in.rxFreqEditable = rx->isFreqEditable();
    in.rxSpanEditable = rx->isSpanEditable();
    // The answer of setDetectorOffset tells whether the offset can be edited. It is a real call
    // with the value 0, not a mere query, and the test before it keeps it from reaching receivers
    // that are not log detectors.
    in.detectorOffsetEditable = in.logDetector && rx->setDetectorOffset(0);
  }
  if (tx) {
    in.txHasTXAtt = tx->hasTXAtt();
    in.txHasTXModulation = tx->hasTXModulation();
    in.txHasNoTXConverter = tx->hasNoTXConverter();
    in.txHasTXPanel = tx->hasTXPanel();
  }
  in.xyZoomOldStyle = settings.sa().XYZoomOldStyle;
  in.saProcThread = settings.sa().rSAProcThread;
  in.rxHarmonicFilter = settings.sa().RXHarmonicFilter;
  in.zeroSpanMode = settings.sa().ZeroSpanMode;
  in.tsaSubMode = modes->tx.tsaSubMode();
  // A button that is not built yet leaves the input at its default.
  if (auto* b = findChild<SpeedButton*>("SBManualTrigger")) in.manualTriggerDown = b->down();
  if (auto* b = findChild<SpeedButton*>("SBPause")) in.pauseDown = b->down();

  // Turns each name from the rules into a call on the part that owns the job. A name without a
  // branch is passed over silently, so a new name in the rules needs its branch here too. The two
  // power meter names also fall through without effect while powerMeterUi is null.
  applyChanges(*this, controlenabling::onPowerOn(in), numeditcolour::Lime, [this](const std::string& n) {
    if (n == "updateTSAModePanels") scopeAxes->updateTSAModePanels();
    else if (n == "showTSAStartFreqAvailability") tsaGenParts->tsaPanel->showTSAStartFreqAvailability();
    else if (n == "showTSAStopFreqAvailability") tsaGenParts->tsaPanel->showTSAStopFreqAvailability();
    else if (n == "checkTSARXGainStep") tsaGenParts->tsaPanel->checkGainStep(TSAField::RXGain);
    else if (n == "checkTSACh2ndRXGainStep") tsaGenParts->tsaPanel->checkGainStep(TSAField::RXGainCh2);
    else if (n == "checkSARXGainStep") panelParts->saPanel->checkSARXGainStep();
    else if (n == "updateTSATXLevelingIndicator") modes->tx.updateTSATXLevelingIndicator();
    else if (n == "updateGENTXLevelingIndicator") modes->tx.updateGENTXLevelingIndicator();
    else if (n == "enableSAFreqControls") panelParts->saPanel->enableSAFreqControls(true);
    else if (n == "showLDTCalFrequency" && adaptParts->powerMeterUi) adaptParts->powerMeterUi->showLDTCalFrequency();
    else if (n == "updatePowerMeterPanel" && adaptParts->powerMeterUi) adaptParts->powerMeterUi->updatePowerMeterPanel();
    else if (n == "logDetectorReadOnly") {
      if (auto* e = findChild<NumEdit*>("VrNumLogDetector")) e->setReadOnly(true);
    } else if (n == "updateCopyScanButton") scanFiles->updateCopyScanButton();
    else if (n == "refreshScanMemoryTraces") scanFiles->refreshScanMemoryTraces();
  });
}

// Undoes the power-on state with rules that take no inputs, so the result does not depend on which
// devices were connected.
void TfMIRAVOLT::disableControlsOnPowerOff() {
  // Fields of a panel about to be disabled leave their edit state first.
  for (const auto& [field, panel] : controlenabling::focusPanels()) {
    auto* f = findChild<QWidget*>(QString::fromStdString(field));
    auto* p = findChild<QWidget*>(QString::fromStdString(panel));
    // Must come before applyChanges: Qt gives no focus to a disabled widget, so the panel can take
    // it only while still enabled. Focus that is elsewhere is left alone.
    if (f && p && f->hasFocus() && p->isEnabled()) p->setFocus();
  }
  // Same scheme as at power on, with its own set of names; the two that refresh the scan buttons
  // and memory traces occur in both.
  applyChanges(*this, controlenabling::onPowerOff(), Qt::black, [this](const std::string& n) {
    if (n == "resetTemperatureLeds") {
      if (adaptParts->deviceLeds) adaptParts->deviceLeds->clearTemperatureHints();
    } else if (n == "hideScope") {
      // The log takes the scope's place until a connection shows it again.
      if (scopeArea && Log1) scopeArea->setCurrentWidget(Log1);
    } else if (n == "setRXDriftStatusOff") adaptParts->deviceLeds->setRXDriftStatus(0, "RX OFF");
    else if (n == "updateCopyScanButton") scanFiles->updateCopyScanButton();
    else if (n == "refreshScanMemoryTraces") scanFiles->refreshScanMemoryTraces();
    else if (n == "resetSAControlSet") {
      if (panelParts->saPanel) {
        // The set number goes back to 0 first, because showSAControlSet is there to display the
        // number just stored.
        panelParts->saPanel->saControlSet = 0;
        panelParts->saPanel->showSAControlSet();
      }
    } else if (n == "resetCalibrationLabels") {
      for (const char* name : {"LCalibReq", "LShort", "LOpen", "LLoad"})
        if (auto* l = findChild<QLabel*>(name)) {
          QFont f = l->font();
          f.setBold(false);
          l->setFont(f);
          // An empty palette drops the label's own colours, so it takes those of its parent again;
          // together with the bold switched off this clears any earlier marking.
          l->setPalette(QPalette());
        }
    }
  });
}
