/*
 * Prepares the value panels for the connected devices and passes the edited values on. Each setup
 * method takes a Setup from the valuepanels functions, which give per row its visibility, range
 * and value, and apply puts it on the panel. The balance setup then hooks the panel's change, show
 * and close events, so an edit runs an apply method that hands both values of a pair to the device
 * role and colours the pair by the result. The harmonic panels write to the settings instead and
 * then notify the CW transmitter code.
 */
#include "gui/display/valuepanels_ui.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "devices/sdrdevice.h"
#include "display/valuepanels.h"
#include "engine/modecontrol.h"
#include "gui/widgets/numedit.h"
#include "gui/forms/tfextpanel.h"

using valuepanels::Colour;

namespace {

// Two neighbouring rows are judged together, so both take the colour: first 3 marks rows 3 and 4.
// Unchanged keeps whatever colour the rows had.
void colour(TFExtPanel* p, int first, Colour c) {
  if (c == Colour::Unchanged) return;
  for (int i : {first, first + 1}) p->setValueColour(i, c == Colour::Lime ? numeditcolour::Lime : numeditcolour::Red);
}

}  // namespace

ValuePanelsUi::ValuePanelsUi(const Links& links) : l_(links) {}

// The panel counts its rows from 1, the Setup array from 0. A row with an empty label is left out
// of the visibility switch, but its enabling and range are still set.
void ValuePanelsUi::apply(TFExtPanel* p, const valuepanels::Setup& s) {
  for (int i = 1; i <= 4; ++i) {
    const valuepanels::Row& r = s.rows[i - 1];
    if (!p->valueLabel(i).isEmpty()) p->setRowVisible(i, r.shown);
    p->setRowEnabled(i, r.enabled);
    // A disabled row keeps what it showed.
    if (r.enabled) p->setRange(i, r.min, r.max, r.decimals);
  }
}

void ValuePanelsUi::setupM40dBCalPanel() { apply(l_.m40CalPanel, valuepanels::m40dBCal()); }

void ValuePanelsUi::setupHarmonic(TFExtPanel* p, bool tsa) {
  apply(p, valuepanels::harmonicIQ(l_.txDevice));
  for (auto& hook : p->onChanged)
    hook = [this, p, tsa] {
      // A change in one row stores the whole set of four, and only then is the handler called, so
      // it finds the settings complete.
      MainSettings& s = l_.settings;
      if (tsa) {
        s.tsa().FPGACW1HTSA_I_phase = p->getV(1);
        s.tsa().FPGACW1HTSA_Q_phase = p->getV(2);
        s.tsa().FPGACW1HTSA_I_scale = p->getV(3);
        s.tsa().FPGACW1HTSA_Q_scale = p->getV(4);
        l_.modes.tx.cw.onHarmonicTSAIQChange();
      } else {
        s.gen().FPGACW1HSWE_I_phase = p->getV(1);
        s.gen().FPGACW1HSWE_Q_phase = p->getV(2);
        s.gen().FPGACW1HSWE_I_scale = p->getV(3);
        s.gen().FPGACW1HSWE_Q_scale = p->getV(4);
        l_.modes.tx.cw.onHarmonicSWEIQChange();
      }
    };
}

void ValuePanelsUi::setupHarmonicTSAIQPanel() { setupHarmonic(l_.harmonicIQPanelTSA, true); }
void ValuePanelsUi::setupHarmonicSWEIQPanel() { setupHarmonic(l_.harmonicIQPanelSWE, false); }

void ValuePanelsUi::setupDeviceBalancePanels() {
  TFExtPanel* rx = l_.rxBalancePanel;
  const valuepanels::Setup rs = valuepanels::rxBalance(l_.rxDevice);
  // Hooks from an earlier setup go first; otherwise ranges and values set for the new device could
  // run them. When the Setup is not hooked, the panel stays without them.
  rx->onChanged = {};
  rx->onShow = rx->onClose = nullptr;
  apply(rx, rs);
  if (rs.hooked) {
    // Values first, hooks after: showing the device's values applies nothing.
    for (int i = 1; i <= 4; ++i)
      if (rs.rows[i - 1].value) rx->setV(i, *rs.rows[i - 1].value);
    rx->onChanged[0] = rx->onChanged[1] = [this] { applyRXIQOffset(); };
    // Row 3 stands for the second pair: if it is hidden, neither row 3 nor row 4 gets a change
    // hook.
    if (rs.rows[2].shown) rx->onChanged[2] = rx->onChanged[3] = [this] { applyRXIQOffsetHi(); };
    rx->onShow = [this] { onRXIQPanelShow(); };
    rx->onClose = [this] { onRXIQPanelClose(); };
  }

  TFExtPanel* tx = l_.txBalancePanel;
  const valuepanels::Setup ts = valuepanels::txBalance(l_.txDevice);
  tx->onChanged = {};
  tx->onShow = tx->onClose = nullptr;
  apply(tx, ts);
  if (ts.hooked) {
    for (int i = 1; i <= 4; ++i)
      if (ts.rows[i - 1].value) tx->setV(i, *ts.rows[i - 1].value);
    tx->onChanged[0] = tx->onChanged[1] = [this] { applyTXIQOffset(); };
    tx->onChanged[2] = tx->onChanged[3] = [this] { applyTXCalib(); };
    tx->onShow = [this] { onTXIQPanelShow(); };
    tx->onClose = [this] { onTXIQPanelClose(); };
  }
}

void ValuePanelsUi::SetLimit40dBcalibration1Click() {
  if (l_.device1 && l_.device1->isConnected()) l_.m40CalPanel->show();
}

void ValuePanelsUi::applyRXIQOffset() {
  TFExtPanel* p = l_.rxBalancePanel;
  colour(p, 1, valuepanels::applyRXIQOffset(l_.rxDevice, p->getV(1), p->getV(2)));
}

void ValuePanelsUi::applyRXIQOffsetHi() {
  TFExtPanel* p = l_.rxBalancePanel;
  colour(p, 3, valuepanels::applyRXIQOffsetHi(l_.rxDevice, p->getV(3), p->getV(4)));
}

void ValuePanelsUi::applyTXIQOffset() {
  TFExtPanel* p = l_.txBalancePanel;
  // Both an empty function and a null result end as a null thread, which is passed on to the
  // rules.
  extmodthreadbase* t = l_.extModThread ? l_.extModThread() : nullptr;
  colour(p, 1, valuepanels::applyTXIQOffset(l_.txDevice, p->getV(1), p->getV(2), t));
}

void ValuePanelsUi::applyTXCalib() {
  TFExtPanel* p = l_.txBalancePanel;
  colour(p, 3, valuepanels::applyTXCalib(l_.txDevice, p->getV(3), p->getV(4)));
}

void ValuePanelsUi::onRXIQPanelShow() {
  l_.rxBalancePanel->FormShow();
  if (l_.rxDevice) l_.rxDevice->onIQPanelOpened();
}

void ValuePanelsUi::onRXIQPanelClose() {
  l_.rxBalancePanel->FormClose();
  if (l_.rxDevice) l_.rxDevice->onIQPanelClosed();
}

// Counterpart of onTXIQPanelClose: the manual calibration set here is ended there by
// restoreCalibMode, so the two hooks belong together.
void ValuePanelsUi::onTXIQPanelShow() {
  l_.txBalancePanel->FormShow();
  if (l_.txDevice) l_.txDevice->setTXQuadCalibManual();
}

void ValuePanelsUi::onTXIQPanelClose() {
  l_.txBalancePanel->FormClose();
  if (l_.txDevice) l_.txDevice->restoreCalibMode();
}
