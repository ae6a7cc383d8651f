#pragma once
// The window's noise-figure parts: the noise source, the analyser, its
// panel and menu, and the band markers' NF panel.
#include <memory>

class BandMarkerScreen;
class NFAUi;
class NFAnalyser;
class NoiseSource;
class TfMIRAVOLT;

struct NFParts {
  NFParts();
  ~NFParts();

  // Built by FormCreate after the band markers and the SA filters
  // (app/netan/mainwindow_nfa.cpp).
  void createNFAnalyser(TfMIRAVOLT& w);
  std::unique_ptr<NoiseSource> noiseSource;
  std::unique_ptr<NFAnalyser> nfa;
  std::unique_ptr<NFAUi> nfaPanel;
  std::unique_ptr<BandMarkerScreen> nfScreen;
};
