#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <utility>

#include "gui/widgets/scope.h"
#include "gui/widgets/scopedecimate.h"
#include "gui/widgets/wincolour.h"

namespace {

// A 400 x 300 scope with an X axis of `points` points labelled 100..200 and
// a level axis of -120..0.
struct ScopeFixture : ::testing::Test {
  Scope s;
  void setUpAxes(int points) {
    s.resize(400, 300);
    s.xAxis().dataMax = points - 1;
    s.xAxis().tickMin = 100;
    s.xAxis().tickMax = 200;
    s.yAxis().setRange(-120, 0);
  }
  int addTrace(const std::vector<double>& y, uint32_t colour) {
    const int c = s.addChannel("trace");
    s.channel(c).colour = colour;
    s.setChannelData(c, y.data(), y.size());
    return c;
  }
  QPoint pointOf(double tickX, double level) const {
    return QPoint(static_cast<int>(std::lround(s.xToPixel(tickX))), static_cast<int>(std::lround(s.yToPixel(level))));
  }
  void mouse(QEvent::Type t, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QMouseEvent e(t, QPointF(p), QPointF(s.mapToGlobal(p)), t == QEvent::MouseMove ? Qt::NoButton : b,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b), Qt::NoModifier);
    QApplication::sendEvent(&s, &e);
  }
  // Does a vertical run of pixels around p hold the colour?
  static bool colourNear(const QImage& img, QPoint p, uint32_t colour, int slack = 2) {
    const QColor want = winColour(colour);
    for (int dy = -slack; dy <= slack; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QPoint q = p + QPoint(dx, dy);
        if (img.rect().contains(q) && img.pixelColor(q).rgb() == want.rgb()) return true;
      }
    return false;
  }
};

}  // namespace

TEST(ScopeDecimate, KeepsExtremesOfEveryColumn) {
  std::vector<double> y(1000000, -100.0);
  y[500123] = -20.0;
  y[700456] = -150.0;
  std::vector<ScopeColumn> cols;
  decimateColumns(y.data(), y.size(), 0, 999999, 1000, cols);
  ASSERT_EQ(cols.size(), 1000u);
  for (size_t c = 0; c < cols.size(); ++c) {
    ASSERT_TRUE(cols[c].valid) << c;
    const float wantMax = c == 500 ? -20.0f : -100.0f;
    const float wantMin = c == 700 ? -150.0f : -100.0f;
    EXPECT_EQ(cols[c].max, wantMax) << c;
    EXPECT_EQ(cols[c].min, wantMin) << c;
  }
}

TEST(ScopeDecimate, SparseAndPartlyVisibleTraces) {
  std::vector<double> y;
  for (int i = 0; i < 10; ++i) y.push_back(i);
  std::vector<ScopeColumn> cols;
  decimateColumns(y.data(), y.size(), 0, 9, 100, cols);
  int valid = 0;
  for (const ScopeColumn& c : cols) valid += c.valid;
  EXPECT_EQ(valid, 10);  // each point lands in exactly one column
  EXPECT_TRUE(cols.back().valid);
  EXPECT_EQ(cols.back().max, 9.0f);  // the last point is not lost

  decimateColumns(y.data(), y.size(), -10, 19, 30, cols);  // window wider than the data
  EXPECT_FALSE(cols[0].valid);
  EXPECT_TRUE(cols[10].valid);
  EXPECT_EQ(cols[10].first, 0.0f);
  EXPECT_FALSE(cols[29].valid);
}

TEST_F(ScopeFixture, XZoomWindowMapsTicksToData) {
  setUpAxes(1000);
  int changes = 0;
  s.onZoomChanged = [&] { ++changes; };
  s.ZoomTo(ScopeAxisId::X, 150, 160);
  EXPECT_TRUE(s.isZoomed(ScopeAxisId::X));
  EXPECT_NEAR(s.currentMin(ScopeAxisId::X), 499.5, 1e-9);
  EXPECT_NEAR(s.currentMax(ScopeAxisId::X), 599.4, 1e-9);
  EXPECT_EQ(changes, 1);

  s.ZoomTo(ScopeAxisId::X, 190, 230);  // kept inside the axis
  EXPECT_DOUBLE_EQ(s.zoomMin(ScopeAxisId::X), 160);
  EXPECT_DOUBLE_EQ(s.zoomMax(ScopeAxisId::X), 200);

  for (int i = 0; i < 100 && s.isZoomed(ScopeAxisId::X); ++i) s.ZoomBy(ScopeAxisId::X, 1000);
  EXPECT_FALSE(s.isZoomed(ScopeAxisId::X));
  EXPECT_DOUBLE_EQ(s.currentMin(ScopeAxisId::X), 0);
  EXPECT_DOUBLE_EQ(s.currentMax(ScopeAxisId::X), 999);
}

