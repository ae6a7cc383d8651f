// The calibration tab as a user clicks it, over the calibration of a
// simulated analyser: refusals put the button back, collected standards
// change their glyph and ask for the missing ones in red, Apply shows the
// status, and the "Calibration Data" items follow the sub-mode.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include "settings/mainsettings_tsa.h"
#include "netan/bridgerig.h"
#include "gui/netan/vnacal_ui.h"
#include "gui/widgets/speedbutton.h"

using namespace mvtest;

namespace {

struct PanelRig : VNARig {
  QWidget parent;
  int titles = 0;
  int loads = 0, snaLoads = 0;
  bool running = false;
  QMenu menu, popup;
  VNACalUi ui{&parent, VNACalUi::Links{cal,
                                       [this] { return s.tsa().rmultiChMode; },
                                       [this] { return running; },
                                       [this] { return ++loads, 0; },
                                       [] { return 0; },
                                       [this] { return ++snaLoads, 0; },
                                       [] { return 0; },
                                       {},
                                       [this] { ++titles; }}};
  PanelRig() : VNARig(11) {
    cal.vnaCalView = &ui;
    EXPECT_EQ(cal.setVNAProcPoints(), 0);
    ui.buildMenus(&menu, &popup);
  }
  // One sweep of the standard being collected.
  void sweep(int row, std::complex<double> v) {
    for (int i = 0; i < s.tsa().fNStep; ++i) {
      ASSERT_EQ(proc.addReading(0, 1, v.real(), v.imag(), row, i), 0);
      ASSERT_EQ(proc.finishPoint(row, i, proc.getPointFrequency(i)), 0);
    }
  }
};

bool calibratedGlyph(const SpeedButton* b) { return b->property("calibrated").toBool(); }

}  // namespace

TEST(VNACalTab, StandardsButtonsAndLabelsFollowTheCollection) {
  PanelRig r;
  // Trace 1 shows CH2 on a single receiver: Short is refused.
  r.formats.vnaDirection = 1;
  r.ui.SBVNACALS->click();
  EXPECT_FALSE(r.ui.SBVNACALS->down());

  r.formats.vnaDirection = 0;
  r.ui.SBVNACALS->click();
  EXPECT_TRUE(r.ui.SBVNACALS->down());
  // Open while Short is collected stays up.
  r.ui.SBVNACALO->click();
  EXPECT_FALSE(r.ui.SBVNACALO->down());
  EXPECT_FALSE(calibratedGlyph(r.ui.SBVNACALS));

  r.sweep(0, {-0.9, 0.1});
  r.cal.refreshVNACalButtons();  // as the sweep does after it completes
  EXPECT_TRUE(r.ui.SBVNACALS->down());
  EXPECT_TRUE(calibratedGlyph(r.ui.SBVNACALS));
  EXPECT_TRUE(r.ui.LOpen->font().bold());
  EXPECT_TRUE(r.ui.LLoad->font().bold());
  EXPECT_FALSE(r.ui.LShort->font().bold());

  // Apply with only the short is refused.
  r.ui.SBVNACALApply->click();
  EXPECT_FALSE(r.ui.SBVNACALApply->down());

  // Withdrawn, and the red labels go.
  r.ui.SBVNACALS->click();
  EXPECT_FALSE(r.ui.SBVNACALS->down());
  EXPECT_FALSE(calibratedGlyph(r.ui.SBVNACALS));
  EXPECT_FALSE(r.ui.LOpen->font().bold());
}

TEST(VNACalTab, ApplyAndResetChangeTheStatus) {
  PanelRig r;
  r.formats.vnaDirection = 1;
  r.ui.SBVNACALT->click();
  r.sweep(1, {0.7, -0.2});
  r.ui.SBVNACALApply->click();
  EXPECT_TRUE(r.ui.SBVNACALApply->down());
  EXPECT_EQ(r.cal.vnaCalStatusText(), " T");
  EXPECT_GE(r.titles, 1);
  // Withdrawing Thru while applied is refused.
  r.ui.SBVNACALT->click();
  EXPECT_TRUE(r.ui.SBVNACALT->down());

  r.ui.BVNACALReset->click();
  EXPECT_FALSE(r.ui.SBVNACALApply->down());
  EXPECT_FALSE(r.ui.SBVNACALT->down());
  EXPECT_FALSE(calibratedGlyph(r.ui.SBVNACALT));
  EXPECT_EQ(r.cal.vnaCalStatusText(), " Uncal.");
}

TEST(VNACalTab, CalibrationDataMenusBySubMode) {
  struct {
    const char* name;
    int subMode;
    bool running, enabled;
    int vnaLoads, snaLoads;
  } cases[] = {
      {"TSA stopped", 0, false, true, 0, 1},
      {"two-channel TSA stopped", 1, false, true, 0, 1},
      {"TSA running", 0, true, false, 0, 0},
      {"VNA running", 2, true, true, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelRig r;
    r.s.tsa().rmultiChMode = c.subMode;
    r.running = c.running;
    emit r.ui.CalData1->aboutToShow();
    for (QAction* a : {r.ui.NACalLoad1, r.ui.NACalSave1, r.ui.NACalLoad2, r.ui.NACalSave2})
      EXPECT_EQ(a->isEnabled(), c.enabled) << a->objectName().toStdString();
    r.ui.NACalLoad2->trigger();
    EXPECT_EQ(r.loads, c.vnaLoads);
    EXPECT_EQ(r.snaLoads, c.snaLoads);
  }
}

TEST(VNACalTab, MetersShowBothLevels) {
  PanelRig r;
  r.ui.showMeters(-12.345, -40);
  EXPECT_EQ(r.ui.LMeterVNAREF->text(), "-12.35 dBm");
  EXPECT_EQ(r.ui.LMeterVNATEST->text(), "-40.00 dBm");
}
