// The analyser as a user meets it on the virtual device: a noise-figure
// band marker, the generator as noise source, the analyser switched on and
// the automatic calibration run. The simulated radio's noise does not move
// with the generator, so the sequence steps but ends with no figure, and
// the panel says so.
#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/netan/mainwindow_nfa.h"
#include "settings/mainsettings.h"
#include "engine/modecontrol.h"
#include "markers/bandcalc.h"
#include "markers/markers.h"
#include "gui/netan/nfa_ui.h"
#include "netan/nfanalyser.h"
#include "netan/nfrig.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/windowtest_ui.h"
#include "support/workerclock.h"

namespace {

class NFAWindow : public mvtest::WindowTest {
 protected:
  mvtest::WorkerFriendlyClock wclock;
  // Runs the SA until n new traces were evaluated.
  void sweeps(TfMIRAVOLT& w, int n) {
    const ScopeChannel& live = w.SLScope1->channel(0);
    std::vector<double> last = live.data;
    int got = 0;
    for (int i = 0; i < 40000 && got < n; ++i) {
      ASSERT_EQ(w.modes->proc.SAProcThreaded(), 0);
      if (!live.data.empty() && live.data != last) {
        ++got;
        last = live.data;
        wclock.advanceMs(w.settings.sa().minUpdateTimeSAScope + 200);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    ASSERT_EQ(got, n);
  }
};

void shot(QWidget& w, const char* name) {
  if (const char* dir = std::getenv("MV_NFA_SHOTS")) w.grab().save(QString::fromStdString(std::string(dir) + "/" + name));
}

}  // namespace

TEST_F(NFAWindow, TheGeneratorAsNoiseSourceStepsThePhasesOnTheVirtualDevice) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());
  sweeps(*w, 1);
  w->settings.tsa().NFNSInterface = 3;
  w->settings.tsa().NFNACQMan = 2;
  w->settings.tsa().NFNACQAut = 2;
  w->settings.tsa().NFTimeDelay = 0;

  NFAUi& ui = *w->nfParts->nfaPanel;
  // Without a marker there is nothing to measure.
  ui.SBNFStart->click();
  EXPECT_FALSE(ui.SBNFStart->down());
  EXPECT_EQ(ui.LNFStatus->text().toStdString(), "The marker table is empty.");

  Markers& m = *w->markers;
  m.addSAMarker(0, 0, w->rxDevice->fSA);
  ASSERT_EQ(m.tables.markerTableSA->recordCount(), 1);
  const int id = int(*fieldAsInt64(*m.tables.markerTableSAClone->lookup({{safld::ID, 1}}, safld::markerID)));
  m.tables.setSAField(0, id, safld::Span, 100'000.0);
  m.tables.setSAField(0, id, safld::CalcMode, int(kCalcNF));
  ui.SBNFStart->click();
  ASSERT_TRUE(ui.SBNFStart->down()) << ui.LNFStatus->text().toStdString();
  EXPECT_TRUE(w->modes->isGENOn()) << "the generator runs the noise";
  EXPECT_EQ(w->settings.gen().typeomod, 8);
  EXPECT_TRUE(ui.PanelNF->isVisibleTo(ui.TabSheetNFG));
  shot(*w, "nfa_started.png");

  ui.phase[int(NFButton::CalSysAuto)]->click();
  ASSERT_EQ(w->nfParts->nfa->nfState, 20);
  std::vector<int> states;
  for (int i = 0; i < 150 && w->nfParts->nfa->nfState < 1000 && w->nfParts->nfa->nfPrevState != 25; ++i) {
    sweeps(*w, 1);
    if (states.empty() || states.back() != w->nfParts->nfa->nfPrevState) states.push_back(w->nfParts->nfa->nfPrevState);
  }
  sweeps(*w, 1);
  std::string walk;
  for (int st : states) walk += std::to_string(st) + " ";
  std::fprintf(stderr, "phases: %s| state %d | status: %s\n", walk.c_str(), int(w->nfParts->nfa->nfState),
               ui.LNFStatus->text().toStdString().c_str());
  // System calibration off, on and stored, then the DUT off and on; the
  // simulated noise hardly moves with the source, so the result is whatever
  // the two DUT averages give: a figure, or none.
  EXPECT_EQ(w->nfParts->nfa->calStore.nfCalList.size(), 1u);
  ASSERT_GE(states.size(), 4u);
  EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 4), (std::vector<int>{20, 21, 22, 23}));
  EXPECT_TRUE(w->nfParts->nfa->nfState == 1000 || w->nfParts->nfa->nfPrevState == 25) << w->nfParts->nfa->nfState;
  shot(*w, "nfa_phases.png");

  ui.SBNFStart->click();
  EXPECT_FALSE(w->modes->isGENOn()) << "the generator stops with the analyser";
  EXPECT_FALSE(ui.PanelNF->isVisibleTo(ui.TabSheetNFG));
}