TEST_F(ScopeFixture, ZoomLimitsAndLevelAxis) {
  setUpAxes(1000);
  s.ZoomBy(ScopeAxisId::X, 1e-12);
  EXPECT_NEAR(s.zoomMax(ScopeAxisId::X) - s.zoomMin(ScopeAxisId::X), 1e-7, 1e-12);
  s.ZoomBy(ScopeAxisId::Y, 1e-9);
  EXPECT_NEAR(s.zoomMax(ScopeAxisId::Y) - s.zoomMin(ScopeAxisId::Y), 0.001, 1e-9);
  s.ZoomOff();
  EXPECT_FALSE(s.isZoomed(ScopeAxisId::X));
  s.ZoomBy(ScopeAxisId::Y, 2.0);  // levels may zoom out beyond the axis
  EXPECT_DOUBLE_EQ(s.currentMin(ScopeAxisId::Y), -180);
  EXPECT_DOUBLE_EQ(s.currentMax(ScopeAxisId::Y), 60);
}

// A trace on a locked extra axis is drawn on the main axis's scale; either
// axis zooms both; released, the extra axis shows its own range and zoom again.
TEST_F(ScopeFixture, ExtraYAxisLockedToTheMainOneSharesItsRangeAndZoom) {
  setUpAxes(101);
  ScopeAxis& y1 = s.axis(ScopeAxisId::Y1);
  ScopeAxis& y2 = s.axis(ScopeAxisId::Y2);
  y1.setRange(-180, 180);
  y2.setRange(-1, 1);
  s.ZoomTo(ScopeAxisId::Y1, -90, 90);
  auto shown = [&](ScopeAxisId id) { return std::make_pair(s.currentMin(id), s.currentMax(id)); };
  using Range = std::pair<double, double>;

  y1.lockedToMain = true;
  EXPECT_EQ(shown(ScopeAxisId::Y1), Range(-120, 0));
  EXPECT_DOUBLE_EQ(s.yToPixel(-60, 1), s.yToPixel(-60, 0));
  EXPECT_EQ(s.tickValues(ScopeAxisId::Y1), s.tickValues(ScopeAxisId::Y));
  s.ZoomTo(ScopeAxisId::Y, -100, -20);
  EXPECT_EQ(shown(ScopeAxisId::Y1), Range(-100, -20));
  s.ZoomBy(ScopeAxisId::Y1, 0.5);
  EXPECT_EQ(shown(ScopeAxisId::Y), Range(-80, -40));
  EXPECT_TRUE(s.isZoomed(ScopeAxisId::Y1));
  s.ZoomOff(ScopeAxisId::Y);
  s.yAxis().setRange(-60, 10);
  EXPECT_EQ(shown(ScopeAxisId::Y1), Range(-60, 10));
  EXPECT_EQ(shown(ScopeAxisId::Y2), Range(-1, 1));  // not locked: its own all along

  y1.lockedToMain = false;
  s.ZoomTo(ScopeAxisId::Y, -50, -40);
  EXPECT_EQ(shown(ScopeAxisId::Y1), Range(-90, 90));
}

TEST_F(ScopeFixture, DivisionStep) {
  setUpAxes(1000);
  EXPECT_DOUBLE_EQ(*s.stepProportion(ScopeAxisId::X), 10);
  EXPECT_DOUBLE_EQ(*s.stepProportion(ScopeAxisId::Y), 20);
  s.xAxis().majorTicks = ScopeAxis::TickMode::Custom;
  s.xAxis().majorStep = 2.5;
  s.xAxis().startFrom = ScopeAxis::TickMode::Custom;
  s.xAxis().startValue = 101;
  EXPECT_DOUBLE_EQ(*s.stepProportion(ScopeAxisId::X), 2.5);
  const auto ticks = s.tickValues(ScopeAxisId::X);
  ASSERT_FALSE(ticks.empty());
  EXPECT_DOUBLE_EQ(ticks.front(), 101);
  EXPECT_DOUBLE_EQ(ticks.back(), 198.5);
  s.xAxis().tickMax = s.xAxis().tickMin;  // empty window: no step
  EXPECT_FALSE(s.stepProportion(ScopeAxisId::X).has_value());
}

