// The window's part of the noise-figure analyser: the noise source, the
// analyser and its panel, wired to the band markers (which measure with it
// after every sweep), the marker table (a new current marker re-checks it),
// power-on and power-off (the ENR table and the calibration store).
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <optional>

#include "app/instrument.h"
#include "settings/mainsettings.h"
#include "app/netan/mainwindow_nfa.h"

#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/engine/mainwindow_safilters.h"
#include "app/engine/mainwindow_sa.h"
#include "app/markers/mainwindow_bandmarkers.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/sidepanel_ui.h"
#include "dsp/nfcompensation.h"
#include "engine/modecontrol.h"
#include "gui/engine/safilters_ui.h"
#include "engine/sastep.h"
#include "markers/bandcalc.h"
#include "markers/bandmarkers.h"
#include "gui/markers/bandmarkers_ui.h"
#include "markers/bandtexts.h"
#include "markers/markers.h"
#include "gui/netan/nfa_ui.h"
#include "netan/nfanalyser.h"
#include "netan/nfbandpeers.h"
#include "netan/noisesource.h"
#include "platform/prompt.h"
#include "gui/widgets/speedbutton.h"

namespace {

// The band markers' screen with the noise-figure panel of the analyser's
// panel; everything else goes to the band markers' own screen.
class NFScreen : public BandMarkerScreen {
 public:
  NFScreen(BandMarkerScreen& inner, NFAUi& ui) : in_(inner), ui_(ui) {}
  BandScreenGeometry geometry() override { return in_.geometry(); }
  void showBandCursors(bool on, double a, double b) override { in_.showBandCursors(on, a, b); }
  void setMeasurementLine(int k, const std::string& t, bool v) override { in_.setMeasurementLine(k, t, v); }
  void measurementLineFont(int s) override { in_.measurementLineFont(s); }
  void showBandLabels(bool on, const std::string& a, const std::string& b) override { in_.showBandLabels(on, a, b); }
  void placeBandLabels(int f, double a, double b) override { in_.placeBandLabels(f, a, b); }
  NFPanelShown nfPanel() override { return {ui_.panelVisible(), ui_.shownGain(), ui_.shownFigure()}; }
  void showNFPanel(int64_t freqMHz, double gain, double figure, NFFieldColour colour) override {
    ui_.showResults(freqMHz, gain, figure,
                    colour == NFFieldColour::Red ? 2 : colour == NFFieldColour::Yellow ? 1 : 0);
  }

 private:
  BandMarkerScreen& in_;
  NFAUi& ui_;
};

}  // namespace

NFParts::NFParts() = default;
NFParts::~NFParts() = default;

void NFParts::createNFAnalyser(TfMIRAVOLT& w) {
  // The noise source and the analyser are the instrument's.
  noiseSource = &w.instrument->noiseSource;
  nfa = &w.instrument->nfa;
  NFAnalyser& a = *nfa;

  nfaPanel = std::make_unique<NFAUi>(w.Panel3, w.Computation1, w.PopupMenu1, a);
  a.view = nfaPanel.get();
  // The SA's controls the analyser takes over show what it set.
  w.auxSubs += a.saControls.subscribe([&w](const NFSAControls& c) {
    switch (c.step) {
      case NFSAControls::GainMode:
        if (w.panelParts->saPanel && w.panelParts->saPanel->CBRXGainModeSA) w.panelParts->saPanel->CBRXGainModeSA->setEnabled(c.on);
        break;
      case NFSAControls::Filters:
        w.scopeGroup->updateSARefreshTimeLabel(false);
        if (w.saParts->SBRemoveLOImg) {
          w.saParts->SBRemoveLOImg->setDownState(c.removeLOImage);
          w.saParts->SBRemoveLOImg->setEnabled(!c.harmonicFilter);
        }
        if (w.saFilterParts->saFiltersPanel) {
          w.saFilterParts->saFiltersPanel->SBELOF->setDownState(c.harmonicFilter);
          w.saFilterParts->saFiltersPanel->showFilterSettingsTab(c.tabVisible);
        }
        break;
      case NFSAControls::VFType:
        if (w.saFilterParts->CBVFType && c.vfType >= 0 && c.vfType < w.saFilterParts->CBVFType->count()) {
          const QSignalBlocker quiet(w.saFilterParts->CBVFType);
          w.saFilterParts->CBVFType->setCurrentIndex(c.vfType);
        }
        break;
    }
  });
  // The results read best over the scope, as wide as it is.
  if (auto* over = qobject_cast<QVBoxLayout*>(w.Splitter1->parentWidget()->layout())) over->insertWidget(0, nfaPanel->PanelNF);
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout())) side->addWidget(nfaPanel->TabSheetNFG);
  a.showNFSmoothing();

  // The analyser answers the noise-figure questions, the receiver's peers
  // the demodulator's.
  BandMarkerParts& band = *w.bandParts;
  band.bandPeers = std::make_unique<NFBandPeers>(a, w.settings, w.rxDevice, std::move(band.bandPeers));
  band.bandMarkers->peers = band.bandPeers.get();
  nfScreen = std::make_unique<NFScreen>(*band.bandMarkersUi, *nfaPanel);
  band.bandMarkers->screen = nfScreen.get();
  // A noise-figure marker just posted brings the analyser's page forward.
  w.auxSubs += w.markers->events.pageWanted.subscribe([&w](const MarkerPageWanted& p) {
    if (p.calcMode == kCalcNF && w.nfParts && w.nfParts->nfaPanel)
      w.sidePanel->bringForward(w.nfParts->nfaPanel->TabSheetNFG);
  });
}