// The "NF/G Analyzer" menu stands in the main menu and in the pop-up: an
// item of either copy works the same control, and both show the same state
// when they open.
TEST(NFAMenus, BothCopiesWorkTheSameControlsAndShowTheSameState) {
  mvtest::NFRig r;
  QWidget parent;
  QMenu mainMenu, popup;
  NFAUi ui(&parent, &mainMenu, &popup, r.nfa);
  r.nfa.view = &ui;
  auto opened = [&](int copy) {
    emit ui.menus[copy].NFGAnalyzer1->aboutToShow();
    return &ui.menus[copy];
  };
  ASSERT_NE(popup.findChild<QMenu*>("NFGAnalyzer1P"), nullptr);
  ASSERT_NE(mainMenu.findChild<QMenu*>("NFGAnalyzer1"), nullptr);

  // The pop-up's mode item changes the analyser; the main copy shows it.
  opened(1)->NFPWRMETmode1->trigger();
  EXPECT_TRUE(r.nfa.menu.enrMode);
  EXPECT_EQ(ui.LNFGain->text(), "ENR dB");
  EXPECT_TRUE(opened(0)->NFPWRMETmode1->isChecked());
  EXPECT_FALSE(ui.menus[0].NFAmode1->isChecked());
  opened(0)->NFAmode1->trigger();
  EXPECT_TRUE(opened(1)->NFAmode1->isChecked());
  EXPECT_FALSE(ui.menus[1].NFPWRMETmode1->isChecked());

  // A toggle from one copy and then the other comes back to where it was.
  opened(1)->Showthemixersharmoniccompensation->trigger();
  EXPECT_TRUE(r.nfa.menu.showHarmonicAtCal);
  EXPECT_TRUE(opened(0)->Showthemixersharmoniccompensation->isChecked());
  ui.menus[0].Showthemixersharmoniccompensation->trigger();
  EXPECT_FALSE(r.nfa.menu.showHarmonicAtCal);
  EXPECT_FALSE(opened(1)->Showthemixersharmoniccompensation->isChecked());

  // Phase items follow their buttons in both copies; ENR measurement is
  // offered in neither while the analyser is adaptive.
  r.s.tsa().NFAdaptive = true;
  ui.enablePhaseButtons(true);
  ui.phase[int(NFButton::DutOff)]->setDownState(true);
  for (int copy : {0, 1}) {
    SCOPED_TRACE(copy);
    const NFAUi::NFGMenu& m = *opened(copy);
    EXPECT_TRUE(m.phaseItem[int(NFButton::DutOff)]->isEnabled());
    EXPECT_TRUE(m.phaseItem[int(NFButton::DutOff)]->isChecked());
    EXPECT_FALSE(m.phaseItem[int(NFButton::DutOn)]->isChecked());
    EXPECT_TRUE(m.NSON1->isEnabled());
    EXPECT_FALSE(m.NFPWRMETmode1->isEnabled());
  }
  ui.enablePhaseButtons(false);
  EXPECT_FALSE(opened(1)->NSOFF1->isEnabled());
}
