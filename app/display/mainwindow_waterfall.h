#pragma once
// The window's waterfall parts: the waterfall and persistence feeds that
// follow the finished sweeps, the panel with the embedded waterfall and the
// two windows' wiring, and the SA step's reads on the external scope.
#include <memory>

class DPXFeed;
class ExtScopeFeed;
class TfMIRAVOLT;
class WaterfallFeed;
class WaterfallUi;

struct WaterfallParts {
  WaterfallParts();
  ~WaterfallParts();

  // The feeds and the panel (gui/display/waterfall_ui.h), wired to the scope
  // and the housekeeping (app/display/mainwindow_waterfall.cpp).
  void createWaterfallDisplays(TfMIRAVOLT& w);
  std::unique_ptr<WaterfallFeed> waterfallFeed;
  std::unique_ptr<DPXFeed> dpxFeed;
  std::unique_ptr<WaterfallUi> waterfallPanel;
  // The SA step's reads on the external scope (gui/display/extscopefeed_ui.h),
  // made with the SA acquisition.
  std::unique_ptr<ExtScopeFeed> extScopeFeed;
};
