#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <string>
#include <vector>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "gui/widgets/knob.h"
#include "gui/widgets/led.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/screenfit.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/waterfall.h"
#include "gui/widgets/wincolour.h"

TEST(SpeedButton, GroupKeepsOneDownAndLoneButtonsToggle) {
  QWidget parent;
  SpeedButton a(&parent, "a"), b(&parent, "b"), c(&parent, "c"), lone(&parent, "lone");
  a.setGroupIndex(1);
  b.setGroupIndex(1);
  c.setGroupIndex(2);  // another group is not touched
  a.setDownState(true);
  c.setDownState(true);

  b.click();
  EXPECT_TRUE(b.down());
  EXPECT_FALSE(a.down());
  EXPECT_TRUE(c.down());
  b.click();  // without all-up the only down button stays down
  EXPECT_TRUE(b.down());
  b.setDownState(false);
  EXPECT_TRUE(b.down());

  b.setAllowAllUp(true);
  b.click();
  EXPECT_FALSE(b.down());

  lone.click();
  EXPECT_TRUE(lone.down());
  lone.click();
  EXPECT_FALSE(lone.down());
}

TEST(SpeedButton, SettingTheStateDoesNotClick) {
  SpeedButton s(nullptr, "SBToolbar");
  QSignalSpy clicks(&s, &QAbstractButton::clicked);
  QSignalSpy changes(&s, &SpeedButton::downChanged);
  s.setDownState(true);
  s.setDownState(true);
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_EQ(changes.count(), 1);
  s.click();
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_FALSE(s.down());  // the state is already new when clicked() arrives
  EXPECT_EQ(s.objectName(), "SBToolbar");
}

TEST(NumEdit, ClampsTakesBothSeparatorsAndRestoresNonNumbers) {
  NumEdit e(nullptr, "VrNumEditTSARes");
  e.setDecimals(1);
  e.setRange(50, 4096);
  EXPECT_EQ(e.value(), 50);  // the old value 0 was outside
  QSignalSpy spy(&e, &NumEdit::valueChanged);
  struct Case {
    const char* typed;
    double value;
    const char* shown;
  };
  const Case cases[] = {{"100,5", 100.5, "100.5"}, {"9999", 4096, "4096.0"}, {"12", 50, "50.0"},
                        {"abc", 50, "50.0"},      {"200.24", 200.2, "200.2"}};  // the value is what is shown
  for (const auto& c : cases) {
    e.setText(c.typed);
    e.validate();
    EXPECT_DOUBLE_EQ(e.value(), c.value) << c.typed;
    EXPECT_EQ(e.text(), c.shown) << c.typed;
  }
  EXPECT_EQ(spy.count(), 4);  // "abc" after 50 changed nothing
}

TEST(KnobAndLed, PositionAndStateAreKept) {
  Knob k(nullptr, "Knob1");
  QSignalSpy spy(&k, &Knob::positionChanged);
  k.setPosition(150);
  EXPECT_EQ(k.position(), 100);
  k.setPosition(40);
  EXPECT_EQ(spy.count(), 2);
  Led l(nullptr, "Led1");
  l.setActive(true);
  EXPECT_TRUE(l.active());
}

namespace {

// A window with one field and the panel the Enter key sends the focus to,
// recording the field's events in order.
struct FieldBench {
  std::vector<std::string> events;  // outlives the window, whose end still reports
  QWidget window;
  QWidget* panel = new QWidget(&window);
  NumEdit* edit = new NumEdit(&window, "VrNumEditFSA");

  FieldBench() {
    auto* l = new QVBoxLayout(&window);
    l->addWidget(edit);
    l->addWidget(panel);
    edit->setRange(-1000, 1000);
    edit->setDecimals(1);
    QObject::connect(edit, &NumEdit::entered, [this] { events.push_back("enter"); });
    QObject::connect(edit, &NumEdit::exited, [this] { events.push_back("exit " + edit->text().toStdString()); });
    QObject::connect(edit, &NumEdit::error, [this](bool&) { events.push_back("error"); });
    QObject::connect(edit, &NumEdit::valueChanged, [this](double v) { events.push_back("value " + std::to_string((int)v)); });
    QObject::connect(edit, &NumEdit::keyDown, [this](int key) {
      if (key == Qt::Key_Return) panel->setFocus();
    });
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    events.clear();
  }
  void type(const char* keys) { QTest::keyClicks(edit, keys); }
};

}  // namespace

TEST(NumEditProtocol, EnterAppliesOnceAndTheExitSeesTheTypedValueBeforeTheClamp) {
  FieldBench b;
  b.edit->selectAll();
  b.type("2500");
  EXPECT_TRUE(b.edit->isModified());
  QTest::keyClick(b.edit, Qt::Key_Return);
  const std::vector<std::string> want = {"exit 2500", "error", "value 1000"};
  EXPECT_EQ(b.events, want);
  EXPECT_EQ(b.edit->text(), "1000.0");
  EXPECT_FALSE(b.edit->hasFocus());
  b.events.clear();
  b.edit->setFocus();
  EXPECT_EQ(b.events, std::vector<std::string>{"enter"});
  b.edit->setValue(-5000);  // a value the program writes is clamped the same way
  EXPECT_EQ(b.edit->value(), -1000);
}

