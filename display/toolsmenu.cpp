/*
 * Holds the tools toolbar's tables and decisions: a page's buttons, their on/off state, the docked
 * position and the zoom step. Tables and enabling share the button index, so a button moved in a
 * table must be moved in the enabling too. Only the enabling and the pinch keep state between
 * calls; docking works from its arguments alone.
 */
#include "display/toolsmenu.h"

namespace toolsmenu {

namespace {

const std::array<Button, kButtons> kPage0 = {{
    {"Edit SA\nmarkers", "Editmarkers1"},
    {"Edit TSA\nmarkers", "EditTSAmarkers1"},
    {"TSA/SWE\n1st", "Fundamental1"},
    {"TSA/SWE\n3rd", "Harmonic3rd1"},
    {"TSA/SWE\n5th", "Harmonic5th1"},
    {"TSA\nRXOffset", "RXOffset1"},
    {"TSA\nTXOffset", "TXOffset1"},
    {"TSA\nMultipl.", "Multiplier1"},
    {"Open\nTSA scan", "Open1"},
    {"Save\nTSA scan", "SaveTSAscan1"},
    {"Save\nJPG/BMP", "SaveImage1"},
    {"Trace Log", "OpenTraceLog1"},
    {"Settings", "Settings1"},
    {"About", "About1"},
    {"Next>>>", ""},
}};

const std::array<Button, kButtons> kPage1 = {{
    {"Export\nSpectrum", "ExportSpectrumdata1"},
    {"Export\nMinHold", "ExportMinHoldtable1"},
    {"Export\nMaxHold", "SaveMaxHoldtable1"},
    {"Export\nTSA scan", "ExportTSAscan1"},
    {"Open\nCW panel", "CWKeyer1"},
    {"Open\nGPS Panel", "GPSPanel1"},
    {"-40 cal.\nPanel", "SetLimit40dBcalibration1"},
    {"Open\nterminal", "openterminal1"},
    {"EXTMOD\nPanel", "Externalfilemodulation1"},
    {"", "", false},
    {"", "", false},
    {"", "", false},
    {"", "", false},
    {"About", "About1"},
    {"<<<Prev", ""},
}};

}  // namespace

// Any number but 1 gives the first page.
const std::array<Button, kButtons>& page(int p) { return p == 1 ? kPage1 : kPage0; }

std::array<bool, kButtons> Enabling::update(int page, bool enable, bool restore, bool lock, const Devices& d) {
  std::array<bool, kButtons> on{};
  on[14] = true;
  // The arguments are replaced by the stored pair here and stored otherwise, so a first call with
  // restore finds both false.
  if (restore) {
    enable = enable_;
    lock = lock_;
  } else {
    enable_ = enable;
    lock_ = lock;
  }
  const bool tx = d.txExists && d.txConnected && d.txCanTX;
  const bool free = enable && !lock;
  if (page == 0) {
    on[11] = on[12] = on[13] = true;
    // These lists count buttons from 1, hence b - 1: 9 is index 8, Open TSA scan.
    for (int b : {1, 2, 9, 11}) on[b - 1] = enable;
    for (int b : {3, 4, 5, 6, 7, 8, 10}) on[b - 1] = free && tx;
  } else {
    on[7] = on[13] = true;
    on[3] = on[4] = enable;
    on[8] = free && tx && d.txCategory == 0;
    for (int b : {1, 2, 3, 6}) on[b - 1] = free && d.rxSACapable;
  }
  return on;
}

// The place below is tried first, with strict bounds: under a main window with top 100 and height
// 600, a toolbar top of 651 to 749 snaps to 700.
std::optional<Rect> dockToolbar(const Rect& m, const Rect& t) {
  if (!(m.left - 50 < t.left && t.left < m.left + 50)) return std::nullopt;
  const int bottom = m.top + m.height;
  if (bottom - 50 < t.top && t.top < bottom + 50) return Rect{m.left, bottom, m.width, t.height};
  const int above = m.top - t.height;
  if (above - 50 < t.top && t.top < above + 50) return Rect{m.left, above, m.width, t.height};
  return std::nullopt;
}

int PinchZoom::zoom(int flags, bool insideScope, uint64_t distance) {
  if (!insideScope) return 0;
  if (flags & Begin) active_ = true;
  // Cleared before the step is worked out, so a message carrying End gives no step, though its
  // distance is recorded.
  if (flags & End) active_ = false;
  int step = 0;
  const double d = static_cast<double>(distance);
  if (active_ && lastDistance_ != -1.0) {
    if (d > lastDistance_) step = 1;
    if (d < lastDistance_) step = -1;
  }
  lastDistance_ = d;
  return step;
}

}  // namespace toolsmenu
