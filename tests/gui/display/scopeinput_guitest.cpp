// The main scope as an input surface in the real window, offscreen: drags
// tune and zoom, keys, the pop-up menu, clicks on traces, the tool tip and
// the cursors' channel power.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <memory>

#include "devices/deviceadapt.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/engine/mainwindow_modes.h"
#include "app/display/mainwindow_scopeinput.h"
#include "app/display/mainwindow_exports.h"
#include "settings/mainsettings.h"
#include "app/display/mainwindow_channelmenu.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/modestrip_ui.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/scopeinput_ui.h"
#include "display/scopemarkers.h"
#include "gui/engine/cumulativefolding_ui.h"
#include "engine/modecontrol.h"
#include "peers/fakedevice.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/windowtest_ui.h"

namespace {

// Marker calls as they arrive.
class RecordingMarkers : public PendingScopeMarkers {
 public:
  // Each call becomes one line of text in order of arrival, so a test can compare a whole sequence
  // of them at once.
  std::vector<std::string> calls;
  // The text reads channel, frequency in Hz, type: "sa 0 100250000 2". The trace click test cuts
  // the frequency out at character 5, so this layout and a one-digit channel matter to it.
  void addSAMarker(int c, int64_t f, int type) override {
    calls.push_back("sa " + std::to_string(c) + " " + std::to_string(f) + " " + std::to_string(type));
  }
  // The time is rounded to a whole number and the last two arguments are dropped, so a test cannot
  // tell calls apart by them.
  void addTimeMarker(int c, double t, int, int) override {
    calls.push_back("time " + std::to_string(c) + " " + std::to_string(std::llround(t)));
  }
  void stepSAMarker(int dir) override { calls.push_back("step sa " + std::to_string(dir)); }
  void stepTimeMarker(int dir) override { calls.push_back("step time " + std::to_string(dir)); }
  std::vector<std::string> saMarkerTypes() override { return types; }
  // What saMarkerTypes() hands out. It is empty unless a test fills it, and must be filled before
  // the SA starts if the start is to see it.
  std::vector<std::string> types;
};

// Fixture around a real main window whose receiver and transmitter are one fake device and whose
// marker calls end in a recorder. Tests send Qt events straight to the scope and then read the
// device, the recorder or the window's own state.
class ScopeInput : public mvtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    w = std::make_unique<TfMIRAVOLT>();
    w->resize(1100, 700);
    dev.connected = true;
    // One fake serves both directions, so SA tuning shows in dev.fSA and the keys' tuning in
    // dev.getfLOTX(). The window gets a plain pointer; the fixture keeps the object.
    w->power.devices.rxDevice = w->power.devices.txDevice = &dev;
    asIfPoweredOn(*w);
    w->settings.sa().rSAProcThread = false;
    w->modes->proc.rxGainModes = rxGainModeItems(&dev);  // as the power-on: "manual", levels in dBm
    // The input handler and the scope group share one recorder, so markers stepped by key, by
    // wheel or added by click land in a single list.
    w->scopeInputParts->scopeInput->markers = w->scopeGroup->markers = &marks;
    // Geometry is laid out for the scope's own size.
    scope().resize(900, 520);
  }
  // The order matters: the SA is stopped while the device pointers still hold, then they are
  // cleared because the fake belongs to the fixture, and the window goes before the base class
  // cleans up.
  void TearDown() override {
    if (w->modes->isSARunning()) w->modes->sa_stop();
    w->power.devices.rxDevice = w->power.devices.txDevice = nullptr;
    w.reset();
    WindowTest::TearDown();
  }
  // The button is put down before the start, as a click would leave it. The ASSERT in here leaves
  // only this helper, so a failed start is reported but the calling test runs on.
  void startSA() {
    w->modeParts->modeStrip->SBSA->setDownState(true);
    ASSERT_EQ(w->modes->sa_start(), 0);
  }
  Scope& scope() { return *w->SLScope1; }
  ScopeInputUi& in() { return *w->scopeInputParts->scopeInput; }
  // Turns fractions of the plot into scope pixels, with (0, 0) at the top left and y growing
  // downwards. In a plot 800 pixels wide starting at 50, fx = 0.25 gives 50 + 200 = 250.
  QPoint plotPoint(double fx, double fy) {
    const QRect r = scope().plotRect();
    return QPoint(r.left() + static_cast<int>(fx * r.width()), r.top() + static_cast<int>(fy * r.height()));
  }
  // b is the button that caused the event and held are those down during it: a move passes no b, a
  // release passes b and nothing held. sendEvent returns after the handler has run, so results can
  // be checked at once.
  void mouse(QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held, Qt::KeyboardModifiers m = {}) {
    QMouseEvent e(t, QPointF(p), scope().mapToGlobal(QPointF(p)), b, held, m);
    QApplication::sendEvent(&scope(), &e);
  }
  void key(QEvent::Type t, int k, Qt::KeyboardModifiers m = {}, const QString& text = {}) {
    QKeyEvent e(t, k, m, text);
    QApplication::sendEvent(&scope(), &e);
  }
  // The key code ignores the case while the text keeps it: 'w' and 'W' both send Key_W (Key_A +
  // 22), with "w" or "W" as text. It works for letters only.
  void typeKey(char c) {
    key(QEvent::KeyPress, Qt::Key_A + (std::toupper(c) - 'A'), {}, QString(QChar(c)));
    key(QEvent::KeyRelease, Qt::Key_A + (std::toupper(c) - 'A'), {}, QString(QChar(c)));
  }
  // The mouse comes to start, presses, moves by (dx, dy) pixels each time,
  // and lets go.
  void drag(QPoint start, int dx, int dy, int moves, Qt::MouseButton b, Qt::KeyboardModifiers m = {}) {
    mouse(QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton, m);
    mouse(QEvent::MouseButtonPress, start, b, b, m);
    QPoint p = start;
    for (int i = 0; i < moves; ++i) {
      // The position adds up, so drag(start, 6, 0, 3, ...) ends and releases 18 pixels to the
      // right of the start.
      p += QPoint(dx, dy);
      mouse(QEvent::MouseMove, p, Qt::NoButton, b, m);
    }
    mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton, m);
  }
  // The visible range in axis units; a smaller value means zoomed in further.
  double visibleXSpan() { return scope().zoomMax(ScopeAxisId::X) - scope().zoomMin(ScopeAxisId::X); }
  double visibleYSpan() { return scope().zoomMax(ScopeAxisId::Y) - scope().zoomMin(ScopeAxisId::Y); }

  // Members are destroyed in reverse order, so the window, declared last, goes before the device
  // and the recorder it points to. Keep it last.
  mvtest::FakeDevice dev{20};
  RecordingMarkers marks;
  std::unique_ptr<TfMIRAVOLT> w;
};