// Sums of linear powers span decades: in scientific notation a label keeps
// its digits where fixed notation shows 0.000, and the axis leaves room for
// the exponent.
TEST_F(ScopeFixture, TickTextByNumberFormat) {
  setUpAxes(100);
  ScopeAxis& y = s.yAxis();
  struct Case {
    ScopeAxis::NumberFormat format;
    int precision;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {ScopeAxis::NumberFormat::Scientific, 3, 2.5e-7, "2.500e-07"},
      {ScopeAxis::NumberFormat::Scientific, 3, 12345.678, "1.235e+04"},
      {ScopeAxis::NumberFormat::Scientific, 3, -0.5, "-5.000e-01"},
      {ScopeAxis::NumberFormat::Scientific, 3, 0, "0.000e+00"},
      {ScopeAxis::NumberFormat::Scientific, 1, 1e-12, "1.0e-12"},
      {ScopeAxis::NumberFormat::Fixed, 3, 2.5e-7, "0.000"},
      {ScopeAxis::NumberFormat::Floating, 3, -40, "-40"},  // 20 per division: no decimals
  };
  for (const Case& c : cases) {
    y.format = c.format;
    y.precision = c.precision;
    EXPECT_EQ(s.tickText(ScopeAxisId::Y, c.value).toStdString(), c.text) << c.value;
  }

  y.format = ScopeAxis::NumberFormat::Scientific;
  y.precision = 3;
  y.caption = "mW";
  y.setRange(0, 2.5e-6);
  const QFontMetrics fm(y.numberFont), cm(y.captionFont);
  const int room = s.plotRect().left() - 4 - cm.height();
  for (double t : s.tickValues(ScopeAxisId::Y)) {
    const QString text = s.tickText(ScopeAxisId::Y, t);
    EXPECT_LE(fm.horizontalAdvance(text), room) << text.toStdString();
  }
}

TEST_F(ScopeFixture, ChannelKeysStayWithTheirChannels) {
  for (int i = 0; i < 9; ++i) s.addChannel(QString("Channel%1").arg(i));
  const int key9 = s.channel(s.addChannel()).key;
  const int key10 = s.channel(s.addChannel()).key;
  s.deleteChannel(9);
  EXPECT_EQ(s.channelCount(), 10);
  EXPECT_EQ(s.channelIndexOfKey(key10), 9);
  EXPECT_EQ(s.channelIndexOfKey(key9), -1);
  const int key11 = s.channel(s.addChannel()).key;
  EXPECT_NE(key11, key9);  // keys are never reused

  s.appendPoint(0, 1.0);
  s.appendPoint(0, 2.0);
  EXPECT_EQ(s.channel(0).data, (std::vector<double>{1.0, 2.0}));
  s.clearChannel(0);
  EXPECT_TRUE(s.channel(0).data.empty());
}

TEST_F(ScopeFixture, DrawsTheTraceWhereItsValuesAre) {
  setUpAxes(101);
  addTrace(std::vector<double>(101, -60.0), 0x0000FF);
  const QImage img = s.copyToBitmap();
  EXPECT_TRUE(colourNear(img, pointOf(150, -60), 0x0000FF));
  EXPECT_FALSE(colourNear(img, pointOf(150, -30), 0x0000FF));
}

TEST_F(ScopeFixture, LongTraceKeepsItsPeakOnScreen) {
  const int n = 1638400;
  setUpAxes(n);
  std::vector<double> y(static_cast<size_t>(n), -100.0);
  y[1000003] = -20.0;  // one point in 1.6 million
  addTrace(y, 0x00FFFF);
  const QImage img = s.copyToBitmap();
  const double tick = 100 + 100.0 * 1000003 / (n - 1);
  EXPECT_TRUE(colourNear(img, pointOf(tick, -21), 0x00FFFF, 3));
}

