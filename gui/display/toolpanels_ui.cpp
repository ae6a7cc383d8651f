#include "gui/display/toolpanels_ui.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "gui/display/scopegroup_ui.h"
#include "gui/display/waterfall_ui.h"
#include "display/waterfallfeed.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"

ToolPanelsUi::ToolPanelsUi(const Links& links) : QObject(links.page), l_(links) {
  auto* display = qobject_cast<QVBoxLayout*>(l_.page->layout());
  // Under the display, lowest first: PTools, then PTools2 above it.
  PTools2 = new QWidget(l_.page);
  PTools2->setObjectName("PTools2");
  PTools = new QWidget(l_.page);
  PTools->setObjectName("PTools");
  for (QWidget* p : {PTools2, PTools}) {
    // The display is black; the tool panels keep the panels' colours.
    p->setAutoFillBackground(true);
    // Every colour group: a disabled control must look disabled here too.
    const QPalette app = QApplication::palette();
    QPalette pal = p->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      for (QPalette::ColorRole r : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText,
                                    QPalette::Base, QPalette::Text})
        pal.setColor(g, r, app.color(g, r));
    p->setPalette(pal);
    auto* row = new QHBoxLayout(p);
    row->setContentsMargins(4, 2, 4, 2);
    // A narrow window cuts the tool panels on the right: their row of groups
    // must not widen the display and squeeze the right-hand panel.
    p->setSizePolicy(QSizePolicy::Ignored, p->sizePolicy().verticalPolicy());
    p->hide();
    display->addWidget(p);
  }
  // The display's own tools sit under it: the scope's hold, grid, zoom and
  // legend, the marker bar and the waterfall's controls. The right-hand
  // panel keeps the instrument panels.
  auto* row = qobject_cast<QHBoxLayout*>(PTools->layout());
  for (QWidget* g : {l_.scopeGroup.GBScopeDisplay, l_.markerGroup, l_.waterfall.GBWaterfall}) {
    if (QLayout* from = l_.sidePanel->layout()) from->removeWidget(g);
    g->setParent(PTools);
    row->addWidget(g, 0, Qt::AlignTop);
  }
  row->addStretch(1);
  Label27 = namedLabel(PTools, "Label27", "<a href=\"close\" style=\"color:#404040\">X</a>");
  Label27->setToolTip("Close the tools panel");
  row->addWidget(Label27, 0, Qt::AlignTop | Qt::AlignRight);
  connect(Label27, &QLabel::linkActivated, this, [this] { Label27Click(); });
  l_.SBITool->setToolTip("Open tools panel ");
  l_.SBITool->setGroupIndex(30);
  l_.SBITool->setAllowAllUp(true);
  connect(l_.SBITool, &QAbstractButton::clicked, this, [this] { SBIToolClick(); });
  l_.scopeGroup.onLegendClick = [this] { SBLegendClick(); };
}

void ToolPanelsUi::SBLegendClick() {
  l_.scopeGroup.SBLegendClick();
  l_.waterfallFeed.scheduleWaterfallReinit();
}

void ToolPanelsUi::setToolPanelVisible(bool visible, int kind) {
  // The panels' own state: while the log holds the display's place the page
  // under them is hidden, and a panel shown now must appear with the scope.
  const bool was1 = !PTools->isHidden(), was2 = !PTools2->isHidden();
  PTools->setVisible(kind == 1 ? visible : was1);
  // The second panel has nothing of its own yet: an empty strip stays away.
  PTools2->setVisible((kind == 2 ? visible : was2) && PTools2->layout()->count() > 0);
}

void ToolPanelsUi::addMenuItem(QMenu* view) {
  AdvControls1 = namedAction(view, "AdvControls1", "Tools");
  connect(AdvControls1, &QAction::triggered, this, [this] { AdvControls1Click(); });
}

void ToolPanelsUi::AdvControls1Click() {
  l_.SBITool->setDownState(!l_.SBITool->down());
  SBIToolClick();
}

void ToolPanelsUi::SBIToolClick() {
  const bool down = l_.SBITool->down();
  setToolPanelVisible(down, 1);
  setToolPanelVisible(down, 2);
  if (!down) return;
  // The panels take their height from the display before the waterfall
  // is measured against the scope's safe height.
  l_.page->layout()->activate();
  l_.waterfall.keepWaterfallHeight();
}

void ToolPanelsUi::Label27Click() {
  setToolPanelVisible(false, 1);
  l_.SBITool->setDownState(!PTools->isHidden() || !PTools2->isHidden());
}
