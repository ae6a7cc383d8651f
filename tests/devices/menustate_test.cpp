/*
 * Checks how menu checks, enabled items and captions follow from the devices and the running
 * modes. Most tests fill a MenuInputs with fake devices and flags, call updateMenuState and
 * compare the MenuState it returns; changing one input and calling again shows what that input
 * decides. Inputs a test leaves alone keep their defaults, such as no TX device.
 */
#include <gtest/gtest.h>

#include "devices/adaptdevice.h"
#include "devices/menustate.h"

using mvtest::AdaptDevice;

TEST(MenuState, ScanMethodChecks) {
  // Factors 1, 3 and 5 are checked as they are, while 2 and 0 check nothing. Offset modes 0, 1 and
  // 2 become 1, 2 and 3; modes 3 and 4 fall back on 1 and 2, and 7 and -1 give 0.
  struct Case {
    int hFactor, offsetMode, harmonic, offset;
  } cases[] = {
      {3, 4, 3, 2}, {1, 0, 1, 1}, {5, 3, 5, 1}, {1, 1, 1, 2}, {1, 2, 1, 3}, {2, 7, 0, 0}, {0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    ScanMethodChecks k = updateScanMethodChecks(c.hFactor, c.offsetMode);
    EXPECT_EQ(k.harmonic, c.harmonic) << c.hFactor;
    EXPECT_EQ(k.offset, c.offset) << c.offsetMode;
  }
}

TEST(MenuState, TransmitItemsFollowTheTXDevice) {
  AdaptDevice rx(1), tx(2);
  MenuInputs in;
  in.rx = &rx;
  MenuState none = updateMenuState(in);  // no TX device
  EXPECT_FALSE(none.scanMethodItems);
  EXPECT_FALSE(none.deviceStoredSettings);
  EXPECT_FALSE(none.saveGeneratorState);
  EXPECT_FALSE(none.extModulationPanel);

  // An attached device is not enough: it must be able to transmit and be online, so each flag is
  // cleared in turn.
  in.tx = &tx;
  tx.tx = false;
  EXPECT_FALSE(updateMenuState(in).scanMethodItems);
  tx.tx = true;
  tx.online = false;
  EXPECT_FALSE(updateMenuState(in).scanMethodItems);
  tx.online = true;
  MenuState m = updateMenuState(in);
  EXPECT_TRUE(m.scanMethodItems);
  EXPECT_TRUE(m.extModulationPanel);
  EXPECT_FALSE(m.saveGeneratorState);  // the device keeps no generator state
  tx.genState = 0;
  tx.category = 3;
  m = updateMenuState(in);
  EXPECT_TRUE(m.saveGeneratorState);
  EXPECT_FALSE(m.extModulationPanel);  // only an SDR streams external modulation
}

TEST(MenuState, TSAScanExportCaptionBySubMode) {
  AdaptDevice rx, tx;
  // The sub mode picks the caption, and only mode 0 may export to the RX and TX tables. With 0
  // lines the caption stays but the exports are off.
  struct Case {
    int sub;
    size_t lines;
    const char* caption;
    bool exp, toTables;
  } cases[] = {
      {2, 10, "Export last completed VNA scan", true, false},
      {1, 10, "Export last completed TSA 2 CH scan", true, false},
      {0, 10, "Export last completed TSA scan", true, true},
      {0, 0, "Export last completed TSA scan", false, false},
  };
  for (const Case& c : cases) {
    MenuInputs in;
    in.rx = &rx;
    in.tx = &tx;
    in.tsaSubMode = c.sub;
    in.tsaScanComplete = true;
    in.lastTSAScanLines = c.lines;
    MenuState m = updateMenuState(in);
    EXPECT_EQ(m.exportTSACaption, c.caption);
    EXPECT_EQ(m.exportTSA, c.exp);
    EXPECT_EQ(m.exportTSAToRXTable, c.toTables);
    EXPECT_EQ(m.exportTSAToTXTable, c.toTables);
    EXPECT_EQ(m.smithChart, c.sub == 2);
    EXPECT_EQ(m.lockCompatibleYAxis, c.sub != 0);
  }
  // tsaScanComplete is left unset, so ten stored lines alone give neither a caption nor an export.
  MenuInputs notDone;
  notDone.rx = &rx;
  notDone.tx = &tx;
  notDone.lastTSAScanLines = 10;
  MenuState m = updateMenuState(notDone);
  EXPECT_EQ(m.exportTSACaption, "");
  EXPECT_FALSE(m.exportTSA);
}

TEST(MenuState, ReceiverItemsByCategoryAndBias) {
  // A bias of -1 disables the bias item and is handed on as its check value; 0 and 1 enable it.
  // Folding needs category 0, although category 4 gets the analyzer windows too.
  struct Case {
    int category, bias;
    bool saWindows, folding, powerMeter, biasEnabled;
    int biasChecked;
  } cases[] = {
      {0, -1, true, true, false, false, -1}, {4, 0, true, false, false, true, 0},
      {2, 1, false, false, true, true, 1},   {3, 0, false, false, false, true, 0},
  };
  for (const Case& c : cases) {
    AdaptDevice rx(20, c.category);
    rx.bias = c.bias;
    MenuInputs in;
    in.rx = &rx;
    MenuState m = updateMenuState(in);
    SCOPED_TRACE(c.category);
    EXPECT_EQ(m.saWindows, c.saWindows);
    EXPECT_EQ(m.saExports, c.saWindows);
    EXPECT_EQ(m.cumulativeFolding, c.folding);
    EXPECT_EQ(m.powerMeterPanel, c.powerMeter);
    EXPECT_TRUE(m.deviceSessionSettings);
    EXPECT_EQ(m.biasEnabled, c.biasEnabled);
    EXPECT_EQ(m.biasChecked, c.biasChecked);
  }
  AdaptDevice off;
  off.online = false;
  MenuInputs in;
  in.rx = &off;
  MenuState m = updateMenuState(in);
  EXPECT_FALSE(m.deviceSessionSettings);
  EXPECT_FALSE(m.biasEnabled);
  EXPECT_FALSE(m.saWindows);
}

TEST(MenuState, RunningModesAndViewItems) {
  MenuInputs in;
  in.saRunning = true;
  in.DMDType = 3;
  in.fieldStrengthUnit = 1;
  in.scopeVisible = true;
  MenuState m = updateMenuState(in);
  EXPECT_TRUE(m.fmMeterCal);
  EXPECT_FALSE(m.amMeterCal);
  EXPECT_TRUE(m.zoomToMarker);
  EXPECT_EQ(m.changeUnitCaption, "Change display unit to mW/m²");
  EXPECT_TRUE(m.copyImage);
  EXPECT_TRUE(m.saveImage);
  in.DMDType = 1;
  EXPECT_TRUE(updateMenuState(in).amMeterCal);
  // DMDType is still 1, so stopping the analyzer is what withdraws the AM meter item.
  in.saRunning = false;
  in.fieldStrengthUnit = 0;
  m = updateMenuState(in);
  EXPECT_FALSE(m.amMeterCal);
  EXPECT_FALSE(m.zoomToMarker);
  EXPECT_EQ(m.changeUnitCaption, "Change display unit to V/m");
}