TEST_F(ScopeInput, DragToTheRightLowersTheCentreOneKnobStepPerMove) {
  startSA();
  // Away from the knob's wrap, where a step is lost by the knob's own rule.
  w->panelParts->saPanel->mKnobfSA->setPosition(50);
  // Read after the knob was placed, so whatever that did to the frequency is already in the
  // starting value.
  const int64_t f0 = dev.fSA, step = w->panelParts->saPanel->freqKnobStep;
  drag(plotPoint(0.4, 0.5), 6, 0, 3, Qt::LeftButton);
  EXPECT_EQ(dev.fSA, f0 - 3 * step);
  drag(plotPoint(0.6, 0.5), -6, 0, 2, Qt::LeftButton);  // to the left: up
  // Three steps down and two up leave f0 - 1 step.
  EXPECT_EQ(dev.fSA, f0 - step);
  w->knobAccel = 1;  // a long drag speeds the knob up; start slow again
  w->settings.frame().GestureReversed = true;
  drag(plotPoint(0.4, 0.5), 6, 0, 2, Qt::LeftButton);
  // With the direction reversed the same drag to the right now raises the centre: -1 + 2 = +1
  // step. The last drag, with gestures off, must leave it there.
  EXPECT_EQ(dev.fSA, f0 + step);
  w->settings.frame().GestureEnabled = false;
  drag(plotPoint(0.4, 0.5), 6, 0, 2, Qt::LeftButton);
  EXPECT_EQ(dev.fSA, f0 + step);
}

