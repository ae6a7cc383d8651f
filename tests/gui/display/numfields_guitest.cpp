// Typing over a selected value in the window's numeric fields, one kind of
// field after another (levels that go below zero, a whole-number offset, a
// one-decimal frequency with a lowest value, whole points): what reaches
// the instrument is the number typed, clamped only by the field's range.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "app/display/mainwindow_tsapanel.h"
#include "app/mainwindow.h"
#include "gui/display/genpanel_ui.h"
#include "gui/display/tsapanel_ui.h"
#include "gui/gen/modulation_ui.h"
#include "gui/widgets/numedit.h"
#include "gui/windowtest_ui.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"

namespace {

class NumericFields : public mvtest::WindowTest {};

TEST_F(NumericFields, TypingOverASelectedValueStoresTheNumberTyped) {
  auto w = startUnthreadedVirtualWindow({"-POWERON"});
  ASSERT_TRUE(w->powerOn);
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  GENPanelUi& g = *w->tsaGenParts->genPanel;
  TSAPanelUi& t = *w->tsaGenParts->tsaPanel;
  NumEdit* modFreq = w->findChild<NumEdit*>("VrNumEditFModGEN");
  ASSERT_NE(modFreq, nullptr);
  modFreq->setEnabled(true);
  sdrdevice& tx = *w->txDevice;
  // The level fields show the device's level plus its level at 0 dB and
  // the display offset.
  const double genShift = tx.TXLevelAt0dB + w->settings.tsa().TXLevOffset;

  struct Case {
    NumEdit* field;
    const char* start;  // typed and taken first
    const char* keys;   // typed over the whole value, then Enter
    double shown;
    std::function<double()> stored;
    double want;
  };
  const Case cases[] = {
      {g.VrNumEditGENTXAtt, "5", "-5", -5, [&] { return tx.TXAttGEN; }, -5 - genShift},
      {g.VrNumEditGENTXAtt, "0", "-50", -50, [&] { return tx.TXAttGEN; }, -50 - genShift},
      {g.VrNumEditGENTXAtt, "-30", "5", 5, [&] { return tx.TXAttGEN; }, 5 - genShift},
      {g.VrNumEditGENTXAtt, "-30", "-2.5", -2.5, [&] { return tx.TXAttGEN; }, -2.5 - genShift},
      {t.VrNumEditTSATXAtt, "5", "-20", -20, [&] { return w->settings.tsa().txAtt; }, -20 - genShift},
      {t.NumEditOffset, "100", "-25", -25, [&] { return double(w->settings.tsa().fOffset); }, -25000},
      {t.NumEditOffset, "-25", "40", 40, [&] { return double(w->settings.tsa().fOffset); }, 40000},
      {modFreq, "1000", "-5", 1, [&] { return w->settings.gen().dGENModToneHz; }, 1},  // its lowest
      {modFreq, "1000", "25.5", 25.5, [&] { return w->settings.gen().dGENModToneHz; }, 25.5},
      {t.VrNumEditTSARes, "100", "-5", 50, [&] { return double(w->settings.tsa().fNStep); }, 50},
      {t.VrNumEditTSARes, "100", "250", 250, [&] { return double(w->settings.tsa().fNStep); }, 250},
  };
  auto type = [](NumEdit* e, const char* text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
  };
  for (const Case& c : cases) {
    const std::string what = c.field->objectName().toStdString() + ": " + c.start + ", then " + c.keys;
    type(c.field, c.start);
    type(c.field, c.keys);
    EXPECT_DOUBLE_EQ(c.field->value(), c.shown) << what;
    EXPECT_DOUBLE_EQ(c.stored(), c.want) << what;
  }
}

}  // namespace
