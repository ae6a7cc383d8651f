// Band markers as a user meets them on the virtual device: a band over the
// centre spike reads channel power, then power spectral density, then the
// irradiance as field strength, in its row and on the scope.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "app/mainwindow.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "markers/bandmarkers.h"
#include "markers/markers.h"
#include "platform/widgets/scope.h"
#include "support/windowtest_ui.h"
#include "support/workerclock.h"

namespace {

class BandMarkersWindow : public mvtest::WindowTest {
 protected:
  mvtest::WorkerFriendlyClock wclock;
  void sweeps(TfMIRAVOLT& w, int n) {
    const ScopeChannel& live = w.SLScope1->channel(0);
    std::vector<double> last = live.data;
    int got = 0;
    for (int i = 0; i < 20000 && got < n; ++i) {
      ASSERT_EQ(w.modes->proc.SAProcThreaded(), 0);
      if (!live.data.empty() && live.data != last) {
        ++got;
        last = live.data;
        wclock.advanceMs(w.minUpdateTimeSAScope);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    ASSERT_EQ(got, n);
  }
  int peakPoint(TfMIRAVOLT& w) {
    int best = 0;
    for (int k = 1; k < w.modes->saPointCount; ++k)
      if (w.modes->saPoints[size_t(k)].level > w.modes->saPoints[size_t(best)].level) best = k;
    return best;
  }
};

// The screen as it is now, when the user asked for pictures.
void shot(TfMIRAVOLT& w, const char* name) {
  if (const char* dir = std::getenv("MV_BAND_SHOTS")) w.grab().save(QString::fromStdString(std::string(dir) + "/" + name));
}

// Channel power of the points strictly within half a span of the centre,
// the last of them closing the band, as the marker reads the live trace.
double channelPower(const std::vector<ScanPoint>& pts, int64_t centre, int64_t half, double enbw, double& width) {
  int first = -1, last = -1;
  for (size_t i = 0; i < pts.size(); ++i)
    if (pts[i].frequency - half < centre && centre < pts[i].frequency + half) {
      if (first < 0) first = int(i);
      last = int(i);
    }
  double sum = 0;
  for (int i = first; i < last; ++i) sum += std::pow(10.0, pts[size_t(i)].level / 10);
  width = double(pts[size_t(last)].frequency - pts[size_t(first)].frequency);
  return 10 * std::log10(sum / enbw);
}

TEST_F(BandMarkersWindow, ABandOverTheCentreSpikeReadsChannelPowerPSDAndFieldStrength) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());
  ASSERT_TRUE(w->modes->saGainManual);  // the virtual device starts in "manual": absolute levels
  sweeps(*w, 2);
  Markers& m = *w->markers;
  BandMarkers& b = *w->bandMarkers;
  const int64_t spike = w->modes->saPoints[size_t(peakPoint(*w))].frequency;
  const int64_t bin = w->modes->getRBWSA();
  m.addSAMarker(0, 0, spike);
  ASSERT_EQ(m.tables.markerTableSA->recordCount(), 1);
  const int id = int(*fieldAsInt64(*m.tables.markerTableSAClone->lookup({{safld::ID, 1}}, safld::markerID)));
  const int64_t span = 40 * bin;
  m.tables.setSAField(0, id, safld::Span, double(span));
  m.tables.setSAField(0, id, safld::CalcMode, 0);
  sweeps(*w, 3);

  // The current band marker owns the band-edge cursors and shows its reading on the lines.
  const Scope& scope = *w->SLScope1;
  ASSERT_TRUE(scope.cursors[2].visible && scope.cursors[3].visible);
  EXPECT_LT(scope.cursors[2].position * 1e6, double(spike));
  EXPECT_GT(scope.cursors[3].position * 1e6, double(spike));
  EXPECT_TRUE(scope.cursorLinks[2].text.contains("dBm (CP)")) << scope.cursorLinks[2].text.toStdString();
  // A band in the middle of the axis needs no padding towards the middle.
  EXPECT_FALSE(scope.cursorLinks[1].text.startsWith(' ') || scope.cursorLinks[1].text.endsWith(' '))
      << "[" << scope.cursorLinks[1].text.toStdString() << "]";
  EXPECT_GT(scope.cursorLinks[2].top, scope.cursorLinks[1].top);  // the lines stack, one under the other
  shot(*w, "band_cp.png");

  // On the sweep as it stands: the sum over the band, the last point excluded, over the window's ENBW.
  const double enbw = w->saStep->getWindowENBW();
  ASSERT_GT(enbw, 0);
  double width = 0;
  const double cp = channelPower(w->modes->saPoints, spike, span / 2, enbw, width);
  b.evalSABandMarker(0, id);
  double v = 0;
  ASSERT_EQ(m.tables.getSAMarkerIValue(0, id, v), 0);
  EXPECT_NEAR(v, cp, 1e-9);
  EXPECT_NEAR(width, double(span - bin), double(bin));

  m.tables.setSAField(0, id, safld::CalcMode, 1);
  b.evalSABandMarker(0, id);
  ASSERT_EQ(m.tables.getSAMarkerIValue(0, id, v), 0);
  EXPECT_NEAR(v, cp - 10 * std::log10(width), 1e-9);
  EXPECT_TRUE(scope.cursorLinks[2].text.contains("dBm/Hz (PSD)")) << scope.cursorLinks[2].text.toStdString();
  shot(*w, "band_psd.png");

  // Irradiance, shown as field strength through the menu.
  m.tables.setSAField(0, id, safld::CalcMode, 2);
  ASSERT_NE(w->ChangeUnit1, nullptr);
  w->ChangeUnit1->trigger();
  EXPECT_EQ(b.irradianceUnit, 1);
  sweeps(*w, 2);
  EXPECT_TRUE(scope.cursorLinks[3].text.contains("Irradiance (V/m): Average=")) << scope.cursorLinks[3].text.toStdString();
  ASSERT_TRUE(scope.labels[0].visible);
  EXPECT_TRUE(scope.labels[0].text.startsWith("Irradiance (V/m): Average=")) << scope.labels[0].text.toStdString();
  double mw = 0;
  ASSERT_EQ(m.tables.getSAMarkerIValue(0, id, mw), 0);
  EXPECT_GT(mw, 0.0);
  shot(*w, "band_vm.png");

  // The SA stops: cursors and labels go.
  ASSERT_EQ(w->modes->sa_stop(), 0);
  EXPECT_FALSE(scope.cursors[2].visible);
  EXPECT_FALSE(scope.labels[0].visible);
  w->close();
}

}  // namespace
