/*
 * Derives the menu's enabled items, check marks and captions from plain input values, without
 * touching a widget. updateMenuState starts from defaults that mean off or unchanged and raises
 * what the devices and running scans allow. updateScanMethodChecks works independently of it and
 * picks the radio marks.
 */
#include "devices/menustate.h"

#include "devices/deviceadapt.h"
#include "devices/offsetmode.h"

MenuState updateMenuState(const MenuInputs& in) {
  MenuState m;
  const bool sa = isSACapableRXDevice(in.rx);
  const bool txReady = in.tx != nullptr && in.tx->isConnected() && in.tx->canTX();
  m.lockCompatibleYAxis = in.tsaSubMode != 0;
  m.extModulationPanel = txReady && in.tx->getDeviceCategory() == kCategorySDR;
  m.saWindows = sa;
  // rx is read only when sa is true, so isSACapableRXDevice has to reject a null device.
  m.cumulativeFolding = sa && in.rx->getDeviceCategory() == kCategorySDR;
  m.smithChart = in.tsaSubMode == 2;
  m.changeUnitCaption = in.fieldStrengthUnit == 0 ? "Change display unit to V/m" : "Change display unit to mW/m²";
  m.copyImage = in.scopeVisible;
  m.irradianceChecked = in.irradianceActive;
  m.saExports = sa;
  if (in.rx != nullptr && in.tx != nullptr && in.tsaScanComplete) {
    m.exportTSACaption = in.tsaSubMode == 2   ? "Export last completed VNA scan"
                         : in.tsaSubMode == 1 ? "Export last completed TSA 2 CH scan"
                                              : "Export last completed TSA scan";
    m.exportTSA = in.lastTSAScanLines > 0;
    // The table exports need sub mode 0: a VNA scan with 200 lines enables exportTSA but neither
    // table.
    m.exportTSAToRXTable = m.exportTSAToTXTable = in.lastTSAScanLines > 0 && in.tsaSubMode == 0;
  }
  m.saveTSAScan = in.tsaRunning;
  m.saveImage = in.scopeVisible;
  if (txReady) {
    m.scanMethodItems = true;
    m.deviceStoredSettings = true;
    m.saveGeneratorState = in.tx->getGENState() != -1;
  }
  if (in.rx != nullptr && in.rx->isConnected()) {
    m.deviceSessionSettings = true;
    const int bias = in.rx->getBiasAntenna();
    // A bias value other than 0 or 1 disables the item and leaves its marks alone.
    m.biasEnabled = bias == 0 || bias == 1;
    m.biasChecked = m.biasEnabled ? bias : -1;
  }
  m.fmMeterCal = in.saRunning && in.DMDType >= 2 && in.DMDType <= 5;
  m.amMeterCal = in.saRunning && in.DMDType == 1;
  m.zoomToMarker = in.saRunning;
  m.powerMeterPanel = isLogDetRXDevice(in.rx);
  return m;
}

ScanMethodChecks updateScanMethodChecks(int hFactor, int FTXRXOffset) {
  ScanMethodChecks c;
  // Another factor, such as 2, keeps harmonic at 0.
  if (hFactor == 1 || hFactor == 3 || hFactor == 5) c.harmonic = hFactor;
  if (FTXRXOffset == kOffsetOnRX || FTXRXOffset == kOffsetHarmonicRX) c.offset = 1;
  else if (FTXRXOffset == kOffsetOnTX || FTXRXOffset == kOffsetHarmonicTX) c.offset = 2;
  else if (FTXRXOffset == kOffsetMultiplier) c.offset = 3;
  return c;
}
