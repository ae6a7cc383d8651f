// The right-hand panel's slide and the compact panel, the tools toolbar's
// pages and docking, the pinch over the scope and the small handlers, in
// the real window on the virtual device.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <unistd.h>
#include <QStackedWidget>
#include <QTest>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "app/tfsmenu.h"
#include "devices/gpsport.h"
#include "engine/housekeeping.h"
#include "app/devices/mainwindow_menus.h"
#include "devices/sdrdevice.h"
#include "gui/display/modestrip_ui.h"
#include "gui/display/genpanel_ui.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/sidepanel_ui.h"
#include "gui/display/toolpanels_ui.h"
#include "gui/display/toolsmenu_ui.h"
#include "gui/display/tsapanel_ui.h"
#include "app/engine/mainwindow_safilters.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/display/mainwindow_tsapanel.h"
#include "app/display/mainwindow_toolsmenu.h"
#include "app/engine/mainwindow_modes.h"
#include "app/display/mainwindow_panel.h"
#include "app/markers/mainwindow_markers.h"
#include "engine/modecontrol.h"
#include "gui/markers/markerbar_ui.h"
#include "markers/markerlog.h"
#include "engine/saevents.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "peers/ptypeer.h"
#include "peers/ubxframes.h"
#include "gui/widgets/led.h"
#include "gui/windowtest_ui.h"
#include "gui/forms/tfgpspanel.h"
#include "gui/forms/tfmorsekp.h"