TEST(NumEditProtocol, AnotherWindowTakingTheFocusDoesNotLeaveTheField) {
  FieldBench b;
  b.edit->setText("2500");
  for (Qt::FocusReason r : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
    QFocusEvent out(QEvent::FocusOut, r), in(QEvent::FocusIn, r);
    QApplication::sendEvent(b.edit, &out);
    QApplication::sendEvent(b.edit, &in);
  }
  EXPECT_TRUE(b.events.empty());
  EXPECT_EQ(b.edit->text(), "2500");
}

TEST(NumEditProtocol, MinusTogglesTheSignAndOnlyNumbersAreTaken) {
  struct Case {
    const char* start;
    bool selectAll;
    const char* keys;
    int decimals;
    const char* shown;
  };
  const Case cases[] = {
      {"12.5", false, "-", 1, "-12.5"},  {"-12.5", false, "-", 1, "12.5"},  // the sign, wherever the cursor is
      {"12.5", true, "7", 1, "7"},       // typing replaces a selection
      {"50.0", true, "-5", 1, "-5"},     // the minus too: no sign turned on the old value
      {"0.0", true, "-50", 1, "-50"},
      {"-30.0", true, "5", 1, "5"},
      {"-30.0", true, "-", 1, "-"},
      {"-30.0", true, "-2", 1, "-2"},
      {"", false, "1a2.3,4", 1, "12.34"},  // letters and a second separator are dropped
      {"", false, "1,5", 0, "15"},         // no separator without decimals
      {"", false, "3-", 1, "-3"},
  };
  for (const Case& c : cases) {
    FieldBench b;
    b.edit->setDecimals(c.decimals);
    b.edit->setText(c.start);
    if (c.selectAll) b.edit->selectAll();
    b.type(c.keys);
    EXPECT_EQ(b.edit->text(), c.shown) << c.start << " + " << c.keys;
  }
}

TEST(NumEditProtocol, TypingOverPartOfTheNumberKeepsTheSignInFront) {
  FieldBench b;
  b.edit->setText("1234");
  b.edit->setSelection(1, 2);  // "23"
  b.type("-");
  EXPECT_EQ(b.edit->text(), "-14");
  EXPECT_EQ(b.edit->cursorPosition(), 2);
  b.edit->setSelection(0, 1);  // the minus itself
  b.type("-");
  EXPECT_EQ(b.edit->text(), "-14");
}

TEST(NumEditProtocol, ANonNumberKeepsTheLastValueAndARefusedExitKeepsTheFocus) {
  FieldBench b;
  b.edit->setValue(12);
  QObject::connect(b.edit, &NumEdit::error, [](bool& canExit) { canExit = false; });
  b.edit->setText("-");
  b.panel->setFocus();
  EXPECT_EQ(b.edit->text(), "12.0");
  EXPECT_TRUE(b.edit->hasFocus());
  b.edit->setText("");  // an empty text reads as the minimum
  EXPECT_EQ(b.edit->value(), -1000);
}

TEST(NumEditFont, SizeFollowsTheLengthOfTheValue) {
  NumEdit e;
  e.setRange(-1e12, 1e12);
  e.setDecimals(1);
  e.setValue(-1234.5);
  fitNumEditFont(e, 1, 0);
  EXPECT_EQ(e.font().pointSize(), 13);
  fitNumEditFont(e, 1, 2);  // less mainWindowFontSizeR
  EXPECT_EQ(e.font().pointSize(), 11);
  e.setText("x");
  fitNumEditFont(e, 1, 0);
  EXPECT_EQ(e.font().pointSize(), 11);
}

TEST(KnobTurns, WheelStepsWrapNearTheEndsAndTheWrapIsNoStep) {
  Knob k(nullptr, "mKnobfSA");
  std::vector<int> steps;
  QObject::connect(&k, &Knob::turned, [&](int s) { steps.push_back(s); });
  k.setPosition(88);
  steps.clear();
  k.stepBy(1);
  EXPECT_EQ(k.position(), 0);
  k.stepBy(1);
  EXPECT_EQ(k.position(), 1);
  k.setPosition(12);
  k.stepBy(-1);
  EXPECT_EQ(k.position(), 100);
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 1, 0}));

  Knob level(nullptr, "mKnobTXGENAtt");
  level.setPlusOneAtOne(true);
  std::vector<int> levelSteps;
  QObject::connect(&level, &Knob::turned, [&](int s) { levelSteps.push_back(s); });
  level.setPosition(99);  // from 0: a jump, no step
  level.stepBy(1);        // wraps to 0: no step
  level.setPosition(1);   // from 0 to 1: +1
  level.setPosition(99);
  level.setPosition(1);  // a wrap onto 1 counts as +1
  EXPECT_EQ(levelSteps, (std::vector<int>{0, 0, 1, 0, 1}));
}

