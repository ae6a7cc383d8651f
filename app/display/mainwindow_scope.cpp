// The main window's scope: its display group, the channel pop-up and the
// resize watch; the title, axes and colours are the scope axes'
// (app/display/mainwindow_scopeaxes.h).
#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "settings/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "settings/mainsettings.h"
#include "app/display/mainwindow_channelmenu.h"
#include "app/display/mainwindow_scanfiles.h"
#include "app/devices/mainwindow_menus.h"
#include "display/dpxfeed.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "display/waterfallfeed.h"
#include "netan/netcalibration.h"
#include "engine/housekeeping.h"
#include "devices/sdrdevice.h"
#include "gui/display/labelclick_ui.h"
#include "display/formatselection.h"
#include "gui/display/scopegroup_ui.h"
#include "display/scopetitle.h"
#include "display/scopetooltip.h"
#include "gui/display/scopezoom_ui.h"
#include "display/unittexts.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/namedwidgets.h"

namespace {

// Window resizes go through FormCanResize, which also sets the fonts.
class ResizeWatch : public QObject {
 public:
  // The window is both the watched object and the Qt parent, so the filter lives exactly as long
  // as the window it refers to.
  explicit ResizeWatch(TfMIRAVOLT& w) : QObject(&w), w_(w) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // Only resizes of the window itself count. Returning false below lets the event travel on, so
    // the window still does its own layout.
    if (o == &w_ && e->type() == QEvent::Resize) {
      const QSize s = static_cast<QResizeEvent*>(e)->size();
      w_.FormCanResize(s.width(), s.height());
    }
    return false;
  }

 private:
  TfMIRAVOLT& w_;
};

}  // namespace

void TfMIRAVOLT::createScopeDisplay() {
  // The display group of the right-hand panel and the "SA grid" menu items.
  scopeGroup = std::make_unique<ScopeGroupUi>(
      Panel3, ScopeGroupUi::Links{settings, *modes, rxDevice, *SLScope1, *scopeAxes, knobAccel, View1, PopupMenu1});
  // Inserting at count() - 1 puts the group in front of the layout's last item: with four items it
  // gets index 3 and the old last one moves to 4.
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout()))
    side->insertWidget(side->count() - 1, scopeGroup->GBScopeDisplay);

  // The channel pop-up.
  channelMenu = std::make_unique<ChannelMenu>(*this);
  HarmonicSWEIQPhasesettings1 = Settings2->addAction("Harmonic SWE IQ Phase settings");
  HarmonicSWEIQPhasesettings1->setObjectName("HarmonicSWEIQPhasesettings1");
  // The menus object is looked up when the action is triggered, so it need not exist yet while the
  // display is being built.
  connect(HarmonicSWEIQPhasesettings1, &QAction::triggered, this, [this] { menus->HarmonicSWEIQPhasesettings1Click(); });

  // scanFiles too is read at the click. The handler gets the handled flag by reference and can
  // report through it that it dealt with the entry.
  SLScope1->onLegendChannelClick = [this](int channel, bool& handled) {
    scanFiles->SLScope1LegendChannelsItemClick(channel, handled);
  };
  SLScope1->onResize = [this] { SLScope1Resize(); };
  installEventFilter(new ResizeWatch(*this));

  SLScope1->setMinRepaintInterval(settings.sa().minUpdateTimeSAScope);
  // The colour scheme comes before the channel names, because it fills activePalette and
  // clearScopeChannelNames builds the channel looks from that palette.
  scopeAxes->applyColourScheme();
  scopeAxes->clearScopeChannelNames();
  scopeAxes->resetScopeAxisLabels();
  scopeGroup->applyScopeGridStyle();
  scopeGroup->syncGridDivisionsMenu();
  scopeGroup->updateSARefreshTimeLabel(false);
  scopeGroup->updateWFRefreshTimeLabel(false);
  scopeGroup->updateZoomLabels();
  scopeAxes->applyMarkersUnit();
}
