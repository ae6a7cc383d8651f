/*
 * Carries out the band marker drawing on the scope: it reports the visible geometry, and sets the
 * cursors, measurement lines and labels it is told to. The cursors, links and labels belong to the
 * scope and are reached by index, so the methods check that the entries exist before using them.
 */
#include "gui/markers/bandmarkers_ui.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "gui/widgets/scope.h"

namespace {
// Indexes into scope_.cursors. A size above kSecondEdge means that both exist.
constexpr size_t kFirstEdge = 2, kSecondEdge = 3;
}

BandScreenGeometry BandMarkersUi::geometry() {
  BandScreenGeometry g;
  // Without both cursors the two positions keep the defaults of BandScreenGeometry.
  if (scope_.cursors.size() > kSecondEdge) {
    g.cursor2X = scope_.cursors[kFirstEdge].position;
    g.cursor3X = scope_.cursors[kSecondEdge].position;
  }
  g.xMin = scope_.zoomMin(ScopeAxisId::X);
  g.xMax = scope_.zoomMax(ScopeAxisId::X);
  g.yTop = scope_.currentMax(ScopeAxisId::Y);
  g.yBottom = scope_.currentMin(ScopeAxisId::Y);
  g.windowHeight = window_.height();
  return g;
}

void BandMarkersUi::showBandCursors(bool shown, double x2MHz, double x3MHz) {
  if (scope_.cursors.size() <= kSecondEdge) return;
  // Hiding leaves the positions alone; only the visibility changes.
  if (shown) {
    scope_.cursors[kFirstEdge].position = x2MHz;
    scope_.cursors[kSecondEdge].position = x3MHz;
  }
  scope_.cursors[kFirstEdge].visible = scope_.cursors[kSecondEdge].visible = shown;
  scope_.requestRepaint();
}

void BandMarkersUi::setMeasurementLine(int k, const std::string& text, bool visible) {
  // Link 0 is refused, as the measurement lines start at 1.
  if (k < 1 || size_t(k) >= scope_.cursorLinks.size()) return;
  ScopeCursorLink& link = scope_.cursorLinks[size_t(k)];
  link.text = QString::fromStdString(text);
  link.visible = visible;
  scope_.requestRepaint();
}

void BandMarkersUi::measurementLineFont(int size) {
  // The lines stack down from their stored start, never closer than a line
  // of text.
  const int step = std::max(s_.sa().MeasurementLineYStep, QFontMetrics(QFont("Arial", size)).height());
  for (size_t k = 1; k < scope_.cursorLinks.size() && k <= 3; ++k) {
    ScopeCursorLink& link = scope_.cursorLinks[k];
    link.font.setPointSize(size);
    link.top = s_.sa().MeasurementLineYStart + int(k - 1) * step;
  }
}

// In the cursors' own units (tick units, MHz).
void BandMarkersUi::showBandLabels(bool shown, const std::string& text0, const std::string& text1) {
  if (scope_.labels.size() < 2) return;
  if (shown) {
    scope_.labels[0].text = QString::fromStdString(text0);
    scope_.labels[1].text = QString::fromStdString(text1);
  }
  scope_.labels[0].visible = scope_.labels[1].visible = shown;
  scope_.requestRepaint();
}

// Call this after the texts are set, because centring measures the current text. Positions are
// fractions of the plot: a 100 pixel text on a 400 pixel plot gets x = 0.5 - 0.125 = 0.375, and
// with the axis from 0 down to -100 a value of -10 gets y = 0.1.
void BandMarkersUi::placeBandLabels(int fontSize, double label0Y, double label1Y) {
  if (scope_.labels.size() < 2) return;
  const double top = scope_.currentMax(ScopeAxisId::Y);
  const double bottom = scope_.currentMin(ScopeAxisId::Y);
  const double height = top - bottom;
  // At least 1, so that a plot without width doesn't cause a division by zero.
  const double width = std::max(1, scope_.plotRect().width());
  const double ys[2] = {label0Y, label1Y};
  for (size_t i = 0; i < 2; ++i) {
    ScopeLabel& l = scope_.labels[i];
    l.font.setPointSize(fontSize);
    // Centred on the X axis, at its Y value below the top of the visible axis.
    const double textWidth = QFontMetrics(l.font).horizontalAdvance(l.text);
    // Text wider than the plot starts at the left edge instead of at a negative position.
    l.x = std::max(0.0, 0.5 - textWidth / 2 / width);
    l.y = height > 0 ? (top - ys[i]) / height : 0.0;
  }
  scope_.requestRepaint();
}