TEST_F(ScopeInput, RightDragStepsTheSpanAndAPressNearTheEdgeTunesNothing) {
  startSA();
  w->panelParts->saPanel->mKnobSpan->setPosition(50);
  const int64_t span0 = dev.SpanSA;
  drag(plotPoint(0.5, 0.5), -6, 0, 1, Qt::RightButton);  // to the left: the span grows
  EXPECT_GT(dev.SpanSA, span0);
  EXPECT_FALSE(w->PopupMenu1->isVisible());  // a right drag is no right click
  const int64_t f0 = dev.fSA, span1 = dev.SpanSA;
  const QRect plot = scope().plotRect();
  // The presses start 5 pixels inside the left edge and 8 inside the right one. Both buttons are
  // tried at each, since the left one would move the centre and the right one the span.
  for (const QPoint start : {QPoint(plot.left() + 5, plot.center().y()), QPoint(plot.right() - 8, plot.center().y())}) {
    drag(start, 2, 0, 3, Qt::LeftButton);
    drag(start, -2, 0, 3, Qt::RightButton);
  }
  EXPECT_EQ(dev.fSA, f0);
  EXPECT_EQ(dev.SpanSA, span1);
}

TEST_F(ScopeInput, CtrlDragZoomsAlsoInZeroSpanWherePlainDragsDoNothing) {
  startSA();
  for (const bool zeroSpan : {false, true}) {
    w->modes->zeroSpanActive = zeroSpan;
    // The second pass must start from the full range again; otherwise the zoom left by the first
    // pass would be its reference.
    w->scopeGroup->unzoomXAxis();
    w->scopeGroup->unzoomY();
    const int64_t f0 = dev.fSA;
    const double x0 = visibleXSpan(), y0 = visibleYSpan();
    // Ctrl is sent both as a key event and as the modifier of every mouse event, as a real
    // keyboard and mouse would deliver it.
    key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    drag(plotPoint(0.5, 0.5), 8, 0, 2, Qt::LeftButton, Qt::ControlModifier);  // to the right: X zooms in
    EXPECT_LT(visibleXSpan(), x0) << zeroSpan;
    drag(plotPoint(0.5, 0.4), 0, 8, 2, Qt::LeftButton, Qt::ControlModifier);  // downwards: Y zooms in
    EXPECT_LT(visibleYSpan(), y0) << zeroSpan;
    // 1 stands for Y: the vertical drag came last and chose the axis.
    EXPECT_EQ(w->scopeGroup->zoomAxis, 1);
    key(QEvent::KeyRelease, Qt::Key_Control);
    EXPECT_EQ(dev.fSA, f0) << zeroSpan;
    if (zeroSpan) {
      // Without Ctrl the same drag would tune outside zero span; here the centre must stay.
      drag(plotPoint(0.5, 0.5), 8, 0, 2, Qt::LeftButton);
      EXPECT_EQ(dev.fSA, f0);
    }
  }
  w->modes->zeroSpanActive = 0;
}