namespace {

using mvtest::WindowTest;

class SidePanelWindow : public WindowTest {
 protected:
  std::unique_ptr<TfMIRAVOLT> poweredWindow() {
    configureVirtualDevice();
    args = {"-POWERON"};
    auto w = std::make_unique<TfMIRAVOLT>();
    runMachineToIdle(*w, clock);
    EXPECT_TRUE(w->powerOn);
    w->resize(1280, 800);
    QApplication::processEvents();
    return w;
  }
  // Connection-timer ticks until the slide is done; the panel widths seen.
  static std::vector<int> slide(TfMIRAVOLT& w) {
    std::vector<int> widths;
    for (int i = 0; i < 40 && w.sidePanel->slide.panelSlideRequest != 0; ++i) {
      w.power.TimerCellulaTimer();
      widths.push_back(w.sidePanel->panelWidth());
    }
    return widths;
  }
};

TEST_F(SidePanelWindow, PanelSlidesShutAndOpenAndTheCompactPanelTakesItsPlace) {
  auto w = poweredWindow();
  SidePanelUi& sp = *w->sidePanel;
  const int open = sp.slide.panelOpenWidth;
  EXPECT_EQ(sp.panelWidth(), open);
  EXPECT_EQ(sp.LSplitter2->text(), ">");
  EXPECT_FALSE(sp.GBPanel->isVisible());

  w->settings.sa().boostSA = false;  // no fast cycle: 30 px a tick
  w->sidePanel->LSplitter2Click();
  const std::vector<int> shut = slide(*w);
  ASSERT_GE(shut.size(), 2u);
  EXPECT_EQ(shut[0], open - 30);
  EXPECT_EQ(shut.back(), SidePanelUi::kMinSize);
  EXPECT_EQ(sp.LSplitter2->text(), "<");
  EXPECT_EQ(sp.LSplitter2->toolTip(), "Click to open right panel");
  EXPECT_TRUE(w->settings.frame().rPanel3Close);
  EXPECT_TRUE(sp.GBPanel->isVisible());
  EXPECT_TRUE(w->modeParts->modeStrip->SBSA_P->isVisible());
  EXPECT_FALSE(w->menus->RightPanel1->isChecked());

  // The label stays reachable on the closed panel; in the fast cycle one tick opens it.
  w->settings.sa().boostSA = w->settings.sa().useVrSAThread = true;
  QTest::mouseClick(sp.LSplitter2, Qt::LeftButton);
  EXPECT_EQ(slide(*w), (std::vector<int>{open}));
  EXPECT_EQ(sp.LSplitter2->text(), ">");
  EXPECT_FALSE(sp.GBPanel->isVisible());
  EXPECT_FALSE(w->settings.frame().rPanel3Close);
  EXPECT_TRUE(w->menus->RightPanel1->isChecked());
}

TEST_F(SidePanelWindow, DraggingTheSplitterAndReleasingFinishesTheMovement) {
  auto w = poweredWindow();
  SidePanelUi& sp = *w->sidePanel;
  const int open = sp.slide.panelOpenWidth;
  QSplitterHandle* h = sp.Splitter2->handle(1);
  // Drags the handle (above its label) by dx pixels and lets go.
  const auto drag = [&](int dx) {
    const QPoint start = h->mapToGlobal(QPoint(h->width() / 2, 5));
    const auto send = [&](QEvent::Type t, QPoint g, Qt::MouseButtons b) {
      QMouseEvent ev(t, QPointF(h->mapFromGlobal(g)), QPointF(g), Qt::LeftButton, b, Qt::NoModifier);
      QApplication::sendEvent(h, &ev);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= 2; ++i) send(QEvent::MouseMove, start + QPoint(dx * i / 2, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::NoButton);
  };
  drag(-20);  // wider than the open panel: refused
  EXPECT_EQ(sp.panelWidth(), open);
  drag(10);  // a little narrower: it slides shut by itself
  EXPECT_EQ(sp.slide.panelSlideRequest, 1);
  slide(*w);
  EXPECT_TRUE(w->settings.frame().rPanel3Close);
  EXPECT_TRUE(sp.GBPanel->isVisible());
  drag(-10);  // a little wider: it slides open
  EXPECT_EQ(sp.slide.panelSlideRequest, 2);
  slide(*w);
  EXPECT_EQ(sp.panelWidth(), open);
  EXPECT_FALSE(w->settings.frame().rPanel3Close);
}

TEST_F(SidePanelWindow, CompactKnobsTuneOnlyWhileTheSARuns) {
  auto w = poweredWindow();
  sdrdevice* rx = w->rxDevice;
  ASSERT_NE(rx, nullptr);
  const int64_t f0 = rx->fSA;
  w->sidePanel->mKnobfSA_PChange(1);
  EXPECT_EQ(rx->fSA, f0);  // stopped: the twin does nothing
  w->panelParts->saPanel->mKnobfSAChange(1);
  EXPECT_GT(rx->fSA, f0);  // while the panel's own knob still tunes

  w->modeParts->modeStrip->SBSA_P->click();  // the twin starts the SA and moves its twin down
  ASSERT_TRUE(w->modes->isSARunning());
  EXPECT_TRUE(w->modeParts->modeStrip->SBSA->down());
  const int64_t f1 = rx->fSA;
  w->sidePanel->mKnobfSA_PChange(1);
  EXPECT_GT(rx->fSA, f1);
  w->modeParts->modeStrip->SBSA_P->click();
  EXPECT_FALSE(w->modes->isSARunning());
}

TEST_F(SidePanelWindow, ToolbarTurnsItsPagesAndDocksToTheMainWindow) {
  FSMenu = new TFSMenu();
  {
    auto w = poweredWindow();
    ToolsMenuUi& tm = *w->toolsParts->toolsMenu;
    SpeedButton* next = tm.floatingButtons[14];
    EXPECT_EQ(next->text(), "Next>>>");
    EXPECT_TRUE(tm.floatingButtons[2]->isEnabled());  // the virtual device transmits
    next->click();
    EXPECT_EQ(tm.toolsMenuPage, 1);
    EXPECT_EQ(next->text(), "<<<Prev");
    EXPECT_TRUE(tm.floatingButtons[9]->isHidden());
    EXPECT_TRUE(tm.panelButtons[9]->isHidden());  // mirrored on the panel
    EXPECT_EQ(tm.panelButtons[0]->text(), "Export\nSpectrum");
    EXPECT_FALSE(tm.panelButtons[6]->isEnabled());  // "-40 cal." has no rule that enables it
    tm.panelButtons[14]->click();
    EXPECT_EQ(tm.toolsMenuPage, 0);

    w->move(100, 100);
    FSMenu->show();
    const QRect m = w->frameGeometry();
    for (int gap : {60, 40}) {
      FSMenu->move(m.left() + 10, m.top() + m.height() + gap);
      w->move(w->x() + 1, w->y());
      QApplication::processEvents();
      const QRect now = w->frameGeometry();
      if (gap == 60) {
        EXPECT_EQ(FSMenu->frameGeometry().top(), m.top() + m.height() + 60);
      } else {
        EXPECT_EQ(FSMenu->frameGeometry().top(), now.top() + now.height());
        EXPECT_EQ(FSMenu->frameGeometry().left(), now.left());
        EXPECT_EQ(FSMenu->frameGeometry().width(), now.width());
      }
    }
  }
  delete FSMenu;
  FSMenu = nullptr;
}

// The toolbar's buttons run commands: none stays pressed after its click,
// so the other page shows none pressed, and the CW and GPS buttons are up
// once their windows have opened (and closed again).
TEST_F(SidePanelWindow, ToolbarButtonsRunTheirCommandsAndStayUp) {
  FSMenu = new TFSMenu();
  TFGPSpanel gps;
  TFMorseKP keyer;
  FGPSpanel = &gps;
  FMorseKP = &keyer;
  {
    auto w = poweredWindow();
    ToolsMenuUi& tm = *w->toolsParts->toolsMenu;
    auto noneDown = [&](const char* when) {
      for (int i = 0; i < 15; ++i) {
        EXPECT_FALSE(tm.floatingButtons[size_t(i)]->down()) << when << ": floating " << i + 1;
        EXPECT_FALSE(tm.panelButtons[size_t(i)]->down()) << when << ": panel " << i + 1;
      }
    };
    tm.panelButtons[13]->click();  // "About", which page 1 keeps
    tm.floatingButtons[11]->click();  // "Trace Log"
    noneDown("page 0");
    tm.panelButtons[14]->click();
    ASSERT_EQ(tm.toolsMenuPage, 1);
    noneDown("page 1");
    ASSERT_EQ(tm.panelButtons[4]->text(), "Open\nCW panel");
    tm.panelButtons[4]->click();
    EXPECT_TRUE(keyer.isVisible());
    tm.floatingButtons[5]->click();
    EXPECT_TRUE(gps.isVisible());
    keyer.close();
    gps.close();
    noneDown("after the CW and GPS windows closed");
    tm.panelButtons[14]->click();
    noneDown("page 0 again");
  }
  FGPSpanel = nullptr;
  FMorseKP = nullptr;
  delete FSMenu;
  FSMenu = nullptr;
}

TEST_F(SidePanelWindow, PinchOverTheScopeStepsTheZoomKnobFromItsSecondMessage) {
  auto w = poweredWindow();
  Knob* knob = w->scopeGroup->mKnobYZoom;
  const QPoint centre = w->SLScope1->mapToGlobal(w->SLScope1->rect().center());
  const int before = knob->position();
  EXPECT_TRUE(w->toolsParts->handleGesture(*w, 3, 1, centre, 100));
  EXPECT_EQ(knob->position(), before);
  EXPECT_TRUE(w->toolsParts->handleGesture(*w, 3, 0, centre, 140));
  EXPECT_NE(knob->position(), before);
  EXPECT_EQ(w->scopeGroup->zoomAxis, 0);
  // Off the scope the message is taken without effect; other gestures are taken too.
  const int after = knob->position();
  EXPECT_TRUE(w->toolsParts->handleGesture(*w, 3, 0, w->mapToGlobal(QPoint(w->width() - 5, 5)), 200));
  EXPECT_EQ(knob->position(), after);
  EXPECT_TRUE(w->toolsParts->handleGesture(*w, 4, 0, centre, 0));
  EXPECT_FALSE(w->toolsParts->handleGesture(*w, 9, 0, centre, 0));
  w->settings.frame().GestureEnabled = false;
  EXPECT_FALSE(w->toolsParts->handleGesture(*w, 3, 0, centre, 300));
  EXPECT_EQ(knob->position(), after);
}

TEST_F(SidePanelWindow, PowerLabelAndTheScopesReturnFromTheLog) {
  auto w = poweredWindow();
  ASSERT_TRUE(w->SBPower->down());
  w->power.LPowerClick();
  EXPECT_FALSE(w->powerOn);
  EXPECT_EQ(w->LPower->text(), "Local");
  w->power.LPowerClick();
  EXPECT_FALSE(w->powerOn);
  EXPECT_EQ(w->LPower->text(), "Power");

  auto* logMenu = w->findChild<QMenu*>("PMLog");
  ASSERT_NE(logMenu, nullptr);
  w->showLogOnError();
  ASSERT_EQ(w->scopeArea->currentWidget(), w->Log1);
  emit logMenu->aboutToShow();
  EXPECT_TRUE(w->ReturntoScope1->isEnabled());
  w->Log1DblClick();
  EXPECT_EQ(w->scopeArea->currentWidget(), w->scopePage);
  emit logMenu->aboutToShow();
  EXPECT_FALSE(w->ReturntoScope1->isEnabled());
}

TEST_F(SidePanelWindow, TheWheelScrollsThePanelUnlessItIsOverTheFocusedKnob) {
  auto w = poweredWindow();
  w->settings.gen().mouseWheelDem = 0;
  QScrollBar* bar = w->sidePanel->Panel3Frame->verticalScrollBar();
  QWidget* viewport = w->sidePanel->Panel3Frame->viewport();
  ASSERT_GT(bar->maximum(), 0);  // the panel is taller than the window
  bar->setValue(0);
  Knob* focused = w->panelParts->saPanel->mKnobSpan;
  Knob* other = w->panelParts->saPanel->mKnobfSA;
  focused->setFocus();
  const int spanPos = focused->position(), centrePos = other->position();
  // Whether the widget kept the event; one it leaves travels up its parents
  // to the panel's viewport, as a wheel from the window system does.
  auto wheel = [](QWidget* target, int dy) {
    QWheelEvent e(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
    return e.isAccepted();
  };
  // A knob without the focus passes the wheel on; the panel scrolls.
  EXPECT_FALSE(wheel(other, -120));
  EXPECT_TRUE(wheel(viewport, -120));
  EXPECT_GT(bar->value(), 0);
  EXPECT_EQ(focused->position(), spanPos);
  EXPECT_EQ(other->position(), centrePos);
  // A selector without the focus scrolls the panel and keeps its choice.
  const int vf = w->saFilterParts->CBVFType->currentIndex(), before = bar->value();
  EXPECT_TRUE(wheel(w->saFilterParts->CBVFType, -120));
  EXPECT_GT(bar->value(), before);
  EXPECT_EQ(w->saFilterParts->CBVFType->currentIndex(), vf);
  // At the end of the range the panel still keeps the wheel from the window.
  bar->setValue(bar->maximum());
  EXPECT_TRUE(wheel(viewport, -120));
  EXPECT_EQ(focused->position(), spanPos);
  // Over the focused knob itself the knob steps, and the panel stays.
  const int at = bar->value();
  EXPECT_TRUE(wheel(focused, 120));
  EXPECT_NE(focused->position(), spanPos);
  EXPECT_EQ(bar->value(), at);
}

// Qt's "emit" keyword would swallow the event's own method name.
#pragma push_macro("emit")
#undef emit
void announce(TfMIRAVOLT& w, const ModeRunChange& c) { w.modes->events.modeRun.emit(c); }
// One GPS poll of the housekeeping.
void pollGPS(TfMIRAVOLT& w) { w.adaptParts->housekeeping->gpsPoll.emit(GpsPollDue{}); }
#pragma pop_macro("emit")

TEST_F(SidePanelWindow, AStartingModeBringsItsPanelIntoView) {
  auto w = poweredWindow();
  QScrollArea* frame = w->sidePanel->Panel3Frame;
  auto shown = [&](QWidget* p) {
    const int top = p->mapTo(frame->viewport(), QPoint(0, 0)).y();
    return top >= 0 && top < frame->viewport()->height();
  };
  frame->verticalScrollBar()->setValue(0);
  ASSERT_FALSE(shown(w->tsaGenParts->genPanel->PGEN));
  announce(*w, {EngineMode::GEN, true});
  EXPECT_TRUE(shown(w->tsaGenParts->genPanel->PGEN));
  announce(*w, {EngineMode::TSA, true});
  EXPECT_TRUE(shown(w->tsaGenParts->tsaPanel->PTSA));
  // A mode that stops moves nothing.
  const int at = frame->verticalScrollBar()->value();
  announce(*w, {EngineMode::SA, false});
  EXPECT_EQ(frame->verticalScrollBar()->value(), at);
  announce(*w, {EngineMode::SA, true});
  EXPECT_TRUE(shown(w->panelParts->saPanel->PSA));
}

TEST_F(SidePanelWindow, ToolsButtonAndItsCloseLabelShowAndHideTheToolPanels) {
  auto w = poweredWindow();
  // The window opened with the log in the scope's place and the button
  // down (its stored state): the panels came up with the scope.
  ASSERT_TRUE(w->SBITool->down());
  EXPECT_TRUE(w->toolsParts->toolPanels->PTools->isVisible());
  w->SBITool->setDownState(true);
  w->toolsParts->toolPanels->SBIToolClick();
  EXPECT_TRUE(w->toolsParts->toolPanels->PTools->isVisible());
  EXPECT_TRUE(w->scopeGroup->SBHold->isVisible());
  w->SBITool->setDownState(false);
  w->toolsParts->toolPanels->SBIToolClick();
  EXPECT_FALSE(w->toolsParts->toolPanels->PTools->isVisible());
  EXPECT_FALSE(w->toolsParts->toolPanels->PTools2->isVisible());
  w->SBITool->setDownState(true);
  w->toolsParts->toolPanels->SBIToolClick();
  // The "X" closes the tools panel; the button follows the panels.
  w->toolsParts->toolPanels->Label27Click();
  EXPECT_FALSE(w->toolsParts->toolPanels->PTools->isVisible());
  EXPECT_FALSE(w->SBITool->down());
  // View > "Tools" is the button's twin.
  w->toolsParts->toolPanels->AdvControls1->trigger();
  EXPECT_TRUE(w->SBITool->down());
  EXPECT_TRUE(w->toolsParts->toolPanels->PTools->isVisible());
  w->toolsParts->toolPanels->AdvControls1->trigger();
  EXPECT_FALSE(w->SBITool->down());
  EXPECT_FALSE(w->toolsParts->toolPanels->PTools->isVisible());
  // The legend button shows and hides the scope's legend.
  for (bool down : {true, false}) {
    w->scopeGroup->SBLegend->setDownState(down);
    w->toolsParts->toolPanels->SBLegendClick();
    EXPECT_EQ(w->SLScope1->legendVisible, down);
  }
}

TEST_F(SidePanelWindow, OpenToolPanelsLeaveTheRightPanelItsWidthInANarrowWindow) {
  auto w = poweredWindow();
  ASSERT_TRUE(w->toolsParts->toolPanels->PTools->isVisible());
  // The window's first size on a new configuration: the tool panels are
  // cut on the right rather than squeezing the instrument panels.
  w->resize(1032, 682);
  QApplication::processEvents();
  EXPECT_EQ(w->sidePanel->panelWidth(), w->sidePanel->slide.panelOpenWidth);
  EXPECT_GE(w->sidePanel->Panel3Frame->viewport()->width(), w->Panel3->width());
}

TEST_F(SidePanelWindow, ControlsOfTheToolPanelsLookDisabledAfterAPowerOff) {
  auto w = poweredWindow();
  const QPalette app = QApplication::palette();
  ASSERT_NE(app.color(QPalette::Disabled, QPalette::ButtonText), app.color(QPalette::Active, QPalette::ButtonText));
  w->SBPower->click();
  ASSERT_FALSE(w->powerOn);
  // The tool panels sit on the black display yet keep the panels' colours,
  // the greyed text of a disabled control among them.
  for (QWidget* c : std::initializer_list<QWidget*>{w->markerParts->markerBar->BMDel, w->markerParts->markerBar->SBMaxHold,
                                                    w->scopeGroup->SBHold}) {
    ASSERT_TRUE(w->toolsParts->toolPanels->PTools->isAncestorOf(c));
    EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_EQ(c->palette().color(QPalette::Disabled, QPalette::ButtonText),
              app.color(QPalette::Disabled, QPalette::ButtonText))
        << c->objectName().toStdString();
  }
}

TEST_F(SidePanelWindow, TheGPSPanelShowsTheFixOfAUbloxReceiverOnItsPort) {
  mvtest::PtyPeer gps;
  portTable().set(4, gps.slavePath());
  {
    cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
    store.writeInteger("settings", "GPSModel", 1);
    store.writeInteger("settings", "GPSComNumber", 4);
  }
  auto w = poweredWindow();
  ASSERT_TRUE(w->gpsPort->ApdComPortGPS->isOpen());
  TFGPSpanel panel;
  FGPSpanel = &panel;
  panel.show();
  const mvtest::UbxFix fix{2026, 12, 16, 9, 5, 7, true, 11, 91234567, 454641234, 122500, 87, -12};
  const std::string frames = mvtest::navSet(fix);
  gps.send(frames);
  for (int i = 0; i < 2000 && w->gpsPort->ApdComPortGPS->bytesWaiting() < int(frames.size()); ++i) usleep(1000);
  // One frame per reading: the third completes the set.
  for (int i = 0; i < 3; ++i) pollGPS(*w);
  EXPECT_TRUE(panel.LedDataA->active());
  EXPECT_EQ(panel.LGPSAvailable->text(), "Data available");
  EXPECT_EQ(panel.Memo1->toPlainText(),
            "Latitude 45.4641\nLongitude 9.1235\nAMSL 122.5000\nN.Sat. 11\nClock Drift -12ns\nDOP 87\n"
            "DateTime 2026/12/16 09:05:07");
  // Marker logging reads the same fix.
  const GpsFix logged = w->markerLog->gps();
  EXPECT_TRUE(logged.valid);
  EXPECT_NEAR(logged.latitude, 45.4641234, 1e-9);
  // Power-off closes the port and drops the reader.
  w->power.PowerOFF();
  EXPECT_FALSE(w->gpsPort->ApdComPortGPS->isOpen());
  EXPECT_FALSE(w->gpsPort->receiver);
  EXPECT_FALSE(w->markerLog->gps().valid);
  FGPSpanel = nullptr;
  portTable().clear();
}

}  // namespace
