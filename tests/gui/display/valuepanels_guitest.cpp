// The value panels' own show and close: the field being edited blinks once
// a second while the panel shows, and the blinking stops when it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "gui/widgets/numedit.h"
#include "gui/forms/tfextpanel.h"

TEST(ValuePanel, TheEditedFieldBlinksOnlyWhileThePanelShows) {
  TFExtPanel p(nullptr, "RX Device Balance", {"I Offset", "Q Offset", "", ""}, {});
  EXPECT_FALSE(p.Timer1->isActive());
  p.show();
  EXPECT_TRUE(p.Timer1->isActive());
  EXPECT_EQ(p.Timer1->interval(), 1000);
  const QColor aqua{0x00, 0xFF, 0xFF};
  NumEdit* edited = p.field(1);
  NumEdit* resting = p.field(2);
  edited->setFontColour(numeditcolour::SkyBlue);
  resting->setFontColour(numeditcolour::Lime);
  p.blinkFields();
  EXPECT_EQ(edited->fontColour(), aqua);
  EXPECT_EQ(resting->fontColour(), numeditcolour::Lime);
  p.blinkFields();
  EXPECT_EQ(edited->fontColour(), numeditcolour::SkyBlue);
  // A device's red answer is no editing colour: it stays.
  resting->setFontColour(numeditcolour::Red);
  p.blinkFields();
  EXPECT_EQ(resting->fontColour(), numeditcolour::Red);
  p.close();
  EXPECT_FALSE(p.Timer1->isActive());
  // An owner that takes over the events runs the panel's own handling itself.
  bool shown = false;
  p.onShow = [&] {
    shown = true;
    p.FormShow();
  };
  p.onClose = [&] { p.FormClose(); };
  p.show();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(p.Timer1->isActive());
  p.close();
  EXPECT_FALSE(p.Timer1->isActive());
}
