/*
 * Drives the custom widgets through their setters, clicks and signals, without showing a window.
 * The signal spies matter as much as the values: they check that a setter reports a real change
 * once, and that setting a state from code is not taken for a user's click.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "platform/widgets/knob.h"
#include "platform/widgets/led.h"
#include "platform/widgets/numedit.h"
#include "platform/widgets/speedbutton.h"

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
  // Clearing the state from code obeys the same group rule as a click.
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
  // Attached after setRange, so the move from 0 to 50 is not in the count below.
  QSignalSpy spy(&e, &NumEdit::valueChanged);
  struct Case {
    const char* typed;
    double value;
    const char* shown;
  };
  const Case cases[] = {{"100,5", 100.5, "100.5"}, {"9999", 4096, "4096.0"}, {"12", 50, "50.0"},
                        {"abc", 50, "50.0"},      {"200.24", 200.24, "200.2"}};
  for (const auto& c : cases) {
    e.setText(c.typed);
    // setText alone does not end an edit, so the signal that makes the widget read its text is
    // sent by hand.
    emit e.editingFinished();
    EXPECT_DOUBLE_EQ(e.value(), c.value) << c.typed;
    // Only the shown text is rounded to the set decimals: 200.24 reads 200.2 but stays 200.24 as
    // the value.
    EXPECT_EQ(e.text(), c.shown) << c.typed;
  }
  EXPECT_EQ(spy.count(), 4);  // "abc" after 50 changed nothing
}

TEST(KnobAndLed, PositionAndStateAreKept) {
  Knob k(nullptr, "Knob1");
  QSignalSpy spy(&k, &Knob::positionChanged);
  k.setPosition(150);
  // 150 is cut to the upper end, and that still counts as one of the two changes.
  EXPECT_EQ(k.position(), 100);
  k.setPosition(40);
  EXPECT_EQ(spy.count(), 2);
  Led l(nullptr, "Led1");
  l.setActive(true);
  EXPECT_TRUE(l.active());
}
