#pragma once
// The band markers on the main scope: the band-edge cursors 2 and 3 with
// the three measurement lines between them, and the two group-total labels
// at the top of the plot.
#include "markers/bandmarkers.h"

class QWidget;
class Scope;
struct MainSettings;

class BandMarkersUi : public BandMarkerScreen {
 public:
  BandMarkersUi(Scope& scope, QWidget& window, const MainSettings& settings)
      : scope_(scope), window_(window), s_(settings) {}

  BandScreenGeometry geometry() override;
  void showBandCursors(bool shown, double x2MHz, double x3MHz) override;
  void setMeasurementLine(int k, const std::string& text, bool visible) override;
  void measurementLineFont(int size) override;
  void showBandLabels(bool shown, const std::string& text0, const std::string& text1) override;
  void placeBandLabels(int fontSize, double label0Y, double label1Y) override;

 private:
  Scope& scope_;
  QWidget& window_;
  const MainSettings& s_;
};