TEST_F(ScopeInput, LeftPressOnAnAxisStripChoosesTheZoomAxisAndTheWheel) {
  const QRect xs = scope().xAxisView(), ys = scope().yAxisView();
  // Only a press is sent, here and below: the choice is made on the press, without waiting for the
  // release.
  mouse(QEvent::MouseButtonPress, QPoint(xs.center().x(), xs.top() + 2), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(w->scopeGroup->zoomAxis, 0);
  // Mode 0 leaves the wheel to the zoom, mode 1, set by a press in the plot, gives it to the
  // markers.
  EXPECT_EQ(in().scopeWheelMode, 0);
  EXPECT_EQ(w->scopeGroup->LXYZoom->text(), "XZoom");
  mouse(QEvent::MouseButtonPress, QPoint(ys.center().x(), ys.center().y()), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(w->scopeGroup->zoomAxis, 1);
  mouse(QEvent::MouseButtonPress, plotPoint(0.5, 0.5), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(in().scopeWheelMode, 1);
  // The wheel now steps the markers.
  w->show();
  w->activateWindow();
  // setFocus takes effect only in an active window, so the test waits for that before it calls the
  // wheel handler directly.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  scope().setFocus();
  w->settings.gen().mouseWheelDem = 0;
  const int zoomKnob = w->scopeGroup->mKnobYZoom->position();
  w->panelParts->FormMouseWheelUp(*w);
  // An unmoved zoom knob shows that the wheel went to the markers instead of doing both.
  EXPECT_EQ(w->scopeGroup->mKnobYZoom->position(), zoomKnob);
  ASSERT_FALSE(marks.calls.empty());
  EXPECT_EQ(marks.calls.back(), "step sa 2");
}

TEST_F(ScopeInput, KeysActByTheirConditions) {
  // Idle: W switches the colour scheme; U and D tune the RX by 100 kHz.
  typeKey('w');
  EXPECT_TRUE(w->settings.sa().ScopeclWhite);
  EXPECT_EQ(scope().background, 0xFFFFFFu);
  // The cumulative-folding scopes follow the scheme.
  ASSERT_NE(w->exportParts->foldingUi, nullptr);
  for (Scope* cf : {w->exportParts->foldingUi->cfScope, w->exportParts->foldingUi->cfLoadedScope}) EXPECT_EQ(cf->background, 0xFFFFFFu);
  typeKey('W');
  EXPECT_EQ(scope().background, 0x000000u);
  for (Scope* cf : {w->exportParts->foldingUi->cfScope, w->exportParts->foldingUi->cfLoadedScope}) EXPECT_EQ(cf->background, 0x000000u);
  dev.setfLOTX(100'000'000);
  // Read back from the device, so the steps are measured from the value it really holds.
  const int64_t lo = dev.getfLOTX();
  typeKey('u');
  EXPECT_EQ(dev.getfLOTX(), lo + 100'000);
  typeKey('D');
  typeKey('d');
  // One step up and two down, capital and small letter alike: +100 - 200 = -100 kHz.
  EXPECT_EQ(dev.getfLOTX(), lo - 100'000);
  typeKey('l');
  // The line is visible from the beginning and the idle key press leaves it so; once the SA runs,
  // the next press hides it.
  EXPECT_TRUE(in().levelLineVisible);  // only while the SA runs

  startSA();
  typeKey('L');
  EXPECT_FALSE(in().levelLineVisible);
  // The state before the key is kept because S toggles the band, whatever it was.
  const bool band = scope().cursorLinks[1].selectionVisible;
  typeKey('s');
  EXPECT_NE(scope().cursorLinks[1].selectionVisible, band);
  typeKey('w');
  EXPECT_FALSE(w->settings.sa().ScopeclWhite);  // not while a mode runs
  typeKey('j');
  typeKey('K');
  // In zero span the same key steps the time markers instead of the SA markers.
  w->modes->zeroSpanActive = 1;
  typeKey('J');
  w->modes->zeroSpanActive = 0;
  // The whole list is compared, which also proves that none of the other keys above touched a
  // marker.
  EXPECT_EQ(marks.calls, (std::vector<std::string>{"step sa 1", "step sa 2", "step time 1"}));

  // The space bar saves the scope's picture when that is switched on.
  w->settings.io().PathScreenShot = (dir / "shots").string();
  const QDir shots(QString::fromStdString(w->settings.io().PathScreenShot));
  QDir().mkpath(shots.path());
  key(QEvent::KeyPress, Qt::Key_Space, {}, " ");
  // With the option off the key must leave no file, so the single file found later comes from the
  // second press.
  EXPECT_TRUE(shots.entryList({"SASS_*.png"}).isEmpty());
  w->settings.io().screenShotEnable = true;
  key(QEvent::KeyPress, Qt::Key_Space, {}, " ");
  const QStringList files = shots.entryList({"SASS_*.png"});
  ASSERT_EQ(files.size(), 1);
  // The digits depend on the clock, so just the length is checked: 5 for "SASS_", 14 digits and 4
  // for ".png" make 23.
  EXPECT_EQ(files[0].size(), QString("SASS_yyyymmddhhnnss.png").size());
}

TEST_F(ScopeInput, RightClickAndTheMenuKeyOpenThePopUp) {
  w->show();
  mouse(QEvent::MouseButtonPress, plotPoint(0.5, 0.5), Qt::RightButton, Qt::RightButton);
  EXPECT_FALSE(w->PopupMenu1->isVisible());  // opens on the release
  mouse(QEvent::MouseButtonRelease, plotPoint(0.5, 0.5), Qt::RightButton, Qt::NoButton);
  EXPECT_TRUE(w->PopupMenu1->isVisible());
  // Hidden after each way of opening it, so the next check sees its own pop-up and not the
  // previous one.
  w->PopupMenu1->hide();
  key(QEvent::KeyPress, Qt::Key_Menu);
  EXPECT_TRUE(w->PopupMenu1->isVisible());
  w->PopupMenu1->hide();
  key(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_TRUE(w->PopupMenu1->isVisible());
  w->PopupMenu1->hide();
}

TEST_F(ScopeInput, TraceClicksAddMarkersOrOpenTheChannelMenu) {
  w->show();
  startSA();
  // A loaded file's trace (channel 9) across the middle of the plot.
  const int c = scope().addChannel("file");
  // Channels 0 to 8 are fixed, so the first added one gets 9.
  ASSERT_EQ(c, 9);
  // One value per sweep point makes the line run across the full X axis, under any click position.
  std::vector<double> flat(static_cast<size_t>(w->modes->saPointCount), -50.0);
  scope().setChannelData(c, flat.data(), flat.size());
  scope().channel(c).colour = 0x00FFFF;
  // With this range -50 lies at (-50 + 100) / 100 = half height, exactly where the clicks at fy =
  // 0.5 land.
  scope().yAxis().setRange(-100, 0);
  mouse(QEvent::MouseButtonPress, plotPoint(0.5, 0.5), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, plotPoint(0.5, 0.5), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(w->channelMenu->channelMenuIndex, 9);
  EXPECT_TRUE(w->channelMenu->PMChannel->isVisible());
  w->channelMenu->PMChannel->hide();
  EXPECT_TRUE(marks.calls.empty());

  // On the SA trace (channel 0) a click adds a user marker at its frequency.
  scope().deleteChannel(c);
  // No channel has this index, so it still being -1 at the end shows that the menu was not opened.
  w->channelMenu->channelMenuIndex = -1;
  scope().setChannelData(0, flat.data(), flat.size());
  const QPoint p = plotPoint(0.25, 0.5);
  mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(marks.calls.size(), 1u);
  double x = 0, y = 0;
  ASSERT_TRUE(scope().valueAtPoint(p, x, y));
  const auto& l = w->modes->layout();
  // Skips "sa 0 " and reads digits up to the blank before the type: "sa 0 100250000 2" gives
  // 100250000.
  const int64_t f = std::stoll(marks.calls[0].substr(5));
  EXPECT_EQ(marks.calls[0].rfind("sa 0 ", 0), 0u) << marks.calls[0];
  // The axis is in MHz and the marker in Hz. The tolerance is a 500th of the sweep, 20 kHz for a
  // 10 MHz sweep, as a pixel and a sweep point need not coincide.
  EXPECT_NEAR(static_cast<double>(f), x * 1e6, static_cast<double>(l.fStopSA - l.fStartSA) / 500.0);
  EXPECT_EQ(w->channelMenu->channelMenuIndex, -1);
  // A click right after a marker click does nothing.
  in().markerClickPending = true;
  mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(marks.calls.size(), 1u);
}

TEST_F(ScopeInput, ToolTipNamesFrequencyAndLevelWithTheirUnits) {
  QString t = "100.250000:-87.5";
  // The handler gets "x:y" and rewrites the string in place.
  in().SLScope1DataToolTip(t);
  EXPECT_EQ(t, "100.250000 MHz / -87.50 ?");  // nothing runs, no reference scan
  // A reference scan loaded while nothing runs gives its quantity's unit.
  w->scopeAxes->loadedScans.ref.start = 100'000'000;
  w->scopeAxes->loadedScans.ref.quantity = 2;
  t = "100.250000:-87.5";
  in().SLScope1DataToolTip(t);
  EXPECT_EQ(t, "100.250000 MHz / -87.50 \u00b0");
  // Taken away again so that the unit in the next case comes from the running SA.
  w->scopeAxes->loadedScans.ref = {};
  startSA();
  t = "100.250000:-87.5";
  in().SLScope1DataToolTip(t);
  EXPECT_EQ(t, "100.250000 MHz / -87.50 dBm");
  t = "not a point";
  in().SLScope1DataToolTip(t);
  // Text that does not parse as a point passes through unchanged.
  EXPECT_EQ(t, "not a point");
}

TEST_F(ScopeInput, CursorsFrameTheCarrierAndReadItsChannelPower) {
  w->show();
  startSA();
  // A reference to the window's own points: the synthetic sweep below is written where the cursors
  // read it.
  auto& pts = w->modes->saPoints;
  const int n = w->modes->saPointCount;
  ASSERT_GT(n, 100);
  // A -40 dBm carrier on 10 points in the middle over a -100 dBm floor.
  for (int i = 0; i < n; ++i) pts[static_cast<size_t>(i)].level = -100;
  const int mid = n / 2;
  for (int i = mid - 5; i < mid + 5; ++i) pts[static_cast<size_t>(i)].level = -40;
  // Marks the sweep as filled to its last point.
  w->modes->saPointIndex = n;
  in().SBCursors->click();
  ASSERT_TRUE(in().SBCursors->down());
  ASSERT_TRUE(scope().cursors[0].visible && scope().cursors[1].visible);
  EXPECT_DOUBLE_EQ(scope().cursors[0].position, pts[static_cast<size_t>(mid - 5)].frequency * 1e-6);
  // The loop ends before mid + 5, so the right cursor stands on the first floor point after the
  // carrier. That is why the power below counts eleven points.
  EXPECT_DOUBLE_EQ(scope().cursors[1].position, pts[static_cast<size_t>(mid + 5)].frequency * 1e-6);
  EXPECT_FALSE(scope().cursorLinks[0].text.contains("CP"));  // the distance only

  in().SBCPPSD->click();
  const QString text = scope().cursorLinks[0].text;
  // Ten points of -40 dBm and the first floor point, over the cosine-sum window's 2.155 bins.
  const double cp = 10 * std::log10((10 * 1e-4 + 1e-10) / 2.155);
  EXPECT_TRUE(text.startsWith(QString::asprintf("CP %.2f dBm/", cp))) << text.toStdString();
  EXPECT_TRUE(text.contains(" dBm/Hz")) << text.toStdString();

  w->modes->saGainManual = false;
  // Called directly to renew the text, since changing the flag alone does not.
  w->scopeInputParts->scopeInput->cursorCPPSD();
  EXPECT_TRUE(scope().cursorLinks[0].text.endsWith(" - No CP/PSD compute in this RX Gain Mode"));
  in().SBCursors->click();
  EXPECT_FALSE(scope().cursors[0].visible || scope().cursors[1].visible);
}

TEST_F(ScopeInput, CursorsNeedSomethingOnTheScopeAndComeIntoViewWithoutASignal) {
  w->show();
  in().SBCursors->click();
  EXPECT_FALSE(in().SBCursors->down());  // nothing runs: released
  startSA();
  for (auto& p : w->modes->saPoints) p.level = -1000;  // no data yet
  w->modes->saPointIndex = 1;
  // Placed off the axis on purpose, so that the click has to bring them into view.
  scope().cursors[0].position = scope().cursors[1].position = -5;
  in().SBCursors->click();
  const ScopeAxis& x = scope().xAxis();
  // A sixteenth of the axis: from 100 to 116 MHz c is 1 MHz, and the cursors come to 101 and 102
  // MHz.
  const double c = (x.tickMax - x.tickMin) * 0.0625;
  EXPECT_DOUBLE_EQ(scope().cursors[0].position, x.tickMin + c);
  EXPECT_DOUBLE_EQ(scope().cursors[1].position, x.tickMin + 2 * c);
  // While zoomed they come into the zoom window, also from a band beyond it.
  in().SBCursors->click();
  const double zlo = x.tickMin + 0.5 * (x.tickMax - x.tickMin), zhi = x.tickMax;
  scope().ZoomTo(ScopeAxisId::X, zlo, zhi);
  in().SBCursors->click();
  EXPECT_DOUBLE_EQ(scope().cursors[0].position, zlo + (zhi - zlo) * 0.0625);
  auto& pts = w->modes->saPoints;
  for (size_t i = 10; i < 20; ++i) pts[i].level = -40;  // a carrier left of the window
  // Lifts only the points still at the no-data level to a floor; the carrier just written stays.
  for (auto& p : pts)
    if (p.level < -500) p.level = -100;
  in().SBCursors->click();
  in().SBCursors->click();
  EXPECT_GE(scope().cursors[0].position, zlo);
  EXPECT_LE(scope().cursors[1].position, zhi);
  scope().ZoomOff(ScopeAxisId::X);
  in().SBCursors->click();
  in().SBCursors->click();
  EXPECT_DOUBLE_EQ(scope().cursors[0].position, pts[10].frequency * 1e-6);  // unzoomed: the band itself
  scope().cursors[0].position = x.tickMin + c;
  scope().cursors[1].position = x.tickMin + 2 * c;
  // A press between the cursors arms no drag (the cursors are dragged instead).
  const double mid = x.tickMin + 1.5 * c;
  const QRect plot = scope().plotRect();
  // The pixel of mid, 1.5 / 16 of the plot width from the left, or 75 pixels in a plot 800 wide.
  // This holds only unzoomed, as it counts from tickMin to tickMax.
  const int px = plot.left() + static_cast<int>((mid - x.tickMin) / (x.tickMax - x.tickMin) * plot.width());
  const int64_t f0 = dev.fSA;
  drag(QPoint(px, plot.center().y()), 4, 0, 3, Qt::LeftButton);
  EXPECT_EQ(dev.fSA, f0);
}

TEST_F(ScopeInput, CtrlMarkerZoomTakesTheMarkersCentreAndSpan) {
  w->settings.sa().SAsFact = 1000;  // the span field in kHz holds 2.5 MHz
  startSA();
  marks.current = {2, 0, 1'500'000, 433'920'000};
  w->scopeInputParts->scopeInput->toggleMarkerZoom(true);
  EXPECT_EQ(dev.fSA, 433'920'000);
  EXPECT_EQ(dev.SpanSA, 2'500'000);
  // A double click inside the marker band with Ctrl does the same.
  marks.current = {2, 0, 2'000'000, 434'000'000};
  // Cursors 2 and 3 bound the marker band. Stretched over the whole axis, they surely enclose the
  // double click in the middle.
  scope().cursors[2].position = scope().xAxis().tickMin;
  scope().cursors[3].position = scope().xAxis().tickMax;
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(plotPoint(0.5, 0.5)),
                  scope().mapToGlobal(QPointF(plotPoint(0.5, 0.5))), Qt::LeftButton, Qt::LeftButton,
                  Qt::ControlModifier);
  QApplication::sendEvent(&scope(), &dbl);
  EXPECT_EQ(dev.fSA, 434'000'000);
  EXPECT_EQ(dev.SpanSA, 2'000'000);
}

TEST_F(ScopeInput, PeakFinderButtonsFollowTheMarkerTypesAtStartAndStop) {
  // These local buttons take the place of the peak finder's own. They have the window as parent
  // but die first, at the end of the test, and so leave its child list before it is destroyed.
  SpeedButton all(w.get(), "SBPeakFinder"), highest(w.get(), "SBPeakFinderH");
  in().SBPeakFinder = &all;
  in().SBPeakFinderH = &highest;
  // Must be set before the start, which is when the buttons take their state from the types.
  marks.types = {"0", "2"};
  startSA();
  EXPECT_FALSE(all.down());
  EXPECT_TRUE(highest.down());
  w->modes->sa_stop();
  EXPECT_FALSE(highest.down());  // neither mode runs
  // The window outlives the two local buttons until TearDown, so it must not keep pointers to
  // them.
  in().SBPeakFinder = in().SBPeakFinderH = nullptr;
}

}  // namespace
