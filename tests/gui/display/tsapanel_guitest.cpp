// The TSA and generator panels in the window on the virtual device: enabled
// by the power-on, filled with values within the device's range, taking a
// typed edge and a typed level over, and disabled again at power-off; the
// modulation controls whole at common window sizes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <cstdlib>

#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/engine/mainwindow_modes.h"
#include "app/display/mainwindow_tsapanel.h"
#include "settings/mainsettings.h"
#include "gui/display/genpanel_ui.h"
#include "gui/display/modestrip_ui.h"
#include "gui/display/tsapanel_ui.h"
#include "engine/modecontrol.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/speedbutton.h"
#include "gui/layoutcheck_ui.h"
#include "gui/windowtest_ui.h"

namespace {

class WindowTSAPanel : public mvtest::WindowTest {
 protected:
  // A picture of the window for a look at it (MV_SHOT_DIR names a folder).
  static void shot(QWidget& w, const char* name) {
    if (const char* d = std::getenv("MV_SHOT_DIR")) w.grab().save(QString("%1/%2.png").arg(d, name));
  }
  static void type(NumEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
  }
};

TEST_F(WindowTSAPanel, PanelsFollowThePowerAndTakeTypedValues) {
  auto w = startUnthreadedVirtualWindow({"-POWERON"});
  ASSERT_TRUE(w->powerOn);
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  TSAPanelUi& t = *w->tsaGenParts->tsaPanel;
  GENPanelUi& g = *w->tsaGenParts->genPanel;
  EXPECT_TRUE(t.PTSA->isEnabled());
  EXPECT_TRUE(g.PGEN->isEnabled());
  EXPECT_TRUE(t.VrNumEditSFTSA->isEnabled());
  EXPECT_TRUE(g.VrNumEditFGEN->isEnabled());

  // The edges and the generator frequency lie within the device's range.
  sdrdevice& tx = *w->txDevice;
  const double unit = double(w->settings.tsa().TSAfFact);
  EXPECT_GE(t.VrNumEditSFTSA->value() * unit, double(tx.fminTXTSA));
  EXPECT_LE(t.VrNumEditTFTSA->value() * unit, double(tx.fmaxTXTSA));
  EXPECT_LT(t.VrNumEditSFTSA->value(), t.VrNumEditTFTSA->value());
  EXPECT_EQ(t.VrNumEditTSARes->value(), w->settings.tsa().fNStep);
  EXPECT_EQ(g.VrNumEditFGEN->value(), double(tx.fGEN / 1000));
  EXPECT_DOUBLE_EQ(g.VrNumEditGENTXAtt->value(), tx.TXAttGEN + tx.TXLevelAt0dB + w->settings.tsa().TXLevOffset);

  // A start typed above the stop pushes the stop.
  type(t.VrNumEditSFTSA, QString::number(t.VrNumEditTFTSA->value() + 10));
  EXPECT_EQ(w->modes->tx.scan.stopFreqTSA - w->modes->tx.scan.startFreqTSA, w->modes->tsa.minTSASpan());
  EXPECT_EQ(t.VrNumEditTFTSA->value() * unit, double(w->settings.tsa().fEnd));

  // Points typed as 10 become 50.
  type(t.VrNumEditTSARes, "10");
  EXPECT_EQ(w->settings.tsa().fNStep, 50);
  EXPECT_EQ(t.VrNumEditTSARes->value(), 50);

  // The generator's level beyond the range shows the highest level.
  type(g.VrNumEditGENTXAtt, "99");
  EXPECT_DOUBLE_EQ(tx.TXAttGEN, tx.TXAttMax);
  EXPECT_DOUBLE_EQ(g.VrNumEditGENTXAtt->value(), tx.TXAttMax + tx.TXLevelAt0dB + w->settings.tsa().TXLevOffset);

  // The tracking scan runs over the panel's range.
  w->modeParts->modeStrip->SBTSA->click();
  ASSERT_TRUE(w->modes->isTSARunning());
  EXPECT_EQ(w->modes->tx.scan.tsaPointCount(), 50);
  shot(*w, "tsa_panel");
  w->modeParts->modeStrip->SBTSA->click();
  w->modeParts->modeStrip->SBGEN->click();
  EXPECT_TRUE(w->modes->isGENOn());
  shot(*w, "gen_panel");
  w->modeParts->modeStrip->SBGEN->click();

  // A field being edited gives way before its panel is disabled.
  t.VrNumEditTSARXGain->setFocus();
  w->power.PowerOFF();
  EXPECT_FALSE(t.PTSA->isEnabled());
  EXPECT_FALSE(g.PGEN->isEnabled());
  EXPECT_FALSE(t.VrNumEditTSARXGain->hasFocus());
  EXPECT_TRUE(t.VrNumEditTSARXGain->isEnabledTo(t.PTSA));
}

TEST_F(WindowTSAPanel, FrequencyFieldsShowTheirWholeNumber) {
  configureVirtualDevice();
  args = {"-POWERON"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, clock);
  ASSERT_TRUE(w->powerOn);
  w->resize(1380, 860);
  QCoreApplication::processEvents();
  TSAPanelUi& t = *w->tsaGenParts->tsaPanel;
  // The widest edges in MHz and in kHz: every digit in sight.
  for (int64_t unit : {int64_t(1000000), int64_t(1000)}) {
    w->settings.tsa().TSAfFact = unit;
    t.setTSAFreqUnitLabels();
    for (NumEdit* e : {t.VrNumEditSFTSA, t.VrNumEditTFTSA}) {
      e->setMaxValue(1e9);
      e->setValue(6000.0 * 1000000 / double(unit));
      QCoreApplication::processEvents();
      const int room = e->contentsRect().width() - e->textMargins().left() - e->textMargins().right() - 4;
      EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()), room)
          << e->objectName().toStdString() << " " << e->text().toStdString() << " in " << e->width();
    }
  }
  // The generator's frequency in kHz up to the top of the band.
  GENPanelUi& g = *w->tsaGenParts->genPanel;
  g.VrNumEditFGEN->setValue(5999999);
  w->applyPanelFontScale();
  QCoreApplication::processEvents();
  NumEdit* f = g.VrNumEditFGEN;
  EXPECT_LE(f->fontMetrics().horizontalAdvance(f->text()),
            f->contentsRect().width() - f->textMargins().left() - f->textMargins().right() - 4)
      << f->text().toStdString() << " in " << f->width();
  // Captions beside the fields: whole, or wrapped to a second line.
  w->resize(1032, 682);
  QCoreApplication::processEvents();
  for (const QLabel* l : t.PTSA->findChildren<QLabel*>()) {
    if (!l->isVisibleTo(t.PTSA) || l->text().isEmpty() || l->wordWrap()) continue;
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
        << l->objectName().toStdString() << " \"" << l->text().toStdString() << "\"";
  }
  shot(*w, "tsa_edges");
}

}  // namespace

// The generator's modulation controls at the window sizes of a laptop and
// of a larger screen: every caption and value whole, no control over
// another, whatever modulation type labels the fields.
TEST_F(WindowTSAPanel, TheModulationControlsAreWholeAtCommonWindowSizes) {
  auto w = startUnthreadedVirtualWindow({"-POWERON"});
  ASSERT_TRUE(w->powerOn);
  auto* mod = w->findChild<QWidget*>("PModGEN");
  ASSERT_NE(mod, nullptr);
  auto* freq = w->findChild<NumEdit*>("VrNumEditFModGEN");
  freq->setValue(20000);  // the widest frequency
  for (const QSize size : {QSize(1280, 800), QSize(1600, 1000)}) {
    w->resize(size);
    for (const char* type : {"SBMODFMN", "SBMODFMW", "SBMODAM", "SBMODNPR", "SBMODOFF"}) {
      w->findChild<SpeedButton*>(type)->click();
      QCoreApplication::processEvents();
      EXPECT_EQ(mvtest::layoutFaults(mod), std::vector<std::string>{})
          << type << " at " << size.width() << "x" << size.height();
    }
  }
  shot(*w->tsaGenParts->genPanel->PGEN, "gen_modulation");
}