// A level equal to the top of the colour range takes the last colour of the
// palette, in the colour lookup and in the drawn picture alike, for ranges
// whose 255 / (max - min) step does not multiply back to 255 exactly.
TEST(WaterfallPalette, TheTopOfTheRangeTakesTheLastColour) {
  std::array<uint32_t, 256> lut{};
  for (size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint32_t>(i);  // red = index
  struct Range {
    double lo, hi;
  };
  for (const Range r : {Range{-150, -125}, Range{-150, -143}, Range{-100, 10}, Range{0, 7}, Range{0, 50},
                        Range{0, 252}, Range{-90, 0}}) {
    SCOPED_TRACE(std::to_string(r.lo) + ".." + std::to_string(r.hi));
    Waterfall w;
    w.levelBarVisible = false;
    w.resize(300, 200);
    w.setRows(1);
    w.setCells(4);
    w.setColourTable(lut);
    w.setLevelRange(r.lo, r.hi);
    EXPECT_EQ(w.colourOf(r.hi), 255u);
    EXPECT_EQ(w.colourOf(r.hi + 5), 255u);
    EXPECT_EQ(w.colourOf(r.lo), 0u);
    const std::vector<double> line(4, r.hi);
    w.pushLine(line.data(), 4);
    const QImage pic = w.picture();
    const QPoint mid = w.plotRect().center();
    EXPECT_EQ(pic.pixelColor(mid), winColour(255u));
  }
}

// The persistence display pushes its whole picture every draw, one line per
// row, and a line equal to the one it replaces keeps its pixels. Over a run
// of pictures where some rows change and most do not (short lines, empty
// lines, a level range change between), the picture must be the one a
// display given only the latest picture draws.
TEST(WaterfallPicture, RepeatedLinesKeepTheirPixelsAndThePictureStaysTrue) {
  const int rows = 6, cells = 40;
  auto setUp = [&](Waterfall& w, double top) {
    w.vertical = true;
    w.resize(320, 220);
    w.setRows(rows);
    w.setCells(cells);
    w.setLevelRange(0, top);
  };
  Waterfall kept;
  setUp(kept, 20);
  std::vector<std::vector<double>> picture(rows, std::vector<double>(cells, 0));
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE(step);
    // One row gains a hit, another fades; row 5 is sometimes a short line.
    picture[static_cast<size_t>(step % rows)][static_cast<size_t>(step % cells)] += 3;
    for (double& c : picture[static_cast<size_t>((step + 2) % rows)]) c = std::max(0.0, c - 1);
    const double top = step < 25 ? 20 : 12;
    if (step == 25) kept.setLevelRange(0, top);
    auto push = [&](Waterfall& w) {
      for (int r = 0; r < rows; ++r) {
        const int n = r == 5 && step % 4 == 0 ? cells / 2 : cells;
        w.pushLine(picture[static_cast<size_t>(r)].data(), n);
      }
    };
    push(kept);
    Waterfall fresh;
    setUp(fresh, top);
    push(fresh);
    ASSERT_EQ(kept.picture(), fresh.picture());
  }
}

// A new line repaints the plot alone; what the window shows must still be
// the whole picture: the plot with its lines, and the title, axes, level bar
// and time markers around it as a full paint draws them.
TEST(WaterfallPicture, LineByLineRepaintsShowTheWholePicture) {
  Waterfall w;
  w.vertical = true;
  w.title = "Persistence";
  w.frequencyCaption = "MHz";
  w.resize(360, 240);
  w.setRows(8);
  w.setCells(50);
  w.setLevelRange(0, 10);
  w.setTickRange(100, 110);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto shown = [&w] { return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32); };
  std::vector<double> line(50);
  for (int step = 0; step < 12; ++step) {
    SCOPED_TRACE(step);
    for (size_t i = 0; i < line.size(); ++i) line[i] = double((i * 7 + size_t(step) * 3) % 11);
    w.pushLine(line.data(), int(line.size()));
    if (step == 5) w.addTimeMarker("M1", 0x00ffff);
    if (step == 8) w.title = "Persistence 2", w.update();
    const QImage expected = w.picture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == expected; }, 2000));
  }
}

// A window manager frames and places a window after it has shown; a window
// it puts partly below the screen comes back whole. The program's own moves
// (a tool bar docking under the main window) are left to the program.
TEST(ScreenFit, AWindowPlacedAfterItShowsIsKeptOnTheScreen) {
  QWidget owner;
  screenfit::keepWindowsOnScreen(&owner);
  QWidget w;
  w.resize(300, 200);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QRect area = w.screen()->availableGeometry();
  // Moved by the window system, not by the program: through the native window.
  w.windowHandle()->setPosition(area.left() + 40, area.bottom() - 60);
  // The platform reports the move later: wait for the window to be whole.
  EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(w.frameGeometry()); }, 5000))
      << w.frameGeometry().y() << " " << area.bottom();
}
