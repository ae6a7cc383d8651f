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
#include "netan/noisesource.h"
#include "platform/prompt.h"
#include "platform/widgets/speedbutton.h"

namespace {

// The band markers hand the noise-figure marker to the analyser.
class NFPeers : public BandMarkerPeers {
 public:
  NFPeers(NFAnalyser& a, const MainSettings& s) : a_(a), s_(s) {}
  NFReading nfMeasureMarker(int first, int last, int bandWidth, int64_t span, int64_t IF,
                            int64_t reqFrequency) override {
    if (!a_.active) return {};
    const NFAnalyser::Result r = a_.nfMeasureMarker(first, last, bandWidth, span, IF, reqFrequency);
    return {r.status, r.nf, r.gain};
  }
  NFTextMode nfTextMode() override {
    if (!a_.active) return NFTextMode::None;
    return a_.menu.enrMode ? NFTextMode::ENR : NFTextMode::NFA;
  }
  std::string nfStateLine() override {
    return nfStateText(a_.nfPrevState, a_.NFMaxDUTGain, a_.nfGainIndex + 1, s_.NFnNxsys);
  }
  double nfMaxDUTGain() override { return a_.NFMaxDUTGain; }
  bool rxHarmonicMode() override { return rx_ && rx_->get() && (*rx_)->hasHarmonicMode(); }
  std::optional<DeviceRole> rx_;

 private:
  NFAnalyser& a_;
  const MainSettings& s_;
};

// The band markers' screen with the noise-figure panel of the analyser's
// panel; everything else goes to the band markers' own screen.
class NFScreen : public BandMarkerScreen {
 public:
  NFScreen(BandMarkerScreen& inner, NFAUi& ui) : in_(inner), ui_(ui) {}
  double bandCursorX(int c) override { return in_.bandCursorX(c); }
  void showBandCursors(double a, double b) override { in_.showBandCursors(a, b); }
  void hideBandCursors() override { in_.hideBandCursors(); }
  void setMeasurementLine(int k, const std::string& t, bool v) override { in_.setMeasurementLine(k, t, v); }
  void measurementLineFont(int s) override { in_.measurementLineFont(s); }
  void xAxisRange(double& mn, double& mx) override { in_.xAxisRange(mn, mx); }
  void yAxisRange(double& t, double& b) override { in_.yAxisRange(t, b); }
  void showBandLabels(const std::string& a, const std::string& b) override { in_.showBandLabels(a, b); }
  void hideBandLabels() override { in_.hideBandLabels(); }
  void placeBandLabels(int f, double a, double b) override { in_.placeBandLabels(f, a, b); }
  int windowHeight() override { return in_.windowHeight(); }
  bool nfPanelVisible() override { return ui_.panelVisible(); }
  double nfPanelGain() override { return ui_.shownGain(); }
  double nfPanelFigure() override { return ui_.shownFigure(); }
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
  nfaPanel->enableGainMode = [this](bool on) {
    if (saPanel && saPanel->CBRXGainModeSA) saPanel->CBRXGainModeSA->setEnabled(on);
  };
  nfaPanel->filterControls = [this](bool removeLOImage, bool harmonicFilter, bool tabVisible) {
    if (SBRemoveLOImg) {
      SBRemoveLOImg->setDownState(removeLOImage);
      SBRemoveLOImg->setEnabled(!harmonicFilter);
    }
    if (saFiltersPanel) {
      saFiltersPanel->SBELOF->setDownState(harmonicFilter);
      saFiltersPanel->showFilterSettingsTab(tabVisible);
    }
  };
  nfaPanel->refreshTimeLabel = [this] { scopeGroup->updateSARefreshTimeLabel(false); };
  nfaPanel->vfTypeCombo = [this](int index) {
    if (!CBVFType || index < 0 || index >= CBVFType->count()) return;
    const QSignalBlocker quiet(CBVFType);
    CBVFType->setCurrentIndex(index);
  };
  nfaPanel->rxGainField = [this](double dB) {
    if (saPanel) saPanel->setRXGainSAEdit(dB);
  };
  // The results read best over the scope, as wide as it is.
  if (auto* over = qobject_cast<QVBoxLayout*>(Splitter1->parentWidget()->layout())) over->insertWidget(0, nfaPanel->PanelNF);
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) side->addWidget(nfaPanel->TabSheetNFG);
  a.showNFSmoothing();

  auto peers = std::make_unique<NFPeers>(a, settings);
  peers->rx_ = rxDevice;
  bandMarkers->peers = peers.get();
  bandPeers = std::move(peers);
  nfScreen = std::make_unique<NFScreen>(*bandMarkersUi, *nfaPanel);
  bandMarkers->screen = nfScreen.get();
  nfa->follow(markers->events);
  nfa->follow(power);
}
