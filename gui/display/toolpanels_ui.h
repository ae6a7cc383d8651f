#pragma once
// The two tool panels under the display, PTools lowest and PTools2 above
// it, opened by the tools button SBITool; PTools holds the display's own
// tools (the scope group, the marker bar, the waterfall's controls) and
// Label27, the "X" that closes it. The scope's legend button is answered
// here too: the waterfall starts over beside the narrowed scope.
#include <QObject>

class QAction;
class QLabel;
class QMenu;
class QWidget;
class ScopeGroupUi;
class SpeedButton;
class WaterfallFeed;
class WaterfallUi;

class ToolPanelsUi : public QObject {
 public:
  struct Links {
    QWidget* page;         // the scope page; the panels go under its layout
    QWidget* sidePanel;    // Panel3, where the tool groups were placed first
    SpeedButton* SBITool;
    ScopeGroupUi& scopeGroup;
    QWidget* markerGroup;  // the marker bar's GBMarkers
    WaterfallUi& waterfall;
    WaterfallFeed& waterfallFeed;
  };
  explicit ToolPanelsUi(const Links& links);

  void SBLegendClick();
  void SBIToolClick();
  // View > "Tools": the tools button's twin in the menu.
  void addMenuItem(QMenu* view);
  void AdvControls1Click();
  QAction* AdvControls1 = nullptr;
  void Label27Click();
  // kind 1 PTools, 2 PTools2 (shown only when it holds something).
  void setToolPanelVisible(bool visible, int kind);

  QWidget* PTools = nullptr;
  QWidget* PTools2 = nullptr;
  QLabel* Label27 = nullptr;

 private:
  Links l_;
};