TEST_F(ScopeFixture, HiddenChannelLeavesThePictureAlone) {
  setUpAxes(101);
  addTrace(std::vector<double>(101, -60.0), 0x0000FF);
  const QImage before = s.copyToBitmap();
  const int c = addTrace(std::vector<double>(101, -30.0), s.background);
  s.channel(c).name.clear();
  EXPECT_EQ(s.copyToBitmap(), before);
}

TEST_F(ScopeFixture, HoldFreezesThePicture) {
  setUpAxes(101);
  const int c = addTrace(std::vector<double>(101, -60.0), 0x0000FF);
  s.repaint();
  s.setHold(true);
  const QImage held = s.copyToBitmap();
  std::vector<double> other(101, -90.0);
  s.setChannelData(c, other.data(), other.size());
  s.repaint();
  EXPECT_EQ(s.copyToBitmap(), held);
  s.setHold(false);
  EXPECT_NE(s.copyToBitmap(), held);
  // Held again before any paint: the frozen picture is the present data,
  // not the last painted one.
  s.setHold(true);
  EXPECT_NE(s.copyToBitmap(), held);
  // Resized while held (a window maximised to look at a held trace): the
  // held trace is drawn again at the new size, axes and buttons included,
  // and data that came in since stays out.
  std::vector<double> later(101, -30.0);
  s.setChannelData(c, later.data(), later.size());
  s.resize(600, 400);
  const QImage copied = s.copyToBitmap();
  const QImage painted = s.grab().toImage();
  for (const QImage& img : {copied, painted}) {
    EXPECT_EQ(img.size(), QSize(600, 400));
    EXPECT_TRUE(colourNear(img, pointOf(150, -90), 0x0000FF));
    EXPECT_FALSE(colourNear(img, pointOf(150, -30), 0x0000FF));
  }
  // The mouse reads the trace on screen, not data that came in since.
  EXPECT_TRUE(s.dataToolTipAt(pointOf(150, -90)).endsWith(":-90.00"));
  EXPECT_EQ(s.channelAt(pointOf(150, -30)), -1);
  s.setHold(false);
  EXPECT_TRUE(s.dataToolTipAt(pointOf(150, -30)).endsWith(":-30.00"));
}

TEST_F(ScopeFixture, ValueAtPointInvertsThePixelMapping) {
  setUpAxes(1000);
  double x = 0, y = 0;
  ASSERT_TRUE(s.valueAtPoint(pointOf(150, -60), x, y));
  EXPECT_NEAR(x, 150, 0.5);
  EXPECT_NEAR(y, -60, 1.0);
  EXPECT_FALSE(s.valueAtPoint(QPoint(1, 1), x, y));  // outside the plot
  const QRect plot = s.plotRect();
  EXPECT_EQ(s.yAxisView().right(), plot.left() - 1);
  EXPECT_EQ(s.xAxisView().top(), plot.bottom() + 1);
}

TEST_F(ScopeFixture, ChannelEventsUnderTheMouse) {
  setUpAxes(101);
  addTrace(std::vector<double>(101, -60.0), 0x0000FF);
  int over = -2, left = 0, clicked = -1, begin = -1, end = -1;
  double cy = 0;
  QString tip;
  s.onOverChannel = [&](int c) { over = c; };
  s.onLeaveChannel = [&] { ++left; };
  s.onDataToolTip = [&](QString& t) { tip = t; };
  s.onChannelClick = [&](int c, int b, int e, double, double y, bool& handled) {
    clicked = c, begin = b, end = e, cy = y;
    handled = true;
  };
  const QPoint on = pointOf(150, -60);
  mouse(QEvent::MouseMove, on);
  EXPECT_EQ(over, 0);
  EXPECT_TRUE(tip.endsWith(":-60.00")) << tip.toStdString();
  mouse(QEvent::MouseMove, pointOf(150, -20));
  EXPECT_EQ(left, 1);
  mouse(QEvent::MouseButtonPress, on);
  mouse(QEvent::MouseButtonRelease, on);
  EXPECT_EQ(clicked, 0);
  EXPECT_LE(begin, 50);
  EXPECT_GE(end, 50);
  EXPECT_NEAR(cy, -60, 1.0);
}

