// Around the main scope: the channel pop-up (app/display/mainwindow_channelmenu.h)
// and the size and font rules of the window.
#include <QAction>
#include <QMenu>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_sa.h"
#include "app/display/mainwindow_channelmenu.h"

#include "settings/mainsettings.h"
#include "app/mainwindow.h"
#include "display/scopegrid.h"
#include "gui/display/mainscope_ui.h"
#include "app/display/mainwindow_scanfiles.h"
#include "devices/sdrdevice.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "display/unittexts.h"
#include "engine/modecontrol.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/numedit.h"
#include "gui/forms/tfextpanel.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"

// ---------------------------------------------------------------- channel pop-up

ChannelMenu::ChannelMenu(TfMIRAVOLT& w) : QObject(&w), w_(w) {
  // The window is the menu's Qt parent and deletes it. Each action is connected with this object
  // as context, so the connections end when either side goes away.
  PMChannel = new QMenu(&w);
  PMChannel->setObjectName("PMChannel");
  connect(PMChannel->addAction("Y Offset +"), &QAction::triggered, this, [this] { YOffset1Click(); });
  connect(PMChannel->addAction("Y Offset -"), &QAction::triggered, this, [this] { YOffset2Click(); });
  connect(PMChannel->addAction("Y Offset 0"), &QAction::triggered, this, [this] { ClearYOffset1Click(); });
  connect(PMChannel->addAction("Remove"), &QAction::triggered, this, [this] { Remove1Click(); });
}

// Moves the trace in channelMenuIndex up by one step, -1 meaning that no channel is chosen. The
// step is worked out at each click from the Y axis's present step proportion, so it follows the
// scope's scale.
void ChannelMenu::YOffset1Click() {
  if (channelMenuIndex == -1) return;
  mainscope::addTraceYOffset(*w_.SLScope1, channelMenuIndex,
                             scopegrid::yOffsetStep(w_.SLScope1->stepProportion(ScopeAxisId::Y)), w_.scopeAxes->loadedScans.keys,
                             w_.scopeAxes->loadedScans.yOffset);
  // Qt closes a menu once an action is triggered; opening it again at the same place allows
  // several steps in a row.
  PMChannel->popup(channelMenuPos);
}

// The same step with its sign reversed: at an unchanged Y scale, one click here undoes one click
// on "Y Offset +".
void ChannelMenu::YOffset2Click() {
  if (channelMenuIndex == -1) return;
  mainscope::addTraceYOffset(*w_.SLScope1, channelMenuIndex,
                             -scopegrid::yOffsetStep(w_.SLScope1->stepProportion(ScopeAxisId::Y)), w_.scopeAxes->loadedScans.keys,
                             w_.scopeAxes->loadedScans.yOffset);
  PMChannel->popup(channelMenuPos);
}

void ChannelMenu::ClearYOffset1Click() {
  if (channelMenuIndex == -1) return;
  mainscope::clearTraceYOffset(*w_.SLScope1, channelMenuIndex, w_.scopeAxes->loadedScans.keys, w_.scopeAxes->loadedScans.yOffset);
  PMChannel->popup(channelMenuPos);
}

// Unlike the offset handlers, this one does not reopen the menu. The index goes back to -1, so
// further clicks do nothing until another channel is chosen.
void ChannelMenu::Remove1Click() {
  if (channelMenuIndex == -1) return;
  w_.scanFiles->clearLoadedScanChannel(channelMenuIndex);
  channelMenuIndex = -1;
}

// ---------------------------------------------------------------- size and fonts

bool TfMIRAVOLT::FormCanResize(int newWidth, int newHeight) {
  // The proposed size is judged before any font is touched, so a refused size leaves the window's
  // look as it was.
  scopegrid::ResizeInputs in;
  in.newWidth = newWidth;
  in.newHeight = newHeight;
  in.minWindowHeight = minFormHeight;
  in.SAXScaleMode = settings.sa().SAXScaleMode;
  // The toolbar counts towards the height only while it is visible; a missing or hidden one counts
  // as 0.
  in.visiblePanelsHeight = PToolbar && PToolbar->isVisible() ? PToolbar->height() : 0;
  in.MainMenuEnabled = settings.frame().MainMenuEnabled;
  in.ScopeSafeHeight = settings.sa().ScopeSafeHeight;
  if (!scopegrid::formCanResize(in)) return false;
  // The Y captions are sized from the proposed window height, not from the scope's present one.
  const int size = scopegrid::yAxisTitleFontSize(newHeight);
  for (ScopeAxisId id : {ScopeAxisId::Y, ScopeAxisId::Y1, ScopeAxisId::Y2})
    SLScope1->axis(id).captionFont = QFont("Arial", size);
  // Also requests the repaint that shows the Y caption fonts just set.
  scaleScopeFonts();
  return true;
}

void TfMIRAVOLT::SLScope1Resize() {
  scopeAxes->fitXAxisFont();
  scaleScopeFonts();
}

// The title and both X captions share one font sized from the scope's width. The Y captions are
// not touched here, as FormCanResize sizes them from the window's height.
void TfMIRAVOLT::scaleScopeFonts() {
  const QFont f("Courier New", scopegrid::scopeTitleFontSize(SLScope1->width()));
  SLScope1->titleFont = f;
  SLScope1->xAxis().captionFont = f;
  SLScope1->axis(ScopeAxisId::X2).captionFont = f;
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::applyPanelFontScale() {
  const int s = settings.frame().mainWindowFontSizeR;
  // Fitted to their values; the frequencies one character wider.
  for (const char* name : {"VrNumEditSFTSA", "VrNumEditTFTSA", "VrNumEditSpanSA", "NumEditOffset", "VrNumEditTSATXAtt",
                           "VrNumEditGENTXAtt"})
    if (auto* e = findChild<NumEdit*>(name)) fitNumEditFont(*e, 1, s);
  for (const char* name : {"VrNumEditFSA", "VrNumEditFGEN"})
    if (auto* e = findChild<NumEdit*>(name)) fitNumEditFont(*e, -1, s);
  // Changes only the point size and keeps the rest of the widget's font; a name that is not found
  // is skipped.
  const auto fixedSize = [this](const char* name, int points) {
    if (auto* c = findChild<QWidget*>(name)) {
      QFont f = c->font();
      f.setPointSize(points);
      c->setFont(f);
    }
  };
  // A larger setting gives smaller text: s = 2 makes these 16 points and STSweepFreq 13. QFont
  // needs a size above 0, so s must stay below 15.
  for (const char* name :
       {"VrNumEditSARXGain", "VrNumEditTSARXGain", "VrNumEditTSARes", "VrNumEditFModGEN", "VrNumEditAModGEN"})
    fixedSize(name, 18 - s);
  fixedSize("STSweepFreq", 15 - s);
}

