#pragma once
// The window's noise-figure parts: the analyser's panel and menu and the
// band markers' NF panel, on the instrument's noise source and analyser.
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
  // The instrument's.
  NoiseSource* noiseSource = nullptr;
  NFAnalyser* nfa = nullptr;
  std::unique_ptr<NFAUi> nfaPanel;
  std::unique_ptr<BandMarkerScreen> nfScreen;
};