// A user clicks near the line, not on its one-pixel track: a few pixels off
// a flat trace, beside a thin peak, or on the slope between two sparse points.
TEST_F(ScopeFixture, ClicksWithinAFewPixelsOfTheDrawnLineHitTheTrace) {
  setUpAxes(11);  // 11 points over 400 pixels: about 35 pixels per point
  std::vector<double> y(11, -100.0);
  y[5] = -20.0;  // a one-point spike: its slopes run from point 4 to 6
  addTrace(y, 0x0000FF);
  const QPoint flat = pointOf(120, -100), peak = pointOf(150, -20);
  const double midSlope = (s.xToPixel(140) + s.xToPixel(150)) / 2;
  struct Case {
    const char* what;
    QPoint p;
    bool hit;
  } cases[] = {
      {"on the flat part", flat, true},
      {"3 pixels above the flat part", flat + QPoint(0, -3), true},
      {"12 pixels above the flat part", flat + QPoint(0, -12), false},
      {"3 pixels beside the peak", peak + QPoint(3, 0), true},
      {"halfway up the rising slope", QPoint(static_cast<int>(midSlope), static_cast<int>(s.yToPixel(-60))), true},
      {"far left of the slope at mid level", QPoint(static_cast<int>(s.xToPixel(125)), static_cast<int>(s.yToPixel(-60))),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(s.channelAt(c.p) == 0, c.hit) << c.what;
}

TEST_F(ScopeFixture, ToolbarButtonsRunTheirHandlerFirst) {
  setUpAxes(1000);
  bool handle = true;
  std::vector<Scope::Button> seen;
  s.onButtonClick = [&](Scope::Button b, bool& handled) {
    seen.push_back(b);
    handled = handle;
  };
  const QPoint zoomIn = s.buttonRect(Scope::Button::XZoomIn).center();
  mouse(QEvent::MouseButtonPress, zoomIn);
  EXPECT_FALSE(s.isZoomed(ScopeAxisId::X));  // handled: the scope's own action does not run
  handle = false;
  mouse(QEvent::MouseButtonPress, zoomIn);
  EXPECT_TRUE(s.isZoomed(ScopeAxisId::X));
  mouse(QEvent::MouseButtonPress, s.buttonRect(Scope::Button::YZoomOut).center());
  // A quick second click comes as a double click: it is one more step, not
  // the scope's double click.
  int doubleClicks = 0;
  s.onDblClick = [&](QMouseEvent*) { ++doubleClicks; };
  mouse(QEvent::MouseButtonDblClick, zoomIn);
  EXPECT_EQ(seen, (std::vector<Scope::Button>{Scope::Button::XZoomIn, Scope::Button::XZoomIn,
                                               Scope::Button::YZoomOut, Scope::Button::XZoomIn}));
  EXPECT_EQ(doubleClicks, 0);
  mouse(QEvent::MouseButtonDblClick, pointOf(150, -60));
  EXPECT_EQ(doubleClicks, 1);
}

TEST_F(ScopeFixture, BuiltInWheelZoomIsOff) {
  setUpAxes(1000);
  int wheels = 0;
  s.onWheel = [&](QWheelEvent*) { ++wheels; };
  const QPoint p = pointOf(150, -60);
  QWheelEvent w(QPointF(p), QPointF(s.mapToGlobal(p)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(&s, &w);
  EXPECT_EQ(wheels, 1);
  EXPECT_FALSE(s.isZoomed(ScopeAxisId::X));

  QChar key;
  s.onKeyPress = [&](QChar c) { key = c; };
  QKeyEvent k(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, "+");
  QApplication::sendEvent(&s, &k);
  EXPECT_EQ(key, QChar('+'));
  EXPECT_FALSE(s.isZoomed(ScopeAxisId::X));
}

TEST_F(ScopeFixture, LegendAndCursorDrag) {
  setUpAxes(1000);
  s.legendVisible = true;
  addTrace(std::vector<double>(1000, -60.0), 0x0000FF);
  s.channel(s.addChannel("")).colour = s.background;  // hidden: no legend entry
  const int file = addTrace(std::vector<double>(1000, -80.0), 0x00FF00);
  s.copyToBitmap();  // lays out the legend
  int legendClick = -1;
  s.onLegendChannelClick = [&](int c, bool& handled) {
    legendClick = c;
    handled = true;
  };
  // legend entries stack from the top right of the plot: the third channel is second
  const QRect plot = s.plotRect();
  const QFontMetrics fm(s.legendFont);
  mouse(QEvent::MouseButtonPress, QPoint(plot.right() - 10, plot.top() + 4 + fm.height() + 1 + fm.height() / 2));
  EXPECT_EQ(legendClick, file);

  s.cursors.resize(1);
  s.cursors[0].visible = s.cursors[0].draggable = true;
  s.cursors[0].position = 150;
  int moved = -1;
  s.onCursorsPositionChange = [&](int c) { moved = c; };
  mouse(QEvent::MouseButtonPress, pointOf(150, -100));
  mouse(QEvent::MouseMove, pointOf(170, -100));
  mouse(QEvent::MouseButtonRelease, pointOf(170, -100));
  EXPECT_EQ(moved, 0);
  EXPECT_NEAR(s.cursors[0].position, 170, 0.5);
}

TEST_F(ScopeFixture, MarkerClickAndRewrittenToolTip) {
  setUpAxes(101);
  addTrace(std::vector<double>(101, -60.0), 0x0000FF);
  s.markerGroups.resize(2);
  s.markerGroups[1].markers.push_back({120, -40, "M1"});
  s.markerGroups[1].markers.push_back({180, -40, "M2"});
  int group = -1, marker = -1;
  s.onMarkerGroupClick = [&](int g, int m) { group = g, marker = m; };
  mouse(QEvent::MouseButtonPress, pointOf(180, -40) + QPoint(0, -4));  // on the triangle above the point
  EXPECT_EQ(group, 1);
  EXPECT_EQ(marker, 1);

  QString shown;
  s.onDataToolTip = [&](QString& t) {
    t = "rewritten " + t.section(':', 1);
    shown = t;
  };
  mouse(QEvent::MouseMove, pointOf(150, -60));
  EXPECT_EQ(shown, "rewritten -60.00");
}

TEST(WinColour, ConvertsBGRValuesAndSystemColours) {
  EXPECT_EQ(winColour(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(winColour(0xFFFF00), QColor(0, 255, 255));  // aqua
  EXPECT_EQ(winColour(0x008000), QColor(0, 128, 0));
  EXPECT_EQ(winColour(0xF0CAA6), QColor(0xA6, 0xCA, 0xF0));
  QPalette p;
  p.setColor(QPalette::Highlight, QColor(1, 2, 3));
  p.setColor(QPalette::Button, QColor(4, 5, 6));
  EXPECT_EQ(winColour(0x8000000D, p), QColor(1, 2, 3));  // highlight
  EXPECT_EQ(winColour(0x8000000F, p), QColor(4, 5, 6));  // button face
  EXPECT_EQ(toWinColour(QColor(0xA6, 0xCA, 0xF0)), 0xF0CAA6u);
}

// Markers on one spike (the live trace's marker and the max-hold's, or two
// markers locked to one peak) print their labels one above the other
// instead of over each other; a marker elsewhere keeps its place.
TEST_F(ScopeFixture, LabelsOfMarkersOnOneSpikeStandApart) {
  setUpAxes(101);
  for (const char* text : {"1", "2", "MRK3 150,000 Hz / -20.00 dBm"}) {
    ScopeMarkerGroup g;
    g.markers.push_back({150, -20, text});
    s.markerGroups.push_back(g);
  }
  ScopeMarkerGroup apart;
  apart.markers.push_back({110, -60, "4"});
  s.markerGroups.push_back(apart);
  const std::vector<QRectF> boxes = s.markerLabelBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " over " << j;
  // The first label stays just above its marker; the others stack above it.
  EXPECT_LT(boxes[0].bottom(), s.yToPixel(-20));
  EXPECT_LT(boxes[1].bottom(), boxes[0].top());
  EXPECT_LT(boxes[2].bottom(), boxes[1].top());
  // The lone marker's label is where it would be without the others.
  s.markerGroups.erase(s.markerGroups.begin(), s.markerGroups.begin() + 3);
  ASSERT_EQ(s.markerLabelBoxes().size(), 1u);
  EXPECT_EQ(s.markerLabelBoxes()[0], boxes[3]);
}
