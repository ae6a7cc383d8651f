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
#include "app/mainsettings.h"
#include "app/mainwindow.h"
#include "display/sapanel_ui.h"
#include "display/scopegroup_ui.h"
#include "dsp/nfcompensation.h"
#include "engine/modecontrol.h"
#include "engine/safilters_ui.h"
#include "engine/sastep.h"
#include "markers/bandmarkers.h"
#include "markers/bandmarkers_ui.h"
#include "markers/bandtexts.h"
#include "markers/markers.h"
#include "netan/nfa_ui.h"
#include "netan/nfanalyser.h"
#include "netan/nfbandpeers.h"
#include "netan/noisesource.h"
#include "platform/prompt.h"
#include "platform/widgets/speedbutton.h"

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

void TfMIRAVOLT::createNFAnalyser() {
  noiseSource = std::make_unique<NoiseSource>(settings, *modes, devices);
  noiseSource->box = &power.box;
  noiseSource->generator = &modes->tx.gen();
  nfa = std::make_unique<NFAnalyser>(settings, *modes, devices, *noiseSource);
  NFAnalyser& a = *nfa;
  a.calStore.nfCalFileName = dataFolder + "nfcaldata.tbl";
  a.windowENBW = [this] { return saStep->getWindowENBW(); };
  a.setFastCycle = [this](bool on) { saStep->setFastCycle(on); };
  a.selectedMarker = [this](NFMarkerParams& p, int& detail) { return selectedNFMarker(markers->tables, p, detail); };
  a.radioOn = [this] { return instrument->receiver.isDemodActive(); };

  nfaPanel = std::make_unique<NFAUi>(Panel3, Computation1, PopupMenu1, a);
  a.view = nfaPanel.get();
  // The SA's controls the analyser takes over show what it set.
  auxSubs += a.saControls.subscribe([this](const NFSAControls& c) {
    switch (c.step) {
      case NFSAControls::GainMode:
        if (saPanel && saPanel->CBRXGainModeSA) saPanel->CBRXGainModeSA->setEnabled(c.on);
        break;
      case NFSAControls::Filters:
        scopeGroup->updateSARefreshTimeLabel(false);
        if (SBRemoveLOImg) {
          SBRemoveLOImg->setDownState(c.removeLOImage);
          SBRemoveLOImg->setEnabled(!c.harmonicFilter);
        }
        if (saFiltersPanel) {
          saFiltersPanel->SBELOF->setDownState(c.harmonicFilter);
          saFiltersPanel->showFilterSettingsTab(c.tabVisible);
        }
        break;
      case NFSAControls::VFType:
        if (CBVFType && c.vfType >= 0 && c.vfType < CBVFType->count()) {
          const QSignalBlocker quiet(CBVFType);
          CBVFType->setCurrentIndex(c.vfType);
        }
        break;
      case NFSAControls::RXGain:
        if (saPanel) saPanel->setRXGainSAEdit(c.gain);
        break;
    }
  });
  // The results read best over the scope, as wide as it is.
  if (auto* over = qobject_cast<QVBoxLayout*>(Splitter1->parentWidget()->layout())) over->insertWidget(0, nfaPanel->PanelNF);
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) side->addWidget(nfaPanel->TabSheetNFG);
  a.showNFSmoothing();

  // The analyser answers the noise-figure questions, the receiver's peers
  // the demodulator's.
  bandPeers = std::make_unique<NFBandPeers>(a, settings, rxDevice, std::move(bandPeers));
  bandMarkers->peers = bandPeers.get();
  nfScreen = std::make_unique<NFScreen>(*bandMarkersUi, *nfaPanel);
  bandMarkers->screen = nfScreen.get();
  nfa->follow(markers->events);
  nfa->follow(power);
}
