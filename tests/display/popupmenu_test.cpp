// The pop-up menu's states as they follow devices, sub-mode and scan.
#include "display/popupmenu.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The state each item is left in: "on", "off", "" (untouched), plus the
// caption when one is set.
std::map<std::string, std::string> apply(const PopupInputs& in) {
  // Keyed by item name, so several changes to one item merge into a single text.
  std::map<std::string, std::string> out;
  for (const PopupItemChange& c : popupMenuChanges(in)) {
    std::string& v = out[c.item];
    // The enabled word goes in front of text already there, so a caption from an earlier change
    // still reads "on Export ...". An earlier state is not replaced: off followed by on would give
    // "on off".
    if (c.enabled) v = std::string(*c.enabled ? "on" : "off") + (v.empty() ? "" : " " + v);
    if (c.checked) v += *c.checked ? "checked" : "unchecked";
    if (c.caption) v += (v.empty() ? "" : " ") + *c.caption;
  }
  return out;
}

// Baseline with both devices present and a completed scan; the table's cases clear a single flag
// from it.
PopupInputs withScan(int subMode, bool textEmpty) {
  PopupInputs in;
  in.rxExists = in.txExists = true;
  in.tsaScanCompleted = true;
  in.scanTextCurrentEmpty = textEmpty;
  in.tsaSubMode = subMode;
  return in;
}

// These must match the emitted item names exactly: a mistyped key reads as untouched, and cases
// expecting "" would still pass.
const char* const kRX = "ExportlastcompletedTSAscantoRXCorrectionTable2";
const char* const kTX = "ExportlastcompletedTSAscantoTXCorrectionTable2";

}  // namespace

TEST(PopupMenu, TSAExportItemsBySubModeAndScan) {
  struct {
    const char* name;
    PopupInputs in;
    const char* exportItem;
    // Empty means that no change named the items, which differs from "off".
    const char* corr;  // state of both correction items
  } cases[] = {
      {"no scan, TSA", [] {
         // The lambda is called on the spot, so the table stores the finished inputs.
         auto i = withScan(0, false);
         i.tsaScanCompleted = false;
         return i;
       }(), "off", "off"},
      {"no scan, VNA", [] {
         auto i = withScan(2, false);
         i.tsaScanCompleted = false;
         return i;
       }(), "off", "off"},
      {"no TX device", [] {
         auto i = withScan(0, false);
         i.txExists = false;
         return i;
       }(), "off", "off"},
      {"TSA with text", withScan(0, false), "on Export last completed TSA scan", "on"},
      {"TSA 2 CH with text", withScan(1, false), "on Export last completed TSA 2 CH scan", ""},
      {"VNA with text", withScan(2, false), "on Export last completed VNA scan", ""},
      {"VNA without text", withScan(2, true), "off Export last completed VNA scan", "off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = apply(c.in);
    // The whole text is compared, so plain "off" also requires that no caption was set, whereas
    // the VNA case without text needs both "off" and the caption.
    EXPECT_EQ(m["ExportTSAscan1"], c.exportItem);
    EXPECT_EQ(m.count(kRX) ? m[kRX] : "", c.corr);
    EXPECT_EQ(m.count(kTX) ? m[kTX] : "", c.corr);
  }
}

TEST(PopupMenu, DeviceAndModeItems) {
  PopupInputs in;
  in.txExists = in.txConnected = in.txCanTX = true;
  in.txCategory = 0;
  in.rxSACapable = true;
  in.tsaSubMode = 2;
  in.scopeVisible = true;
  in.irradianceActive = true;
  in.tsaRunning = true;
  // The map is built afresh by each call, so the second round below can't pass on states left from
  // this one.
  auto m = apply(in);
  for (const char* on : {"LockcompatibleYAxis1", "Externalfilemodulation1", "GPSPanel1", "SAgrid1", "SmithChart1",
                         "CopyImagetoClipboard1", "SaveMaxHoldtable1", "ExportMinHoldtable1", "ExportSpectrumdata1",
                         "SaveTSAscan1", "SaveImage1"})
    EXPECT_EQ(m[on], "on") << on;
  EXPECT_EQ(m["MenuirradianceActive"], "checked");
  // The caption names the unit a click would switch to, not the one in use: with irradianceUnit at
  // 1 it offers mW/m² further down.
  EXPECT_EQ(m["ChangeUnit1"], "Change display unit to V/m");
  // The three TX flags stay true from the first round, so the TX device is still present and
  // connected here.
  in.txCategory = 4;  // a spectrometer cannot modulate
  in.rxSACapable = false;
  in.tsaSubMode = 0;
  in.irradianceUnit = 1;
  in.scopeVisible = in.tsaRunning = in.irradianceActive = false;
  m = apply(in);
  for (const char* off : {"LockcompatibleYAxis1", "Externalfilemodulation1", "GPSPanel1", "SAgrid1", "SmithChart1",
                          "CopyImagetoClipboard1", "SaveMaxHoldtable1", "ExportMinHoldtable1",
                          "ExportSpectrumdata1", "SaveTSAscan1", "SaveImage1"})
    EXPECT_EQ(m[off], "off") << off;
  EXPECT_EQ(m["MenuirradianceActive"], "unchecked");
  EXPECT_EQ(m["ChangeUnit1"], "Change display unit to mW/m\u00B2");
}

TEST(PopupMenu, ChangeUnitSwapsOnlyTheTwoUnits) {
  EXPECT_EQ(toggledIrradianceUnit(0), 1);
  EXPECT_EQ(toggledIrradianceUnit(1), 0);
  // A value outside the pair comes back unchanged rather than being forced to 0 or 1.
  EXPECT_EQ(toggledIrradianceUnit(5), 5);
}
